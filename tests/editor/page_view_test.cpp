/*
 * Covers page breaks, the gaps and separators of pagination, and the scene number badges. Edits do
 * not repaginate at once: they are followed by a run on the scheduler, so tests advance it by a
 * frame before reading the page starts, and by two after turning pagination on. A run yields a
 * list of page starts, and the marks, the gaps above blocks and the separators must agree with
 * that list. Badges work with pagination off and are renumbered after a delay of their own.
 * Scripts are loaded and dumped as "type:text" lines with | for the caret.
 */
#include "editor/page_view.h"

#include "common/constants.h"
#include "editor/block_decorations.h"
#include "editor/element_rules.h"
#include "editor/entity_extraction.h"
#include "editor/page_break_rules.h"
#include "editor/screenplay_layout.h"
#include "editor/script_decorations.h"

#include "editor_flow_fixture.h"

#include <QSet>

#include <functional>


using namespace lumora;
using test::EditorFlow;
using test::lines;

namespace {

QString sixty()
{
    return QString(60, u'x');
}

class PageViewFlow : public EditorFlow {
protected:
    // `count` actions of 60 characters (1.5 lines each: a page holds 36), cursor at the start.
    void loadActions(int count)
    {
        QStringList blocks;
        for (int i = 0; i < count; ++i)
            blocks << (i == 0 ? QStringLiteral("action:|") : QStringLiteral("action:")) + sixty();
        load(blocks);
    }
    PageView& pages() { return editor.decorations()->pages(); }
    QTextBlock block(int n) { return editor.document()->findBlockByNumber(n); }
    // The slot includes the room above the text, so the difference is the usual spacing, or the
    // page gap when the block starts a page.
    qreal spaceAbove(int n)
    {
        const BlockFrame f = editor.screenplayLayout()->blockFrame(block(n));
        return f.text.top() - f.slot.top();
    }
};

TEST_F(EditorFlow, InsertingAPageBreakPutsItBeforeTheElement)
{
    load({"action:One.", "action:Tw|o."});
    EXPECT_TRUE(doc().commands().dispatch(Command::InsertPageBreak));
    EXPECT_EQ(dump(), lines({"action:One.", "page-break:", "action:Tw|o."}));

    // A refused command returns false and must leave both text and caret as they were.
    load({"act:# O|ne", "action:Two."});
    EXPECT_FALSE(doc().commands().dispatch(Command::InsertPageBreak)) << "an outline block takes no page break";
    EXPECT_EQ(dump(), lines({"act:# O|ne", "action:Two."}));
}

TEST_F(EditorFlow, BackspaceRemovesTheBreakBeforeAnElement)
{
    // The caret is at the start of the element right after the break, so Backspace deletes the
    // break block and does not join the two actions.
    load({"action:One.", "page-break:", "action:|Two."});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"action:One.", "action:|Two."}));

    load({"page-break:", "action:|Two."});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"action:|Two."})) << "a break before the first element";

    // Loading with the caret inside a break moves it to the start of the next element, from where
    // Backspace removes the break as in the first case.
    load({"action:One.", "page-break:|", "action:Two."});
    EXPECT_EQ(dump(), lines({"action:One.", "page-break:", "action:|Two."})) << "the caret never rests in a break";
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"action:One.", "action:|Two."}));

    load({"action:One.", "action:|Two."});
    press(Qt::Key_Backspace);
    EXPECT_EQ(dump(), lines({"action:One.|Two."})) << "without a break Backspace joins as usual";
}

TEST_F(PageViewFlow, PaginationOpensAGapAboveEachPageStartAndRemovesItWhenOff)
{
    loadActions(40);
    // Taken before pagination is on, to check later that the gap has really gone and that its
    // neighbour was not touched.
    const qreal usual = spaceAbove(36);
    editor.setPaginationEnabled(true);
    scheduler.advance(PageView::FRAME_MS);
    EXPECT_TRUE(pages().pageStarts().empty()) << "the first run waits two frames";
    scheduler.advance(PageView::FRAME_MS);
    // A page holds 36 of these actions, blocks 0 to 35, so block 36 opens page 2. The last value
    // says whether a manual break caused the start.
    ASSERT_EQ(pages().pageStarts(), (std::vector<PageStart>{{36, 2, false}}));
    // The page gap replaces the usual space above the block; the two are not added together.
    EXPECT_EQ(spaceAbove(36), PageView::PAGE_GAP + PageView::PAGE_INNER_SPACE);
    EXPECT_EQ(spaceAbove(35), usual);

    const std::vector<PageSeparator> separators = pages().separators();
    ASSERT_EQ(separators.size(), 1u);
    // The separator sits at the top of the slot, so the whole gap lies between it and the text.
    EXPECT_EQ(separators[0].topOffset, editor.screenplayLayout()->blockFrame(block(36)).slot.top());
    EXPECT_EQ(separators[0].pageNumber, 2);

    // Turning pagination off takes effect at once: the clock is not advanced before the checks
    // below.
    editor.setPaginationEnabled(false);
    EXPECT_TRUE(pages().pageStarts().empty());
    EXPECT_EQ(spaceAbove(36), usual);
    EXPECT_TRUE(pages().separators().empty());
}

