// What the interface thread pays for taking in a derivation right after a scene heading was put above
// every scene: each scene after it has a new number, so a new id, and the stored scenes are all written
// again (with the old ones deleted and every change queued for the backend). Second argument 0: the
// lists are saved on the interface thread; 1: handed to the list worker (the running program), whose
// own time is left out of the figure.
//   entity_list_save_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "editor/entity_extraction.h"
#include "editor/script_store.h"
#include "projects/script_integration.h"

#include "bench_gui_main.h"
#include "bench_screenplay.h"
#include "bench_storage.h"

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

const QString kScript = QStringLiteral("script-1");

struct Program : bench::Storage {
    ScriptStore store;
    ScriptIntegration integration{RecordAccess{*db, writer, queue, scheduler}, content, store, scheduler,
                                  [] { return QString(); }};

    // Everything given away done and written, the backend's queue included.
    void settle()
    {
        integration.flushDerivation();
        queue.flush();
    }
};

void BM_ApplyAfterSceneInsertedAtTop(benchmark::State& state)
{
    Program p;
    p.store.setActiveScript(kScript, QString(), std::nullopt); // the script being written is the open one
    p.integration.useWorkerThreads(state.range(1) != 0);
    Document document = bench::screenplay(int(state.range(0)));
    p.integration.applyEntities(kScript, document, calculateEntities(document, kScript));
    p.settle();
    int inserted = 0;
    qsizetype scenes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document.blocks.insert(document.blocks.begin(),
                               Block::makeElement("heading", QStringLiteral("INT. NEW OPENING %1 - DAY").arg(++inserted)));
        const ScriptEntities entities = calculateEntities(document, kScript);
        scenes = entities.scenes.size();
        state.ResumeTiming();
        p.integration.applyEntities(kScript, document, entities);
        state.PauseTiming();
        p.settle();
        state.ResumeTiming();
    }
    state.counters["scenes"] = double(scenes);
}

// 4,000 blocks are about 120 pages, 10,000 about 300, 33,000 about 1,000.
BENCHMARK(BM_ApplyAfterSceneInsertedAtTop)
    ->ArgsProduct({{4000, 10000, 33000}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_BENCHMARK_GUI_MAIN()
