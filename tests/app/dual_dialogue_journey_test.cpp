// Dual dialogue set with its shortcut on the real window and database, across restarts.
#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "common/constants.h"
#include "editor/document.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// Each Start is one run of the program on the home folder that is current. The third fixture
// argument is one second more than the save debounce, so that settle() carries a pending edit past
// its delayed save.
class Start : public test::Window {
public:
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000) {}

    AppContext& context() { return window->context(); }
    ScriptEditor& editor() { return *window->editor(); }

    // Blocks are counted from 0. The cursor built here is separate from the editor's, so nothing
    // moves in the editor until setTextCursor hands it over.
    void cursorInBlock(int blockNumber)
    {
        QTextCursor c(editor().document()->findBlockByNumber(blockNumber));
        c.movePosition(QTextCursor::EndOfBlock);
        editor().setTextCursor(c);
    }
    // The editor's shortcuts run while it has the keyboard focus, as after a click in the text.
    void pressToggle()
    {
        QApplication::setActiveWindow(window.get());
        editor().setFocus();
        // A failed ASSERT leaves only this helper, before the key is sent; the calling test goes
        // on and fails at its own checks.
        ASSERT_EQ(QApplication::focusWidget(), &editor());
        QTest::keyClick(&editor(), Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier);
    }

    // The marked cues of the open script as its record stores them.
    std::vector<int> storedMarks()
    {
        std::vector<int> marks;
        const DocumentParseResult parsed = parseDocument(script().editorContent().value_or(QString()));
        // Content that is absent or can't be parsed gives an empty list, the same result as a
        // script without marks.
        if (!parsed.ok())
            return marks;
        // The numbers returned are positions in the parsed block list from 0, which the tests
        // match with the editor's block numbers.
        for (std::size_t i = 0; i < parsed.document->blocks.size(); ++i) {
            if (parsed.document->blocks[i].dualDialogue)
                marks.push_back(int(i));
        }
        return marks;
    }
};

// The typing makes four blocks: 0 "ANNA", 1 "Mine!", 2 "BEN", 3 "No, mine!". The inner scopes
// close one window before the next opens on the same home, so later windows know only what was
// saved.
TEST(DualDialogueJourney, TheShortcutPairsASpeechAndTheMarkSurvivesARestart)
{
    TempHome home;
    ManualScheduler scheduler;
    QString scriptId;
    {
        Start start(scheduler);
        ProjectsStore& projects = start.context().projectsStore();
        scriptId = projects.createScript(QStringLiteral("Pair"), projects.privateProjects().front().id);
        start.settle();
        ASSERT_EQ(start.script().activeScriptId().value_or(QString()), scriptId);
        QTest::keyClick(&start.editor(), Qt::Key_Tab);
        QTest::keyClicks(&start.editor(), QStringLiteral("ANNA"));
        QTest::keyClick(&start.editor(), Qt::Key_Return);
        QTest::keyClicks(&start.editor(), QStringLiteral("Mine!"));
        QTest::keyClick(&start.editor(), Qt::Key_Return);
        QTest::keyClick(&start.editor(), Qt::Key_Tab);
        QTest::keyClicks(&start.editor(), QStringLiteral("BEN"));
        QTest::keyClick(&start.editor(), Qt::Key_Return);
        QTest::keyClicks(&start.editor(), QStringLiteral("No, mine!"));

        // The first speech has nothing before it: the writer is told why nothing happened.
        QSignalSpy toasts(&start.context().notifier(), &Notifier::toast);
        // Block 1 is ANNA's dialogue. The spy was made after the typing, so it counts only toasts
        // raised from here on.
        start.cursorInBlock(1);
        start.pressToggle();
        ASSERT_EQ(toasts.count(), 1);
        // Argument 0 of the signal is the kind of toast, argument 1 its text.
        EXPECT_EQ(toasts.at(0).at(1).toString(), QStringLiteral("There is no speech right before this one to pair it with"));

        // The cursor stands in BEN's dialogue, block 3, yet the mark is expected on his cue, block
        // 2. The toast count staying at 1 shows that this press was accepted.
        start.cursorInBlock(3);
        start.pressToggle();
        EXPECT_EQ(toasts.count(), 1);
        start.settle();
        EXPECT_EQ(start.storedMarks(), std::vector<int>{2});
    }
    {
        ManualScheduler clock;
        Start second(clock);
        ASSERT_EQ(second.script().activeScriptId().value_or(QString()), scriptId);
        EXPECT_EQ(second.storedMarks(), std::vector<int>{2}) << "the mark came back from the database";
        EXPECT_EQ(second.editor().document()->findBlockByNumber(2).text(), QStringLiteral("BEN"));
        // This time the press comes from the cue itself, and the same shortcut takes the mark off
        // again.
        second.cursorInBlock(2);
        second.pressToggle();
        second.settle();
        EXPECT_EQ(second.storedMarks(), std::vector<int>{});
    }
    ManualScheduler clock;
    Start third(clock);
    EXPECT_EQ(third.storedMarks(), std::vector<int>{}) << "unpaired stays unpaired";
    // Four blocks show that the script did load and kept its text, so the empty list above comes
    // from a removed mark and not from an empty document.
    EXPECT_EQ(third.editor().document()->blockCount(), 4);
}

} // namespace