TEST_F(PageViewFlow, RunsFollowEditsAtMostOncePerFrame)
{
    loadActions(37);
    editor.setPaginationEnabled(true);
    scheduler.advance(2 * PageView::FRAME_MS);
    EXPECT_TRUE(pages().pageStarts().empty()) << "the 37th action ends the script, so it fits";
    const int runs = pages().runCount();

    QTextCursor c(block(36));
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    // Enter and the four letters are the five changes. The clock stands still meanwhile, so the
    // run count must not move until the next frame.
    press(Qt::Key_Return);
    type("More");
    EXPECT_EQ(pages().runCount(), runs) << "nothing runs inside the frame";
    scheduler.advance(PageView::FRAME_MS);
    EXPECT_EQ(pages().runCount(), runs + 1) << "five changes, one run";
    // The 37th action no longer ends the script, so it stops fitting on the first page and opens
    // the second.
    EXPECT_EQ(pages().pageStarts(), (std::vector<PageStart>{{36, 2, false}}));

    // The tag on the update keeps it from scheduling a run here, even though the text does change.
    doc().update({TAG_SCENE_REORDER}, [](QTextCursor& cursor) { cursor.insertText(QStringLiteral("!")); });
    scheduler.advance(PageView::FRAME_MS);
    EXPECT_EQ(pages().runCount(), runs + 1) << "a scene move repaginates on its own terms";
}

TEST_F(PageViewFlow, AManualBreakStartsAPageAndIsMarked)
{
    // Each break moves on one page, so the element after two of them is on page 3. The empty page
    // 2 gets no entry of its own, and there is one separator.
    load({"action:One.", "page-break:", "page-break:", "action:|Two."});
    editor.setPaginationEnabled(true);
    scheduler.advance(2 * PageView::FRAME_MS);
    EXPECT_EQ(pages().pageStarts(), (std::vector<PageStart>{{3, 3, true}}));
    ASSERT_EQ(pages().separators().size(), 1u);
    EXPECT_TRUE(pages().separators()[0].isManualBreak);

    editor.setPaginationEnabled(false);
    // This adds a third break before the element, which moves it to block 4 and page 4.
    EXPECT_TRUE(doc().commands().dispatch(Command::InsertPageBreak)) << "the command works with pagination off";
    editor.setPaginationEnabled(true);
    scheduler.advance(2 * PageView::FRAME_MS);
    EXPECT_EQ(pages().pageStarts(), (std::vector<PageStart>{{4, 4, true}}));
}

TEST_F(PageViewFlow, EverySceneHeadingCarriesItsSceneNumber)
{
    // Numbers count only headings with text, so the last heading is scene 2 and not 3. Pagination
    // is never turned on in this test.
    load({"heading:INT. HALL", "action:Run.", "heading:", "heading:|EXT. YARD"});
    EXPECT_EQ(pages().sceneNumberOf(block(0)), 1);
    EXPECT_EQ(pages().sceneNumberOf(block(1)), 0);
    EXPECT_EQ(pages().sceneNumberOf(block(2)), 0) << "a blank heading is no scene";
    EXPECT_EQ(pages().sceneNumberOf(block(3)), 2);

    const BlockDecorations& decorations = editor.decorations()->blocks();
    const BlockFrame frame = editor.screenplayLayout()->blockFrame(block(3));
    const QRectF badge = decorations.badgeRect(block(3), frame);
    EXPECT_DOUBLE_EQ(badge.right(), frame.text.left() - 4 * REM_PX);
    const qreal pitch = EDITOR_LINE_HEIGHT * editor.document()->defaultFont().pixelSize();
    // Scaling about the right-centre keeps the right edge and the vertical centre in place. The
    // centre therefore follows from the full height, pitch + 4, while the height checked below is
    // 0.6 of it.
    EXPECT_NEAR(badge.center().y(), frame.text.top() - 2 + (pitch + 4) / 2, 0.01)
        << "laid out 2 px above the heading, then scaled about its right-centre";
    EXPECT_NEAR(badge.height(), 0.6 * (pitch + 4), 0.01);

    QTextCursor c(block(1));
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    // The new block moves the last heading from 3 to 4. Its number is read there without advancing
    // the clock, so a badge has to belong to the block and not to its position.
    press(Qt::Key_Return);
    EXPECT_EQ(pages().sceneNumberOf(block(3)), 0);
    EXPECT_EQ(pages().sceneNumberOf(block(4)), 2) << "badges stay with their headings";

    doc().setSelection(0, 0);
    // Two steps are checked here: the changed block drops its badge immediately, and the later
    // headings get new numbers only once the delay has passed.
    EXPECT_TRUE(doc().commands().dispatch(SET_SCRIPT_TYPE_COMMAND, {nullptr, QStringLiteral("action")}));
    EXPECT_EQ(pages().sceneNumberOf(block(0)), 0) << "a heading turned into action loses its badge at once";
    EXPECT_EQ(pages().sceneNumberOf(block(4)), 2) << "and the others keep theirs until renumbering";
    scheduler.advance(PageView::SCENE_NUMBER_DELAY);
    EXPECT_EQ(pages().sceneNumberOf(block(4)), 1);
}

