// What a derivation costs the interface 500 ms after every typing pause: the lists calculated from the
// stored text and brought into line with the stored ones in the local database (a real SQLite file),
// on screenplays of about 120 pages (4,000 blocks) and 300 pages (10,000 blocks).
//   TypingInAScene: one action changes between runs, so one scene's excerpt is written.
//   SaveAfterTypingInAScene: the same with only the save timed (the lists calculated beforehand).
//   SceneInsertedAtTheTop: every scene is renumbered, so every scene id changes: all scenes are
//   written and the old ones deleted (the worst case).
//   ApplyTypingInAScene: TypingInAScene as the program runs it on the open script: from the editor's
//   document as written (not the stored text read back), user colours carried over, the editor
//   state's lists replaced, the lists saved and the notes moved.
//   ApplyResultOfTypingInAScene: the same without the calculation, which the program runs on a
//   worker thread: what the interface thread pays.
// Run: extraction_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "common/scheduler.h"
#include "editor/document.h"
#include "editor/entity_extraction.h"
#include "editor/script_store.h"
#include "projects/entity_list_saver.h"
#include "projects/script_integration.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

#include "bench_screenplay.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

const QString kScriptId = QStringLiteral("script-bench");

// A database in a private folder with the lists of the script stored once.
struct BenchDatabase {
    QTemporaryDir dir;
    ManualScheduler scheduler;
    std::shared_ptr<Database> db = Database::open(dir.filePath(QStringLiteral("lumora.db")), scheduler);
    SyncQueue queue{*db, scheduler};
    DocumentWriter writer{*db, queue, scheduler};
    EntityListSaver saver{*db, writer};
};

// The first action of the document's second scene set to text.
Document withEditedAction(Document document, const QString& text)
{
    int headings = 0;
    for (Block& block : document.blocks) {
        if (block.scriptType == QLatin1String("heading"))
            ++headings;
        if (headings == 2 && block.scriptType == QLatin1String("action")) {
            block.children = {InlineNode::makeText(text)};
            break;
        }
    }
    return document;
}

Document withSceneAtTop(Document document)
{
    document.blocks.insert(document.blocks.begin(), Block::makeElement(QStringLiteral("heading"),
                                                                       QStringLiteral("INT. NEW OPENING - DAY")));
    return document;
}

// With derive false only the saves are timed, the lists being calculated once beforehand.
void run(benchmark::State& state, const QString& a, const QString& b, bool derive = true)
{
    BenchDatabase bench;
    const ScriptEntities lists[] = {calculateEntities(a, kScriptId), calculateEntities(b, kScriptId)};
    bench.saver.saveLists(kScriptId, lists[0]);
    bool flip = true;
    int written = 0;
    for (auto _ : state) {
        const QString& text = flip ? b : a;
        const ScriptEntities entities = derive ? calculateEntities(text, kScriptId) : lists[flip ? 1 : 0];
        flip = !flip;
        const EntityListSaveResult result = bench.saver.saveLists(kScriptId, entities);
        written = result.written;
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        bench.queue.flush(); // the sync queue's own timer would write its buffer between derivations
        state.ResumeTiming();
    }
    state.counters["written"] = written;
    state.counters["blocks"] = double(bench::screenplay(int(state.range(0))).blocks.size());
}

void BM_TypingInAScene(benchmark::State& state)
{
    const Document& document = bench::screenplay(int(state.range(0)));
    run(state, serializeDocument(withEditedAction(document, QStringLiteral("The rain stops."))),
        serializeDocument(withEditedAction(document, QStringLiteral("The rain stops at last."))));
}

void BM_SaveAfterTypingInAScene(benchmark::State& state)
{
    const Document& document = bench::screenplay(int(state.range(0)));
    run(state, serializeDocument(withEditedAction(document, QStringLiteral("The rain stops."))),
        serializeDocument(withEditedAction(document, QStringLiteral("The rain stops at last."))), false);
}

void BM_SceneInsertedAtTheTop(benchmark::State& state)
{
    const Document& document = bench::screenplay(int(state.range(0)));
    run(state, serializeDocument(document), serializeDocument(withSceneAtTop(document)));
}

// With calculateOnThisThread false only the completion is timed, the lists being calculated
// beforehand: what the interface thread pays when the calculation runs on a worker thread.
void apply(benchmark::State& state, bool calculateOnThisThread)
{
    const Document& document = bench::screenplay(int(state.range(0)));
    const Document documents[] = {withEditedAction(document, QStringLiteral("The rain stops.")),
                                  withEditedAction(document, QStringLiteral("The rain stops at last."))};
    BenchDatabase bench;
    ContentStore content{bench.writer, bench.scheduler};
    ScriptStore store;
    ScriptIntegration integration{RecordAccess{*bench.db, bench.writer, bench.queue, bench.scheduler}, content, store,
                                  bench.scheduler, {}};
    const ScriptEntities lists[] = {calculateEntities(documents[0], kScriptId),
                                    calculateEntities(documents[1], kScriptId)};
    store.setActiveScript(kScriptId, serializeDocument(documents[0]), std::nullopt);
    integration.applyEntities(kScriptId, documents[0], lists[0]);
    int i = 0;
    for (auto _ : state) {
        const int k = ++i % 2;
        integration.applyEntities(kScriptId, documents[k],
                                  calculateOnThisThread ? calculateEntities(documents[k], kScriptId) : lists[k]);
        state.PauseTiming();
        bench.queue.flush();
        state.ResumeTiming();
    }
    state.counters["scenes"] = double(store.scenes().size());
}

void BM_ApplyTypingInAScene(benchmark::State& state)
{
    apply(state, true);
}

void BM_ApplyResultOfTypingInAScene(benchmark::State& state)
{
    apply(state, false);
}

} // namespace

BENCHMARK(BM_ApplyTypingInAScene)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyResultOfTypingInAScene)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingInAScene)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterTypingInAScene)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneInsertedAtTheTop)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
