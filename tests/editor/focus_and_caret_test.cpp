/*
 * Checks how the editor dims the elements not being written and how its caret fades, hides and
 * sleeps. Dimmer, blink and session take their time from a ManualScheduler, so a fade moves on
 * only when a test calls advance. The dimmer tests put the cursor in a numbered block and read
 * opacities back; the caret tests go from the pure blink curve, through the blink object, to a
 * real editor window with focus. Only the last test waits in real time, because Qt's own cursor
 * timers do not run on the scheduler.
 */
#include "editor/caret_blink.h"
#include "editor/caret_style.h"
#include "editor/focus_dimmer.h"

#include "editor/editor_session.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"

#include "common/scheduler.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumora;

namespace {

class FocusMode : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so the dimmer goes before the
    // session whose document it was given, and the session before the store, writer and scheduler.
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<FocusDimmer> dimmer;

    void SetUp() override
    {
        Document d;
        d.blocks = {Block::makeOutline(1, "# ACT ONE"), Block::makeElement("heading", "INT. HALL"),
                    Block::makeElement("action", "Rain."), Block::makeParagraph("old"),
                    Block::makeElement("dialogue", "Hi.")};
        store.setActiveScript("s", serializeDocument(d), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        // Runs what the session has scheduled for its first 100 ms before the dimmer is built on
        // its document.
        scheduler.advance(100);
        dimmer = std::make_unique<FocusDimmer>(session->document(), scheduler);
    }

    qreal opacity(int block)
    {
        return dimmer->opacityOf(session->document().textDocument()->findBlockByNumber(block));
    }

    void putCursorIn(int block)
    {
        // Anchor and position are equal, which gives a bare cursor at the start of the block and
        // no range.
        session->document().setSelection(session->document().textDocument()->findBlockByNumber(block).position(),
                                         session->document().textDocument()->findBlockByNumber(block).position());
    }
};

TEST_F(FocusMode, DimsEverythingButTheElementWithTheCursorAndNeverOutlines)
{
    putCursorIn(2);
    dimmer->setEnabled(true);
    // One frame on top of the fade, since a change is picked up on a frame and the fade then needs
    // its full length.
    scheduler.advance(FocusDimmer::FadeMs + FocusDimmer::FrameMs);
    EXPECT_DOUBLE_EQ(opacity(0), 1.0) << "outline";
    EXPECT_DOUBLE_EQ(opacity(1), 0.4);
    EXPECT_DOUBLE_EQ(opacity(2), 1.0) << "the element being written";
    EXPECT_DOUBLE_EQ(opacity(3), 0.4) << "legacy paragraph";
    EXPECT_DOUBLE_EQ(opacity(4), 0.4);
}

TEST_F(FocusMode, MovingTheCursorFadesOverTwoHundredMilliseconds)
{
    putCursorIn(2);
    dimmer->setEnabled(true);
    scheduler.advance(500);
    putCursorIn(4);
    scheduler.advance(FocusDimmer::FrameMs); // recomputed at most once a frame
    EXPECT_GT(opacity(2), 0.4);
    EXPECT_LT(opacity(4), 1.0);
    // Block 2 fades from 1.0 to 0.4. An ease-in-out curve is symmetric, so half the time is half
    // the distance: 1.0 - 0.6 / 2 = 0.7. The tolerance absorbs the step to the nearest frame.
    scheduler.advance(FocusDimmer::FadeMs / 2);
    EXPECT_NEAR(opacity(2), 0.7, 0.01) << "halfway through an ease-in-out fade";
    scheduler.advance(FocusDimmer::FadeMs);
    EXPECT_DOUBLE_EQ(opacity(2), 0.4);
    EXPECT_DOUBLE_EQ(opacity(4), 1.0);
}

TEST_F(FocusMode, CursorOutsideAScriptElementDimsAllAndOffRemovesItAtOnce)
{
    putCursorIn(0);
    dimmer->setEnabled(true);
    scheduler.advance(500);
    // An outline does not count as an active element, so -1 stands for none and every script
    // element dims while the outline keeps 1.0.
    EXPECT_EQ(dimmer->activeBlock(), -1);
    EXPECT_DOUBLE_EQ(opacity(1), 0.4);
    EXPECT_DOUBLE_EQ(opacity(2), 0.4);
    EXPECT_DOUBLE_EQ(opacity(0), 1.0);
    // No advance follows, so the dimming has to go within this call and not through a fade.
    dimmer->setEnabled(false);
    EXPECT_DOUBLE_EQ(opacity(1), 1.0);
    EXPECT_DOUBLE_EQ(opacity(4), 1.0);
}

struct BlinkCase {
    qint64 ms;
    qreal opacity;
};

TEST(CaretStyle, BlinksWithAHalfSecondPeriodShownAtBothEndsAndFadesBetween)
{
    // One period reads: shown up to 99 ms, half faded at 150, gone from 200 to 299, half back at
    // 350, shown again from 400. The last two cases wrap around: 650 is 500 + 150 and 750 is 500 +
    // 250.
    const BlinkCase cases[] = {{0, 1.0},   {99, 1.0},   {150, 0.5}, {200, 0.0}, {250, 0.0}, {299, 0.0},
                               {350, 0.5}, {400, 1.0},  {499, 1.0}, {500, 1.0}, {650, 0.5}, {750, 0.0}};
    for (const BlinkCase& c : cases)
        EXPECT_NEAR(CaretStyle::blinkOpacity(c.ms), c.opacity, 1e-9) << c.ms;
}

// Each wake of the blink must find the caret looking different from the last one, or the wake was for
// nothing; and a still caret must not be woken at all.
TEST(CaretBlink, WakesOnlyForTheFramesOfEachFade)
{
    ManualScheduler scheduler;
    CaretBlink blink(scheduler);
    std::vector<qreal> seen;
    QObject::connect(&blink, &CaretBlink::repaintNeeded, [&] { seen.push_back(blink.opacity()); });
    EXPECT_FALSE(blink.isTicking()) << "not shown yet";
    blink.setShown(true);
    scheduler.advance(10 * CaretStyle::BlinkPeriodMs);
    // Each period has two fades, out and in, of FadeFrames repaints each. A larger count would
    // mean wakes during the still stretches.
    EXPECT_EQ(seen.size(), size_t(10 * 2 * CaretStyle::FadeFrames));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]) << i;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0.0), 10) << "gone once a period";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0), 10) << "back once a period";
}