// Enter at the end of a transition opens an empty heading: until it is written it is no scene, so the
// badges after it read what the scene sidebar reads.
TEST_F(PageViewFlow, BadgesAgreeWithTheSceneListsAfterEnterOnATransition)
{
    load({"heading:INT. HALL", "action:Run.", "transition:CUT TO:|", "heading:EXT. YARD", "heading:\u3000"});
    press(Qt::Key_Return);
    ASSERT_EQ(dump(), lines({"heading:INT. HALL", "action:Run.", "transition:CUT TO:", "heading:|", "heading:EXT. YARD",
                             "heading:\u3000"}));
    scheduler.advance(PageView::SCENE_NUMBER_DELAY);
    // Works out the scenes from the document without going through the badges, so the two results
    // can be compared. The size is asserted first because the second scene is then read by index.
    const ScriptEntities lists = calculateEntities(session->document().toDocument(), QStringLiteral("s"));
    ASSERT_EQ(lists.scenes.size(), 2);
    EXPECT_EQ(pages().sceneNumberOf(block(3)), 0);
    EXPECT_EQ(pages().sceneNumberOf(block(4)), lists.scenes[1].number);
    EXPECT_EQ(pages().sceneNumberOf(block(5)), 0) << "white space of any kind is blank";
}

} // namespace

// The separators follow the chosen layout: 40 actions of 60 characters fill 36 to a Lumora page, and
// 27 to an industry page (one line and a blank line each, 54 lines); an edit keeps following it.
TEST_F(PageViewFlow, SeparatorsFollowTheChosenLayout)
{
    loadActions(40);
    editor.setPaginationEnabled(true);
    scheduler.advance(2 * PageView::FRAME_MS);
    ASSERT_EQ(pages().pageStarts(), (std::vector<PageStart>{{36, 2, false}}));

    // Choosing a layout while pagination is on leads to a new run within one frame, without any
    // edit.
    editor.setPageLayoutOptions({PageLayoutStyle::Industry});
    scheduler.advance(PageView::FRAME_MS);
    EXPECT_EQ(pages().pageStarts(), (std::vector<PageStart>{{27, 2, false}}));
    EXPECT_EQ(spaceAbove(27), PageView::PAGE_GAP + PageView::PAGE_INNER_SPACE);
    EXPECT_NE(spaceAbove(36), PageView::PAGE_GAP + PageView::PAGE_INNER_SPACE) << "the old start lost its gap";
    ASSERT_EQ(pages().separators().size(), 1u);

    // Two more lines in the first action push the 27th action onto the next page.
    QTextCursor c(block(0));
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    QTest::keyClicks(&editor, QLatin1Char(' ') + QString(59, u'y') + QLatin1Char(' ') + QString(59, u'z'));
    scheduler.advance(PageView::FRAME_MS);
    // The first action now takes three lines and a blank one, 4 in all. With 25 more at 2 lines
    // each that makes 54, so the page ends after 26 blocks and block 26 starts the next.
    EXPECT_EQ(pages().pageStarts(), (std::vector<PageStart>{{26, 2, false}}));
    // Compares with a direct call for the industry layout, which would differ if the run after an
    // edit fell back to the other layout.
    EXPECT_EQ(pages().pageStarts(), paginate(*editor.document(), {PageLayoutStyle::Industry}));
}

