// Real PDF files read back with poppler: positions, text, fonts, underlines, and the export flow.
#include "formats/pdf_export.h"
#include "pdf_test_helpers.h"

#include "common/log.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

using namespace lumora;

using pdf_test::element;
using pdf_test::PdfPageWords;
using pdf_test::PdfWord;
using pdf_test::readText;
using pdf_test::readWords;
using pdf_test::runTool;
using pdf_test::script;

namespace {

// Builds dialogue from numbered words, six for each line wanted. Padding to four digits makes each
// word five characters, so six words and their spaces take 35. No number repeats, so a word that
// is lost, doubled or moved shows up in a comparison: 70 lines give w0000 to w0419.
QString dialogueLines(int lines)
{
    QStringList words;
    for (int i = 0; i < lines * 6; ++i)
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    return words.join(QLatin1Char(' '));
}

// Title page data shared by the layout and export tests. The title is in mixed case here, and the
// layout test looks for it on paper as "RAIN"; the contact text holds a line break, so it covers
// two lines.
TitlePageFields fullTitlePage()
{
    TitlePageFields fields;
    fields.title = QStringLiteral("The Long Rain");
    fields.writtenBy = QStringLiteral("Written by");
    fields.author = QStringLiteral("A. Writer");
    fields.basedOn = QStringLiteral("Based on a story");
    fields.contactInfo = QStringLiteral("a@b.example\n555 0100");
    fields.draftDate = QStringLiteral("May 2025");
    fields.copyright = QStringLiteral("(c) 2025");
    return fields;
}

// How a typeface's words read back: its boxes (its ascent and descent, in ems) and the advance of every
// glyph in ems. Courier Prime's glyphs are a hair narrower than 600/1000 em.
struct FaceMetrics {
    pdf_test::EmBox box;
    // Multiplied by the type size this gives the width of one character: 0.6 at 12 pt is 7.2 pt,
    // the figure used throughout these tests.
    double advance;
};

// Chooses the numbers for reading a file back. Reader and prediction must use the same typeface:
// with 0.6 for Courier Prime, whose advance is about 0.5996, the expected x would drift a little
// further with each character along a line.
FaceMetrics metricsOf(PdfTypeface typeface)
{
    if (typeface == PdfTypeface::CourierPrime)
        return {{1827.0 / 2048, 838.0 / 2048}, 1228.0 / 2048};
    return {{}, 0.6};
}

// Where the layout puts each word: each text at its x, and its characters on the face's grid.
std::vector<PdfWord> expectedWords(const PdfPage& page, double emAdvance = 0.6)
{
    // The layout stores whole lines while the reader returns single words, so each line is cut at
    // its spaces and each word gets an x of its own.
    std::vector<PdfWord> words;
    auto add = [&](const PdfText& text) {
        const double advance = emAdvance * text.size;
        const double width = advance * double(text.text.size());
        // The meaning of x depends on the alignment: the left edge, the middle or the right edge
        // of the text. All three are turned into a left edge here, since word positions are
        // counted from there.
        const double left = text.align == PdfAlign::Left     ? text.x
                            : text.align == PdfAlign::Center ? text.x - width / 2
                                                             : text.x - width;
        qsizetype start = 0;
        // The split keeps empty parts, and each of them still moves start on by one, so doubled
        // spaces hold their width. In "a  b" the parts start at 0, 2 and 3, and b is expected
        // three advances from the left edge. The xMax of an expected word stays 0, as the
        // comparison does not use it.
        for (const QString& word : text.text.split(QLatin1Char(' '))) {
            if (!word.isEmpty())
                words.push_back({word, left + advance * double(start), text.baseline, 0});
            start += word.size() + 1;
        }
    };
    for (const PdfText& text : page.lines)
        add(text);
    // The page number is kept apart from the lines but is printed text like them, so without this
    // the word counts would differ on numbered pages.
    if (page.pageNumber)
        add(*page.pageNumber);
    return words;
}

// Lists the pages in file order. With a title page, script page 1 is the second page of the file,
// so indexes into what the reader returns shift by one against layout.pages.
std::vector<PdfPage> physicalPages(const PdfLayout& layout)
{
    std::vector<PdfPage> pages;
    if (layout.titlePage)
        pages.push_back(*layout.titlePage);
    pages.insert(pages.end(), layout.pages.begin(), layout.pages.end());
    return pages;
}

// Puts words in reading order, down the page and then left to right, so that expected and actual
// lists can be compared by index. Baselines up to a point apart count as one line, which absorbs
// small differences in the values read back. Lines must lie clearly further apart than that for
// the order to be well defined.
void sortByPosition(std::vector<PdfWord>& words)
{
    std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        if (std::abs(a.baseline - b.baseline) > 1)
            return a.baseline < b.baseline;
        return a.x < b.x;
    });
}

