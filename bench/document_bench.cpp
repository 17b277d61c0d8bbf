// Parse and serialise a generated 120-page screenplay (about 4,000 blocks).
// Run: document_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "editor/document.h"

#include <nlohmann/json.hpp>

#include "bench_random.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace lumora;

namespace {

using lumora::bench::Lcg;

const char* const kPlaces[] = {"KITCHEN", "PIER", "STAIRWELL", "CAR", "OFFICE", "ROOFTOP", "MARKET", "CAFÉ"};
const char* const kTimes[] = {"DAY", "NIGHT", "DUSK", "LATER", "CONTINUOUS"};
const char* const kNames[] = {"ANNA", "MARCUS", "DR. OKAFOR", "LÉA", "THE DRIVER", "JUNE"};
const char* const kWords[] = {"the", "rain", "keeps", "falling", "on", "a", "window", "she", "never", "opens",
                              "slowly", "door", "light", "quiet", "letter", "across", "table", "he", "waits",
                              "because", "nobody", "answers", "phone", "again", "cold", "coffee"};
const char* const kTransitions[] = {"CUT TO:", "DISSOLVE TO:", "SMASH CUT TO:"};
const char* const kParentheticals[] = {"(beat)", "(quietly)", "(into phone)", "(not looking up)"};

// Needs at least one word, because the first character is accessed to capitalise it; the callers
// here ask for two or more.
QString sentence(Lcg& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::fromUtf8(random.pick(kWords));
    }
    text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}

// Some action lines carry a bold phrase or a comment run in the middle.
Block actionBlock(Lcg& random, int& commentCount)
{
    Block block = Block::makeElement(QStringLiteral("action"));
    block.direction = QStringLiteral("ltr");
    block.children.push_back(InlineNode::makeText(sentence(random, 8 + random.below(20)) + QLatin1Char(' ')));
    // One roll in ten gives a bold phrase, one a comment, and the other eight leave the single run
    // written above. The spaces between runs belong to the plain text on either side, not to the
    // bold or commented text.
    const int roll = random.below(10);
    if (roll == 0) {
        block.children.push_back(InlineNode::makeText(sentence(random, 3), FormatBold));
        block.children.push_back(InlineNode::makeText(QLatin1Char(' ') + sentence(random, 6)));
    } else if (roll == 1) {
        // The counter belongs to the caller and spans the document, so ids do not repeat. Both
        // runs carry the same id, which makes one comment cover text in two formats.
        const QString id = QStringLiteral("comment-%1").arg(++commentCount);
        block.children.push_back(InlineNode::makeComment(sentence(random, 4), id));
        block.children.push_back(InlineNode::makeComment(sentence(random, 2), id, QStringLiteral("yellow"), FormatItalic));
        block.children.push_back(InlineNode::makeText(QLatin1Char(' ') + sentence(random, 5)));
    }
    return block;
}

// Uses the generator's default seed, so the script is the same in each run. Only whole scenes are
// added: with at most 8 exchanges of 4 blocks, a heading, an action and a transition, a scene has
// up to 35 blocks, and a target of 4,000 ends between 4,000 and 4,034.
Document generateScreenplay(int targetBlocks)
{
    Lcg random;
    Document document;
    document.direction = QStringLiteral("ltr");
    int commentCount = 0;
    // Sets the direction on each block, as actionBlock() does for its own.
    auto element = [&](const char* type, const QString& text) {
        Block block = Block::makeElement(QString::fromUtf8(type), text);
        block.direction = QStringLiteral("ltr");
        document.blocks.push_back(std::move(block));
    };
    while (int(document.blocks.size()) < targetBlocks) {
        element("heading", QStringLiteral("INT. %1 - %2")
                               .arg(QString::fromUtf8(random.pick(kPlaces)), QString::fromUtf8(random.pick(kTimes))));
        document.blocks.push_back(actionBlock(random, commentCount));
        const int exchanges = 3 + random.below(6);
        for (int i = 0; i < exchanges; ++i) {
            element("character", QString::fromUtf8(random.pick(kNames)));
            if (random.below(4) == 0)
                element("parenthetical", QString::fromUtf8(random.pick(kParentheticals)));
            element("dialogue", sentence(random, 4 + random.below(18)));
            if (random.below(5) == 0)
                document.blocks.push_back(actionBlock(random, commentCount));
        }
        if (random.below(3) == 0)
            element("transition", QString::fromUtf8(random.pick(kTransitions)));
    }
    return document;
}

// Built on first use and shared as const by the benchmarks; one that modifies the script has to
// copy it.
const Document& screenplay()
{
    static const Document document = generateScreenplay(4000);
    return document;
}

// The parse benchmarks read what the serialiser writes, so a change to the stored form changes
// their input as well.
const std::string& screenplayJson()
{
    static const std::string json = serializeDocumentUtf8(screenplay());
    return json;
}

// Called after the timed loop, since it may be the first to build the script or its JSON.
// Throughput is based on the UTF-8 size for the QString benchmarks too, so their rates compare
// directly with the UTF-8 ones.
void setCounters(benchmark::State& state)
{
    state.counters["blocks"] = double(screenplay().blocks.size());
    state.counters["json_kb"] = double(screenplayJson().size()) / 1024.0;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(screenplayJson().size()));
}

void BM_ParseUtf8(benchmark::State& state)
{
    const std::string& json = screenplayJson();
    for (auto _ : state) {
        DocumentParseResult result = parseDocument(json);
        // A failed parse may end early and look fast, so it is reported as an error.
        if (!result.ok())
            state.SkipWithError(result.error.toStdString().c_str());
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

void BM_ParseQString(benchmark::State& state)
{
    // Converted before the loop, so that only the parse from a QString is measured.
    const QString json = QString::fromStdString(screenplayJson());
    for (auto _ : state) {
        DocumentParseResult result = parseDocument(json);
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

void BM_SerializeUtf8(benchmark::State& state)
{
    const Document& document = screenplay();
    for (auto _ : state) {
        // The string is created and freed in each iteration, so its allocation counts as part of
        // the cost.
        std::string json = serializeDocumentUtf8(document);
        benchmark::DoNotOptimize(json);
    }
    setCounters(state);
}

void BM_SerializeQString(benchmark::State& state)
{
    const Document& document = screenplay();
    for (auto _ : state) {
        QString json = serializeDocument(document);
        benchmark::DoNotOptimize(json);
    }
    setCounters(state);
}

void BM_NormalizeDocument(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // normalizeDocument() works in place, so each iteration needs a fresh copy; otherwise the
        // second one would measure a script that is already normalised. The copy is not timed, but
        // freeing it at the end of the body is.
        Document document = screenplay();
        state.ResumeTiming();
        normalizeDocument(document);
        benchmark::DoNotOptimize(document);
    }
    setCounters(state);
}

// The JSON library alone on the same text: what building a generic tree and dumping it costs.
void BM_NlohmannOrderedTreeParseDump(benchmark::State& state)
{
    const std::string& json = screenplayJson();
    for (auto _ : state) {
        // ordered_json keeps the keys in the order of the text, and dump() without an indent
        // writes compact JSON. Building and freeing the temporary tree are both timed.
        std::string out = nlohmann::ordered_json::parse(json).dump();
        benchmark::DoNotOptimize(out);
    }
    setCounters(state);
}

} // namespace

// Each benchmark gets its input through the shared functions above, so any of them can be run
// alone with --benchmark_filter.
BENCHMARK(BM_ParseUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseQString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeQString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannOrderedTreeParseDump)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
