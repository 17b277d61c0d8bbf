// Entity derivation over generated screenplays of about 120 pages (4,000 blocks) and 300 pages
// (10,000 blocks): from the stored text (parse and walk, what a derivation costs) and from a parsed
// document (the walk alone).
// Run: entity_extraction_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "editor/document.h"
#include "editor/entity_extraction.h"

#include "bench_random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

using namespace lumora;

namespace {

using lumora::bench::Lcg;

const char* const kPlaces[] = {"KITCHEN", "PIER", "STAIRWELL", "CAR", "OFFICE", "ROOFTOP", "MARKET", "CAFÉ"};
const char* const kPrefixes[] = {"INT.", "EXT.", "INT./EXT."};
const char* const kTimes[] = {"DAY", "NIGHT", "DUSK", "LATER", "CONTINUOUS"};
const char* const kNames[] = {"ANNA", "MARCUS", "DR. OKAFOR", "LÉA", "THE DRIVER", "JUNE"};
const char* const kExtensions[] = {"", "", "", " (V.O.)", " (CONT'D)", " (O.S.) (CONT'D)"};
const char* const kWords[] = {"the", "rain", "keeps", "falling", "on", "a", "window", "she", "never", "opens",
                              "slowly", "door", "light", "quiet", "letter", "across", "table", "he", "waits"};

QString sentence(Lcg& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::fromUtf8(random.pick(kWords));
    }
    return text + QLatin1Char('.');
}

Document generateScreenplay(int targetBlocks)
{
    Lcg random;
    Document document;
    int scene = 0;
    auto element = [&](const char* type, const QString& text) {
        document.blocks.push_back(Block::makeElement(QString::fromUtf8(type), text));
    };
    while (int(document.blocks.size()) < targetBlocks) {
        if (scene++ % 25 == 0)
            document.blocks.push_back(Block::makeOutline(1 + random.below(3), QStringLiteral("Sequence %1").arg(scene)));
        element("heading", QStringLiteral("%1 %2 - %3")
                               .arg(QString::fromUtf8(random.pick(kPrefixes)), QString::fromUtf8(random.pick(kPlaces)),
                                    QString::fromUtf8(random.pick(kTimes))));
        element("action", sentence(random, 10 + random.below(40)));
        const int exchanges = 3 + random.below(6);
        for (int i = 0; i < exchanges; ++i) {
            element("character", QString::fromUtf8(random.pick(kNames)) + QString::fromUtf8(random.pick(kExtensions)));
            element("dialogue", sentence(random, 4 + random.below(18)));
            if (random.below(5) == 0)
                element("action", sentence(random, 8 + random.below(20)));
        }
    }
    return document;
}

const Document& screenplay(int blocks)
{
    static std::map<int, Document> cache;
    auto it = cache.find(blocks);
    if (it == cache.end())
        it = cache.emplace(blocks, generateScreenplay(blocks)).first;
    return it->second;
}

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
