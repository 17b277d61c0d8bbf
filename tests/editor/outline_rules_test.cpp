/*
 * Exercises outline blocks of three levels: act, sequence and beat, marked by one, two or three
 * hashes and a space. The level rules are first called directly with plain values. The editor
 * tests then load a script written as "type:text" lines with | for the caret, apply keys or a
 * command, and compare the dump in the same notation, so block type, prefix and caret are checked
 * together. Later tests look at what is drawn for outlines: their height when hidden, their bar
 * colours and the sticky header, which is read after scrolling and advancing the scheduler by a
 * frame.
 */
#include "editor/outline_rules.h"

#include "editor/block_decorations.h"
#include "editor/scene_colors.h"
#include "editor/screenplay_layout.h"
#include "editor/script_decorations.h"

#include <QSignalSpy>

#include "editor_flow_fixture.h"

using namespace lumora;
using test::EditorFlow;
using test::lines;

namespace {

// One row of the table: the level asked for, the levels of the outlines above it in document
// order, and the level it is given.
struct Normalisation {
    const char* name;
    int requested;
    std::vector<int> before;
    int expected;
};

TEST(OutlineLevels, NormalisationNeverSkipsALevel)
{
    // A request is lowered where needed but never raised. With {1, 2, 1} before it, a request for
    // 3 finds no sequence after the last act and becomes 2; a request for 7 after {1, 2} is cut to
    // 3.
    const Normalisation rows[] = {
        {"nothing before: always an act", 3, {}, 1},
        {"an act stays an act", 1, {1, 2, 3}, 1},
        {"a sequence needs an act before", 2, {1}, 2},
        {"a sequence without an act is an act", 2, {2}, 1},
        {"a beat needs a sequence after the last act", 3, {1, 2}, 3},
        {"a sequence before the last act does not count", 3, {1, 2, 1}, 2},
        {"a beat after a beat under a sequence", 3, {1, 2, 3}, 3},
        {"a beat with only acts before is a sequence", 3, {1, 1}, 2},
        {"out-of-range requests are clamped", 7, {1, 2}, 3},
    };
    for (const Normalisation& row : rows)
        EXPECT_EQ(OutlineRules::normalizedLevel(row.requested, row.before), row.expected) << row.name;
}

TEST(OutlineLevels, PrefixesAndTitles)
{
    // The result is the number of hashes when one to three of them are followed by a space, and 0
    // for all the other texts here, including four hashes.
    EXPECT_EQ(OutlineRules::prefixLevel(u"### Beat"), 3);
    EXPECT_EQ(OutlineRules::prefixLevel(u"## Chase"), 2);
    EXPECT_EQ(OutlineRules::prefixLevel(u"# Act"), 1);
    EXPECT_EQ(OutlineRules::prefixLevel(u"#Act"), 0) << "the space belongs to the prefix";
    EXPECT_EQ(OutlineRules::prefixLevel(u"#### x"), 0);
    EXPECT_EQ(OutlineRules::displayTitle(QStringLiteral("## Chase"), 2), QStringLiteral("Chase"));
    EXPECT_EQ(OutlineRules::displayTitle(QStringLiteral("## Chase"), 1), QStringLiteral("## Chase"))
        << "only the block's own prefix is taken off";
    // Swaps the prefix of the old level for that of the new one. Text that does not carry the old
    // prefix comes back unchanged.
    EXPECT_EQ(OutlineRules::rewritePrefix(QStringLiteral("### Beat"), 3, 2), QStringLiteral("## Beat"));
    EXPECT_EQ(OutlineRules::rewritePrefix(QStringLiteral("Beat"), 3, 2), QStringLiteral("Beat"));
}

TEST_F(EditorFlow, TypingAnActPrefixMakesAnOutlineAndShowsOutlines)
{
    load({"action:|Act One"});
    // Outlines are hidden before the spy is attached, so the one signal counted below is the one
    // caused by typing.
    editor.setOutlinesVisible(false);
    QSignalSpy shown(&editor, &ScriptEditor::outlinesVisibleChanged);
    type("# ");
    EXPECT_EQ(dump(), lines({"act:# Act One|"}));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_TRUE(editor.document()->firstBlock().isVisible());
}

TEST_F(EditorFlow, TypedPrefixesAreReducedToTheAllowedLevel)
{
    load({"action:|Opening"});
    type("## ");
    EXPECT_EQ(dump(), lines({"act:# Opening|"})) << "no act before: an act";

    load({"act:# One", "action:|Chase"});
    // Three hashes ask for level 3, but the only outline above is an act, so the level becomes 2
    // and the typed prefix loses a hash to match.
    type("### ");
    EXPECT_EQ(dump(), lines({"act:# One", "seq:## Chase|"})) << "no sequence after the act: a sequence";

    load({"act:# One", "seq:## Chase", "action:|Fall"});
    type("### ");
    EXPECT_EQ(dump(), lines({"act:# One", "seq:## Chase", "beat:### Fall|"}));
}

TEST_F(EditorFlow, APrefixTypedAwayFromTheTextStartChangesNothing)
{
    load({"action:She says |"});
    type("# ");
    EXPECT_EQ(dump(), lines({"action:She says # |"}));
    load({"action:|Note"});
    type("#");
    EXPECT_EQ(dump(), lines({"action:#|Note"})) << "without its space a hash is text";
}

TEST_F(EditorFlow, EditingThePrefixOfAnOutlineChangesItsLevel)
{
    load({"act:# One", "seq:#|# Chase"});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"act:# One", "act:|# Chase"})) << "deleting a hash of a sequence gives an act";

    load({"act:# One", "act:|# Two"});
    // The first hash gives "## Two", a valid sequence. The second gives three hashes, which are
    // cut back to two, so the caret ends after one hash and not after two.
    type("##");
    EXPECT_EQ(dump(), lines({"act:# One", "seq:#|# Two"}))
        << "a beat is not allowed under a bare act, so it becomes a sequence";
}

