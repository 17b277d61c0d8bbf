// Dual dialogue in print: the two speeches side by side in both page layouts, read back with poppler.
#include "formats/pdf_export.h"

#include "editor/page_model.h"
#include "editor/pagination.h"

#include "pdf_test_helpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumora;
using namespace lumora::pdf_test;

namespace {

Block cue(const char* name, bool dual = false)
{
    Block block = element(QStringLiteral("character"), QString::fromUtf8(name));
    block.dualDialogue = dual;
    return block;
}

Block line(const char* type, const QString& text)
{
    return element(QString::fromLatin1(type), text);
}

// A scene whose pair has a taller right half: three lines of dialogue against one.
std::vector<Block> scene()
{
    return {
        line("heading", QStringLiteral("INT. KITCHEN - DAY")),
        line("action", QStringLiteral("Both reach for the last biscuit.")),
        cue("ANNA"),
        line("dialogue", QStringLiteral("Mine!")),
        cue("BEN", true),
        line("parenthetical", QStringLiteral("(at once)")),
        line("dialogue", QStringLiteral("No, it is mine, and it has been mine since this morning.")),
        line("action", QStringLiteral("They freeze.")),
    };
}

struct LayoutCase {
    const char* name;
    PageLayoutOptions options;
    double ordinaryCueX; // where a cue prints outside a pair
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

const LayoutCase LAYOUTS[] = {
    {"Lumora", {}, 252},
    {"Industry", {PageLayoutStyle::Industry}, 266.4},
};

// The first text of an element (by its index among the script elements) on a page.
const PdfText* firstLineOf(const PdfPage& page, int element)
{
    for (const PdfText& text : page.lines) {
        if (text.element == element && text.firstOfElement)
            return &text;
    }
    return nullptr;
}

class PdfDual : public testing::TestWithParam<LayoutCase> {
protected:
    QTemporaryDir dir;

