#include "editor/caret_style.h"
#include "editor/focus_dimmer.h"

#include "editor/editor_session.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"

#include "common/scheduler.h"

#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

class FocusMode : public ::testing::Test {
protected:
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
        scheduler.advance(100);
        dimmer = std::make_unique<FocusDimmer>(session->document(), scheduler);
    }

    qreal opacity(int block)
    {
        return dimmer->opacityOf(session->document().textDocument()->findBlockByNumber(block));
    }

    void putCursorIn(int block)
    {
        session->document().setSelection(session->document().textDocument()->findBlockByNumber(block).position(),
                                         session->document().textDocument()->findBlockByNumber(block).position());
    }
};

TEST_F(FocusMode, DimsEverythingButTheElementWithTheCursorAndNeverOutlines)
{
    putCursorIn(2);
    dimmer->setEnabled(true);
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
    EXPECT_EQ(dimmer->activeBlock(), -1);
    EXPECT_DOUBLE_EQ(opacity(1), 0.4);
    EXPECT_DOUBLE_EQ(opacity(2), 0.4);
    EXPECT_DOUBLE_EQ(opacity(0), 1.0);
    dimmer->setEnabled(false);
    EXPECT_DOUBLE_EQ(opacity(1), 1.0);
    EXPECT_DOUBLE_EQ(opacity(4), 1.0);
}

struct BlinkCase {
    qint64 ms;
    qreal opacity;
};

TEST(CaretStyle, BlinksWithAHalfSecondPeriodShownAtBothEnds)
{
    const BlinkCase cases[] = {{0, 1.0}, {125, 0.5}, {250, 0.0}, {375, 0.5}, {500, 1.0}, {750, 0.0}};
    for (const BlinkCase& c : cases)
        EXPECT_NEAR(CaretStyle::blinkOpacity(c.ms), c.opacity, 1e-9) << c.ms;
}

TEST(CaretStyle, BarIsTwoPixelsAndUsesTheFontSizeInAnEmptyElement)
{
    EXPECT_EQ(CaretStyle::bar(QRectF(10, 20, 1, 26), false, 16), QRectF(10, 20, 2, 26));
    EXPECT_EQ(CaretStyle::bar(QRectF(10, 20, 1, 26), true, 20), QRectF(10, 21, 2, 24));
    EXPECT_EQ(CaretStyle::bar(QRectF(10, 20, 1, 26), true, 0).height(), 20);
    EXPECT_EQ(CaretStyle::topColor(), QColor("#39C4FF"));
    EXPECT_EQ(CaretStyle::bottomColor(), QColor("#39A6FF"));
}

TEST(EditorCaret, HiddenWithoutFocusOrWithARange)
{
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    Document d;
    d.blocks = {Block::makeElement("action", "Some words here.")};
    store.setActiveScript("s", serializeDocument(d), std::nullopt);
    EditorSession session(store, scheduler, writer);
    ScriptEditor editor;
    editor.attachSession(&session);
    editor.resize(800, 400);
    editor.show();
    scheduler.advance(100);
    editor.activateWindow();
    editor.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    ASSERT_TRUE(editor.hasFocus());
    EXPECT_FALSE(editor.caretBar().isEmpty());
    EXPECT_EQ(editor.caretBar().width(), 2);
    QTextCursor c = editor.textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
    EXPECT_TRUE(editor.caretBar().isEmpty());
    editor.clearFocus();
    c.clearSelection();
    editor.setTextCursor(c);
    EXPECT_TRUE(editor.caretBar().isEmpty());
}

} // namespace
