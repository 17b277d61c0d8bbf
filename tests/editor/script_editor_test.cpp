/*
 * Exercises a live script editor widget through simulated keys, mouse clicks, menu actions,
 * clipboard data and resizes, then compares the result with what the user should see and what the
 * script document holds. Each test starts from script JSON, which the fixture puts in the store,
 * wraps in a new session and attaches to the shown widget. Edits then flow from the widget into
 * the session's document, and from there to a recording writer. Time moves only when a test
 * advances the manual scheduler, so undo grouping and saving can be checked without real waiting.
 * A test must call open() before it uses the session, and must detach the editor before that
 * session is destroyed.
 */
#include "editor/ui/script_editor.h"

#include "editor/editor_session.h"
#include "editor/element_styles.h"
#include "editor/screenplay_layout.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"

#include "common/scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Both values go through one two-argument arg() call, so a percent marker inside the text is not
// substituted a second time. Nothing is escaped for JSON: a quote or backslash in the text would
// produce invalid JSON.
QString elementJson(const char* type, const char* text)
{
    return QStringLiteral(R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"%2","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"%1"})")
        .arg(QString::fromUtf8(type), QString::fromUtf8(text));
}

// Takes blocks that are already serialized, such as those from elementJson(), and joins them in
// order. An empty list gives a root without children.
QString docJson(const QStringList& blocks)
{
    return QStringLiteral(R"({"root":{"children":[%1],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})")
        .arg(blocks.join(u','));
}

class ScriptEditorTest : public ::testing::Test {
protected:
    // Declaration order matters here: members are destroyed in reverse, so the editor goes first,
    // then the session attached to it, and last the scheduler, store and writer the session was
    // built with.
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    ScriptEditor editor;

    void open(const QString& content)
    {
        // Detach first: the assignment below destroys any earlier session, and the editor must not
        // still be attached to it then.
        editor.attachSession(nullptr);
        store.setActiveScript(QStringLiteral("script-t"), content, std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.resize(1000, 700);
        editor.show();
        // Whatever opening a script schedules for the first 100 ms runs here, before the test body
        // begins.
        scheduler.advance(100);
    }

    // Turns a block number and an offset inside that block into the absolute position QTextCursor
    // expects, and drops any selection. The block must exist and the offset must lie within it.
    void placeCursor(int block, int offset)
    {
        QTextCursor c(editor.document());
        c.setPosition(editor.document()->findBlockByNumber(block).position() + offset);
        editor.setTextCursor(c);
    }

    // Converts the session's live document to a separate value, so a result taken earlier can be
    // compared after more edits or time. It needs a session, so it can't be used before open() or
    // after session.reset().
    Document current() { return session->document().toDocument(); }
};

TEST_F(ScriptEditorTest, TypingAndShiftEnterEditTheDocumentButTabNeverInsertsATab)
{
    open(QString());
    QTest::keyClicks(&editor, "She waits");
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&editor, "then runs");
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    const Document d = current();
    ASSERT_EQ(d.blocks.size(), 1u);
    EXPECT_EQ(d.blocks[0].text(true), "She waits\nthen runs");
    // The break sits between the two runs of text, as child 1 of a single block; Shift+Enter
    // therefore did not split the element.
    EXPECT_EQ(d.blocks[0].children[1].kind, InlineNode::Kind::LineBreak);
    EXPECT_EQ(d.blocks[0].direction, "ltr");
    // The save is delayed, so time has to pass before the writer holds anything to compare. The
    // expected value comes from the snapshot taken before the wait.
    scheduler.advance(2000);
    EXPECT_EQ(writer.last, serializeDocument(d));
}

TEST_F(ScriptEditorTest, EnterCreatesAnElementOfTheSameTypeAndDirection)
{
    open(docJson({elementJson("dialogue", "Hello. Again.")}));
    // Offset 7 is just after "Hello. ", so the space stays with the first element and the second
    // starts at "Again."
    placeCursor(0, 7);
    QTest::keyClick(&editor, Qt::Key_Return);
    const Document d = current();
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_EQ(d.blocks[1].scriptType, "dialogue");
    EXPECT_EQ(d.blocks[1].direction, "ltr");
    EXPECT_EQ(d.blocks[1].text(), "Again.");
    EXPECT_EQ(d.blocks[0].text(), "Hello. ");
}