    std::vector<PdfPageWords> print(const PdfLayout& layout)
    {
        const QString path = dir.filePath(QStringLiteral("dual.pdf"));
        const ExportResult result = PdfExport::writeFile(layout, path);
        EXPECT_TRUE(result.success) << result.error.toStdString();
        return readWords(path);
    }
};

TEST_P(PdfDual, HalvesPrintSideBySideInTheirColumns)
{
    const PageLayout page = pageLayoutFor(GetParam().options);
    const PdfLayout layout = PdfExport::layout(script(scene()), nullptr, GetParam().options);
    ASSERT_EQ(layout.pages.size(), 1u);
    const PdfPage& printed = layout.pages[0];
    const PdfText* anna = firstLineOf(printed, 2);
    const PdfText* mine = firstLineOf(printed, 3);
    const PdfText* ben = firstLineOf(printed, 4);
    const PdfText* atOnce = firstLineOf(printed, 5);
    const PdfText* no = firstLineOf(printed, 6);
    const PdfText* freeze = firstLineOf(printed, 7);
    ASSERT_TRUE(anna && mine && ben && atOnce && no && freeze);
    EXPECT_DOUBLE_EQ(anna->x, 158.4);
    EXPECT_DOUBLE_EQ(mine->x, 108);
    EXPECT_DOUBLE_EQ(ben->x, 388.8);
    EXPECT_DOUBLE_EQ(atOnce->x, 360);
    EXPECT_DOUBLE_EQ(no->x, 338.4);
    EXPECT_DOUBLE_EQ(ben->baseline, anna->baseline) << "both halves start on one line";
    EXPECT_DOUBLE_EQ(no->baseline, ben->baseline + 2 * page.linePitch);
    // 56 characters in words wrap to three lines in a column of 28; what follows goes under the taller half.
    const auto noLines = std::count_if(printed.lines.begin(), printed.lines.end(), [](const PdfText& t) { return t.element == 6; });
    EXPECT_EQ(noLines, 3);
    EXPECT_DOUBLE_EQ(freeze->baseline, ben->baseline + 5 * page.linePitch + page.row("action").spacing * page.linePitch);

    // What poppler reads from the file: every word of each half inside its column.
    const std::vector<PdfPageWords> words = print(layout);
    ASSERT_EQ(words.size(), 1u);
    auto word = [&](const char* text) {
        const auto it = std::find_if(words[0].words.begin(), words[0].words.end(),
                                     [&](const PdfWord& w) { return w.text == QLatin1String(text); });
        EXPECT_NE(it, words[0].words.end()) << text;
        return it == words[0].words.end() ? PdfWord() : *it;
    };
    EXPECT_NEAR(word("ANNA").x, 158.4, 0.1);
    EXPECT_NEAR(word("Mine!").x, 108, 0.1);
    EXPECT_NEAR(word("BEN").x, 388.8, 0.1);
    EXPECT_NEAR(word("(at").x, 360, 0.1);
    EXPECT_NEAR(word("No,").x, 338.4, 0.1);
    EXPECT_NEAR(word("BEN").baseline, word("ANNA").baseline, 0.1);
    for (const PdfWord& w : words[0].words) {
        if (w.baseline > word("BEN").baseline - 1 && w.baseline < word("They").baseline - 1 && w.x < 330) {
            EXPECT_LE(w.xMax, dualColumnLeft(page, 0) + DUAL_COLUMN_CHARS * DUAL_CHAR_WIDTH + 0.1) << w.text.toStdString();
        }
    }
}

// Near the bottom of a page the pair moves on whole: neither half is left behind.
TEST_P(PdfDual, PairThatDoesNotFitMovesWholeToTheNextPage)
{
    std::vector<Block> blocks = {line("heading", QStringLiteral("INT. HALL - NIGHT"))};
    // Actions up to the last that still fits on page 1.
    while (true) {
        blocks.push_back(line("action", QStringLiteral("Step %1.").arg(blocks.size())));
        if (PdfExport::layout(script(blocks), nullptr, GetParam().options).pages.size() > 1) {
            blocks.pop_back();
            break;
        }
    }
    const int anna = int(blocks.size()); // every block is a script element: element index = block index
    for (const Block& b : scene()) {
        if (b.kind == Block::Kind::ScriptParagraph && b.scriptType != QLatin1String("heading")
            && b.scriptType != QLatin1String("action"))
            blocks.push_back(b);
    }
    const Document document = script(blocks);
    const PdfLayout layout = PdfExport::layout(document, nullptr, GetParam().options);
    ASSERT_EQ(layout.pages.size(), 2u);
    EXPECT_EQ(firstLineOf(layout.pages[0], anna), nullptr);
    EXPECT_EQ(firstLineOf(layout.pages[0], anna + 2), nullptr);
    const PdfText* left = firstLineOf(layout.pages[1], anna);
    const PdfText* right = firstLineOf(layout.pages[1], anna + 2);
    ASSERT_TRUE(left && right);
    EXPECT_DOUBLE_EQ(left->baseline, right->baseline);
    // The page view starts page 2 where the print does.
    const std::vector<PageStart> starts = paginate(document.blocks, GetParam().options);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].blockIndex, layout.pages[1].lines.front().element);
}

// A right half longer than a page cannot stand beside anything: two ordinary speeches, nothing lost.
TEST_P(PdfDual, PairTallerThanAPagePrintsAsTwoSpeeches)
{
    std::vector<Block> blocks = {cue("ANNA"), line("dialogue", QStringLiteral("Go on.")), cue("BEN", true)};
    for (int i = 0; i < 70; ++i)
        blocks.push_back(line("dialogue", QStringLiteral("And on %1.").arg(i)));
    const PdfLayout layout = PdfExport::layout(script(blocks), nullptr, GetParam().options);
    ASSERT_GE(layout.pages.size(), 2u);
    const PdfText* ben = firstLineOf(layout.pages[0], 2);
    ASSERT_NE(ben, nullptr);
    EXPECT_DOUBLE_EQ(ben->x, GetParam().ordinaryCueX);
    EXPECT_GT(ben->baseline, firstLineOf(layout.pages[0], 1)->baseline);
    int printed = 0;
    for (const PdfPage& page : layout.pages)
        printed += int(std::count_if(page.lines.begin(), page.lines.end(),
                                     [](const PdfText& t) { return t.element >= 3 && t.firstOfElement; }));
    EXPECT_EQ(printed, 70);
}

INSTANTIATE_TEST_SUITE_P(Formats, PdfDual, testing::ValuesIn(LAYOUTS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
