// Lay out and write a generated 120-page screenplay (about the length of Big Fish) as a PDF, in the
// Lumora and the Industry layout. Needs no GUI application, as the export does not.
// Run: pdf_export_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "formats/pdf_export.h"

#include <QBuffer>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace lumora;

namespace {

// A linear congruential generator with a fixed start state, so each new instance yields the same
// run of draws and the generated script needs no outside seed. The state is 64-bit unsigned, where
// overflow wraps, and the step relies on that.
class Lcg {
public:
    // Returns 0 to n - 1, and n must be positive because it is the divisor. With n = 4 the results
    // are 0 to 3.
    int below(int n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 31 bits, since the low bits of a generator with a power-of-two
        // modulus repeat after short periods.
        return int(std::uint32_t(m_state >> 33) % std::uint32_t(n));
    }
    // The array's length is deduced as N, so the index stays in range when a word list grows or
    // shrinks. A plain pointer would not bind here.
    template <std::size_t N> const char* pick(const char* const (&items)[N]) { return items[below(int(N))]; }

private:
    std::uint64_t m_state = 0x9df;
};

// Some entries hold accented letters, so these lists are read with fromUtf8; reading them as
// Latin-1 would garble É.
const char* const kPlaces[] = {"KITCHEN", "PIER", "STAIRWELL", "CAR", "OFFICE", "ROOFTOP", "MARKET", "CAFÉ"};
const char* const kNames[] = {"ANNA", "MARCUS", "DR. OKAFOR", "LÉA", "THE DRIVER", "JUNE (V.O.)"};
const char* const kWords[] = {"the", "rain", "keeps", "falling", "on", "a", "window", "she", "never", "opens",
                              "slowly", "door", "light", "quiet", "letter", "across", "table", "he", "waits",
                              "because", "nobody", "answers", "phone", "again", "cold", "coffee"};

QString sentence(Lcg& random, int words)
{
    QStringList text;
    for (int i = 0; i < words; ++i)
        text << QString::fromUtf8(random.pick(kWords));
    // The separator goes between words and the full stop after the last, so zero words would still
    // give a lone full stop.
    return text.join(QLatin1Char(' ')) + QLatin1Char('.');
}

Block element(const char* type, const QString& text, int format = 0)
{
    Block block = Block::makeElement(QLatin1String(type));
    block.children.push_back(InlineNode::makeText(text, format));
    return block;
}

// Scenes of a heading, action and an exchange of cues, parentheticals and dialogue, with the odd
// emphasised element and transition, until the layout reaches `pages` script pages.
Document generateScript(int pages)
{
    Lcg random;
    Document document;
    while (true) {
        for (int scene = 0; scene < 10; ++scene) {
            document.blocks.push_back(element("heading", QStringLiteral("INT. %1 - DAY").arg(QString::fromUtf8(random.pick(kPlaces))), 1));
            // 10 to 49 words, so action blocks differ in how many lines they wrap to.
            document.blocks.push_back(element("action", sentence(random, 10 + random.below(40))));
            const int exchanges = 3 + random.below(6);
            for (int i = 0; i < exchanges; ++i) {
                document.blocks.push_back(element("character", QString::fromUtf8(random.pick(kNames))));
                if (random.below(4) == 0)
                    document.blocks.push_back(element("parenthetical", QStringLiteral("(quietly)"), 2));
                // 4 to 28 words of speech, with format 8 on about one block in twenty.
                document.blocks.push_back(element("dialogue", sentence(random, 4 + random.below(25)), random.below(20) == 0 ? 8 : 0));
            }
            if (random.below(3) == 0)
                document.blocks.push_back(element("transition", QStringLiteral("CUT TO:")));
        }
        // Each check lays out the whole document so far, hence one check per ten scenes. The
        // result can run past `pages` by part of a batch, and the count is for the default layout
        // options, so another style may paginate differently.
        if (int(PdfExport::layout(document, nullptr).pages.size()) >= pages)
            return document;
    }
}

const Document& script120()
{
    // Built on the first call and then shared by all three benchmarks. They call this before their
    // loops, which keeps generation out of the timings.
    static const Document document = generateScript(120);
    return document;
}

TitlePageFields titlePage()
{
    TitlePageFields fields;
    fields.title = QStringLiteral("The Long Rain");
    fields.writtenBy = QStringLiteral("Written by");
    fields.author = QStringLiteral("A. Writer");
    fields.draftDate = QStringLiteral("May 2025");
    return fields;
}

PageLayoutOptions options(const benchmark::State& state)
{
    return PageLayoutOptions{.style = state.range(0) == 0 ? PageLayoutStyle::Lumora : PageLayoutStyle::Industry};
}

void BM_PdfLayout(benchmark::State& state)
{
    const Document& document = script120();
    const TitlePageFields fields = titlePage();
    const PageLayoutOptions style = options(state);
    std::size_t pages = 0;
    for (auto _ : state) {
        PdfLayout layout = PdfExport::layout(document, &fields, style);
        // Overwritten on every pass; the counter after the loop reports the last value.
        pages = layout.pages.size();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["pages"] = double(pages);
    state.counters["elements"] = double(document.blocks.size());
}

void BM_PdfLayoutAndWrite(benchmark::State& state)
{
    const Document& document = script120();
    const TitlePageFields fields = titlePage();
    const PageLayoutOptions style = options(state);
    qint64 bytes = 0;
    for (auto _ : state) {
        // A fresh array per pass, so each write starts from empty output. It is declared before
        // the buffer, which holds a pointer to it.
        QByteArray pdf;
        QBuffer buffer(&pdf);
        const ExportResult result = PdfExport::write(PdfExport::layout(document, &fields, style), buffer);
        if (!result.success)
            state.SkipWithError(result.error.toStdString().c_str());
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["bytes"] = double(bytes);
}

// The writer alone, on one laid-out script printed in either family.
void BM_PdfWrite(benchmark::State& state)
{
    const TitlePageFields fields = titlePage();
    PdfLayout layout = PdfExport::layout(script120(), &fields);
    // Set after layout, so both families print the same page breaks and only the writing differs.
    layout.typeface = state.range(0) == 0 ? PdfTypeface::ScriptMono : PdfTypeface::CourierPrime;
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        if (!PdfExport::write(layout, buffer).success)
            state.SkipWithError("the PDF was not written");
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["bytes"] = double(bytes);
}

} // namespace

// Argument 0: the Lumora layout; 1: Industry.
BENCHMARK(BM_PdfLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfLayoutAndWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument 0: JetBrains Mono; 1: Courier Prime.
BENCHMARK(BM_PdfWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