TEST_F(EditorFlow, BackspaceThatWouldBreakTheMarkerTurnsTheOutlineIntoAction)
{
    // Without the hash only a space would be left in front of the title, which is no prefix. The
    // whole prefix goes, space included, and the block becomes action.
    load({"act:#| Act One"});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"action:|Act One"}));

    // With the act gone the sequence has no act above it, so it moves up a level and loses one
    // hash.
    load({"act:|# Act One", "seq:## Chase"});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"action:|Act One", "act:# Chase"})) << "at the start too, promoting the section";

    load({"seq:#|# Chase"});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"act:|# Chase"})) << "a sequence whose marker survives becomes an act";

    load({"act:# Act| One"});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"act:# Ac| One"})) << "elsewhere Backspace deletes a character";
}

TEST_F(EditorFlow, RemovingAnOutlinePromotesItsSection)
{
    // The section runs to the next act. Chase goes from 2 to 1 and Fall from 3 to 2, while Calm
    // belongs to Two and keeps its level.
    load({"act:# One|", "seq:## Chase", "action:Run.", "beat:### Fall", "act:# Two", "seq:## Calm"});
    EXPECT_TRUE(doc().commands().dispatch(Command::RemoveOutline));
    EXPECT_EQ(dump(), lines({"action:One|", "act:# Chase", "action:Run.", "seq:## Fall", "act:# Two", "seq:## Calm"}));

    load({"action:|Run."});
    EXPECT_FALSE(doc().commands().dispatch(Command::RemoveOutline)) << "outside an outline nothing happens";
    EXPECT_EQ(dump(), lines({"action:|Run."}));
}

