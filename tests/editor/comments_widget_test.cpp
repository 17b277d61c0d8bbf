// Comments on a real, shown ScriptEditor: the add button, the box, the hover card and the marks of
// commenting mode, driven by mouse and keys, with the notes in a real database.
#include "editor/comment_controller.h"
#include "editor/comment_marks.h"
#include "editor/editor_session.h"
#include "editor/script_store.h"
#include "editor/ui/comment_author_header.h"
#include "editor/ui/comment_box.h"
#include "editor/ui/comment_hover_card.h"
#include "editor/ui/comment_layer.h"
#include "editor/ui/script_editor.h"
#include "common/log.h"
#include "kit/ui/theme.h"
#include "storage/record_services_fixture.h"
#include "support/null_script_writer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

const QString kScript = QStringLiteral("script-1");
const QString kMe = QStringLiteral("user-me");

// An author other than kMe gets the name Ann. The resolved field is written only when asked for,
// so an ordinary note does not carry it from here.
Record note(const QString& id, const QString& author, const QString& text, bool resolved = false)
{
    Record r = test::noteRecord(id, kScript);
    r["content"] = text;
    r["createdBy"] = author;
    r["createdByName"] = author == kMe ? "Mara" : "Ann";
    if (resolved)
        r["isResolved"] = true;
    return r;
}

// The database, the notes service and the scheduler come from RecordServicesFixture. As a base
// class it is built before the members, so the controller below can be initialised with them.
class CommentsUi : public ::testing::Test, protected test::RecordServicesFixture {
protected:
    ScriptStore store;
    test::NullScriptWriter writer;
    // The signed-in user. Notes created by kMe count as own notes; others open read-only.
    FixedUserProvider users{CurrentUser{kMe, QStringLiteral("Mara"), {}}};
    CommentController controller{store, notes, users, scheduler};
    std::unique_ptr<EditorSession> session;
    ScriptEditor editor;
    std::unique_ptr<CommentLayer> layer;
    LogCapture log;

    CommentsUi()
    {
        editor.resize(900, 600);
        // One layer serves the whole test, even when open() is called several times and swaps the
        // session beneath it.
        layer = std::make_unique<CommentLayer>(editor, controller, store, scheduler);
    }
    ~CommentsUi() override
    {
        // The layer was built on the editor and goes first; the editor is then detached while its
        // session is still there.
        layer.reset();
        editor.attachSession(nullptr);
    }

    // Blocks of one element each; the notes go to the database and, unless resolved, to the store.
    void open(const std::vector<Block>& blocks, const std::vector<Record>& stored = {})
    {
        // Stored before the notes are listed below, or the store would not get them.
        for (const Record& r : stored)
            db->upsert(Collection::Notes, r);
        // The editor lets go of the old session before that is destroyed, so a test may call
        // open() again with another document.
        editor.attachSession(nullptr);
        session.reset();
        Document d;
        d.blocks = blocks;
        store.setActiveScript(kScript, serializeDocument(d), std::nullopt);
        store.setNotes(notes.listNotes(kScript));
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.show();
        // Qt gives keyboard focus only inside the active window, and one test checks that the text
        // area has it.
        QApplication::setActiveWindow(&editor);
        scheduler.advance(100);
        layer->setCommentingMode(true);
        // Runs the fade of the marks to its end, so tests start with commenting mode fully on.
        scheduler.advance(CommentMarkPainter::TransitionMs);
    }

    static Block element(std::initializer_list<InlineNode> runs)
    {
        Block b = Block::makeElement(QStringLiteral("action"));
        b.children = runs;
        return b;
    }

    Document current() const { return session->document().readAfresh(); }

    // Centre of the comment's first run, in the viewport coordinates that hover() and click() use.
    // Without such a run it is the point 0, 0, so a wrong id shows up as a hover or click in the
    // corner.
    QPoint runCentre(const QString& commentId) const
    {
        const auto run = CommentMarks::firstRun(*editor.document(), commentId);
        return run ? layer->runRect(*run).center() : QPoint();
    }