TEST(CaretBlink, StopsWhileHiddenAndRestartsShownWhenShownOrMoved)
{
    ManualScheduler scheduler;
    CaretBlink blink(scheduler);
    blink.setShown(true);
    scheduler.advance(CaretStyle::BlinkPeriodMs / 2);
    EXPECT_DOUBLE_EQ(blink.opacity(), 0.0);
    blink.restart();
    EXPECT_DOUBLE_EQ(blink.opacity(), 1.0) << "a move shows the caret at once";
    blink.setShown(false);
    EXPECT_FALSE(blink.isTicking());
    // Hiding must also take the pending wake off the scheduler, or an unseen caret would keep
    // waking the program.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // Half a period passes while hidden. Had the phase run on, the caret would come back at
    // opacity 0.
    scheduler.advance(CaretStyle::BlinkPeriodMs / 2);
    blink.setShown(true);
    EXPECT_DOUBLE_EQ(blink.opacity(), 1.0);
    EXPECT_TRUE(blink.isTicking());
}

TEST(CaretStyle, BarIsTwoPixelsAndUsesTheFontSizeInAnEmptyElement)
{
    EXPECT_EQ(CaretStyle::bar(QRectF(10, 20, 1, 26), false, 16), QRectF(10, 20, 2, 26));
    // In an empty element the height comes from the font size: 20 gives 24, centred in the 26 high
    // line, so the top moves down by (26 - 24) / 2 = 1 to 21.
    EXPECT_EQ(CaretStyle::bar(QRectF(10, 20, 1, 26), true, 20), QRectF(10, 21, 2, 24));
    // A font size of 0 still yields a visible bar.
    EXPECT_EQ(CaretStyle::bar(QRectF(10, 20, 1, 26), true, 0).height(), 20);
    EXPECT_EQ(CaretStyle::topColor(), QColor("#39C4FF"));
    EXPECT_EQ(CaretStyle::bottomColor(), QColor("#39A6FF"));
}

