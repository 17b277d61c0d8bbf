/*
 * Builds small block lists into a QTextDocument through DocumentBinding and compares what
 * ElementStyles::styleFor returns with a table of expected values. The style is asked of a
 * QTextBlock in its place in the document, because the top space depends on the blocks before it.
 * Each row names the one block it looks at, and the rest of its list is there as context.
 */
#include "editor/element_styles.h"

#include "editor/document_binding.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct SpacingCase {
    const char* name;
    std::vector<Block> blocks;
    int block;           // the block looked at
    qreal topSpace;      // after collapsing with the block before
    qreal bottomSpace;
    Qt::Alignment alignment;
    qreal maxWidth;
    bool hidden;
};

// GoogleTest picks this overload up by argument-dependent lookup, so a failure shows the case name
// instead of the raw bytes of the struct.
void PrintTo(const SpacingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ElementSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(ElementSpacing, FollowsTheElementTableWithCollapsedMargins)
{
    const SpacingCase& c = GetParam();
    Document d;
    d.blocks = c.blocks;
    QTextDocument doc;
    DocumentBinding::build(d, doc);
    // The index into blocks serves as the text block number too, so build must yield one text
    // block per Block, hidden page breaks included.
    const BlockStyle s = ElementStyles::styleFor(doc.findBlockByNumber(c.block));
    EXPECT_EQ(s.topSpace, c.topSpace);
    EXPECT_EQ(s.bottomSpace, c.bottomSpace);
    EXPECT_EQ(s.alignment, c.alignment);
    EXPECT_EQ(s.maxWidth, c.maxWidth);
    EXPECT_EQ(s.hidden, c.hidden);
    // Kept out of the table because the factor is the same in each case, even for a hidden or
    // unknown block.
    EXPECT_DOUBLE_EQ(s.lineHeightFactor, 1.625);
}

const auto el = [](const char* type) { return Block::makeElement(QString::fromUtf8(type), "x"); };

// A top margin counts as far as it exceeds the space already left above: a heading's 48 after an
// action's 16 gives 32, an action's 16 after another action gives 0. The last case still expects
// 32 with a page break in between, so a hidden block must not reset the collapsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementSpacing,
    ::testing::Values(
        SpacingCase{"headingFirst", {el("heading")}, 0, 48, 16, Qt::AlignLeft, 0, false},
        SpacingCase{"headingAfterActionCollapses", {el("action"), el("heading")}, 1, 32, 16, Qt::AlignLeft, 0, false},
        SpacingCase{"actionAfterActionCollapses", {el("action"), el("action")}, 1, 0, 16, Qt::AlignLeft, 0, false},
        SpacingCase{"characterAfterActionTouches", {el("action"), el("character")}, 1, 0, 0, Qt::AlignHCenter, 0, false},
        SpacingCase{"characterAfterDialogueGetsARem", {el("dialogue"), el("character")}, 1, 16, 0, Qt::AlignHCenter, 0, false},
        SpacingCase{"dialogueColumn", {el("character"), el("dialogue")}, 1, 0, 0, Qt::AlignHCenter, 448, false},
        SpacingCase{"parenthetical", {el("character"), el("parenthetical")}, 1, 0, 0, Qt::AlignHCenter, 0, false},
        SpacingCase{"transitionRight", {el("dialogue"), el("transition")}, 1, 0, 0, Qt::AlignRight, 0, false},
        SpacingCase{"unknownTypeUnstyled", {el("dialogue"), el("montage")}, 1, 0, 0, Qt::AlignLeft, 0, false},
        SpacingCase{"legacyParagraph", {el("dialogue"), Block::makeParagraph("p")}, 1, 16, 16, Qt::AlignLeft, 0, false},
        SpacingCase{"pageBreakHidden", {el("action"), Block::makePageBreak()}, 1, 0, 0, Qt::AlignLeft, 0, true},
        SpacingCase{"centredActionIsCentred", {[] {
                        Block b = Block::makeElement("action", "THE END");
                        b.format = QStringLiteral("center");
                        return b;
                    }()}, 0, 16, 16, Qt::AlignHCenter, 0, false},
        SpacingCase{"collapsesAcrossAHiddenPageBreak", {el("action"), Block::makePageBreak(), el("heading")}, 2, 32, 16,
                    Qt::AlignLeft, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