    // Starts from the caret rectangle at the beginning of the block, which exists even when the
    // block has no text, and moves 4 px to the right into the line.
    QPoint blockPoint(int blockNumber) const
    {
        const QTextBlock b = editor.document()->findBlockByNumber(blockNumber);
        QTextCursor c(b);
        return editor.cursorRect(c).center() + QPoint(4, 0);
    }

    void hover(const QPoint& p) { QTest::mouseMove(editor.viewport(), p); }
    void click(const QPoint& p) { QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, p); }
    CommentBox& box() const { return *layer->box(); }
    // Ctrl+Enter saves; Enter alone starts a new line in the note.
    void saveKey() { QTest::keyClick(box().textArea(), Qt::Key_Return, Qt::ControlModifier); }
};

TEST_F(CommentsUi, TheAddButtonCommentsAWholeBlockAndKeepsItsBoldRun)
{
    open({element({InlineNode::makeText("Tom "), InlineNode::makeText("runs", FormatBold)}),
          Block::makeElement(QStringLiteral("action"))});
    hover(blockPoint(0));
    QToolButton* add = layer->addButton();
    ASSERT_TRUE(add->isVisible());
    EXPECT_EQ(add->toolTip(), "Add comment");
    // The button keeps at least the gap to the editor's left edge.
    EXPECT_GE(add->x(), CommentLayer::GapPx);
    QTest::mouseClick(add, Qt::LeftButton);

    ASSERT_TRUE(box().isVisible());
    const FloatingCommentInput& input = store.floatingCommentInput();
    // The comment aims at the whole block, so both of its runs are marked on saving, and the
    // selected text is the text of the two joined.
    EXPECT_EQ(input.targetBlock, 0);
    EXPECT_EQ(input.selectedText, "Tom runs");
    EXPECT_EQ(layer->marks().highlightedBlock(), 0) << "the block is shaded while its box is open";
    // A new comment has no author to show yet, and nothing to save until something is typed.
    EXPECT_FALSE(box().header()->isVisible());
    EXPECT_EQ(box().saveButton()->text(), "Add");
    EXPECT_FALSE(box().saveButton()->isEnabled());
    // Focus arrives through a scheduled step, so the clock has to pass the delay before it can be
    // checked.
    scheduler.advance(CommentBox::FocusDelayMs);
    EXPECT_TRUE(box().textArea()->hasFocus());

    // The blanks at both ends are there to be trimmed: the saved text is "Faster here", a line
    // break and "and louder".
    QTest::keyClicks(box().textArea(), QStringLiteral("  Faster here"));
    QTest::keyClick(box().textArea(), Qt::Key_Return);
    QTest::keyClicks(box().textArea(), QStringLiteral("and louder "));
    saveKey();
    EXPECT_FALSE(box().isVisible());
    EXPECT_EQ(layer->marks().highlightedBlock(), -1);
    const std::vector<Record> stored = notes.listNotes(kScript);
    ASSERT_EQ(stored.size(), 1u);
    const Record& n = stored.front();
    EXPECT_TRUE(recordId(n).startsWith("note-"));
    EXPECT_EQ(stringField(n, "content"), "Faster here\nand louder");
    // No swatch was clicked, so the note takes the default colour.
    EXPECT_EQ(stringField(n, "color"), "yellow");
    EXPECT_EQ(stringField(n, "createdBy"), kMe);
    EXPECT_EQ(stringField(n, "createdByName"), "Mara");
    // The clock has not moved since the save, so the times must match exactly.
    EXPECT_EQ(intField(n, "createdAt"), scheduler.nowMs());
    // This id ties the note to its runs in the document; the loop below looks for the same value
    // on each run.
    const QString mark = stringField(n, "inlineMarkId");
    EXPECT_TRUE(mark.startsWith("comment-"));
    ASSERT_EQ(store.notes().size(), 1u);
    EXPECT_EQ(recordId(store.notes().front()), recordId(n));

    const Document marked = current();
    const std::vector<InlineNode>& runs = marked.blocks[0].children;
    // Bold text and plain text cannot share a run, so one comment becomes two runs with the same
    // id.
    ASSERT_EQ(runs.size(), 2u);
    for (const InlineNode& r : runs) {
        EXPECT_EQ(r.kind, InlineNode::Kind::Comment);
        EXPECT_EQ(r.commentId, mark);
        EXPECT_EQ(r.color, "yellow");
    }
    EXPECT_EQ(runs[1].format, FormatBold);
    session->document().undo();
    EXPECT_EQ(current().blocks[0].children[0].kind, InlineNode::Kind::Text) << "the marking is one undo step";
}