// Compares a written file with the layout it came from, word by word: the predicted words and the
// words read are sorted the same way and then paired by index. The size checks are ASSERTs because
// the indexing after them relies on equal lengths. In a helper they leave only the helper, so the
// calling test carries on after such a failure.
void expectWordsAtLayoutPositions(const PdfLayout& layout, const QString& path)
{
    const FaceMetrics face = metricsOf(layout.typeface);
    const std::vector<PdfPageWords> read = readWords(path, face.box);
    const std::vector<PdfPage> pages = physicalPages(layout);
    ASSERT_EQ(read.size(), pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // A US Letter page in points: 8.5 by 11 inches at 72 points to the inch.
        EXPECT_NEAR(read[p].width, 612, 0.01);
        EXPECT_NEAR(read[p].height, 792, 0.01);
        std::vector<PdfWord> expected = expectedWords(pages[p], face.advance);
        std::vector<PdfWord> actual = read[p].words;
        sortByPosition(expected);
        sortByPosition(actual);
        ASSERT_EQ(actual.size(), expected.size()) << "page " << p + 1;
        for (std::size_t w = 0; w < actual.size(); ++w) {
            EXPECT_EQ(actual[w].text, expected[w].text) << "page " << p + 1;
            EXPECT_NEAR(actual[w].x, expected[w].x, 0.1) << "page " << p + 1 << " " << expected[w].text.toStdString();
            EXPECT_NEAR(actual[w].baseline, expected[w].baseline, 0.1)
                << "page " << p + 1 << " " << expected[w].text.toStdString();
        }
    }
}

class PdfFileTest : public ::testing::Test {
protected:
    // Writes the layout into the test's own folder and returns the path even when writing failed.
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a failure
    // is recorded here and the test goes on. Writing twice under one name replaces the first file.
    QString writePdf(const PdfLayout& layout, const QString& name = QStringLiteral("script.pdf"))
    {
        const QString path = m_dir.filePath(name);
        const ExportResult result = PdfExport::writeFile(layout, path);
        EXPECT_TRUE(result.success) << result.error.toStdString();
        EXPECT_TRUE(result.saved);
        return path;
    }