TEST_F(ScriptEditorTest, KeysGoToCommandHandlersFirst)
{
    open(docJson({elementJson("action", "Text")}));
    int seen = 0;
    session->document().commands().add(Command::KeyEnter, CommandPriority::High, [&](const CommandPayload& p) {
        ++seen;
        // Returns true only if the payload carries the key event, so the block count below also
        // fails when the event is not passed on.
        return p.event != nullptr; // handled: the editor must not split the block
    });
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(editor.document()->blockCount(), 1);
}

TEST_F(ScriptEditorTest, ChangesLessThanASecondApartFormOneUndoStep)
{
    open(docJson({elementJson("action", "")}));
    placeCursor(0, 0);
    QTest::keyClicks(&editor, "ab");
    // 900 ms is under the limit, so "c" joins "ab". The next gap is exactly 1000 ms, which already
    // starts a new step, so "d" stands alone: undo gives "abc", then the empty text, and redo
    // brings back "abc" in one go.
    scheduler.advance(900);
    QTest::keyClicks(&editor, "c");
    scheduler.advance(1000);
    QTest::keyClicks(&editor, "d");
    EXPECT_EQ(editor.document()->firstBlock().text(), "abcd");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.document()->firstBlock().text(), "abc");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.document()->firstBlock().text(), "");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.document()->firstBlock().text(), "abc");
}

// Looks entries up by object name, so the tests don't depend on the visible label. Returns null
// when the menu has no such entry; the menu keeps ownership of the action.
QAction* menuEntry(QMenu* menu, const char* name)
{
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String(name))
            return a;
    }
    return nullptr;
}

TEST_F(ScriptEditorTest, CtrlYAndTheContextMenuRedoAndUndoTheEditorsSteps)
{
    open(docJson({elementJson("action", "")}));
    placeCursor(0, 0);
    QTest::keyClicks(&editor, "ab");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(editor.document()->firstBlock().text(), "");
    QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor.document()->firstBlock().text(), "ab") << "Ctrl+Y redoes";

    // Puts "cd" in a step of its own, so that the menu's undo stops at "ab" instead of emptying
    // the element.
    scheduler.advance(1500);
    QTest::keyClicks(&editor, "cd");
    std::unique_ptr<QMenu> menu(editor.createContextMenu(QPoint(10, 10)));
    ASSERT_TRUE(menuEntry(menu.get(), "edit-undo") && menuEntry(menu.get(), "edit-redo"));
    EXPECT_TRUE(menuEntry(menu.get(), "edit-undo")->isEnabled());
    EXPECT_FALSE(menuEntry(menu.get(), "edit-redo")->isEnabled());
    menuEntry(menu.get(), "edit-undo")->trigger();
    EXPECT_EQ(current().blocks[0].text(), "ab");
    // No time passes between the undo and this key, so it is the undo itself, not the clock, that
    // separates "x" from the earlier step.
    QTest::keyClicks(&editor, "x");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(current().blocks[0].text(), "ab") << "what is typed after an undo is a step of its own";

    // The caller owns each menu. A new one is built after every change because the checks read the
    // enabled state of a menu created for the editor's present state.
    menu.reset(editor.createContextMenu(QPoint(10, 10)));
    ASSERT_TRUE(menuEntry(menu.get(), "edit-redo")->isEnabled());
    menuEntry(menu.get(), "edit-redo")->trigger();
    EXPECT_EQ(current().blocks[0].text(), "abx");

    editor.setReadOnly(true);
    menu.reset(editor.createContextMenu(QPoint(10, 10)));
    const QAction* readOnlyUndo = menuEntry(menu.get(), "edit-undo");
    // Either a missing entry or a disabled one is accepted for a read-only editor.
    EXPECT_TRUE(!readOnlyUndo || !readOnlyUndo->isEnabled()) << "a read-only script offers no undo";
}