TEST_F(CommentsUi, BlankTextCannotBeSavedAndABlankElementOpensNothing)
{
    open({Block::makeElement(QStringLiteral("action"), QStringLiteral("A line")),
          Block::makeElement(QStringLiteral("action"), QStringLiteral("   "))});
    hover(blockPoint(1));
    // The button does appear beside a blank element; it is the click on it that opens nothing.
    ASSERT_TRUE(layer->addButton()->isVisible());
    QTest::mouseClick(layer->addButton(), Qt::LeftButton);
    EXPECT_FALSE(store.floatingCommentInput().isOpen) << "a blank element takes no comment";

    hover(blockPoint(0));
    QTest::mouseClick(layer->addButton(), Qt::LeftButton);
    ASSERT_TRUE(box().isVisible());
    QTest::keyClicks(box().textArea(), QStringLiteral("   "));
    EXPECT_FALSE(box().saveButton()->isEnabled());
    // The key must be held back just like the disabled button. The box stays open and neither the
    // database nor the store receives a note.
    saveKey();
    EXPECT_TRUE(box().isVisible());
    EXPECT_TRUE(notes.listNotes(kScript).empty());
    EXPECT_TRUE(store.notes().empty());
}

struct OpenCase {
    const char* name;
    QString author;
    bool ownNote;
};

TEST_F(CommentsUi, AClickOnAMarkOpensTheNoteReadOnlyForAnotherUserWithItsColoursStillWorking)
{
    for (const OpenCase& c : {OpenCase{"own", kMe, true}, OpenCase{"another's", QStringLiteral("user-ann"), false}}) {
        // Three letters of the case name keep the apostrophe of "another's" out of the id, giving
        // note-own and note-ano.
        const QString id = QStringLiteral("note-") + QString::fromLatin1(c.name).left(3);
        const QString mark = QStringLiteral("comment-") + id;
        Record n = note(id, c.author, QStringLiteral("Cut this\nline"));
        // With an update time set, the tooltip on the time gains its "Updated: " part, which is
        // checked below.
        n["updatedAt"] = 9000;
        open({element({InlineNode::makeText("Say "), InlineNode::makeComment("hello", mark, "amber")})}, {n});
        click(runCentre(mark));
        ASSERT_TRUE(box().isVisible()) << c.name;
        EXPECT_EQ(store.floatingCommentInput().editingNoteId, id);
        EXPECT_EQ(store.floatingCommentInput().color, "amber");
        EXPECT_TRUE(box().swatch("amber")->isChecked());
        EXPECT_EQ(box().textArea()->toPlainText(), "Cut this\nline");
        EXPECT_TRUE(box().header()->isVisible());
        EXPECT_EQ(box().header()->nameLabel()->text(), c.ownNote ? "Mara" : "Ann");
        EXPECT_TRUE(box().header()->timeLabel()->toolTip().contains("Updated: ")) << c.name;
        // Ownership decides three things together: the delete button, the save button and whether
        // the text can be edited.
        EXPECT_EQ(box().deleteButton()->isVisible(), c.ownNote) << c.name;
        EXPECT_EQ(box().saveButton()->isVisible(), c.ownNote) << c.name;
        EXPECT_EQ(box().textArea()->isReadOnly(), !c.ownNote) << c.name;
        if (c.ownNote) {
            EXPECT_EQ(box().saveButton()->text(), "Update");
        }

        // A colour is applied at once, without saving, and has to arrive in the database row, the
        // store's note and the run in the document, also for a note by another user.
        QTest::mouseClick(box().swatch("green"), Qt::LeftButton);
        EXPECT_EQ(stringField(*stored(Collection::Notes, id), "color"), "green") << c.name;
        EXPECT_EQ(stringField(*store.findNote(id), "color"), "green");
        EXPECT_EQ(current().blocks[0].children[1].color, "green") << c.name;
        EXPECT_TRUE(box().swatch("green")->isChecked());
        EXPECT_FALSE(box().swatch("amber")->isChecked());
        // Closes the box, so the next round starts from a closed one.
        QTest::keyClick(box().textArea(), Qt::Key_Escape);
        EXPECT_FALSE(box().isVisible());
    }
}

