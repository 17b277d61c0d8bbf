/*
 * Checks that a screenplay survives being loaded into a Qt text document and read back. Small
 * builders make Document values, DocumentBinding::build fills a QTextDocument from them, and read
 * or readRange turns it back into blocks to compare with what went in. A table of documents drives
 * the plain round trip. Several other tests change the live document between the two steps,
 * through a cursor or ScreenplayDocument::update, and check which block types, texts and comment
 * members come out. No live document is shared between tests, so their order does not matter.
 */
#include "editor/document_binding.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"

#include "common/scheduler.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

Document docOf(std::vector<Block> blocks)
{
    Document d;
    d.blocks = std::move(blocks);
    return d;
}

// Replaces the block's children but keeps its other members, so a case can start from a factory
// and supply its own runs.
Block withRuns(Block b, std::vector<InlineNode> runs)
{
    b.children = std::move(runs);
    return b;
}

struct BindingCase {
    const char* name;
    Document document;
};

std::vector<BindingCase> bindingCases()
{
    // The bare bits 128 and 1024 go along with strikethrough so that the round trip fails if build
    // or read drops format bits that have no named constant here.
    InlineNode strike = InlineNode::makeText("struck", FormatStrikethrough | 128 | 1024);
    InlineNode styled = InlineNode::makeText("styled");
    styled.style = "color: red";
    styled.mode = "token";
    styled.detail = DetailDirectionless;
    Block rtl = Block::makeElement("dialogue", QString::fromUtf8("שלום"));
    rtl.direction = "rtl";
    Block rich = Block::makeElement("action");
    rich.textFormat = 3;
    rich.textStyle = "font-size: 12px";
    rich.indent = 1;
    rich.format = "center";
    rich.direction = "ltr";
    rich.children = {InlineNode::makeText("She "), InlineNode::makeText("runs", FormatBold | FormatItalic),
                     InlineNode::makeText(" fast", FormatUnderline), strike, styled};
    Document rootMembers = docOf({Block::makeElement("action", "x")});
    rootMembers.direction = "ltr";
    rootMembers.textFormat = 2;
    rootMembers.textStyle = "a";
    return {
        {"empty root", Document{}},
        {"every element type and an unknown one",
         docOf({Block::makeElement("heading", "int. house - day"), Block::makeElement("subheading", "LATER"),
                Block::makeElement("action", "Rain."), Block::makeElement("character", "MARA"),
                Block::makeElement("parenthetical", "(quietly)"), Block::makeElement("dialogue", "Hello."),
                Block::makeElement("transition", "CUT TO:"), Block::makeElement("montage", "kept as is")})},
        {"outlines, page breaks and legacy paragraphs",
         docOf({Block::makeOutline(1, "# ACT ONE"), Block::makeOutline(3, "### beat"), Block::makePageBreak(),
                Block::makeParagraph("old text"), Block::makeParagraph(), Block::makePageBreak()})},
        {"line breaks and tabs",
         docOf({withRuns(Block::makeElement("dialogue"),
                         {InlineNode::makeText("one"), InlineNode::makeLineBreak(), InlineNode::makeText("two", 1),
                          InlineNode::makeLineBreak(), InlineNode::makeLineBreak(), InlineNode::makeTab(),
                          InlineNode::makeText("after tab")}),
                withRuns(Block::makeElement("action"), {InlineNode::makeLineBreak()})})},
        {"comment runs next to plain runs and other comments",
         docOf({withRuns(Block::makeElement("action"),
                         {InlineNode::makeText("a "), InlineNode::makeComment("noted", "c1", "pink"),
                          InlineNode::makeComment("other", "c2"), InlineNode::makeComment("bold", "c2", "yellow", 1),
                          InlineNode::makeText(" tail")})})},
        {"formats, direction, block members", docOf({rich, rtl})},
        {"root members", rootMembers},
        {"non-BMP text", docOf({Block::makeElement("action", QString::fromUtf8("Emoji 🎬 and café — “quotes”"))})},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BindingCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const BindingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameterised tests are registered as Cases/Binding, which keeps them apart from the plain
// TEST(Binding, ...) suite below. GoogleTest does not let one suite mix fixture classes.
class Binding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(Binding, RoundTripsThroughTheLiveDocumentUnchanged)
{
    Document input = GetParam().document;
    // Adjacent equal runs and empty runs need not come back as they went in, so the input is
    // brought to its joined form first and the comparison is made against that.
    normalizeDocument(input);
    QTextDocument live;
    DocumentBinding::build(input, live);
    EXPECT_FALSE(live.isUndoAvailable()) << "loading must not be undoable";
    // The root's direction, textFormat and textStyle are handed to read separately, taken from the
    // input; the "root members" case depends on this argument.
    const Document output = DocumentBinding::read(live, RootMembers::of(input));
    EXPECT_EQ(serializeDocument(output), serializeDocument(input));
    EXPECT_TRUE(output == input);
}

INSTANTIATE_TEST_SUITE_P(Cases, Binding, ::testing::ValuesIn(bindingCases()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "empty root" becomes "empty_root". The results
                             // must stay distinct after the replacement.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(Binding, DisplayFormattingNeverLeaksIntoTheStoredForm)
{
    Document input = docOf({Block::makeElement("heading", "int. kitchen - night")});
    QTextDocument live;
    DocumentBinding::build(input, live);
    // What a view does to show the element must not matter to what is stored.
    QTextCursor c(&live);
    // The selection spans the whole document, so the merges below reach both the characters and
    // the block format of the heading.
    c.select(QTextCursor::Document);
    QTextCharFormat display;
    display.setFontCapitalization(QFont::AllUppercase);
    display.setFontPointSize(30);
    c.mergeCharFormat(display);
    QTextBlockFormat margins;
    margins.setTopMargin(48);
    margins.setAlignment(Qt::AlignRight);
    c.mergeBlockFormat(margins);
    EXPECT_EQ(serializeDocument(DocumentBinding::read(live, {})), serializeDocument(input));
}

TEST(Binding, StoredLineFeedInsideARunBecomesALineBreakNotANewBlock)
{
    QTextDocument live;
    DocumentBinding::build(docOf({Block::makeElement("action", "one\ntwo")}), live);
    EXPECT_EQ(live.blockCount(), 1);
    const Document out = DocumentBinding::read(live, {});
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].text(true), "one\ntwo");
    // The single run is split in three: "one", a line break and "two". The text above matches only
    // because text(true) writes the break as a line feed.
    EXPECT_EQ(out.blocks[0].children.size(), 3u);
}

TEST(Binding, SplittingACommentRunWithEnterKeepsTheCommentInBothElements)
{
    ManualScheduler clock;
    ScreenplayDocument doc(clock);
    doc.setDocument(docOf({withRuns(Block::makeElement("action"),
                                    {InlineNode::makeText("Plain "), InlineNode::makeComment("commented text", "c9", "sky")})}));
    doc.update({}, [](QTextCursor& c) {
        // "Plain comment" is 13 characters long, so the cursor lands inside the comment run,
        // between "comment" and "ed text".
        c.setPosition(QStringLiteral("Plain comment").size());
        c.insertBlock();
    });
    const Document out = doc.toDocument();
    ASSERT_EQ(out.blocks.size(), 2u);
    EXPECT_EQ(out.blocks[1].scriptType, "action") << "a new element takes the type of the one it follows";
    const InlineNode& before = out.blocks[0].children.back();
    const InlineNode& after = out.blocks[1].children.front();
    EXPECT_EQ(before.kind, InlineNode::Kind::Comment);
    EXPECT_EQ(after.kind, InlineNode::Kind::Comment);
    EXPECT_EQ(before.text, "comment");
    EXPECT_EQ(after.text, "ed text");
    EXPECT_EQ(after.commentId, "c9");
    EXPECT_EQ(after.color, "sky");
}

TEST(Binding, ReadRangeGivesPartialFirstAndLastBlocks)
{
    QTextDocument live;
    DocumentBinding::build(docOf({Block::makeElement("character", "MARA"), Block::makeElement("dialogue", "Hello there."),
                                  Block::makeElement("action", "She goes.")}),
                           live);
    const int from = 2;                             // "RA"
    // "MARA" and its separator take positions 0 to 4 and "Hello there." with its separator 5 to
    // 17, so the third block starts at 18 and the range is 2 to 21, with the end excluded.
    const int to = live.findBlockByNumber(2).position() + 3; // "She"
    const std::vector<Block> range = DocumentBinding::readRange(live, from, to);
    ASSERT_EQ(range.size(), 3u);
    EXPECT_EQ(range[0].text(), "RA");
    EXPECT_EQ(range[0].scriptType, "character");
    EXPECT_EQ(range[1].text(), "Hello there.");
    EXPECT_EQ(range[2].text(), "She");
}

} // namespace

namespace {

TEST(Binding, WordsNeverVanishIntoAPageBreakOrAnEmptyRoot)
{
    QTextDocument live;
    DocumentBinding::build(docOf({Block::makeElement("action", "Before"), Block::makePageBreak()}), live);
    // The page break occupies a block of its own in the live document, number 1, and the cursor
    // starts at its beginning. Once it holds text, read must return an action element instead of a
    // page break.
    QTextCursor c(live.findBlockByNumber(1));
    c.insertText("typed into the break");
    Document out = DocumentBinding::read(live, {});
    ASSERT_EQ(out.blocks.size(), 2u);
    EXPECT_EQ(out.blocks[1].kind, Block::Kind::ScriptParagraph);
    EXPECT_EQ(out.blocks[1].scriptType, "action");
    EXPECT_EQ(out.blocks[1].text(), "typed into the break");

    QTextDocument empty;
    DocumentBinding::build(Document{}, empty);
    // A QTextDocument has one block even when nothing was loaded, so text can be typed although
    // the root has no children; read has to make an action element for it.
    QTextCursor(&empty).insertText("First words");
    out = DocumentBinding::read(empty, {});
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].scriptType, "action");
    EXPECT_EQ(out.blocks[0].text(), "First words");
}

} // namespace
