// Entity derivation over generated screenplays of about 120 pages (4,000 blocks) and 300 pages
// (10,000 blocks): from the stored text (parse and walk, what a derivation costs) and from a parsed
// document (the walk alone).
// Run: entity_extraction_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "editor/document.h"
#include "editor/entity_extraction.h"

#include "bench_screenplay.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace lumora;

namespace {

using lumora::bench::screenplay;

void BM_CalculateFromText(benchmark::State& state)
{
    const Document& document = screenplay(int(state.range(0)));
    const QString text = serializeDocument(document);
    std::int64_t scenes = 0;
    for (auto _ : state) {
        ScriptEntities entities = calculateEntities(text, QStringLiteral("bench-script"));
        scenes = entities.scenes.size();
        benchmark::DoNotOptimize(entities);
    }
    state.counters["blocks"] = double(document.blocks.size());
    state.counters["scenes"] = double(scenes);
}

void BM_CalculateFromDocument(benchmark::State& state)
{
    const Document& document = screenplay(int(state.range(0)));
    for (auto _ : state) {
        ScriptEntities entities = calculateEntities(document, QStringLiteral("bench-script"));
        benchmark::DoNotOptimize(entities);
    }
    state.counters["blocks"] = double(document.blocks.size());
}

} // namespace

BENCHMARK(BM_CalculateFromText)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateFromDocument)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
