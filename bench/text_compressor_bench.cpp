// Compress and decompress of screenplay text and of already compressed text. A feature script is
// 300 KB to 1 MB, saved every couple of seconds while typing, and a backup holds many of them already
// compressed, so both directions must stay linear on either kind and well under the debounce.
//   text_compressor_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "storage/text_compressor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using lumora::TextCompressor;

namespace {

// Deterministic screenplay: headings, action, character cues, parentheticals and dialogue, with
// the odd accented name and dash that real scripts have.
class ScreenplayMaker {
public:
    QString make(qsizetype length)
    {
        QString text;
        text.reserve(length + 1024);
        int scene = 0;
        while (text.size() < length) {
            text += heading(++scene);
            text += paragraph(2 + below(3)) + "\n\n";
            const int exchanges = 2 + below(6);
            for (int i = 0; i < exchanges; ++i) {
                text += "                    " + pick(m_names) + "\n";
                if (below(5) == 0)
                    text += "               (" + pick(m_words) + ")\n";
                text += "          " + paragraph(1 + below(2)) + "\n\n";
                if (below(3) == 0)
                    text += paragraph(1 + below(3)) + "\n\n";
            }
        }
        text.truncate(length);
        return text;
    }

private:
    int below(int n) { return int(m_rng() % quint32(n)); }
    const QString& pick(const QStringList& list) { return list.at(below(int(list.size()))); }

    QString heading(int scene)
    {
        return QStringLiteral("%1. %2 %3 - %4\n\n")
            .arg(scene)
            .arg(below(3) ? QStringLiteral("INT.") : QStringLiteral("EXT."), pick(m_places), pick(m_times));
    }

    QString paragraph(int sentences)
    {
        QString text;
        for (int s = 0; s < sentences; ++s) {
            const int words = 4 + below(12);
            for (int w = 0; w < words; ++w) {
                QString word = pick(m_words);
                if (w == 0)
                    word[0] = word[0].toUpper();
                text += word + (w + 1 < words ? QStringLiteral(" ") : QStringLiteral(". "));
            }
        }
        return text;
    }

    std::mt19937 m_rng{20240611};
    const QStringList m_names{"MARA", "JONAS", "ÉLODIE", "DETECTIVE RUIZ", "THE STRANGER", "OLD WOMAN",
                              "MARA (V.O.)", "JONAS (CONT'D)"};
    const QStringList m_places{"KITCHEN", "ROOFTOP", "CAFÉ TERRACE", "POLICE STATION - INTERROGATION ROOM",
                               "MARA'S APARTMENT", "HIGHWAY", "TRAIN PLATFORM"};
    const QStringList m_times{"DAY", "NIGHT", "LATER", "CONTINUOUS", "MOMENTS LATER", "DAWN"};
    const QStringList m_words{
        "the",     "a",      "door",   "opens",   "slowly",  "she",     "he",      "looks",  "at",
        "him",     "her",    "rain",   "against", "window",  "nothing", "and",     "then",   "turns",
        "away",    "light",  "phone",  "rings",   "silence", "I",       "you",     "don't",  "know",
        "what",    "we",     "should", "do",      "now",     "—",       "never",   "again",  "coffee",
        "crème",   "street", "car",    "stops",   "beat",    "quietly", "laughs",  "walks",  "into",
        "room",    "table",  "letter", "gun",     "hand",    "shaking", "outside", "train",  "arrives",
        "station", "why",    "here",   "because", "it's",    "over",    "maybe",   "please", "wait"};
};

const QString& screenplay(qsizetype length)
{
    static QHash<qsizetype, QString> texts;
    auto it = texts.find(length);
    if (it == texts.end())
        it = texts.insert(length, ScreenplayMaker().make(length));
    return *it;
}

// What a backup of compressed scripts holds: the compressor's own output, from windows of one long
// screenplay taken at different offsets so that no two stretches code alike. Units spread over the
// whole coded range, so nearly every unit starts a new dictionary string.
const QString& compressedText(qsizetype length)
{
    static QHash<qsizetype, QString> texts;
    auto it = texts.find(length);
    if (it != texts.end())
        return *it;
    const QString& source = screenplay(12 << 20);
    const qsizetype window = 4 << 20;
    QString text;
    text.reserve(length + window);
    for (qsizetype offset = 0; text.size() < length; offset = (offset + window + 1009) % (source.size() - window))
        text += TextCompressor::compress(source.mid(offset, window));
    text.truncate(length);
    return *texts.insert(length, text);
}

void setCounters(benchmark::State& state, const QString& text, const QString& coded)
{
    const auto bytes = text.toUtf8().size();
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["utf8_bytes"] = double(bytes);
    state.counters["units"] = double(text.size());
    state.counters["ratio"] = double(coded.toUtf8().size()) / double(bytes);
    state.SetComplexityN(int64_t(text.size()));
}

void compressText(benchmark::State& state, const QString& text)
{
    QString coded;
    for (auto _ : state) {
        coded = TextCompressor::compress(text);
        benchmark::DoNotOptimize(coded.constData());
    }
    setCounters(state, text, coded);
}

void decompressText(benchmark::State& state, const QString& text)
{
    const QString coded = TextCompressor::compress(text);
    if (TextCompressor::decompress(coded) != text) {
        state.SkipWithError("round trip failed");
        return;
    }
    for (auto _ : state) {
        QString decoded = TextCompressor::decompress(coded);
        benchmark::DoNotOptimize(decoded.constData());
    }
    setCounters(state, text, coded);
}

void BM_Compress(benchmark::State& state) { compressText(state, screenplay(qsizetype(state.range(0)))); }
void BM_Decompress(benchmark::State& state) { decompressText(state, screenplay(qsizetype(state.range(0)))); }

// 64 K to 1 M units: the curve shows both directions stay linear.
BENCHMARK(BM_Compress)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Decompress)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// About 1 MB and 60 MB of UTF-8 each: a feature script, and a large backup. Compressed text takes
// three bytes a unit, screenplay text about one. bytes_per_second is the throughput in UTF-8 bytes.
void BM_CompressScreenplay(benchmark::State& state) { compressText(state, screenplay(state.range(0) << 20)); }
void BM_DecompressScreenplay(benchmark::State& state) { decompressText(state, screenplay(state.range(0) << 20)); }
void BM_CompressCompressed(benchmark::State& state) { compressText(state, compressedText((state.range(0) << 20) / 3)); }
void BM_DecompressCompressed(benchmark::State& state) { decompressText(state, compressedText((state.range(0) << 20) / 3)); }

BENCHMARK(BM_CompressScreenplay)->ArgName("MB")->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressScreenplay)->ArgName("MB")->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressCompressed)->ArgName("MB")->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressCompressed)->ArgName("MB")->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

// Texts from files named in LUMORA_BENCH_TEXTS (separated by ':'), read as UTF-8: to time the same input
// that another coder is timed on (scripts/compressor_comparison.sh).
void registerFileBenchmarks()
{
    const QStringList paths = qEnvironmentVariable("LUMORA_BENCH_TEXTS").split(u':', Qt::SkipEmptyParts);
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto text = std::make_shared<QString>(QString::fromUtf8(file.readAll()));
        const std::string name = QFileInfo(path).fileName().toStdString();
        benchmark::RegisterBenchmark(("BM_CompressFile/" + name).c_str(),
                                     [text](benchmark::State& state) { compressText(state, *text); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DecompressFile/" + name).c_str(),
                                     [text](benchmark::State& state) { decompressText(state, *text); })
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerFileBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