TEST_F(ScriptEditorTest, TypingOverATripleClickedElementKeepsTheElementAndItsType)
{
    open(docJson({elementJson("heading", "INT. HALL - DAY"), elementJson("action", "Rain falls.")}));
    QTextCursor onHeading(editor.document());
    // Position 6 falls inside "HALL". cursorRect() answers in viewport coordinates, which is why
    // the clicks below go to the viewport and not to the editor.
    onHeading.setPosition(6);
    const QPoint point = editor.cursorRect(onHeading).center();
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, {}, point);
    // A click at the same point right after a double click counts as a triple click and selects
    // the block. If that selection took in the block's end, typing over it would merge the heading
    // with the action below.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(editor.textCursor().selectedText(), "INT. HALL - DAY") << "the element's text, not its end";
    QTest::keyClicks(&editor, "EXT. ROOF");
    const Document d = current();
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_EQ(d.blocks[0].scriptType, "heading");
    EXPECT_EQ(d.blocks[0].text(), "EXT. ROOF");
    EXPECT_EQ(d.blocks[1].scriptType, "action");
    EXPECT_EQ(d.blocks[1].text(), "Rain falls.");
}

// One paste scenario: a single starting element, the clipboard content, and the types and texts of
// all blocks expected afterwards. By default the cursor sits at offset 6, between "Start " and
// "end", so the tail "end" shows where the text after the cursor lands.
struct PasteCase {
    // Also becomes the suffix of the generated test's name, so it must be unique among the cases
    // and hold only letters, digits and underscores.
    const char* name;
    const char* startType;
    // A factory rather than an object, since QMimeData can't be copied and the clipboard takes
    // ownership of what it is given. Each call must return a new object.
    std::function<QMimeData*()> data;
    QStringList expectedTypes;
    QStringList expectedTexts;
    const char* startText = "Start end";
    int offset = 6;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PasteCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const PasteCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface is used because the fixture already derives from Test; TestWithParam would
// bring in a second Test base.
class Paste : public ScriptEditorTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(Paste, InsertsBlocksAtTheCursor)
{
    const PasteCase& pc = GetParam();
    open(docJson({elementJson(pc.startType, pc.startText)}));
    placeCursor(0, pc.offset);
    std::unique_ptr<QMimeData> data(pc.data());
    // The clipboard becomes the owner, hence release() and not get().
    QApplication::clipboard()->setMimeData(data.release());
    editor.paste();
    const Document d = current();
    QStringList types, texts;
    for (const Block& b : d.blocks) {
        // Plain paragraph blocks have their kind reported instead of a script type, so an
        // unexpected one shows up in the type list.
        types << (b.kind == Block::Kind::Paragraph ? QStringLiteral("paragraph") : b.scriptType);
        texts << b.text(true);
    }
    EXPECT_EQ(types, pc.expectedTypes);
    EXPECT_EQ(texts, pc.expectedTexts);
}

// The first pasted line continues the text before the cursor and the last one takes the text after
// it: three lines into "Start end" give "Start one", "two" and "threeend". New blocks from plain
// text take the type of the element pasted into, here dialogue.
INSTANTIATE_TEST_SUITE_P(
    Cases, Paste,
    ::testing::Values(
        PasteCase{"plainTextLinesIntoDialogue", "dialogue",
                  [] {
                      auto* m = new QMimeData;
                      m->setText("one\ntwo\nthree");
                      return m;
                  },
                  {"dialogue", "dialogue", "dialogue"},
                  {"Start one", "two", "threeend"}},
        PasteCase{"plainTextTabBecomesATabNode", "action",
                  [] {
                      auto* m = new QMimeData;
                      m->setText("a\tb");
                      return m;
                  },
                  {"action"},
                  {"Start a\tbend"}},
        PasteCase{"outsideHtmlParagraphsBecomeActions", "character",
                  [] {
                      // HTML wins over the plain text offered beside it. The first paragraph joins
                      // the existing character element, which keeps its type; only the second
                      // becomes a new action.
                      auto* m = new QMimeData;
                      m->setHtml(R"(<p class="x" style="color:red"><b>Bold</b> move</p><p>Next</p>)");
                      m->setText("ignored");
                      return m;
                  },
                  {"character", "action"},
                  {"Start Bold move", "Nextend"}},
        PasteCase{"outsideHtmlParagraphsIntoAnEmptyElementAreAllActions", "dialogue",
                  [] {
                      // With no text to join, the first paragraph does not inherit the dialogue
                      // type either, unlike a paste into an element that has text.
                      auto* m = new QMimeData;
                      m->setHtml("<p>One</p><p>Two</p>");
                      return m;
                  },
                  {"action", "action"},
                  {"One", "Two"},
                  "",
                  0},
        PasteCase{"outsideHtmlWithoutParagraphsIntoAnEmptyElementKeepsItsType", "dialogue",
                  [] {
                      // Inline markup alone brings no paragraph, so the empty element remains and
                      // just receives the word.
                      auto* m = new QMimeData;
                      m->setHtml("<b>Word</b>");
                      return m;
                  },
                  {"dialogue"},
                  {"Word"},
                  "",
                  0},
        PasteCase{"ownFormFromAnotherEditorNameIsOutsideContent", "action",
                  [] {
                      // The MIME type is the editor's own but the namespace is not, so its page
                      // break is ignored and the plain text is pasted instead.
                      auto* m = new QMimeData;
                      m->setData(ScriptEditor::ClipboardMime,
                                 R"({"namespace":"OtherEditor","nodes":[{"type":"page-break","version":1}]})");
                      m->setText("plain");
                      return m;
                  },
                  {"action"},
                  {"Start plainend"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptEditorTest, CopyAndPasteInsideTheEditorKeepsTypesAndComments)
{
    const QString comment = QStringLiteral(
        R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"noted","type":"inline-comment","version":1,"commentId":"c1","color":"pink"}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"character"})");
    open(docJson({elementJson("action", "Intro"), comment, elementJson("dialogue", "Line"), elementJson("action", "")}));
    QTextCursor c(editor.document());
    c.setPosition(editor.document()->findBlockByNumber(1).position());
    // The selection runs from the start of the character element to the end of "Line", four
    // characters into the dialogue, so it spans two elements.
    c.setPosition(editor.document()->findBlockByNumber(2).position() + 4, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
    editor.copy();
    placeCursor(3, 0);
    editor.paste();
    const Document d = current();
    // Four elements plus two copied ones make five, not six, because the first copy fills the
    // empty element at index 3.
    ASSERT_EQ(d.blocks.size(), 5u);
    EXPECT_EQ(d.blocks[3].scriptType, "character") << "pasting into an empty element takes the copied type";
    EXPECT_EQ(d.blocks[3].children[0].kind, InlineNode::Kind::Comment);
    EXPECT_EQ(d.blocks[3].children[0].commentId, "c1");
    EXPECT_EQ(d.blocks[4].scriptType, "dialogue");
    EXPECT_EQ(d.blocks[4].text(), "Line");
}

TEST_F(ScriptEditorTest, DropsAreRefused)
{
    open(docJson({elementJson("action", "Text")}));
    // The event only points to this data and doesn't own it, so the data must be declared first
    // and outlive the event.
    QMimeData data;
    data.setText("dropped");
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(editor.document()->toPlainText(), "Text");
}

TEST_F(ScriptEditorTest, EnterInALongScriptLaysOutOnlyAroundTheEdit)
{
    QStringList blocks;
    for (int i = 0; i < 3000; ++i)
        blocks << elementJson(i % 2 ? "dialogue" : "character", "Line");
    open(docJson(blocks));
    int styled = 0;
    // Counts how often the layout asks for a block's style, as a measure of how many blocks it
    // lays out, while still returning the real style so that the geometry is unchanged.
    editor.screenplayLayout()->setStyleProvider([&](const QTextBlock& b) {
        ++styled;
        return ElementStyles::styleFor(b);
    });
    placeCursor(1500, 4);
    editor.ensureCursorVisible();
    // Discards the calls caused by installing the provider and by scrolling, leaving only those
    // made by the Enter and the "x".
    styled = 0;
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "x");
    EXPECT_EQ(editor.document()->blockCount(), 3001);
    EXPECT_LT(styled, 50) << "an edit must not re-measure the whole script";
    const QRect caret = editor.cursorRect();
    EXPECT_TRUE(editor.viewport()->rect().intersects(caret)) << "the caret stays in view";
}

TEST_F(ScriptEditorTest, DetachingTheSessionLeavesTheViewUsable)
{
    open(docJson({elementJson("action", "Text")}));
    editor.attachSession(nullptr);
    session.reset();
    // The text check below expects just these words, without "Text": detaching also removes the
    // old script's content from the view.
    QTest::keyClicks(&editor, "still alive");
    // Paints at once rather than on a later event, so drawing without a session is really
    // exercised.
    editor.repaint();
    EXPECT_EQ(editor.document()->toPlainText(), "still alive");
}

TEST_F(ScriptEditorTest, FontSizeStaysWithinItsLimitsAndIsNotStored)
{
    open(docJson({elementJson("heading", "int. hall")}));
    const QString before = session->document().serialize();
    editor.setEditorFontSize(40);
    // Sizes are clamped to 12 to 24 rather than rejected: 40 gives 24 and 2 gives 12.
    EXPECT_EQ(editor.editorFontSize(), 24);
    editor.setEditorFontSize(2);
    EXPECT_EQ(editor.editorFontSize(), 12);
    EXPECT_EQ(session->document().serialize(), before);
}

// Opening or closing a side panel changes the editor's width and so every block's wrapping; the
// writer's place must stay on screen, not drift by pages on a long script.
TEST_F(ScriptEditorTest, ChangingTheWidthKeepsTheWritersPlace)
{
    QStringList blocks;
    const char* line = "She crosses the room to the window and waits for the rain to stop, counting the cars that pass "
                       "below, the buses, the bicycles, the people under their umbrellas, until the street is empty.";
    for (int i = 0; i < 600; ++i)
        blocks << elementJson("action", line);
    open(docJson(blocks));
    ScreenplayLayout* layout = editor.screenplayLayout();
    ASSERT_TRUE(layout);
    // Gives a block's distance from the top of the view: its top in document coordinates minus the
    // scroll position. It is negative when the block starts above the view.
    auto topInView = [&](int block) {
        return layout->blockBoundingRect(editor.document()->findBlockByNumber(block)).top() -
               editor.verticalScrollBar()->value();
    };
    struct Case {
        const char* name;
        int caretBlock;  // where the caret is
        int scrollBlock; // the block scrolled to the top of the view
        int anchor;      // the block that must not move on screen
    };
    // In the first case block 523 is three below the top block 520, so the caret is visible and
    // its block is the anchor. In the second the caret is in block 5, far above the view, so the
    // top block 450 is held instead.
    const Case cases[] = {
        {"caret in view: its block stays", 523, 520, 523},
        {"caret elsewhere: the top block stays", 5, 450, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ends at width 700, so the starting width is restored before anything
        // is measured.
        editor.resize(1000, 700);
        QApplication::processEvents();
        // Must come before the scroll bar is set, since moving the cursor can scroll the view to
        // it.
        placeCursor(c.caretBlock, 3);
        editor.verticalScrollBar()->setValue(
            int(layout->blockBoundingRect(editor.document()->findBlockByNumber(c.scrollBlock)).top()));
        const qreal before = topInView(c.anchor);
        // Every width is compared with the position measured before the first resize, so small
        // shifts that add up are caught too. The tolerance of one pixel allows for whole-pixel
        // scroll values against fractional block tops.
        for (const int width : {520, 1000, 700}) {
            editor.resize(width, 700);
            QApplication::processEvents();
            EXPECT_NEAR(topInView(c.anchor), before, 1.0) << width;
        }
    }
}

} // namespace
