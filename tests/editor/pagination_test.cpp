#include "editor/pagination.h"

#include "editor/document_binding.h"
#include "editor/page_model.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace lumora;

namespace {

QString chars(int n)
{
    return QString(n, u'x');
}

Block element(const char* type, int length)
{
    return Block::makeElement(QString::fromLatin1(type), chars(length));
}

// `count` words as wide as the type's lines: `count` lines when wrapped.
Block lined(const char* type, int count, int width)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << chars(width);
    return Block::makeElement(QString::fromLatin1(type), words.join(u' '));
}

void append(std::vector<Block>& blocks, int count, const Block& block)
{
    blocks.insert(blocks.end(), std::size_t(count), block);
}

// 60 characters: 0.5 + 1 lines, keeps the next element with it.
Block action60() { return element("action", 60); }
// 60 characters: 0.5 + 1 lines, keeps nothing with it, so a run of them fills exactly 1.5 per element.
Block transition60() { return element("transition", 60); }

} // namespace

namespace lumora {
void PrintTo(const PageStart& s, std::ostream* out)
{
    *out << "{block " << s.blockIndex << ", page " << s.pageNumber << (s.isManualBreak ? ", manual" : "");
    if (s.firstLine > 0)
        *out << ", from line " << s.firstLine;
    *out << "}";
}
} // namespace lumora

