// Read a generated 120-page Fountain screenplay (about 4,000 elements) into the editor document, and
// write the document back as Fountain and as FDX.
// Run: fountain_reader_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "formats/fdx_writer.h"
#include "formats/fountain_reader.h"
#include "formats/fountain_writer.h"

#include "bench_random.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

using lumora::bench::Lcg;

const char* const kPlaces[] = {"KITCHEN", "PIER", "STAIRWELL", "CAR", "OFFICE", "ROOFTOP", "MARKET", "CAFÉ"};
const char* const kTimes[] = {"DAY", "NIGHT", "DUSK", "LATER", "CONTINUOUS"};
const char* const kNames[] = {"ANNA", "MARCUS", "DR. OKAFOR", "LÉA", "THE DRIVER", "JUNE (V.O.)", "TOMAS (O.S.)"};
const char* const kWords[] = {"the", "rain", "keeps", "falling", "on", "a", "window", "she", "never", "opens",
                              "slowly", "door", "light", "quiet", "letter", "across", "table", "he", "waits",
                              "because", "nobody", "answers", "phone", "again", "cold", "coffee"};
const char* const kTransitions[] = {"CUT TO:", "DISSOLVE TO:", "SMASH CUT TO:", "> MATCH CUT:"};
const char* const kParentheticals[] = {"(beat)", "(quietly)", "(into phone)", "(not looking up)"};

QString sentence(Lcg& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        const QString word = QString::fromUtf8(random.pick(kWords));
        // About one word in thirty carries emphasis, as in a typical script.
        switch (random.below(90)) {
        case 0: text += QStringLiteral("*%1*").arg(word); break;
        case 1: text += QStringLiteral("**%1**").arg(word); break;
        case 2: text += QStringLiteral("_%1_").arg(word); break;
        default: text += word;
        }
    }
    text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}

// Hand-written Fountain: a title page, blank lines between elements, headings and cues by their
// form, the odd note and boneyard line.
QString generateScreenplay(int targetElements)
{
    Lcg random(0xf0a7);
    QString text = QStringLiteral("Title: The Long Rain\nCredit: Written by\nAuthor: A. Writer\nDraft date: 1 May\n\n");
    int elements = 4;
    auto paragraph = [&](const QString& line) {
        text += line + QStringLiteral("\n\n");
        ++elements;
    };
    while (elements < targetElements) {
        paragraph(QStringLiteral("INT. %1 - %2").arg(QString::fromUtf8(random.pick(kPlaces)), QString::fromUtf8(random.pick(kTimes))));
        paragraph(sentence(random, 10 + random.below(30)));
        const int exchanges = 3 + random.below(6);
        for (int i = 0; i < exchanges; ++i) {
            text += QString::fromUtf8(random.pick(kNames)) + QLatin1Char('\n');
            if (random.below(4) == 0) {
                text += QString::fromUtf8(random.pick(kParentheticals)) + QLatin1Char('\n');
                ++elements;
            }
            paragraph(sentence(random, 4 + random.below(18)));
            ++elements;
            if (random.below(5) == 0)
                paragraph(sentence(random, 8 + random.below(20)));
        }
        if (random.below(10) == 0)
            paragraph(QStringLiteral("[[Check this scene against the outline.]]"));
        if (random.below(3) == 0)
            paragraph(QString::fromUtf8(random.pick(kTransitions)));
    }
    return text;
}

const QString& screenplay()
{
    static const QString text = generateScreenplay(4000);
    return text;
}

void setCounters(benchmark::State& state, std::size_t elements)
{
    state.counters["elements"] = double(elements);
    state.counters["text_kb"] = double(screenplay().toUtf8().size()) / 1024.0;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(screenplay().size() * 2));
}

void readRepeatedly(benchmark::State& state, const QString& text)
{
    std::size_t elements = 0;
    for (auto _ : state) {
        Document document = readFountainDocument(text);
        elements = document.blocks.size();
        benchmark::DoNotOptimize(document);
    }
    setCounters(state, elements);
}

// Fountain text to the document model.
void BM_ReadFountainDocument(benchmark::State& state)
{
    readRepeatedly(state, screenplay());
}

// The whole import conversion: text to the stored document text.
void BM_ParseFountainText(benchmark::State& state)
{
    const QString& text = screenplay();
    for (auto _ : state) {
        QString json = parseFountainText(text);
        benchmark::DoNotOptimize(json);
    }
    setCounters(state, readFountainDocument(text).blocks.size());
}

// A published feature screenplay, when a folder of real scripts is at hand (LUMORA_CORPUS_DIR, or the
// folder beside the checkout): they are other people's work, so none is kept in the project.
QString corpusScreenplay(const char* name)
{
    const char* dir = std::getenv("LUMORA_CORPUS_DIR");
    const QString folder = dir ? QString::fromLocal8Bit(dir) : QStringLiteral(LUMORA_SOURCE_DIR "/../shared/corpus");
    QFile file(folder + QStringLiteral("/fountain/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void BM_ReadRealFeature(benchmark::State& state)
{
    static const QString text = corpusScreenplay("big-fish.fountain");
    if (text.isEmpty()) {
        state.SkipWithError("no corpus folder");
        return;
    }
    std::size_t elements = 0;
    for (auto _ : state) {
        Document document = readFountainDocument(text);
        elements = document.blocks.size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["elements"] = double(elements);
    state.counters["text_kb"] = double(text.toUtf8().size()) / 1024.0;
}

// The same screenplay with Windows line ends.
void BM_ReadFountainDocumentCrLf(benchmark::State& state)
{
    QString text = screenplay();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    readRepeatedly(state, text);
}

// The export direction: the document model to Fountain text, and to FDX for comparison.
template <typename Writer>
void writeRepeatedly(benchmark::State& state, Writer write)
{
    const Document document = readFountainDocument(screenplay());
    for (auto _ : state) {
        QString text = write(document);
        benchmark::DoNotOptimize(text);
    }
    setCounters(state, document.blocks.size());
}

void BM_WriteFountain(benchmark::State& state)
{
    writeRepeatedly(state, [](const Document& d) { return writeFountain(d); });
}

void BM_WriteFdx(benchmark::State& state)
{
    writeRepeatedly(state, [](const Document& d) { return writeFdx(d); });
}

} // namespace

BENCHMARK(BM_ReadFountainDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFountainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRealFeature)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFountainDocumentCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFountain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFdx)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