// After each edit and the run that follows it, exactly the blocks the run lists carry a mark and a
// gap, however far the edit moved the page starts. Edits come singly and two to a frame, above, on
// and across marked blocks, and undone.
TEST_F(PageViewFlow, MarksAndGapsAreOnTheListedBlocksAfterEveryEdit)
{
    QStringList blocks;
    // Lengths run from 20 to 109 characters and vary from block to block, so pages do not all hold
    // the same number of blocks.
    for (int i = 0; i < 160; ++i)
        blocks << QStringLiteral("action:") + QString(20 + (i * 37) % 90, u'x'); // one to three lines
    // "action:" is seven characters long, so the caret mark lands at the start of the text.
    blocks[0].insert(7, u'|');
    load(blocks);
    editor.setPaginationEnabled(true);
    scheduler.advance(2 * PageView::FRAME_MS);
    const qreal usual = spaceAbove(1);
    // Where the first line sits below the space above it, the same in every action.
    const qreal lineInset = block(1).layout()->lineAt(0).y() - spaceAbove(1);
    auto caretAtEndOf = [&](int n) {
        QTextCursor c(block(n));
        c.movePosition(QTextCursor::EndOfBlock);
        editor.setTextCursor(c);
    };
    // Skips pages that begin in the middle of a block, since those starts give the block no mark
    // and no gap. Returns -1 if there is no other; the check for at least three starts after each
    // edit keeps later steps from getting that.
    auto firstMarked = [&] {
        for (const PageStart& s : pages().pageStarts())
            if (s.firstLine == 0)
                return s.blockIndex;
        return -1;
    };
    // The edits run in this order on one document, each on what the last one left. The letter goes
    // in wherever the caret was, and the undo follows the removal of the selection.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"Enter above every mark", [&] { caretAtEndOf(3); press(Qt::Key_Return); }},
        {"a letter", [&] { type("y"); }},
        {"Enter at the end of the script", [&] { caretAtEndOf(editor.document()->blockCount() - 1); press(Qt::Key_Return); }},
        {"Backspace joining a marked block to the one before",
         [&] {
             QTextCursor c(block(firstMarked()));
             editor.setTextCursor(c);
             press(Qt::Key_Backspace);
         }},
        {"a selection across marks removed",
         [&] {
             // Reaches from two blocks before the first mark to thirty blocks after it, so that
             // marked blocks disappear along with their neighbours.
             QTextCursor c(block(firstMarked() - 2));
             c.setPosition(block(firstMarked() + 30).position(), QTextCursor::KeepAnchor);
             editor.setTextCursor(c);
             press(Qt::Key_Backspace);
         }},
        {"undo", [&] { QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier); }},
        {"two Enters far apart in one frame",
         [&] {
             // The clock is not advanced between the two edits, so a single run has to cope with
             // changes near both ends of the script.
             caretAtEndOf(5);
             press(Qt::Key_Return);
             caretAtEndOf(editor.document()->blockCount() - 20);
             press(Qt::Key_Return);
         }},
        {"two Backspaces far apart in one frame",
         [&] {
             editor.setTextCursor(QTextCursor(block(editor.document()->blockCount() - 10)));
             press(Qt::Key_Backspace);
             editor.setTextCursor(QTextCursor(block(8)));
             press(Qt::Key_Backspace);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        scheduler.advance(PageView::FRAME_MS);
        QSet<int> listed;
        for (const PageStart& s : pages().pageStarts())
            if (s.firstLine == 0)
                listed.insert(s.blockIndex);
        ASSERT_GE(listed.size(), 3);
        // Starts at 1 because the spacing check below looks at the block before.
        for (int n = 1; n < editor.document()->blockCount(); ++n) {
            const bool marked = pages().pageStartOf(block(n)) != nullptr;
            ASSERT_EQ(marked, listed.contains(n)) << "block " << n;
            if (marked) {
                // The index stored in the mark has to be the current one: after Enter further up,
                // a mark carried along with its block would still hold the old number.
                ASSERT_EQ(pages().pageStartOf(block(n))->blockIndex, n);
            }
            // The usual space was measured between two actions, so only such pairs are compared.
            // An edit may leave a block of another type with a spacing of its own.
            if (DocumentBinding::scriptTypeOf(block(n)) == QLatin1String("action") &&
                DocumentBinding::scriptTypeOf(block(n - 1)) == QLatin1String("action"))
            {
                ASSERT_EQ(spaceAbove(n), marked ? PageView::PAGE_GAP + PageView::PAGE_INNER_SPACE : usual) << "block " << n;
                ASSERT_EQ(block(n).layout()->lineAt(0).y() - spaceAbove(n), lineInset) << "the text moved with its gap, block " << n;
            }
        }
    }
}