TEST(PaginationLineCount, CountsLinesAsThePrintWrapsThem)
{
    struct Row {
        const char* name;
        const char* type;
        QString text;
        int lines;
        double height;
    };
    const Row rows[] = {
        {"empty text is one line", "action", QString(), 1, 1.5},
        {"blank text is one line", "action", QStringLiteral("   \t "), 1, 1.5},
        {"action at the width", "action", chars(60), 1, 1.5},
        {"a word over the width keeps a line of its own", "action", chars(61), 1, 1.5},
        {"words wrap, the space between counting", "action", chars(30) + QStringLiteral(" ") + chars(30), 2, 2.5},
        {"a word moves whole to the next line", "action", QStringLiteral("a ") + chars(60), 2, 2.5},
        {"dialogue of 36 characters in words", "dialogue", chars(17) + QStringLiteral(" ") + chars(18), 2, 2},
        {"a word too long for the paper is cut at the width", "dialogue", chars(71), 3, 3},
        {"parenthetical of 28 characters with its brackets", "parenthetical", QStringLiteral("(") + chars(26) + QStringLiteral(")"), 1, 1},
        {"the brackets the editor adds count", "parenthetical", chars(13) + QStringLiteral(" ") + chars(13), 2, 2},
        {"heading spacing", "heading", QStringLiteral("INT. KITCHEN - DAY"), 1, 2.5},
        {"outer and repeated spaces fold", "action", QStringLiteral("  ") + chars(29) + QStringLiteral("    ") + chars(30) + QStringLiteral("   "), 1, 1.5},
        {"each line wraps on its own", "action", chars(30) + QStringLiteral(" ") + chars(30) + QStringLiteral("\nx"), 3, 3.5},
        {"a blank line between counts one", "action", QStringLiteral("a\n  \nb"), 3, 3.5},
        {"the live line separator ends a line too", "action", QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"), 2, 2.5},
        {"a trailing line feed opens a blank line", "action", QStringLiteral("abc\n"), 2, 2.5},
        {"only a line feed is two blank lines", "character", QStringLiteral("\n"), 2, 2.5},
        {"other types print at 60 without spacing", "shot", chars(30) + QStringLiteral(" ") + chars(29), 1, 1},
        {"no type prints as action", "", chars(30) + QStringLiteral(" ") + chars(30), 2, 2.5},
    };
    for (const Row& row : rows) {
        const QString type = QString::fromLatin1(row.type);
        EXPECT_EQ(elementLineCount(type, row.text), row.lines) << row.name;
        EXPECT_EQ(elementHeight(type, row.text), row.height) << row.name;
    }
}

TEST(PaginationLineCount, StoredRunsCountLikeTheirJoinedText)
{
    // Lines span runs, and a line break node ends a line like a line feed does.
    Block block = Block::makeElement(QStringLiteral("dialogue"));
    block.children = {InlineNode::makeText(QStringLiteral("  ") + chars(20)),
                      InlineNode::makeComment(chars(15), QStringLiteral("c1")),
                      InlineNode::makeText(QStringLiteral(" ") + chars(1) + QStringLiteral("  ")),
                      InlineNode::makeLineBreak(),
                      InlineNode::makeText(QStringLiteral("   ")),
                      InlineNode::makeLineBreak(),
                      InlineNode::makeTab(),
                      InlineNode::makeText(chars(35))};
    const int joined = elementLineCount(block.scriptType, block.text(true));
    EXPECT_EQ(joined, 2 + 1 + 1);
    EXPECT_EQ(elementLineCount(block), joined);

    Block trailingBreak = Block::makeElement(QStringLiteral("action"), QStringLiteral("a"));
    trailingBreak.children.push_back(InlineNode::makeLineBreak());
    EXPECT_EQ(elementLineCount(trailingBreak), 2);
    EXPECT_EQ(elementLineCount(Block::makeElement(QStringLiteral("action"))), 1);
}

TEST(Pagination, PageStartsOfSmallDocuments)
{
    struct Row {
        const char* name;
        std::vector<Block> blocks;
        std::vector<PageStart> starts;
    };
    std::vector<Row> rows;

    rows.push_back({"empty document", {}, {}});

    {
        std::vector<Block> b;
        append(b, 36, action60());
        rows.push_back({"36 sixty-character actions fill one page", b, {}});
        append(b, 1, action60());
        rows.push_back({"the last element needs only its own height", b, {}});
        append(b, 1, action60());
        rows.push_back({"the 37th action starts page 2 when one follows it", b, {{36, 2, false}}});
        append(b, 36, action60());
        rows.push_back({"every page holds 36 of them", b, {{36, 2, false}, {72, 3, false}}});
    }
    {
        // 34 transitions use 51 lines; a heading (2.5) with its two actions (1.5 each) needs 5.5.
        std::vector<Block> b;
        append(b, 34, transition60());
        b.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. PIER - NIGHT")));
        append(b, 3, action60());
        rows.push_back({"a heading at the bottom moves with its next two elements", b, {{34, 2, false}}});

        std::vector<Block> fits(b.begin() + 1, b.end() - 1);
        rows.push_back({"one line higher the heading group fits", fits, {}});
    }
    {
        // A heading (2.5, its spacing not drawn at the top) and 33 transitions use 52 lines.
        std::vector<Block> b{Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. PIER - NIGHT"))};
        append(b, 33, transition60());
        b.push_back(lined("dialogue", 4, 35));
        rows.push_back({"lines exactly at the budget stay on the page", b, {}});
        b.back() = lined("action", 4, 60);
        rows.push_back({"half a line over the budget starts a page", b, {{34, 2, false}}});
    }
    {
        // Within the budget (50 + 1.5 + 4 = 55.5) but past the 55 lines a page draws, the dialogue
        // moves and takes the cue that keeps it along.
        std::vector<Block> b{Block::makePageBreak(), lined("dialogue", 50, 35),
                             Block::makeElement(QStringLiteral("character"), QStringLiteral("ANNA")),
                             lined("dialogue", 4, 35)};
        rows.push_back({"an element past the last drawn line moves with its keepers", b, {{1, 2, true}, {2, 3, false}}});
    }
    {
        // Cut for the paper into 70 lines: 55 on page 1, the rest and the action on page 2.
        std::vector<Block> b;
        b.push_back(element("action", 60 * 70));
        b.push_back(action60());
        rows.push_back({"the first element never starts a page, even taller than one", b, {{0, 2, false, 55}}});
    }
    {
        // A character keeps the 60-line dialogue with it, so it moves; the dialogue is taller than a
        // page and moves again, leaving the character alone on its page, then runs on past 55 lines.
        std::vector<Block> b;
        append(b, 10, transition60());
        b.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("ANNA")));
        b.push_back(lined("dialogue", 60, 35));
        b.push_back(action60());
        rows.push_back({"a dialogue longer than a page continues on the next",
                        b,
                        {{10, 2, false}, {11, 3, false}, {11, 4, false, 55}}});
    }
    {
        std::vector<Block> b;
        // Pairs of a character (1.5) and a 6-line dialogue: each character keeps its dialogue and the
        // next character, so the eighth speaker (52.5 + 9 lines) moves to page 2 with its dialogue.
        for (int i = 0; i < 8; ++i) {
            b.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("ANNA")));
            b.push_back(lined("dialogue", 6, 35));
        }
        rows.push_back({"a dialogue scene breaks before the speaker", b, {{14, 2, false}}});
    }
    {
        std::vector<Block> b{Block::makePageBreak(), action60()};
        rows.push_back({"a break before the first element starts page 2 as manual", b, {{1, 2, true}}});
    }
    {
        std::vector<Block> b{action60(), Block::makePageBreak(), Block::makePageBreak(), action60()};
        rows.push_back({"two breaks in a row advance the page twice", b, {{3, 3, true}}});
    }
    {
        std::vector<Block> b{action60(), action60(), Block::makePageBreak()};
        rows.push_back({"a trailing break starts no visible page", b, {}});
    }
    {
        // After the manual break the count restarts, so 36 more actions fit on page 2.
        std::vector<Block> b;
        append(b, 10, action60());
        b.push_back(Block::makePageBreak());
        append(b, 38, action60());
        rows.push_back({"counting restarts after a manual break", b, {{11, 2, true}, {47, 3, false}}});
    }
    {
        // The heading's keep-together window is break, action: the break counts towards it but adds
        // nothing, so 51 + 2.5 + 1.5 fits and the page starts only at the break.
        std::vector<Block> b;
        append(b, 34, transition60());
        b.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("EXT. ROOF - DAY")));
        b.push_back(Block::makePageBreak());
        append(b, 2, action60());
        rows.push_back({"a break inside the keep-together window", b, {{36, 2, true}}});
    }
    {
        std::vector<Block> b;
        for (int i = 0; i < 38; ++i) {
            b.push_back(Block::makeOutline(1 + i % 3, QStringLiteral("ACT ") + chars(300)));
            b.push_back(Block::makeParagraph(chars(600)));
            b.push_back(action60());
        }
        rows.push_back({"outline blocks and legacy paragraphs add nothing", b, {{36 * 3 + 2, 2, false}}});
    }
    {
        // Left out entirely, outlines do not count towards the heading's window either.
        std::vector<Block> b;
        append(b, 34, transition60());
        b.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. CAR - DAY")));
        b.push_back(Block::makeOutline(1, QStringLiteral("ACT TWO")));
        b.push_back(Block::makeOutline(2, QStringLiteral("SEQUENCE")));
        append(b, 2, action60());
        rows.push_back({"outlines inside the keep-together window", b, {{34, 2, false}}});
    }
    {
        std::vector<Block> b{Block::makeOutline(1, QStringLiteral("ACT ONE")), Block::makePageBreak(),
                             Block::makeParagraph(QStringLiteral("legacy"))};
        rows.push_back({"a break followed only by non-elements starts no page", b, {}});
    }

    for (const Row& row : rows) {
        Document document;
        document.blocks = row.blocks;
        EXPECT_EQ(paginate(document), row.starts) << row.name;
    }
}

