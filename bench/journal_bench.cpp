// The journal's cost per write on its own thread: the checksum, the file written and synced to disk,
// renamed over the old one and the folder synced, for the text of a 120-page and a 300-page script
// (and the hashes of the stored text it was made on). Also the cost of reading it back at start.
#include "bench_screenplay.h"
#include "storage/script_journal.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

QString scriptText(int blocks)
{
    return serializeDocument(bench::screenplay(blocks));
}

void BM_JournalWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString text = scriptText(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("a.journal"));
    for (auto _ : state) {
        const JournalEntry entry{QStringLiteral("script-1"), text, {ScriptJournal::hashOf(text)}, 1};
        benchmark::DoNotOptimize(ScriptJournal::write(path, entry));
    }
    state.counters["bytes"] = double(text.toUtf8().size());
}

void BM_JournalRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString text = scriptText(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("a.journal"));
    ScriptJournal::write(path, JournalEntry{QStringLiteral("script-1"), text, {ScriptJournal::hashOf(text)}, 1});
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptJournal::read(path));
}

BENCHMARK(BM_JournalWrite)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JournalRead)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
