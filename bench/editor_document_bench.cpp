// Opening and writing back a feature-length script in the live editor document: building the
// QTextDocument from the stored form, reading it back, and the whole write-back (read + serialise).
// The script is the bundled sample repeated to about 4,000 blocks (120 pages).
#include "bench_gui_main.h"
#include "common/scheduler.h"
#include "editor/document_binding.h"
#include "editor/screenplay_document.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

Document featureLengthScript(int targetBlocks)
{
    QFile f(QStringLiteral(":/sample/sample_script.json"));
    f.open(QIODevice::ReadOnly);
    const DocumentParseResult sample = parseDocument(QString::fromUtf8(f.readAll()));
    Document d;
    if (!sample.ok())
        return d;
    d.direction = sample.document->direction;
    while (int(d.blocks.size()) < targetBlocks)
        d.blocks.insert(d.blocks.end(), sample.document->blocks.begin(), sample.document->blocks.end());
    return d;
}

void BM_OpenScript(benchmark::State& state)
{
    const Document script = featureLengthScript(int(state.range(0)));
    ManualScheduler clock;
    ScreenplayDocument doc(clock);
    for (auto _ : state) {
        doc.setDocument(script, {});
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // retire the replaced document
        state.ResumeTiming();
    }
    state.counters["blocks"] = double(script.blocks.size());
}
BENCHMARK(BM_OpenScript)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);

void BM_WriteBack(benchmark::State& state)
{
    const Document script = featureLengthScript(int(state.range(0)));
    ManualScheduler clock;
    ScreenplayDocument doc(clock);
    doc.setDocument(script, {});
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString json = doc.serialize();
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["utf16_units"] = double(bytes);
}
BENCHMARK(BM_WriteBack)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_BENCHMARK_GUI_MAIN()
