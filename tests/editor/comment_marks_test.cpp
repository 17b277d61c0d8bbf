// The comment runs of the live document: marking a block or a selection, recolouring and unmarking,
// each one undo step that keeps the text and its format bits.
#include "editor/comment_marks.h"

#include "common/scheduler.h"
#include "editor/document.h"
#include "editor/screenplay_document.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

const QString kId = QStringLiteral("comment-1");

// The document's runs as "text" for plain runs, "[text]" for comment runs of kId, "*" marking bold.
std::string runsOf(const ScreenplayDocument& doc)
{
    QStringList blocks;
    // Reads the runs back from the live document on each call, so a check sees what an edit or
    // undo really left there.
    for (const Block& b : doc.readAfresh().blocks) {
        QString out;
        for (const InlineNode& n : b.children) {
            // A line break shows as "/" so that it can be told from text.
            QString t = n.kind == InlineNode::Kind::LineBreak ? QStringLiteral("/") : n.text;
            if (n.format & FormatBold)
                t = u'*' + t + u'*';
            // Bold is wrapped first, so its stars sit inside the brackets: a bold teal run gives
            // "[*runs*]:teal". A comment with another id opens with "{" but closes the same way,
            // as in "{far]:red".
            if (n.kind == InlineNode::Kind::Comment)
                t = (n.commentId == kId ? QStringLiteral("[") : QStringLiteral("{")) + t + u']' + u':' + n.color;
            out += t;
        }
        blocks << out;
    }
    return blocks.join(QStringLiteral(" | ")).toStdString();
}

Block element(std::initializer_list<InlineNode> runs)
{
    Block b = Block::makeElement(QStringLiteral("action"));
    b.children = runs;
    return b;
}

class CommentMarksTest : public ::testing::Test {
protected:
    ManualScheduler clock;
    // Built from the clock, which therefore has to be declared before it.
    ScreenplayDocument doc{clock};

    void load(std::initializer_list<Block> blocks)
    {
        Document d;
        d.blocks = blocks;
        doc.setDocument(d);
    }
};

// Anchor and position are document positions; equal values stand for a cursor without a selection.
// In the text used below "Tom " covers 0 to 4, "runs" 4 to 8, the line break 8 to 9 and "far" 9 to
// 12, while "Next" starts at 13 because the block boundary takes one position.
struct MarkCase {
    const char* name;
    int anchor;
    int position;
    const char* expected;
};

// Blocks: "Tom " + bold "runs" + linebreak + "far" | "Next".
const MarkCase kSelectionCases[] = {
    {"a selection inside one run marks that run whole", 1, 2, "[Tom ]:teal*runs*/far | Next"},
    {"a selection over two runs marks both, the bold one stays bold", 2, 6, "[Tom ]:teal[*runs*]:teal/far | Next"},
    {"a cursor marks the run it is in", 5, 5, "Tom [*runs*]:teal/far | Next"},
    {"a cursor at the end of the block marks the last run", 12, 12, "Tom *runs*/[far]:teal | Next"},
    {"a selection across blocks marks the touched runs of each", 10, 14, "Tom *runs*/[far]:teal | [Next]:teal"},
};

TEST_F(CommentMarksTest, ASelectionMarksEveryRunItTouchesWhole)
{
    for (const MarkCase& c : kSelectionCases) {
        // Loaded again for each case, so the marks of one do not show up in the next.
        load({element({InlineNode::makeText("Tom "), InlineNode::makeText("runs", FormatBold),
                       InlineNode::makeLineBreak(), InlineNode::makeText("far")}),
              Block::makeElement(QStringLiteral("action"), QStringLiteral("Next"))});
        EXPECT_TRUE(CommentMarks::markSelection(doc, c.anchor, c.position, kId, QStringLiteral("teal"))) << c.name;
        EXPECT_EQ(runsOf(doc), c.expected) << c.name;
    }
}