    // GoogleTest builds a new fixture for each test, so every test gets an empty folder, which is
    // removed along with its files when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(PdfFileTest, WordsSitWhereTheLayoutPutsThem)
{
    std::vector<Block> blocks = {
        element("heading", "INT. HOUSE - DAY", 1),
        element("action", "Rain runs down the window. Anna watches it, not moving, for a long time."),
        element("character", "ANNA", 1),
        element("parenthetical", "(quietly, to nobody in particular)", 2),
        element("dialogue", "It has rained for forty days. I stopped counting after that."),
        element("transition", "CUT TO:", 3),
        element("subheading", "LATER"),
    };
    // Enough to reach a third script page, which carries "3.".
    for (int i = 0; i < 90; ++i)
        blocks.push_back(element("action", QStringLiteral("Line %1 of the long afternoon.").arg(i)));
    const TitlePageFields titlePage = fullTitlePage();
    const PdfLayout layout = PdfExport::layout(script(blocks), &titlePage);
    // Three script pages are needed for the number checks below, and the title page in front of
    // them makes four in the file.
    ASSERT_EQ(layout.pages.size(), 3u);
    const QString path = writePdf(layout);
    expectWordsAtLayoutPositions(layout, path);

    // The title page comes first; "2." is first printed on the third physical page.
    const std::vector<PdfPageWords> read = readWords(path);
    ASSERT_EQ(read.size(), 4u);
    auto hasWord = [](const PdfPageWords& page, const QString& text) {
        return std::any_of(page.words.begin(), page.words.end(), [&](const PdfWord& w) { return w.text == text; });
    };
    EXPECT_TRUE(hasWord(read[0], QStringLiteral("RAIN")));
    // The first script page carries no number, although it is the second page of the file.
    EXPECT_FALSE(hasWord(read[1], QStringLiteral("1.")));
    EXPECT_TRUE(hasWord(read[2], QStringLiteral("2.")));
    EXPECT_TRUE(hasWord(read[3], QStringLiteral("3.")));
}

TEST_F(PdfFileTest, OneActionIsOnePageInTheRegularFace)
{
    // With a null title page the file starts at the script. The single word read back also shows
    // that a first page has no number printed on it.
    const QString path = writePdf(PdfExport::layout(script({element("action", "Hello.")}), nullptr));
    const std::vector<PdfPageWords> read = readWords(path);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].words.size(), 1u);
    EXPECT_EQ(read[0].words[0].text, "Hello.");
    // The text starts 1.5 inches from the left edge, and its first baseline lies 1 inch from the
    // top.
    EXPECT_NEAR(read[0].words[0].x, 108, 0.1);
    EXPECT_NEAR(read[0].words[0].baseline, 72, 0.1);
    const QString fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {path}));
    EXPECT_TRUE(fonts.contains(QLatin1String("JetBrainsMono-Regular"))) << fonts.toStdString();
    // A face that no text uses is left out of the file, so with regular text alone no bold one may
    // be listed.
    EXPECT_FALSE(fonts.contains(QLatin1String("Bold"))) << fonts.toStdString();
}

// Centred action (">THE END<" in Fountain) prints centred on the action column, every line of it.
TEST_F(PdfFileTest, CentredActionPrintsCentred)
{
    Block centred = element("action", "THE END");
    centred.format = QStringLiteral("center");
    const PdfLayout layout = PdfExport::layout(script({element("action", "Fade."), centred}), nullptr);
    ASSERT_EQ(layout.pages.size(), 1u);
    ASSERT_EQ(layout.pages[0].lines.size(), 2u);
    EXPECT_EQ(layout.pages[0].lines[1].align, PdfAlign::Center);
    // For centred text x is the middle of the column, not its left edge: 60 characters of 7.2 pt
    // are 432 pt, and half of that added to 108 gives 324.
    EXPECT_DOUBLE_EQ(layout.pages[0].lines[1].x, 108 + 7.2 * 60 / 2);
    const QString path = writePdf(layout);
    expectWordsAtLayoutPositions(layout, path);
    const std::vector<PdfPageWords> read = readWords(path);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].words.size(), 3u);
    // "THE END" is 7 characters, 50.4 pt wide, around 324.
    EXPECT_NEAR(read[0].words[1].x, 324 - 25.2, 0.1);
    // Word 0 is "Fade.", so "THE" starts at 298.8 and "END" stops at 349.2, equally far from 324.
    EXPECT_NEAR(read[0].words[2].xMax, 324 + 25.2, 0.3);
}

TEST_F(PdfFileTest, TextCopiesOutAsTyped)
{
    // Programming ligatures of the face and the letter ligatures of other faces must not form;
    // every character must map back to itself.
    const std::vector<Block> blocks = {
        element("heading", "EXT. CAFÉ – NIGHT"),
        element("action", "-> => != === <= >= :: || && www fi fl ffi /* */ <!-- --> ..."),
        element("character", "ŁUKASZ"),
        element("dialogue", "Привет. Γειά σου. Straße, “quoted” — ‘single’ … done."),
        element("action", "Tabs,	commas; (brackets) [square] {curly} 100% $5 #1 @home ~tilde ^caret", 1),
        element("transition", "SMASH CUT TO:", 2),
    };
    const PdfLayout layout = PdfExport::layout(script(blocks), nullptr);
    const QString path = writePdf(layout);
    const std::vector<QStringList> pages = readText(path);
    ASSERT_EQ(pages.size(), 1u);
    // The expected text comes from the laid-out lines and not from the blocks, so wrapping or
    // changes of case made by the layout do not matter. What is tested is the way from layout to
    // file and back, including the order of the lines.
    QStringList expected;
    for (const PdfText& line : layout.pages[0].lines)
        expected << line.text;
    EXPECT_EQ(pages[0], expected);
}