TEST(Pagination, PageCountFollowsTheLastStart)
{
    EXPECT_EQ(pageCount({}), 1);
    EXPECT_EQ(pageCount({{4, 2, false}, {9, 5, true}}), 5);
}

TEST(Pagination, LiveDocumentPaginatesLikeTheStoredOne)
{
    // A mixed script with line breaks, comments, outlines, legacy paragraphs and breaks; the live
    // document reads line breaks as U+2028 and must count them as the stored line break nodes.
    Document document;
    auto& b = document.blocks;
    b.push_back(Block::makeOutline(1, QStringLiteral("ACT ONE")));
    for (int scene = 0; scene < 40; ++scene) {
        b.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. KITCHEN - DAY")));
        Block action = Block::makeElement(QStringLiteral("action"), chars(50));
        action.children.push_back(InlineNode::makeLineBreak());
        action.children.push_back(InlineNode::makeComment(chars(70), QStringLiteral("c")));
        action.children.push_back(InlineNode::makeLineBreak());
        b.push_back(action);
        b.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("ANNA")));
        b.push_back(Block::makeElement(QStringLiteral("parenthetical"), QStringLiteral("(quietly)")));
        b.push_back(element("dialogue", 20 + scene * 7));
        if (scene % 9 == 4)
            b.push_back(Block::makePageBreak());
        if (scene % 7 == 3)
            b.push_back(Block::makeParagraph(chars(500)));
        b.push_back(Block::makeElement(QStringLiteral("transition"), QStringLiteral("CUT TO:")));
    }
    const std::vector<PageStart> stored = paginate(document);
    ASSERT_GE(stored.size(), 5u);
    ASSERT_TRUE(std::any_of(stored.begin(), stored.end(), [](const PageStart& s) { return s.isManualBreak; }));

    QTextDocument live;
    DocumentBinding::build(document, live);
    ASSERT_EQ(live.blockCount(), int(b.size()));
    EXPECT_EQ(paginate(live), stored);

    QTextDocument empty;
    EXPECT_TRUE(paginate(empty).empty());
}
