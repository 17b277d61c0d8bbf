/*
 * Plays one user story over three starts of the whole program: text is typed beside a page break,
 * virtual time passes so that it gets written, the window is destroyed, and the next start reads
 * the script back. The starts share one temporary home, which is what carries the text between
 * them, while each has a clock and a window of its own.
 */
#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "editor/editor_session.h"
#include "editor/ui/script_editor.h"

#include "common/scheduler.h"
#include "support/temp_home.h"

#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace lumora;

namespace {

// One start of the program with its window over the test's user data folder, on virtual time.
struct Start {
    // The scheduler goes in by address, so each test scope declares it before the Start and
    // destroys it after the window.
    explicit Start(ManualScheduler& scheduler)
        : window(std::make_unique<MainWindow>(std::make_unique<AppContext>(AppContextOptions{&scheduler, {}})))
    {
        window->resize(1200, 800);
        window->show();
        scheduler.advance(1000);
    }
    ScriptEditor& editor() { return *window->editor(); }
    std::string blocks()
    {
        QStringList out;
        for (QTextBlock b = editor().document()->firstBlock(); b.isValid(); b = b.next()) {
            const Block block = DocumentBinding::readBlock(b);
            out << (block.kind == Block::Kind::PageBreak ? QStringLiteral("page-break") : block.scriptType) + u':' +
                       block.text();
        }
        return out.join(QStringLiteral(" / ")).toStdString();
    }
    void caretAt(int block, int offset)
    {
        QTextCursor c(editor().document());
        c.setPosition(editor().document()->findBlockByNumber(block).position() + offset);
        editor().setTextCursor(c);
    }
    std::unique_ptr<MainWindow> window;
};

TEST(CaretJourney, TextTypedNextToABreakStaysInTheElementsAcrossRestarts)
{
    test::TempHome home;
    {
        ManualScheduler clock;
        Start first(clock);
        ASSERT_NE(first.editor().session(), nullptr);
        Document d;
        d.blocks = {Block::makeElement("action", "One"), Block::makePageBreak(), Block::makeElement("action", "Three")};
        first.editor().session()->document().setDocument(d);
        first.caretAt(2, 0);
        // Up from the start of "Three" skips the break and lands before "One", so the x gives
        // "xOne".
        QTest::keyClick(&first.editor(), Qt::Key_Up);
        QTest::keyClicks(&first.editor(), "x");
        clock.advance(3000); // the write-back after typing
    }
    {
        ManualScheduler clock; // a new process
        Start second(clock);
        EXPECT_EQ(second.blocks(), "action:xOne / page-break: / action:Three");
        // Offset 4 is the end of "xOne"; Right then crosses the break to the start of "Three".
        second.caretAt(0, 4);
        QTest::keyClick(&second.editor(), Qt::Key_Right);
        QTest::keyClicks(&second.editor(), "y");
        clock.advance(3000);
    }
    ManualScheduler clock;
    Start third(clock);
    EXPECT_EQ(third.blocks(), "action:xOne / page-break: / action:yThree");
}

} // namespace