TEST_F(CommentMarksTest, ABlockIsMarkedWholeAndABlankOneNot)
{
    load({element({InlineNode::makeText("Tom "), InlineNode::makeText("runs", FormatBold), InlineNode::makeLineBreak(),
                   InlineNode::makeText("far")}),
          Block::makeElement(QStringLiteral("action"))});
    QStringList tags;
    doc.addUpdateListener([&](const EditorUpdate& u) { tags += u.tags; });
    EXPECT_TRUE(CommentMarks::markBlock(doc, 0, kId, QStringLiteral("blue")));
    // The line break stays unmarked between two runs of the same comment. Nothing follows the last
    // bar because the second block is empty.
    EXPECT_EQ(runsOf(doc), "[Tom ]:blue[*runs*]:blue/[far]:blue | ");
    EXPECT_TRUE(tags.contains(TAG_COMMENT_INSERT));
    // Both refusals return false: block 1 has no text to mark, and block 7 does not exist in a
    // document of two.
    EXPECT_FALSE(CommentMarks::markBlock(doc, 1, kId, QStringLiteral("blue")));
    EXPECT_FALSE(CommentMarks::markBlock(doc, 7, kId, QStringLiteral("blue")));
}

TEST_F(CommentMarksTest, RecolouringAndUnmarkingReachEveryPieceOfASplitComment)
{
    load({element({InlineNode::makeComment("Tom runs", kId, "yellow"),
                   InlineNode::makeComment("far", QStringLiteral("comment-other"), "red")})});
    // Enter in the middle of the comment: both elements hold a piece of it.
    doc.update({}, [](QTextCursor& c) {
        // Position 4 lies after "Tom ", so "runs" and the other comment move to the new block.
        c.setPosition(4);
        c.insertBlock();
    });
    ASSERT_EQ(runsOf(doc), "[Tom ]:yellow | [runs]:yellow{far]:red");

    QStringList tags;
    doc.addUpdateListener([&](const EditorUpdate& u) { tags += u.tags; });
    EXPECT_TRUE(CommentMarks::recolor(doc, kId, QStringLiteral("green")));
    // The run of the other comment keeps its red, since changes are matched by comment id and not
    // by place.
    EXPECT_EQ(runsOf(doc), "[Tom ]:green | [runs]:green{far]:red");
    EXPECT_TRUE(tags.contains(TAG_COMMENT_COLOR_CHANGE));
    // Only the first piece is returned: it ends at 4, where "Tom " ends, not at the end of the
    // whole comment.
    EXPECT_EQ(CommentMarks::firstRun(*doc.textDocument(), kId)->to, 4);

    EXPECT_TRUE(CommentMarks::unmark(doc, kId));
    EXPECT_EQ(runsOf(doc), "Tom  | runs{far]:red");
    EXPECT_TRUE(tags.contains(TAG_COMMENT_DELETE));
    EXPECT_FALSE(CommentMarks::unmark(doc, kId)) << "nothing left to unmark";
    EXPECT_FALSE(CommentMarks::firstRun(*doc.textDocument(), kId));
}

TEST_F(CommentMarksTest, EachChangeIsOneUndoStep)
{
    load({element({InlineNode::makeText("Tom "), InlineNode::makeText("runs", FormatBold)})});
    const std::string plain = runsOf(doc);
    // Typing just before joins nothing: the mark is its own step.
    doc.beginUserEdit();
    doc.update({}, [](QTextCursor& c) {
        // The letter joins the plain run at the start, hence "ATom " in the expectations below.
        c.setPosition(0);
        c.insertText(QStringLiteral("A"));
    });
    doc.endUserEdit();
    const std::string typed = runsOf(doc);
    ASSERT_TRUE(CommentMarks::markBlock(doc, 0, kId, QStringLiteral("yellow")));
    ASSERT_TRUE(CommentMarks::recolor(doc, kId, QStringLiteral("rose")));
    ASSERT_TRUE(CommentMarks::unmark(doc, kId));
    // Four changes were made, typing, marking, recolouring and unmarking, and four undos take them
    // back in reverse, one state each.
    doc.undo();
    EXPECT_EQ(runsOf(doc), "[ATom ]:rose[*runs*]:rose");
    doc.undo();
    EXPECT_EQ(runsOf(doc), "[ATom ]:yellow[*runs*]:yellow");
    doc.undo();
    EXPECT_EQ(runsOf(doc), typed);
    doc.undo();
    EXPECT_EQ(runsOf(doc), plain);
}

} // namespace