TEST_F(PdfFileTest, TheFourFacesAreEmbeddedInEveryExport)
{
    // The formats are bits: 1 is bold, 2 is italic, and 3 sets both, so each line calls for a
    // different face.
    const Document document = script({
        element("action", "Regular"),
        element("action", "Bold", 1),
        element("action", "Italic", 2),
        element("action", "BoldItalic", 3),
    });
    // The second export of a run embeds the same faces as the first.
    for (const QString& name : {QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}) {
        const QString path = writePdf(PdfExport::layout(document, nullptr), name);
        QStringList faces;
        for (const pdf_test::PdfFontRow& font : pdf_test::readFonts(path)) {
            faces << font.name;
            EXPECT_TRUE(font.embedded) << font.name.toStdString();
            EXPECT_TRUE(font.subset) << font.name.toStdString();
            EXPECT_TRUE(font.toUnicode) << font.name.toStdString();
        }
        // The order in which the tool lists fonts does not matter, so the names are sorted first.
        // Comparing whole lists also fails if a face is embedded twice or an unexpected one turns
        // up.
        faces.sort();
        EXPECT_EQ(faces, (QStringList{"JetBrainsMono-Bold", "JetBrainsMono-BoldItalic", "JetBrainsMono-Italic",
                                      "JetBrainsMono-Regular"}))
            << name.toStdString();
    }
}

// Rendered at 288 dpi (4 pixels per point): the 0.5 pt rule lies 2 pt below the baseline and spans the
// text; a line without underline has nothing there (capitals have no descenders).
TEST_F(PdfFileTest, UnderlineIsDrawnTwoPointsBelowTheBaseline)
{
    // Capitals without descenders or commas keep the space under the baseline empty, so any dark
    // pixel there belongs to the rule. At 44 characters the text wraps, which puts the underline
    // on two lines. Format 8 | 1 below is underline together with bold.
    const QString text = QStringLiteral("UNDERLINED WORDS ALL THE WAY ALONG THIS LINE");
    PdfLayout layout = PdfExport::layout(
        script({element("dialogue", text, 8 | 1), element("action", "PLAIN CAPITALS WITH NO RULE")}), nullptr);
    ASSERT_EQ(layout.pages[0].lines.size(), 3u); // two dialogue lines, one action line
    for (const PdfTypeface typeface : {PdfTypeface::ScriptMono, PdfTypeface::CourierPrime}) {
        SCOPED_TRACE(typeface == PdfTypeface::ScriptMono ? "JetBrains Mono" : "Courier Prime");
        // Only the typeface changes between the rounds. Lines and positions stay as they were laid
        // out, so the same places on the page are examined for both faces.
        layout.typeface = typeface;
        const QString path = writePdf(layout);
        // With -singlefile the tool writes page.png without a page number in the name. The second
        // round writes over the image of the first, so the image has to be loaded after this call
        // in each round.
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("288"), QStringLiteral("-gray"),
                                             QStringLiteral("-png"), QStringLiteral("-singlefile"), path,
                                             m_dir.filePath(QStringLiteral("page"))});
        const QImage image(m_dir.filePath(QStringLiteral("page.png")));
        ASSERT_FALSE(image.isNull());
        // Confirms the scale of four pixels to the point, on which the conversions below depend.
        ASSERT_EQ(image.width(), 612 * 4);

        // Gives the share of pixel columns between two x positions that are dark at height y, all
        // in points from the top left. For a baseline of 72 the rule is centred on 74, which is
        // the boundary above pixel row 296, so rows 295 and 296 are read. A range without a whole
        // pixel column gives 0, which would satisfy the checks for an empty area.
        auto darkShare = [&](double fromX, double toX, double y) {
            // The rule is two pixels thick; take the darker of the rows around its centre.
            int dark = 0;
            int total = 0;
            // Rounding the start up and the end down keeps the samples inside the range, so a
            // neighbouring column that is only partly covered does not count.
            for (int px = int(std::ceil(fromX * 4)); px < int(toX * 4); ++px) {
                const int row = int(std::lround(y * 4));
                const bool hit = qGray(image.pixel(px, row - 1)) < 128 || qGray(image.pixel(px, row)) < 128;
                dark += hit ? 1 : 0;
                ++total;
            }
            return total == 0 ? 0.0 : double(dark) / total;
        };
        for (const PdfText& line : layout.pages[0].lines) {
            const double width = 7.2 * double(line.text.size());
            const double below = line.baseline + 2;
            if (line.underline) {
                // Half a point is left off at both ends for soft edges and for the small
                // difference in width between the faces: over 30 characters, 7.2 pt each against
                // about 7.195 comes to some 0.14 pt.
                EXPECT_GT(darkShare(line.x + 0.5, line.x + width - 0.5, below), 0.98) << line.text.toStdString();
                EXPECT_EQ(darkShare(line.x + width + 2, line.x + width + 20, below), 0) << line.text.toStdString();
                // A rule 0.5 pt thick, centred 2 pt down, covers 1.75 to 2.25. This sample covers
                // 0.75 to 1.25 and must find nothing, which shows that the rule is at the right
                // depth and not merely a thick one.
                EXPECT_EQ(darkShare(line.x, line.x + width, line.baseline + 1), 0) << "not 1 pt below";
            } else {
                EXPECT_EQ(darkShare(line.x, line.x + width, below), 0) << line.text.toStdString();
            }
        }
    }
}