TEST_F(CommentsUi, AnOwnNoteIsUpdatedOrDeletedAndItsSplitRunsGoBackToPlainText)
{
    const QString mark = QStringLiteral("comment-note-1");
    // The first two elements hold one comment split in two, so updating and deleting must work
    // from either piece's shared id. The bold run in the third belongs to no comment and must come
    // through untouched.
    open({element({InlineNode::makeComment("Tom ", mark, "rose")}),
          element({InlineNode::makeComment("runs", mark, "rose"), InlineNode::makeText(" on")}),
          element({InlineNode::makeText("b", FormatBold)})},
         {note("note-1", kMe, "old")});
    // Bold lives in the stored bits too: make the second piece bold to see it kept.
    click(runCentre(mark));
    ASSERT_TRUE(box().isVisible());
    // Selecting first makes the typed words replace the old ones; the blanks around them are
    // trimmed on saving.
    box().textArea()->selectAll();
    QTest::keyClicks(box().textArea(), QStringLiteral(" new words "));
    QTest::mouseClick(box().saveButton(), Qt::LeftButton);
    EXPECT_FALSE(box().isVisible());
    EXPECT_EQ(stringField(*stored(Collection::Notes, "note-1"), "content"), "new words");
    EXPECT_EQ(stringField(*store.findNote("note-1"), "content"), "new words");
    EXPECT_EQ(intField(*store.findNote("note-1"), "updatedAt"), scheduler.nowMs());

    scheduler.advance(CommentBox::ClickOutsideMs);
    click(runCentre(mark));
    ASSERT_TRUE(box().deleteButton()->isVisible());
    EXPECT_EQ(box().deleteButton()->toolTip(), "Delete");
    QTest::mouseClick(box().deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(box().isVisible());
    // Deleting removes the note from the database and the store, and turns its runs in both
    // elements back into text.
    EXPECT_FALSE(stored(Collection::Notes, "note-1").has_value());
    EXPECT_TRUE(store.notes().empty());
    const Document after = current();
    EXPECT_EQ(after.blocks[0].children[0].kind, InlineNode::Kind::Text);
    EXPECT_EQ(after.blocks[1].children.size(), 1u) << "the unmarked piece joins the plain run after it";
    EXPECT_EQ(after.blocks[1].children[0].text, "runs on");
    // The element without a comment keeps its bold bit.
    EXPECT_EQ(after.blocks[2].children[0].format, FormatBold);
    session->document().undo();
    EXPECT_EQ(current().blocks[1].children[0].kind, InlineNode::Kind::Comment) << "deleting is one undo step";
}

TEST_F(CommentsUi, OutsideCommentingModeAndForAResolvedNoteAClickOnlyPlacesTheCursor)
{
    const QString open_ = QStringLiteral("comment-note-open");
    const QString done = QStringLiteral("comment-note-done");
    open({element({InlineNode::makeComment("Open one", open_, "sky"), InlineNode::makeText(" and "),
                   InlineNode::makeComment("done one", done, "lime")})},
         {note("note-open", kMe, "x"), note("note-done", kMe, "y", true)});
    ASSERT_EQ(store.notes().size(), 1u) << "a resolved note is not loaded";

    // The resolved note's runs show their mark and point, but open nothing.
    hover(runCentre(done));
    // Over a comment run the pointer becomes a hand even when the note is resolved, but with no
    // note in the store there is no card to show.
    EXPECT_EQ(editor.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(layer->marks().hovered(), done);
    EXPECT_FALSE(layer->card()->isVisible());
    click(runCentre(done));
    EXPECT_FALSE(store.floatingCommentInput().isOpen);

    layer->setCommentingMode(false);
    // Halfway through the fade some strength is left. The further full transition goes past its
    // end, where the strength must be exactly zero.
    scheduler.advance(CommentMarkPainter::TransitionMs / 2);
    EXPECT_GT(layer->marks().strength(), 0.0) << "the marks fade out";
    scheduler.advance(CommentMarkPainter::TransitionMs);
    EXPECT_EQ(layer->marks().strength(), 0.0);
    // The run is still in the document after the mode is switched off, so its place can be found
    // although its mark is no longer drawn.
    const QPoint p = runCentre(open_);
    hover(p);
    EXPECT_EQ(editor.viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_FALSE(layer->addButton()->isVisible());
    click(p);
    EXPECT_FALSE(store.floatingCommentInput().isOpen);
    // A position above 0 in block 0 shows that the click landed within the line and not at the
    // corner.
    EXPECT_EQ(editor.textCursor().block().blockNumber(), 0);
    EXPECT_GT(editor.textCursor().position(), 0) << "the click placed the cursor";
}

TEST_F(CommentsUi, TheHoverCardShowsTheNoteAboveItsRunAndGoesAGraceAfterThePointerLeft)
{
    const QString mark = QStringLiteral("comment-note-1");
    // Three lines above the marked one leave room for the card to sit over its run.
    open({Block::makeElement(QStringLiteral("action"), QStringLiteral("First")),
          Block::makeElement(QStringLiteral("action"), QStringLiteral("Second")),
          Block::makeElement(QStringLiteral("action"), QStringLiteral("Third")),
          element({InlineNode::makeText("Then "), InlineNode::makeComment("marked", mark, "violet")}),
          Block::makeElement(QStringLiteral("action"), QStringLiteral("Last"))},
         {note("note-1", QStringLiteral("user-ann"), "Line one\nLine two")});
    const QPoint p = runCentre(mark);
    hover(p);
    CommentHoverCard* card = layer->card();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->header()->nameLabel()->text(), "Ann");
    EXPECT_EQ(card->textLabel()->text(), "Line one\nLine two");
    EXPECT_EQ(card->header()->timeLabel()->toolTip().startsWith("Created: "), true);
    const QRect run = layer->runRect(*CommentMarks::firstRun(*editor.document(), mark));
    // QRect::bottom() is the last pixel row inside the rectangle, so one is added to get the real
    // lower edge. That edge ends GapPx above the run.
    EXPECT_EQ(card->geometry().bottom() + 1, run.top() - CommentLayer::GapPx);
    // The card also keeps its distance from the right edge of the editor, however far right the
    // run is.
    EXPECT_LE(card->x(), editor.width() - CommentLayer::CardRightRoom);

    // Off the run (below it, away from the card): the card stays for its grace, then goes.
    hover(blockPoint(4));
    // One millisecond short of the grace the card must still be there; the next one takes it away.
    scheduler.advance(CommentLayer::GraceMs - 1);
    EXPECT_TRUE(card->isVisible());
    scheduler.advance(1);
    EXPECT_FALSE(card->isVisible());

    // A run at the very top has no room above it: the card goes under it.
    scheduler.advance(CommentLayer::GraceMs);
    const QString top = QStringLiteral("comment-note-2");
    // The card pointer stays usable here because the layer outlives the change of document.
    open({element({InlineNode::makeComment("Top line", top, "teal")}),
          Block::makeElement(QStringLiteral("action"), QStringLiteral("Below"))},
         {note("note-2", kMe, "At the top")});
    hover(runCentre(top));
    ASSERT_TRUE(card->isVisible());
    const QRect topRun = layer->runRect(*CommentMarks::firstRun(*editor.document(), top));
    // Same rule as above the run, mirrored: one past the run's last pixel row, then the gap.
    EXPECT_EQ(card->y(), topRun.bottom() + 1 + CommentLayer::GapPx);

    // Scrolling hides the add button at once.
    hover(blockPoint(0));
    ASSERT_TRUE(layer->addButton()->isVisible());
    // A scroll bar clamps its value to its range, so a range is set first; otherwise the short
    // document could leave it at 0 and no scrolling would happen.
    editor.verticalScrollBar()->setRange(0, 100);
    editor.verticalScrollBar()->setValue(10);
    EXPECT_FALSE(layer->addButton()->isVisible());
}

TEST_F(CommentsUi, TheQuickNoteCommentsTheSelectionAndTheBoxClosesOnAPressOutsideAfterItsDelay)
{
    open({element({InlineNode::makeText("One "), InlineNode::makeText("two", FormatItalic)}),
          Block::makeElement(QStringLiteral("action"), QStringLiteral("Three"))});
    QTextCursor c(editor.document());
    // "One " covers 0 to 4 and "two" 4 to 7, so 5 to 7 selects "wo" and touches just the italic
    // run, which is then marked whole.
    c.setPosition(5);
    c.setPosition(7, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
    layer->openForSelection();
    ASSERT_TRUE(box().isVisible());
    // An empty target block is what sets a comment on a selection apart from one on a whole block.
    EXPECT_FALSE(store.floatingCommentInput().targetBlock.has_value());
    // The box goes to half the width and a third of the height, 450 and 200 in a 900 by 600
    // editor, unless the room reserved at the right or bottom calls for less.
    EXPECT_EQ(box().pos(), QPoint(std::min(editor.width() / 2, editor.width() - CommentLayer::BoxRightRoom),
                                  std::min(editor.height() / 3, editor.height() - CommentLayer::BoxBottomRoom)));

    // A press right after opening is the one that opened it.
    scheduler.advance(CommentBox::ClickOutsideMs - 1);
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, blockPoint(1));
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, blockPoint(1));
    ASSERT_TRUE(box().isVisible());
    // The press moved the caret to the other block and dropped the selection, so it is set again
    // before the comment is saved.
    editor.setTextCursor(c);
    QTest::keyClicks(box().textArea(), QStringLiteral("Italics?"));
    saveKey();
    const Document d = current();
    ASSERT_EQ(d.blocks[0].children.size(), 2u);
    EXPECT_EQ(d.blocks[0].children[0].kind, InlineNode::Kind::Text) << "only the touched run is marked";
    EXPECT_EQ(d.blocks[0].children[1].kind, InlineNode::Kind::Comment);
    EXPECT_EQ(d.blocks[0].children[1].format, FormatItalic);

    layer->openForSelection();
    // With the full delay over, a press outside now counts and closes the box.
    scheduler.advance(CommentBox::ClickOutsideMs);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, blockPoint(1));
    EXPECT_FALSE(box().isVisible());
    EXPECT_EQ(store.floatingCommentInput().color, "yellow");
}

