/*
 * Drives the main window through a whole search: typing words into two scripts, finding them
 * through the search dialog and opening a result. Start wraps one window on a manual clock, and
 * its helpers type, search and read back the selection. Each Start is built on the fixture's home,
 * so destroying one and building another stands for a restart. Text must be settled before it is
 * searched or the window goes away.
 */
#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/main_window.h"
#include "common/constants.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "projects/projects_store.h"
#include "projects/ui/search_dialog.h"
#include "support/temp_home.h"

#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

// Readable failure messages for the texts compared below.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace lumora;
using lumora::test::TempHome;

namespace {

class Start : public test::Window {
public:
    // The last argument exceeds SAVE_DEBOUNCE_TIME by 1000, so a wait of that length outlasts the
    // save debounce.
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000) {}

    ScriptEditor& editor() { return *window->editor(); }
    // Gives an empty string when no script is active, which the test rules out before it uses the
    // id.
    QString openId() { return script().activeScriptId().value_or(QString()); }
    ProjectsStore& projects() { return window->context().projectsStore(); }

    void typeAtEndOf(int blockNumber, const QString& text)
    {
        QTextCursor c(editor().document()->findBlockByNumber(blockNumber));
        c.movePosition(QTextCursor::EndOfBlock);
        editor().setTextCursor(c);
        QTest::keyClicks(&editor(), text);
    }
    SearchDialog* searchFromSidebar()
    {
        frame().mainSidebar()->findChild<QToolButton*>(QStringLiteral("searchButton"))->click();
        return window->searchDialog();
    }
    // The query runs only after the debounce, so the clock is moved by exactly DEBOUNCE_MS before
    // results are read.
    void search(SearchDialog* dialog, const QString& text)
    {
        QTest::keyClicks(dialog->field(), text);
        advance(SearchDialog::DEBOUNCE_MS);
    }
    QString selectedText() { return editor().textCursor().selectedText(); }
};

class SearchJourney : public ::testing::Test {
protected:
    TempHome home;
};

// Words typed in two scripts are found across both, a result in the other script opens it with the
// match selected; after a restart the same words are found again and one in the open script is
// selected in place.
TEST_F(SearchJourney, FindAcrossScriptsOpenTheOtherAndAgainAfterARestart)
{
    QString first, second;
    {
        ManualScheduler scheduler;
        Start start(scheduler);
        first = start.openId();
        ASSERT_FALSE(first.isEmpty());
        start.typeAtEndOf(1, QStringLiteral(" Zephyrwing gulls."));
        start.settle();
        second = start.projects().createScript(QStringLiteral("Second Draft"), start.projects().privateProjects().front().id);
        start.settle();
        // Creating a script also opens it, so the next typing goes into the second script.
        ASSERT_EQ(start.openId(), second);
        start.typeAtEndOf(0, QStringLiteral("zephyrwing again"));
        start.settle();

        SearchDialog* dialog = start.searchFromSidebar();
        ASSERT_TRUE(dialog && dialog->isVisible());
        start.search(dialog, QStringLiteral("ZEPHYR"));
        ASSERT_EQ(dialog->results().size(), 2u);
        EXPECT_EQ(dialog->results()[0].scriptId, second) << "the open script's group first";
        EXPECT_EQ(dialog->results()[1].scriptId, first);

        // The first result belongs to the open script, so one Down moves to the other script's
        // match before Return opens it.
        QTest::keyClick(dialog->field(), Qt::Key_Down);
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        start.settle();
        EXPECT_EQ(start.openId(), first);
        // The query was "ZEPHYR": matching ignores case, and only the six matched letters of
        // "Zephyrwing" are selected, as the script spells them.
        EXPECT_EQ(start.selectedText(), "Zephyr");
    }
    ManualScheduler scheduler;
    Start again(scheduler);
    again.settle();
    // The search result opened this script last, so it comes back after the restart rather than
    // the one created last.
    ASSERT_EQ(again.openId(), first) << first.toStdString() << " / " << second.toStdString();
    // The shortcut (mod+shift+K) opens the same dialog, from inside the editor too.
    again.editor().setFocus();
    QTest::keyClick(&again.editor(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    SearchDialog* dialog = again.window->searchDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    again.search(dialog, QStringLiteral("zephyrwing"));
    ASSERT_EQ(dialog->results().size(), 2u);
    EXPECT_EQ(dialog->results()[0].scriptId, first);
    // No Down this time: the first result is already the match in the open script.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    again.advance(100);
    EXPECT_EQ(again.openId(), first);
    EXPECT_EQ(again.selectedText(), "Zephyrwing");
}

} // namespace