// The editor's caret in a window of its own, beside a line edit that can take the focus away.
class EditorCaret : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    ScriptEditor* editor = new ScriptEditor(&window);

    void SetUp() override
    {
        Document d;
        d.blocks = {Block::makeElement("action", "Some words here.")};
        store.setActiveScript("s", serializeDocument(d), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor->setGeometry(0, 30, 800, 400);
        editor->attachSession(session.get());
        window.resize(800, 440);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window, so the focus check below depends
        // on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        scheduler.advance(100);
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus());
    }
    // Detaches while editor and session both still exist; the members are destroyed only after
    // TearDown.
    void TearDown() override { editor->attachSession(nullptr); }

    void select(int anchor, int position)
    {
        QTextCursor c = editor->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
    }
};

TEST_F(EditorCaret, HiddenWithoutFocusOrWithARange)
{
    EXPECT_FALSE(editor->caretBar().isEmpty());
    EXPECT_EQ(editor->caretBar().width(), 2);
    select(0, 4);
    EXPECT_TRUE(editor->caretBar().isEmpty());
    EXPECT_FALSE(editor->caretBlink()->isTicking()) << "nothing to blink while a range is selected";
    editor->clearFocus();
    // Collapses the range again, so the missing focus is the only reason left for the caret to be
    // hidden.
    select(4, 4);
    EXPECT_TRUE(editor->caretBar().isEmpty());
    EXPECT_FALSE(editor->caretBlink()->isTicking());
}

TEST_F(EditorCaret, BlinksWhileFocusedAndSleepsWithoutFocus)
{
    select(3, 3); // the blink starts over from here
    const CaretBlink& blink = *editor->caretBlink();
    ASSERT_TRUE(blink.isTicking());
    std::vector<bool> shown;
    // Samples fall at 0, 125, 250 and 375 ms of each period: shown, early in the fade out, gone,
    // late in the fade in. Only the third lies below half, and the second period repeats the
    // pattern.
    for (int i = 0; i < 8; ++i) {
        shown.push_back(blink.opacity() > 0.5);
        scheduler.advance(CaretStyle::BlinkPeriodMs / 4);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true, true, true, false, true}));

    other->setFocus();
    EXPECT_FALSE(blink.isTicking()) << "no wakes once the focus has left";
    EXPECT_TRUE(editor->caretBar().isEmpty());
    editor->setFocus();
    EXPECT_TRUE(blink.isTicking());
    EXPECT_DOUBLE_EQ(blink.opacity(), 1.0) << "back fully shown";
}

// Real timer events reaching an object or anything it owns, for the caret's wakes that no scheduler
// sees: the text edit's own blink, which the editor does not draw.
class TimerEventsOf : public QObject {
public:
    // A filter on the application object sees events before their receivers do; returning false
    // from it lets them through unchanged.
    explicit TimerEventsOf(const QObject* root) : m_root(root) { qApp->installEventFilter(this); }
    ~TimerEventsOf() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            // Walks up from the receiver, so a timer of a child such as the viewport counts for
            // the root too, once per event.
            for (const QObject* o = watched; o; o = o->parent())
                count += o == m_root ? 1 : 0;
        }
        return false;
    }

private:
    const QObject* m_root;
};

TEST_F(EditorCaret, OnlyTheEditorsOwnCaretBlinksAndOtherFieldsKeepTheirs)
{
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // With a flash time of 0 Qt does not blink at all, and the zero counts below would prove
    // nothing.
    ASSERT_GT(flashTime, 0);
    const auto realWakesOver = [](const QObject* root, int ms) {
        TimerEventsOf events(root);
        QTest::qWait(ms);
        return events.count;
    };
    // Qt toggles a text cursor every half flash time, so waiting a full one and a little more
    // would catch a blink. The scheduler stands still meanwhile.
    EXPECT_EQ(realWakesOver(editor, flashTime + 100), 0) << "focused at start";
    other->setFocus();
    EXPECT_GT(realWakesOver(other, flashTime + 100), 0) << "a line edit still blinks in Qt's way";
    editor->setFocus();
    // As the session tells the view when a script turns read-only and back.
    Q_EMIT session->readOnlyChanged(true);
    Q_EMIT session->readOnlyChanged(false);
    EXPECT_EQ(realWakesOver(editor, flashTime + 100), 0) << "focused again, made editable again";
    // The flash time is shared by the whole application, so silencing the editor by changing it
    // would stop the line edit's cursor as well.
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
}

} // namespace