// What the layout decides where the line budget alone would run past the page, seen in the file.
TEST_F(PdfFileTest, NothingIsDroppedOrRunsOffThePage)
{
    // 420 words in one speech, more than a page holds, so the speech has to be divided between
    // pages.
    const QString tall = dialogueLines(70);
    // At 52 characters this needs 374.4 pt on a single line, so a line starting to the right of
    // 237.6 would cross the page edge at 612.
    const QString transition = QStringLiteral("SLOW DISSOLVE THROUGH THE RAIN TO THE MORNING AFTER:");
    std::vector<Block> blocks = {element("character", "ANNA"), element("dialogue", tall),
                                 element("transition", transition)};
    for (int i = 0; i < 56; ++i)
        blocks.push_back(element("dialogue", QStringLiteral("Short %1.").arg(i)));
    const PdfLayout layout = PdfExport::layout(script(blocks), nullptr);
    const QString path = writePdf(layout);
    expectWordsAtLayoutPositions(layout, path);

    // The words as typed, in order, are the reference for the whole file. The comparison at the
    // end is exact, so the default layout may neither drop, repeat or reorder a word nor add one
    // when it divides the speech. The cue and the transition are already in capitals, so case does
    // not interfere.
    QStringList typed;
    for (const Block& block : blocks)
        typed << block.text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList printed;
    for (const PdfPageWords& page : readWords(path)) {
        for (const PdfWord& word : page.words) {
            // Body text starts at a baseline of 72, so whatever lies above 60 is a page number,
            // which nobody typed.
            if (word.baseline < 60) // page numbers
                continue;
            printed << word.text;
            EXPECT_GE(word.x, 108 - 0.1) << word.text.toStdString();
            EXPECT_LE(word.xMax, 612) << word.text.toStdString();
            // The last baseline allowed is 720, one inch above the bottom of a 792 pt page.
            EXPECT_LE(word.baseline, 720.1) << word.text.toStdString();
        }
    }
    EXPECT_EQ(printed, typed);
}

