// Chinese in a script prints two cells a character: every glyph stays in its element's column, the
// lines break where the page view breaks them, and a Chinese script has as many pages on screen as
// in the PDF.
#include "formats/pdf_export.h"
#include "pdf_test_helpers.h"

#include "editor/page_model.h"
#include "editor/pagination.h"
#include "editor/pagination_walk.h"
#include "editor/print_cells.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace lumora::pdf_test {
namespace {

// Lays out Chinese scripts, writes most of them to temporary PDFs and reads the words back with
// pdftotext, so that the drawn glyphs are measured as well as the planned positions. The expected
// places are counted in cells, two for a Han character and one for a Latin letter. Line breaks are
// compared with the wrapping functions of the page view, and the page count with its pagination.
// The tests that write a file first require the Chinese font to be installed.
const QString HAN_POOL = QStringLiteral("李雷走进房间看见窗外的雨下得很大他坐下来点了一支烟韩梅梅站在门口没有说话");

// Takes n characters from the pool, starting at from and going round to the beginning at its end.
// Indexing is by UTF-16 unit, so the pool may only hold characters of a single unit; from must not
// be negative.
QString han(int n, int from = 0)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += HAN_POOL[(from + i) % HAN_POOL.size()];
    return out;
}

// Looks for one exact path, so a Chinese font installed elsewhere does not count.
bool haveChineseFace()
{
    return QFile::exists(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
}

// One scene of every element type, the long texts running over several lines with punctuation where
// the lines would break.
Document chineseScene(int seed)
{
    Block centred = element("action", QStringLiteral("（") + han(6, seed) + QStringLiteral("）"));
    centred.format = QStringLiteral("center");
    // The seed only shifts where the characters are taken from; the lengths stay the same. In the
    // first action 29 characters fill 58 cells and the comma the last two of 60. In the speech 16
    // characters and the comma take 34 cells, so the two-cell opening bracket no longer fits in a
    // column of 35.
    return script({
        element("heading", QStringLiteral("内景。") + han(4, seed) + QStringLiteral(" - 夜")),
        element("action", han(29, seed) + QStringLiteral("，") + han(40, seed + 3) + QStringLiteral("。") + han(12, seed + 7)),
        element("character", han(3, seed + 1)),
        element("parenthetical", QStringLiteral("（") + han(16, seed + 2) + QStringLiteral("）")),
        element("dialogue", han(16, seed) + QStringLiteral("，「") + han(20, seed + 5) + QStringLiteral("。」") + han(9, seed)),
        element("action", QStringLiteral("Lumora ") + han(25, seed) + QStringLiteral("OK.") + han(30, seed + 4)),
        centred,
        element("transition", QStringLiteral("切换到：")),
    });
}

// Both edges are in points from the left of the page.
struct Column {
    double left;
    double right;
};

// The cells each element type wraps at, from its row of the layout.
Column columnOf(const PageLayout& page, const QString& type)
{
    const ElementPrintRow& row = page.row(type);
    return {row.left, row.left + PDF_GLYPH_ADVANCE * row.charsPerLine};
}

TEST(PdfWideCharacters, GlyphsStayInTheirColumnsAndLinesBreakAsThePageViewBreaksThem)
{
    ASSERT_TRUE(haveChineseFace()) << "fonts-noto-cjk is part of the set-up (scripts/bootstrap.sh)";
    QTemporaryDir dir;
    for (const PageLayoutOptions& options : {PageLayoutOptions{}, PageLayoutOptions{PageLayoutStyle::Industry}}) {
        const char* name = options.style == PageLayoutStyle::Industry ? "industry" : "lumora";
        const Document document = chineseScene(0);
        const PdfLayout layout = PdfExport::layout(document, nullptr, options);
        const PageLayout page = pageLayoutFor(options);
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf"));
        ASSERT_TRUE(PdfExport::writeFile(layout, path).success) << name;
        // The checks below look at the first page only, so the scene has to fit on one.
        ASSERT_EQ(layout.pages.size(), 1u) << name;

        // Every glyph read back lies inside the page's text column, on the grid of half cells the
        // left, centred and right-aligned lines keep, whatever face drew it.
        const std::vector<PdfPageWords> pages = readWords(path);
        ASSERT_EQ(pages.size(), 1u) << name;
        // Half cells are needed because centring can move a line by half a cell: seven cells
        // centred on 324 start at 298.8, which is 53 halves of 3.6 points from 108. The tolerance
        // is a fiftieth of a half cell.
        auto onGrid = [](double x) {
            const double halves = (x - PDF_TEXT_LEFT) / (PDF_GLYPH_ADVANCE / 2);
            return std::abs(halves - std::round(halves)) < 0.02;
        };
        for (const PdfWord& word : pages[0].words) {
            EXPECT_GE(word.x, page.textLeft - 0.01) << name << ": " << word.text.toStdString();
            EXPECT_LE(word.xMax, page.textRight + 0.01) << name << ": " << word.text.toStdString();
            EXPECT_TRUE(onGrid(word.x) && onGrid(word.xMax)) << name << ": " << word.text.toStdString() << " " << word.x << "-" << word.xMax;
        }
        // Words read from the PDF do not tell which element they came from, so the narrower column
        // of each element is checked on the layout instead.
        for (const PdfText& text : layout.pages[0].lines) {
            if (text.element < 0)
                continue;
            // Width is counted in cells, not characters, as a Han character takes two. The left
            // edge then depends on what x stands for: the left end, the right end or the middle of
            // the text.
            const double width = PDF_GLYPH_ADVANCE * double(printCells(text.text));
            const double left = text.align == PdfAlign::Left ? text.x
                                : text.align == PdfAlign::Right ? text.x - width : text.x - width / 2;
            const Column column = columnOf(page, text.elementType);
            EXPECT_GE(left, column.left - 0.01) << name << ": " << text.text.toStdString();
            // The right limit is the farther of the element's own column and the text column, so
            // it is looser than the left one.
            EXPECT_LE(left + width, std::max(column.right, page.textRight) + 0.01) << name << ": " << text.text.toStdString();
        }
        // Indentation is trimmed because only the content and order of the lines are compared
        // here; positions were checked above.
        QStringList readBack = readText(path).front();
        for (QString& line : readBack)
            line = line.trimmed();

        // The lines of each element are the wrap the page view counts.
        QStringList expectedText;
        // Indexed by element number, which equals the block index because the scene has no page
        // breaks.
        std::vector<QStringList> drawn(document.blocks.size());
        for (const PdfText& text : layout.pages[0].lines) {
            if (text.element >= 0)
                drawn[std::size_t(text.element)] << text.text;
        }
        for (std::size_t i = 0; i < document.blocks.size(); ++i) {
            const Block& block = document.blocks[i];
            QString printed = block.text(true);
            QStringList expected;
            for (const WrappedLine& line : wrapPrintedText(printed, page.row(block.scriptType).charsPerLine,
                                                           options.style == PageLayoutStyle::Industry ? page.row(block.scriptType).charsPerLine : 0))
                expected << lineText(printed, line);
            expectedText << expected;
            EXPECT_EQ(drawn[i], expected) << name << ", element " << i;
            // The count is asked for without the layout options, so both layouts have to wrap an
            // element into the same number of lines.
            EXPECT_EQ(int(expected.size()), elementLineCount(block.scriptType, printed)) << name << ", element " << i;
        }
        EXPECT_EQ(readBack, expectedText) << name;
    }
}

TEST(PdfWideCharacters, AHanCharacterAdvancesTwoCells)
{
    ASSERT_TRUE(haveChineseFace());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.pdf"));
    // Spaces divide the first action into three words. The second has none and reads back as one
    // word of 1 + 1 + 2 + 1 = 5 cells, from 108 to 144.
    const Document document = script({element("action", QStringLiteral("北京 ab 北")), element("action", QStringLiteral("ｱｲ，x"))});
    ASSERT_TRUE(PdfExport::writeFile(PdfExport::layout(document, nullptr), path).success);
    const std::vector<PdfPageWords> pages = readWords(path);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::pair<double, double>> boxes;
    for (const PdfWord& word : pages[0].words)
        boxes.push_back({word.x, word.xMax});
    // "北京" takes cells 0-3, "ab" 5-6, "北" 8-9; halfwidth katakana one cell each, the comma two.
    const std::vector<std::pair<double, double>> expected = {
        {108, 108 + 4 * 7.2}, {108 + 5 * 7.2, 108 + 7 * 7.2}, {108 + 8 * 7.2, 108 + 10 * 7.2}, {108, 108 + 5 * 7.2}};
    // Has to hold before the two lists are compared index by index.
    ASSERT_EQ(boxes.size(), expected.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_NEAR(boxes[i].first, expected[i].first, 0.05) << i;
        EXPECT_NEAR(boxes[i].second, expected[i].second, 0.05) << i;
    }
}

TEST(PdfWideCharacters, SpeechesSideBySideKeepToTheirColumns)
{
    ASSERT_TRUE(haveChineseFace());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dual.pdf"));
    Block right = element("character", QStringLiteral("韩梅梅"));
    // The mark is set on the second cue only; it places that speech beside the one before it.
    right.dualDialogue = true;
    const Document document = script({element("character", QStringLiteral("李雷")), element("dialogue", han(40) + QStringLiteral("。")),
                                      right, element("dialogue", han(33, 5) + QStringLiteral("，") + han(10))});
    const PdfLayout layout = PdfExport::layout(document, nullptr);
    ASSERT_TRUE(PdfExport::writeFile(layout, path).success);
    const PageLayout page = pageLayoutFor({});
    const double leftEnd = dualColumnLeft(page, 0) + DUAL_CHAR_WIDTH * DUAL_COLUMN_CHARS;
    const double rightStart = dualColumnLeft(page, 1);
    const double rightEnd = rightStart + DUAL_CHAR_WIDTH * DUAL_COLUMN_CHARS;
    const std::vector<PdfPageWords> pages = readWords(path);
    ASSERT_EQ(pages.size(), 1u);
    // The speeches contain no spaces, so each printed line reads back as one word and counting
    // words counts lines.
    int leftWords = 0;
    int rightWords = 0;
    for (const PdfWord& word : pages[0].words) {
        // A word is assigned by where it starts. One that begins in the left column and runs on
        // towards the right one therefore fails against leftEnd.
        const bool inRight = word.x >= rightStart - 0.01;
        (inRight ? rightWords : leftWords) += 1;
        EXPECT_LE(word.xMax, (inRight ? rightEnd : leftEnd) + 0.01) << word.text.toStdString();
    }
    // 41 characters of 14 a line (28 cells) in the left column, 44 in the right: 3 and 4 lines and a cue each.
    EXPECT_EQ(leftWords, 1 + 3);
    EXPECT_EQ(rightWords, 1 + 4);
}

TEST(PdfWideCharacters, AChineseScriptHasAsManyPagesOnScreenAsInThePdf)
{
    std::vector<Block> blocks;
    // Each scene starts elsewhere in the pool, so the text varies while the scenes keep the same
    // lengths.
    for (int scene = 0; scene < 7; ++scene) {
        const Document part = chineseScene(scene);
        blocks.insert(blocks.end(), part.blocks.begin(), part.blocks.end());
    }
    const Document document = script(blocks);
    for (const PageLayoutOptions& options : {PageLayoutOptions{}, PageLayoutOptions{PageLayoutStyle::Industry}}) {
        const PdfLayout layout = PdfExport::layout(document, nullptr, options);
        // Fixing the number at three makes sure the comparison below covers real page breaks, not
        // two counts of one.
        EXPECT_EQ(layout.pages.size(), 3u);
        // The screen count is worked out from the blocks and options alone, independently of the
        // PDF layout.
        EXPECT_EQ(pageCount(paginate(document.blocks, options)), int(layout.pages.size()));
    }
}

} // namespace
} // namespace lumora::pdf_test
