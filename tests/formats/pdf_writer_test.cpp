// The PDF writer on hand-made layouts, read back with poppler: anchors, faces, page sizes, fonts as
// embedded, text as copied out, and what a failed write leaves behind.
#include "formats/pdf_document_writer.h"
#include "formats/pdf_export.h"
#include "pdf_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

using namespace lumora;
using namespace lumora::pdf_test;

namespace {

PdfText text(const QString& content, double x, double baseline, PdfAlign align = PdfAlign::Left,
             PdfFace face = PdfFace::Regular, double size = 12)
{
    PdfText t;
    t.text = content;
    t.x = x;
    t.baseline = baseline;
    t.align = align;
    t.face = face;
    t.size = size;
    return t;
}

PdfLayout onePage(PdfTypeface typeface, std::vector<PdfText> lines)
{
    PdfLayout layout;
    layout.typeface = typeface;
    PdfPage page;
    page.number = 1;
    page.lines = std::move(lines);
    layout.pages.push_back(page);
    return layout;
}

struct Typeface {
    const char* name;
    PdfTypeface typeface;
    QString postScriptPrefix;
    EmBox box;
    double advance; // of every glyph, in ems
};

void PrintTo(const Typeface& typeface, std::ostream* os)
{
    *os << typeface.name;
}

const Typeface SCRIPT_MONO{"ScriptMono", PdfTypeface::ScriptMono, QStringLiteral("JetBrainsMono-"), {1.02, 0.3}, 0.6};
// Courier Prime's glyphs are a hair narrower than 600/1000 em, and its boxes are its hhea ascender and
// descender (2048 units to the em).
const Typeface COURIER_PRIME{"CourierPrime", PdfTypeface::CourierPrime, QStringLiteral("CourierPrime-"),
                             {1827.0 / 2048, 838.0 / 2048}, 1228.0 / 2048};

class PdfWriterTest : public ::testing::TestWithParam<Typeface> {
protected:
    QString write(const PdfLayout& layout, const QString& name = QStringLiteral("out.pdf"))
    {
        const QString path = m_dir.filePath(name);
        const ExportResult result = PdfExport::writeFile(layout, path);
        EXPECT_TRUE(result.success) << result.error.toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

// Where each word of a text starts and ends, on the grid of its size.
struct Expected {
    QString word;
    double x;
    double xMax;
    double baseline;
};

std::vector<Expected> expectedWords(const std::vector<PdfText>& texts, double emAdvance)
{
    std::vector<Expected> words;
    for (const PdfText& t : texts) {
        const double advance = emAdvance * t.size;
        const double width = advance * double(t.text.size());
        const double left = t.align == PdfAlign::Left ? t.x : t.align == PdfAlign::Center ? t.x - width / 2 : t.x - width;
        qsizetype start = 0;
        for (const QString& word : t.text.split(QLatin1Char(' '))) {
            if (!word.isEmpty()) {
                words.push_back({word, left + advance * double(start), left + advance * double(start + word.size()),
                                 t.baseline});
            }
            start += word.size() + 1;
        }
    }
    return words;
}

TEST_P(PdfWriterTest, EveryTextSitsAtItsAnchorInItsFaceAndSize)
{
    const Typeface& typeface = GetParam();
    struct Paper {
        const char* name;
        double width;
        double height;
    };
    for (const Paper paper : {Paper{"Letter", 612, 792}, Paper{"A4", 595.28, 841.89}}) {
        SCOPED_TRACE(paper.name);
        // One line of three runs in three faces, as a line with emphasis is laid out.
        const std::vector<PdfText> texts = {
            text("THE LONG RAIN", 306, 277.2, PdfAlign::Center, PdfFace::Bold, 24),
            text("Written by", 306, 325.2, PdfAlign::Center),
            text("May 2025", 540, 648, PdfAlign::Right),
            text("(c) Varga Films", 540, 660, PdfAlign::Right, PdfFace::Italic),
            text("Left at the margin.", 108, 72),
            text("BOLD", 108, 84, PdfAlign::Left, PdfFace::Bold),
            text("then", 108 + 5 * 7.2, 84),
            text("slanted", 108 + 10 * 7.2, 84, PdfAlign::Left, PdfFace::BoldItalic),
            text("Odd sizes 10.5", 180, 700, PdfAlign::Left, PdfFace::Regular, 10.5),
        };
        PdfLayout layout = onePage(typeface.typeface, texts);
        layout.pageWidth = paper.width;
        layout.pageHeight = paper.height;
        layout.pages[0].pageNumber = text("2.", 540, 48, PdfAlign::Right);
        const QString path = write(layout);

        const std::vector<PdfPageWords> pages = readWords(path, typeface.box);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].width, paper.width, 0.01);
        EXPECT_NEAR(pages[0].height, paper.height, 0.01);
        std::vector<PdfText> all = texts;
        all.push_back(*layout.pages[0].pageNumber);
        const std::vector<Expected> expected = expectedWords(all, typeface.advance);
        ASSERT_EQ(pages[0].words.size(), expected.size());
        for (const Expected& e : expected) {
            const auto found = std::find_if(pages[0].words.begin(), pages[0].words.end(),
                                            [&](const PdfWord& w) { return w.text == e.word; });
            ASSERT_NE(found, pages[0].words.end()) << e.word.toStdString();
            EXPECT_NEAR(found->x, e.x, 0.02) << e.word.toStdString();
            EXPECT_NEAR(found->xMax, e.xMax, 0.02) << e.word.toStdString();
            EXPECT_NEAR(found->baseline, e.baseline, 0.05) << e.word.toStdString();
        }
        EXPECT_TRUE(readText(path).front().contains(QStringLiteral("BOLD then slanted")));

        QStringList faces;
        for (const PdfFontRow& font : readFonts(path)) {
            faces << font.name;
            EXPECT_TRUE(font.embedded && font.subset && font.toUnicode) << font.name.toStdString();
        }
        EXPECT_EQ(faces.size(), 4) << faces.join(' ').toStdString();
        for (const QString& face : faces)
            EXPECT_TRUE(face.startsWith(typeface.postScriptPrefix)) << face.toStdString();
        // Only the glyphs drawn travel: a whole face alone is 44 KB (Courier Prime) to 200 KB.
        EXPECT_LT(QFileInfo(path).size(), 30000);
    }
}

// Characters beyond ASCII, those one family lacks and those no face has (Ethiopic; Han characters have
// the Chinese face) all copy out as typed, and the grid holds after them (to a tenth of a point: Courier Prime's glyphs and the script face's that stand
// in for them differ by 0.005 pt).
TEST_P(PdfWriterTest, TextCopiesOutAsTypedWhateverTheFacesHold)
{
    const Typeface& typeface = GetParam();
    std::vector<PdfText> texts = {
        text("Café — “quoted” ‘single’ … Straße Łódź", 108, 72),
        text("Привет. Γειά σου. after", 108, 84),
        text("Bold Привет after", 108, 96, PdfAlign::Left, PdfFace::Bold),
        text("ሀ missing and 😀 too after", 108, 108),
        text("Outside the BMP: \U0001D53D after", 108, 120),
        text("Центр", 306, 132, PdfAlign::Center),
    };
    // Enough different characters that some codes contain the bytes a PDF string must escape.
    QString ascii;
    for (char c = '!'; c <= '~'; ++c)
        ascii += QLatin1Char(c);
    texts.push_back(text(ascii.left(47), 108, 144));
    texts.push_back(text(ascii.mid(47), 108, 156, PdfAlign::Left, PdfFace::Bold));
    const QString path = write(onePage(typeface.typeface, texts));
    const std::vector<QStringList> pages = readText(path);
    ASSERT_EQ(pages.size(), 1u);
    QStringList expected;
    for (const PdfText& t : texts)
        expected << t.text;
    EXPECT_EQ(pages[0], expected);

    const std::vector<PdfPageWords> words = readWords(path, typeface.box);
    ASSERT_EQ(words.size(), 1u);
    std::vector<double> afters;
    for (const PdfWord& word : words[0].words) {
        if (word.text == QLatin1String("after"))
            afters.push_back(word.x);
        if (word.text == QStringLiteral("Центр")) {
            EXPECT_NEAR(word.x, 306 - 2.5 * 7.2, 0.1);
        }
    }
    ASSERT_EQ(afters.size(), 4u);
    EXPECT_NEAR(afters[0], 108 + 18 * 7.2, 0.1);
    EXPECT_NEAR(afters[1], 108 + 12 * 7.2, 0.1);
    // A character outside the BMP is one glyph, however many UTF-16 units it takes.
    EXPECT_NEAR(afters[2], 108 + 20 * 7.2, 0.1);
    EXPECT_NEAR(afters[3], 108 + 19 * 7.2, 0.1);

    // Cyrillic comes from the script face when Courier Prime has none.
    QStringList faces;
    for (const PdfFontRow& font : readFonts(path))
        faces << font.name;
    faces.sort();
    if (typeface.typeface == PdfTypeface::ScriptMono)
        EXPECT_EQ(faces, (QStringList{"JetBrainsMono-Bold", "JetBrainsMono-Regular"}));
    else
        EXPECT_EQ(faces, (QStringList{"CourierPrime-Bold", "CourierPrime-Regular", "JetBrainsMono-Bold", "JetBrainsMono-Regular"}));
}

// Rendered at 288 dpi: where the character would be, the replacement glyph leaves ink, so a writer sees
// that something is missing from the page.
TEST(PdfWriter, ACharacterNoFaceHasPrintsAVisibleReplacement)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.pdf"));
    ASSERT_TRUE(PdfExport::writeFile(onePage(PdfTypeface::CourierPrime, {text("A 語 B", 108, 72)}), path).success);
    EXPECT_EQ(readText(path).front(), QStringList{"A 語 B"});
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("288"), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), path,
                                         dir.filePath(QStringLiteral("page"))});
    const QImage image(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(image.isNull());
    int ink = 0;
    for (int x = int((108 + 2 * 7.2) * 4); x < int((108 + 3 * 7.2) * 4); ++x) {
        for (int y = (72 - 9) * 4; y < 72 * 4; ++y)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(ink, 50);
}

INSTANTIATE_TEST_SUITE_P(Typefaces, PdfWriterTest, ::testing::Values(SCRIPT_MONO, COURIER_PRIME),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfWriter, AWorkerThreadWritesTheSameBytes)
{
    const PdfLayout layout = onePage(PdfTypeface::CourierPrime, {text("Written off the main thread.", 108, 72),
                                                                 text("Écrit ailleurs.", 306, 84, PdfAlign::Center)});
    QString error;
    const QByteArray here = PdfDocumentWriter::write(layout, error);
    ASSERT_FALSE(here.isEmpty()) << error.toStdString();
    QByteArray there;
    std::thread worker([&] {
        QString workerError;
        there = PdfDocumentWriter::write(layout, workerError);
    });
    worker.join();
    EXPECT_TRUE(there == here);
}

// Nothing is left where the file could not be written: not the file, not a half of it, not a temporary.
TEST(PdfWriter, ADestinationThatCannotBeWrittenGetsAnErrorAndNoFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const PdfLayout layout = onePage(PdfTypeface::ScriptMono, {text("Hello.", 108, 72)});
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"a folder", dir.filePath(QStringLiteral("folder"))},
        {"below a file", file + QStringLiteral("/out.pdf")},
        {"in a missing folder", dir.filePath(QStringLiteral("missing/out.pdf"))},
    };
    for (const Case& c : cases) {
        const ExportResult result = PdfExport::writeFile(layout, c.path);
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_FALSE(result.saved) << c.name;
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("Could not write ") + c.path)) << result.error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"folder", "plain.txt"}));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());

    // A device that refuses the bytes.
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const ExportResult refused = PdfExport::write(layout, full);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Could not write the PDF"))) << refused.error.toStdString();
}

} // namespace