TEST_F(EditorFlow, DeleteRemovesAnOutlineThatHoldsOnlyItsPrefix)
{
    // Delete with no title text takes out the whole block and leaves the caret at the start of the
    // next one. Fall then has no sequence above it and goes from 3 to 2.
    load({"act:# One", "seq:## |", "beat:### Fall", "action:Run."});
    press(Qt::Key_Delete);
    EXPECT_EQ(dump(), lines({"act:# One", "seq:|## Fall", "action:Run."}));

    load({"act:# On|e"});
    press(Qt::Key_Delete);
    EXPECT_EQ(dump(), lines({"act:# On|"}));
}

TEST_F(EditorFlow, EnterSplitsAnOutlineIntoAction)
{
    load({"act:# One|"});
    press(Qt::Key_Return);
    EXPECT_EQ(dump(), lines({"act:# One", "action:|"}));

    // The text after the caret moves to the new action block with its leading space; the prefix
    // stays with the outline.
    load({"act:# One| Two"});
    press(Qt::Key_Return);
    EXPECT_EQ(dump(), lines({"act:# One", "action:| Two"}));
}

TEST_F(EditorFlow, ApplyingALevel)
{
    // The added hash pushes the caret from offset 3 to 4, which keeps it between the same two
    // letters.
    load({"act:# One", "act:# T|wo"});
    EXPECT_TRUE(doc().commands().dispatch(Command::SetOutlineLevel, {nullptr, 2}));
    EXPECT_EQ(dump(), lines({"act:# One", "seq:## T|wo"})) << "the caret keeps its place in the text";

    // The command reports success even though the level is brought back to 1 and the text does not
    // change.
    load({"act:# O|ne"});
    EXPECT_TRUE(doc().commands().dispatch(Command::SetOutlineLevel, {nullptr, 2}));
    EXPECT_EQ(dump(), lines({"act:# O|ne"})) << "the first act of the script stays an act";

    // Level 3 is asked for and level 2 is given, as only an act stands above. Applying a level
    // also makes hidden outlines visible again.
    load({"act:# One", "action:Ch|ase"});
    editor.setOutlinesVisible(false);
    EXPECT_TRUE(doc().commands().dispatch(Command::SetOutlineLevel, {nullptr, 3}));
    EXPECT_EQ(dump(), lines({"act:# One", "seq:## Ch|ase"}));
    EXPECT_TRUE(editor.outlinesVisible());

    // The text has no valid prefix, as the space is missing, yet its first hash is enough to stop
    // another from being added. Only the block type changes.
    load({"action:|#hashtag"});
    EXPECT_TRUE(doc().commands().dispatch(Command::SetOutlineLevel, {nullptr, 1}));
    EXPECT_EQ(dump(), lines({"act:|#hashtag"})) << "text already starting with # gets no second prefix";
}

TEST_F(EditorFlow, HiddenOutlinesTakeNoRoomAndStayInTheDocument)
{
    load({"act:# One", "action:Run.|"});
    ScreenplayLayout* layout = editor.screenplayLayout();
    const QTextBlock act = editor.document()->firstBlock();
    EXPECT_GT(layout->blockRect(act).height(), 0);
    // Hiding works on the layout alone: the block keeps its text and type but its height falls to
    // 0.
    editor.setOutlinesVisible(false);
    EXPECT_EQ(layout->blockRect(act).height(), 0);
    type(" Fast.");
    EXPECT_EQ(layout->blockRect(editor.document()->firstBlock()).height(), 0) << "still hidden after an edit";
    // The first nine characters of the dump are exactly the line of the act, so the text typed
    // further down does not matter.
    EXPECT_EQ(dump().substr(0, 9), "act:# One");
    editor.setOutlinesVisible(true);
    EXPECT_GT(layout->blockRect(editor.document()->firstBlock()).height(), 0);
}