TEST_F(CommentsUi, WithoutAUserOrWithAFailingWriteNothingIsSavedAndTheBoxStays)
{
    open({Block::makeElement(QStringLiteral("action"), QStringLiteral("Line"))});
    // An empty user cannot own a note, so saving does nothing. The box stays, and the typed text
    // with it.
    users.setCurrentUser({});
    layer->openForSelection();
    QTest::keyClicks(box().textArea(), QStringLiteral("Note"));
    saveKey();
    EXPECT_TRUE(box().isVisible());
    EXPECT_TRUE(notes.listNotes(kScript).empty());

    users.setCurrentUser(CurrentUser{kMe, {}, {}});
    // The text from the first try is still in the box, so this second save really reaches the
    // closed database and fails there.
    db->close();
    saveKey();
    EXPECT_TRUE(box().isVisible());
    EXPECT_TRUE(log.contains("Error saving comment:"));
    // A failed write must leave no trace elsewhere: no note in the store and no mark in the
    // document, which would point to a note that does not exist.
    EXPECT_TRUE(store.notes().empty());
    EXPECT_EQ(current().blocks[0].children[0].kind, InlineNode::Kind::Text);
}

TEST_F(CommentsUi, ADeleteThatCannotBeWrittenKeepsTheNoteItsRunsAndTheBox)
{
    const QString mark = QStringLiteral("comment-note-1");
    open({element({InlineNode::makeComment("Kept", mark, "pink")})}, {note("note-1", kMe, "stay")});
    click(runCentre(mark));
    ASSERT_TRUE(box().deleteButton()->isVisible());
    // Closed after the box has opened, so that only the delete meets the failure.
    db->close();
    QTest::mouseClick(box().deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(log.contains("Error deleting comment:"));
    EXPECT_TRUE(box().isVisible());
    // The note and its run may go only once the database has let go of the row; here both stay and
    // the box remains open.
    EXPECT_NE(store.findNote("note-1"), nullptr);
    EXPECT_EQ(current().blocks[0].children[0].kind, InlineNode::Kind::Comment);
}

// Not a check: pictures of commenting mode, the card and the box in both themes, for looking at by eye.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*CommentsGallery*'; the PNGs go to
// $LUMORA_GALLERY_DIR (default /tmp).
TEST_F(CommentsUi, DISABLED_CommentsGallery)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        Theme::apply(*qApp, choice);
        editor.resize(1000, 640);
        Record mine = note("note-mine", kMe, "Tighten this: the beat lands late.\nMaybe cut the second sentence.");
        Record theirs = note("note-theirs", QStringLiteral("user-ann"), "Love this image.");
        // A very long name, to show how the card and the box header cope with it.
        theirs["createdByName"] = "Annabel Featherstonehaugh-Montgomery";
        // The second theme starts from fresh rows and not from those of the first.
        db->remove(Collection::Notes, "note-mine");
        db->remove(Collection::Notes, "note-theirs");
        // The ids comment-x and comment-y have no note in the list, so those runs appear as marks
        // alone.
        open({Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. LIGHTHOUSE - NIGHT")),
              element({InlineNode::makeText("Waves "), InlineNode::makeComment("hammer the rocks", "comment-note-mine", "yellow"),
                       InlineNode::makeText(". The lamp "), InlineNode::makeComment("turns and turns", "comment-note-theirs", "sky"),
                       InlineNode::makeText(".")}),
              Block::makeElement(QStringLiteral("character"), QStringLiteral("ODA")),
              element({InlineNode::makeComment("Forty years", "comment-x", "rose"), InlineNode::makeText(" of this.")}),
              element({InlineNode::makeText("She climbs "), InlineNode::makeComment("the stairs", "comment-y", "emerald"),
                       InlineNode::makeText(" one more time.")}),
              Block::makeElement(QStringLiteral("action"), QStringLiteral(""))},
             {mine, theirs});
        // Pending events are handled first so that layout and painting have caught up. The files
        // are named like comments-card-dark.png.
        auto shot = [&](const QString& what) {
            QApplication::processEvents();
            editor.grab().save(dir + QStringLiteral("/comments-%1-%2.png").arg(what, QString::fromLatin1(name)));
        };
        shot(QStringLiteral("marks"));
        hover(runCentre("comment-note-theirs"));
        shot(QStringLiteral("card"));
        // Leaves the run and waits out the grace, so the card is gone from the picture of the add
        // button.
        hover(blockPoint(4));
        scheduler.advance(CommentLayer::GraceMs);
        shot(QStringLiteral("add-button"));
        click(runCentre("comment-note-mine"));
        // Lets the text area take focus, so the box is pictured as a user sees it when about to
        // type.
        scheduler.advance(CommentBox::FocusDelayMs);
        shot(QStringLiteral("box-own"));
        QTest::keyClick(box().textArea(), Qt::Key_Escape);
        scheduler.advance(CommentBox::ClickOutsideMs);
        click(runCentre("comment-note-theirs"));
        shot(QStringLiteral("box-another"));
        QTest::keyClick(box().textArea(), Qt::Key_Escape);
        hover(blockPoint(4));
        QTest::mouseClick(layer->addButton(), Qt::LeftButton);
        shot(QStringLiteral("box-new"));
        QTest::keyClick(box().textArea(), Qt::Key_Escape);
    }
    // The application object is shared by the tests of one run, so the light theme comes back and
    // the style sheet is cleared for those that follow.
    Theme::apply(*qApp, ThemeChoice::Light);
    qApp->setStyleSheet(QString());
}

TEST(CommentAuthor, TheInitialAndTheShownNameOfAnAuthor)
{
    // The initial is upper-cased, also for accented letters, and leading blanks are skipped; an
    // empty name gives a question mark.
    EXPECT_EQ(CommentAuthorHeader::initialOf("mara"), "M");
    EXPECT_EQ(CommentAuthorHeader::initialOf("  élan"), "É");
    EXPECT_EQ(CommentAuthorHeader::initialOf(""), "?");
    // A user with an id but no name is shown as Guest.
    EXPECT_EQ((CurrentUser{"user-1", {}, {}}.shownName()), "Guest");
    EXPECT_EQ((CurrentUser{"user-1", "Ann", {}}.shownName()), "Ann");
}

} // namespace