// The ending is added unless the title already ends in exactly ".pdf". The test is case-sensitive,
// so "Draft.PDF" gets a second ending, and an empty title leaves the ending alone.
TEST(PdfExportTest, FileNames)
{
    struct Case {
        QString title;
        QString fileName;
    };
    const Case cases[] = {
        {"My Script", "My Script.pdf"},
        {"Draft.pdf", "Draft.pdf"},
        {"Draft.PDF", "Draft.PDF.pdf"},
        {"", ".pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfExport::fileName(c.title), c.fileName);
}

// exportPdf and build take a document in its serialized form, while layout takes the document
// itself.
QString storedDocument(const std::vector<Block>& blocks)
{
    return serializeDocument(script(blocks));
}

TEST(PdfExportTest, ExportAsksForTheFileAndWritesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    LogCapture log;
    QStringList offered;
    // The callback receives the suggested file name and returns the path to write to. The
    // suggestion comes from the title argument, not from the title page, whose title is "The Long
    // Rain".
    const ExportResult result = PdfExport::exportPdf(storedDocument({element("action", "Hello.")}),
                                                     QStringLiteral("My Script"), fullTitlePage(),
                                                     [&](const QString& name) {
                                                         offered << name;
                                                         return std::optional<QString>(path);
                                                     });
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(result.error.isEmpty());
    // One entry in the list also means that the user is asked only once.
    EXPECT_EQ(offered, QStringList{"My Script.pdf"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_TRUE(log.contains(QStringLiteral("[ScriptExport] Successfully exported PDF file: My Script")));
    EXPECT_EQ(readWords(path).size(), 2u); // title page and one script page
}

// An empty optional from the callback means the user cancelled. That counts as success with saved
// left false, so callers must look at saved to know whether a file exists. Neither the success
// line nor the error line is logged.
TEST(PdfExportTest, CancellingTheSaveIsNoError)
{
    LogCapture log;
    const ExportResult result = PdfExport::exportPdf(storedDocument({element("action", "Hello.")}),
                                                     QStringLiteral("My Script"), std::nullopt,
                                                     [](const QString&) { return std::optional<QString>(); });
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("[ScriptExport]")), 0);
}

TEST(PdfExportTest, FailuresAreReportedAndLogged)
{
    QTemporaryDir dir;
    // Each case names the document, the path the callback would give, whether the callback is
    // expected to run, and how the error begins.
    struct Case {
        const char* name;
        QString document;
        QString path;
        bool asked;
        QString error;
    };
    const QString good = storedDocument({element("action", "Hello.")});
    const QString missingFolder = dir.filePath(QStringLiteral("missing/out.pdf"));
    // The first three cases have nothing to print, and this is found before the user is asked for
    // a file. An outline heading, a page break and a plain paragraph do not count as script
    // content. Only the last case gets as far as asking, and then fails on writing.
    const Case cases[] = {
        {"unreadable text", QStringLiteral("{\"root\":"), dir.filePath(QStringLiteral("a.pdf")), false,
         QStringLiteral("No content to export")},
        {"empty text", QString(), dir.filePath(QStringLiteral("b.pdf")), false, QStringLiteral("No content to export")},
        {"no script element",
         storedDocument({Block::makeOutline(1, QStringLiteral("# Act")), Block::makePageBreak(),
                         Block::makeParagraph(QStringLiteral("Legacy"))}),
         dir.filePath(QStringLiteral("c.pdf")), false, QStringLiteral("No content to export")},
        {"folder that does not exist", good, missingFolder, true, QStringLiteral("Could not write ") + missingFolder},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a line logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        bool asked = false;
        const ExportResult result = PdfExport::exportPdf(c.document, QStringLiteral("T"), std::nullopt,
                                                         [&](const QString&) {
                                                             asked = true;
                                                             return std::optional<QString>(c.path);
                                                         });
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_FALSE(result.saved) << c.name;
        // Only the beginning is compared, which leaves room for a reason after the path. The log
        // check below uses the full error text.
        EXPECT_TRUE(result.error.startsWith(c.error)) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_FALSE(QFile::exists(c.path)) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("[ScriptExport] Error exporting PDF file: ") + result.error)) << c.name;
    }
}

