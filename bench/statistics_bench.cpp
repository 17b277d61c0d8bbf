// Statistics of generated screenplays of about 120 pages (4,000 blocks) and 300 pages (10,000 blocks):
// from the stored text (parse and walk, what the open dialog pays after every derivation) and from a
// parsed document (the walk and the derived figures alone).
// Run: statistics_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "analysis/script_statistics.h"
#include "editor/document.h"
#include "editor/entity_extraction.h"

#include "bench_screenplay.h"

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

using lumora::bench::screenplay;

void BM_StatisticsFromText(benchmark::State& state)
{
    const Document& document = screenplay(int(state.range(0)));
    const QString text = serializeDocument(document);
    const ScriptEntities lists = calculateEntities(document, QStringLiteral("bench-script"));
    int pages = 0;
    for (auto _ : state) {
        ScriptStatistics s = computeScriptStatistics(text, lists.scenes, lists.characters, lists.locations);
        pages = s.totalPages;
        benchmark::DoNotOptimize(s);
    }
    state.counters["pages"] = pages;
    state.counters["scenes"] = double(lists.scenes.size());
}

void BM_StatisticsFromDocument(benchmark::State& state)
{
    const Document& document = screenplay(int(state.range(0)));
    const ScriptEntities lists = calculateEntities(document, QStringLiteral("bench-script"));
    for (auto _ : state) {
        ScriptStatistics s = computeScriptStatistics(&document, lists.scenes, lists.characters, lists.locations);
        benchmark::DoNotOptimize(s);
    }
}

} // namespace

BENCHMARK(BM_StatisticsFromText)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsFromDocument)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