TEST_F(EditorFlow, BarsTakeTheColourOfTheMatchingRecord)
{
    load({"act:# One", "seq:## Chase", "act:# Two|"});
    QList<OutlineEntity> records;
    // The second value is the level. The last record says 2 while its block is an act, so the
    // title alone does not give the block its blue.
    records << OutlineEntity{QStringLiteral("o1"), 1, QStringLiteral("One"), 0, QStringLiteral("red")}
            << OutlineEntity{QStringLiteral("o2"), 2, QStringLiteral("Chase"), 1, std::nullopt}
            << OutlineEntity{QStringLiteral("o3"), 2, QStringLiteral("Two"), 2, QStringLiteral("blue")};
    editor.setOutlineRecords(records);
    const BlockDecorations& bars = editor.decorations()->blocks();
    const QTextBlock one = editor.document()->firstBlock();
    EXPECT_EQ(bars.outlineBarColor(one), SceneColors::bar(QStringLiteral("red")));
    EXPECT_EQ(bars.outlineBarColor(one.next()), SceneColors::bar(QStringLiteral("neutral"))) << "no colour";
    EXPECT_EQ(bars.outlineBarColor(one.next().next()), SceneColors::bar(QStringLiteral("neutral")))
        << "a record of another level does not match";

    records[0].color = QStringLiteral("green");
    // The first list was handed straight to the editor. This one goes through the store, and the
    // bars must pick it up without another call to the editor.
    store.setOutlines(records);
    EXPECT_EQ(bars.outlineBarColor(one), SceneColors::bar(QStringLiteral("green"))) << "the editor follows the store";
}

} // namespace

#include "editor/page_view.h"
#include "editor/ui/sticky_outline_header.h"

#include <QScrollBar>

namespace {

TEST_F(EditorFlow, TheStickyHeaderShowsTheSectionAboveTheView)
{
    // Block 0 is the act, 1 to 60 are its lines, 61 is the sequence and the rest follow it.
    // Scrolling to 30 therefore lands under the act and scrolling to 90 under the sequence.
    QStringList blocks{QStringLiteral("act:|# Act One")};
    for (int i = 0; i < 60; ++i)
        blocks << QStringLiteral("action:Line %1.").arg(i);
    blocks << QStringLiteral("seq:## Chase");
    for (int i = 0; i < 60; ++i)
        blocks << QStringLiteral("action:Later %1.").arg(i);
    load(blocks);
    StickyOutlineHeader* sticky = editor.stickyHeader();
    ASSERT_TRUE(sticky);
    EXPECT_FALSE(sticky->shownBlock().isValid()) << "nothing above the top of the script";

    ScreenplayLayout* layout = editor.screenplayLayout();
    // Puts the top of the block's slot at the top of the view, then lets one frame pass before the
    // header is read.
    auto scrollTo = [&](int blockNumber) {
        const QTextBlock b = editor.document()->findBlockByNumber(blockNumber);
        editor.verticalScrollBar()->setValue(int(layout->blockFrame(b).slot.top()));
        scheduler.advance(PageView::FRAME_MS);
    };
    // The header has a strip of its own above the text: it covers no line, whether it names a section yet or not.
    const auto coversNoText = [&] {
        EXPECT_FALSE(sticky->isHidden());
        EXPECT_LT(sticky->geometry().bottom(), editor.viewport()->geometry().top());
        // The bottom of a QRect is its last row inside, so adding 1 and meeting the top of the
        // viewport means the two touch with neither overlap nor gap.
        EXPECT_EQ(sticky->geometry().bottom() + 1, editor.viewport()->geometry().top());
    };
    coversNoText();
    scrollTo(30);
    EXPECT_EQ(sticky->shownBlock().blockNumber(), 0);
    coversNoText();

    scrollTo(90);
    const QTextBlock chase = editor.document()->findBlockByNumber(61);
    EXPECT_EQ(sticky->shownBlock(), chase);
    EXPECT_EQ(sticky->scrollTarget(), int(layout->blockFrame(chase).box.top()) - StickyOutlineHeader::SCROLL_MARGIN);

    editor.setOutlinesVisible(false);
    EXPECT_TRUE(sticky->isHidden()) << "no header while outlines are hidden";
    EXPECT_EQ(editor.viewport()->geometry().top(), editor.frameWidth()) << "and the text has the whole view again";
}

} // namespace