TEST(PdfExportTest, BuildGivesTheBytesAndWritingNothingLeavesAFileAlone)
{
    // build returns the bytes with a name and media type and writes no file itself, hence success
    // without saved. A name that already has its ending is kept.
    const ExportedFile file = PdfExport::build(storedDocument({element("action", "Hello.")}),
                                               QStringLiteral("Draft.pdf"), std::nullopt);
    EXPECT_TRUE(file.result.success);
    EXPECT_FALSE(file.result.saved);
    EXPECT_EQ(file.fileName, "Draft.pdf");
    EXPECT_EQ(file.mediaType, "application/pdf");
    EXPECT_TRUE(file.data.startsWith("%PDF-"));

    // Into a device: one not yet open is opened and closed; one open only for reading is refused.
    const PdfLayout layout = PdfExport::layout(script({element("action", "Hello.")}), nullptr);
    QByteArray bytes;
    QBuffer unopened(&bytes);
    EXPECT_TRUE(PdfExport::write(layout, unopened).success);
    EXPECT_FALSE(unopened.isOpen());
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The buffer opened for reading is left to its caller's choice of mode: write reports an error
    // and does not reopen it for writing.
    QBuffer readOnly(&bytes);
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    const ExportResult refused = PdfExport::write(layout, readOnly);
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.error.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.pdf"));
    {
        // The inner scope destroys the QFile, which closes it and flushes "earlier" to disk before
        // writeFile is given the same path.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier");
    }
    // A layout without pages is refused before the target is touched, so the earlier content must
    // still be there afterwards.
    const ExportResult result = PdfExport::writeFile(PdfLayout(), path);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "No content to export");
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(existing.readAll() == "earlier");
}

} // namespace

namespace {

// Five words of six letters a line, the last ending a sentence: `count` one-line sentences of dialogue.
QString speechOfSentences(int count)
{
    QStringList sentences;
    for (int s = 0; s < count; ++s)
        sentences << QStringLiteral("word%1 aaaaaa bbbbbb cccccc ddddd.").arg(s % 10, 2, 10, QLatin1Char('0'));
    return sentences.join(QLatin1Char(' '));
}

} // namespace

// The industry layout written and read back: emphasis in its own face and place, a speech split with
// "(MORE)" and the repeated cue, a transition ending at the right margin.
TEST_F(PdfFileTest, IndustryPagesReadBackAsLaidOut)
{
    // One action made of four runs: plain, bold, plain and underlined. The spaces belong to the
    // runs, so the words after a change of face land in the right place only if each run continues
    // where the last one stopped.
    Block emphasis = Block::makeElement(QStringLiteral("action"));
    emphasis.children = {InlineNode::makeText(QStringLiteral("She ")), InlineNode::makeText(QStringLiteral("never"), 1),
                         InlineNode::makeText(QStringLiteral(" looks back.")),
                         InlineNode::makeText(QStringLiteral(" Ever."), 8)};
    std::vector<Block> blocks = {element("heading", "int. pier - night"), emphasis};
    // These actions fill the first page far enough that the 20 lines of speech after them cross
    // its end, which brings out "(MORE)" and the repeated cue.
    for (int i = 0; i < 19; ++i)
        blocks.push_back(element("action", QStringLiteral("Waves, one after another, number %1.").arg(i)));
    blocks.push_back(element("character", "anna"));
    blocks.push_back(element("dialogue", speechOfSentences(20)));
    blocks.push_back(element("transition", "cut to:"));
    const PdfLayout layout = PdfExport::layout(script(blocks), nullptr, {PageLayoutStyle::Industry});
    ASSERT_EQ(layout.pages.size(), 2u);
    const QString path = writePdf(layout);
    expectWordsAtLayoutPositions(layout, path);

    const std::vector<QStringList> text = readText(path);
    ASSERT_EQ(text.size(), 2u);
    // Typed in lower case, printed in capitals; the cue and the transition below are treated the
    // same way.
    EXPECT_EQ(text[0].first().trimmed(), "INT. PIER - NIGHT");
    EXPECT_EQ(text[0].last().trimmed(), "(MORE)");
    EXPECT_EQ(text[1].at(1).trimmed(), "ANNA (CONT'D)") << "after the page number";
    EXPECT_EQ(text[1].last().trimmed(), "CUT TO:");
    const std::vector<PdfPageWords> words = readWords(path);
    // The last word read is "TO:", and 540 is the page width of 612 less a margin of one inch.
    EXPECT_NEAR(words[1].words.back().xMax, 540, 0.3) << "the transition ends at the right margin";
    const QString fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {path}));
    EXPECT_TRUE(fonts.contains(QLatin1String("Bold"))) << "the emphasised word is in the bold face";
}
