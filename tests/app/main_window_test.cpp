/*
 * Drives a whole main window through its sidebars, views, dialogs and frame changes, and checks
 * the page title and drawer width rules on their own. The window tests build a Window on the
 * fixture's manual scheduler, act through UI store setters or real buttons, then read the result
 * back from widgets and stores. Effects are expected as soon as the call returns, except the
 * splitter drag, whose write waits for the scheduler to be advanced. The last two tests are plain
 * tables and need no window.
 */
#include "app/ui/main_window.h"

#include "app/app_context.h"
#include "app/ui/app_frame.h"
#include "app/ui/compact_frame.h"
#include "app/ui/frame_layout.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/page_title.h"
#include "app/ui/script_view.h"
#include "app/ui/settings_view.h"
#include "app/ui/toolbar_strip.h"
#include "app/ui/window_dialogs.h"
#include "editor/ui/layout_menu.h"
#include "editor/ui/script_editor.h"
#include "kit/ui/icons.h"
#include "projects/first_time_setup.h"
#include "projects/projects_store.h"
#include "projects/ui/project_tree_view.h"
#include "state/ui_store.h"
#include "main_window_fixture.h"
#include "support/temp_home.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace lumora;
using lumora::test::TempHome;
using lumora::test::Window;

namespace {

// Both members are built before a test body runs and destroyed after it, so they outlive the
// windows that the tests create as locals. A window must not outlast the scheduler it was given.
class MainWindowTest : public ::testing::Test {
protected:
    TempHome home;
    ManualScheduler scheduler;
};

// Both starts run inside one test body, so they share the fixture's home; that is how the second
// window can find what the first one stored.
TEST_F(MainWindowTest, FirstStartShowsTheSampleScriptOpenAndASecondStartReopensIt)
{
    // Kept outside the block because the first window, and the store that owns the id, are gone by
    // the time it is compared.
    QString firstScript;
    {
        Window start(scheduler);
        EXPECT_FALSE(start.window->isLoading());
        // An assertion that leaves the test, since the next line dereferences the optional.
        ASSERT_TRUE(start.script().activeScriptId());
        firstScript = *start.script().activeScriptId();
        EXPECT_EQ(start.frame().scriptView()->viewState(), ScriptView::State::Editor);
        ASSERT_NE(start.window->editor()->session(), nullptr);
        EXPECT_GT(start.window->editor()->document()->blockCount(), 1);
        EXPECT_EQ(start.window->pageTitle(), FirstTimeSetup::SCRIPT_TITLE + QStringLiteral(" / Lumora"));
        EXPECT_EQ(start.window->windowTitle(), QStringLiteral("Lumora"));
        // Compares how many sizes the icon offers, not which ones.
        EXPECT_EQ(start.window->windowIcon().availableSizes().size(), icons::applicationIconSizes().size());
        // No feedback form can send anything yet, so the footer offers none.
        EXPECT_FALSE(start.frame().mainSidebar()->feedbackButton()->isVisibleTo(start.frame().mainSidebar()));

        // The sidebar's project tree shows the sample project with its script.
        auto* tree = start.window->findChild<ProjectTreeView*>();
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(tree->isVisible());
        const auto& projects = start.window->context().projectsStore().privateProjects();
        ASSERT_EQ(projects.size(), 1u);
        EXPECT_EQ(projects.front().name, FirstTimeSetup::PROJECT_NAME);
        // The tree finds projects and scripts alike by id; an unknown id would give an invalid
        // index.
        EXPECT_TRUE(tree->indexOf(projects.front().id).isValid());
        EXPECT_TRUE(tree->indexOf(firstScript).isValid());
    }
    // A scheduler of its own, as a new process has: tasks the first start left behind died with it.
    ManualScheduler secondClock;
    // Declared after its scheduler, so it is destroyed first.
    Window second(secondClock);
    EXPECT_FALSE(second.window->isLoading());
    EXPECT_EQ(second.script().activeScriptId(), std::optional<QString>(firstScript));
    const ProjectsStore& projects = second.window->context().projectsStore();
    // Still one project holding one script: the second start reopens the sample and does not add
    // another copy of it.
    ASSERT_EQ(projects.privateProjects().size(), 1u);
    EXPECT_TRUE(projects.publicProjects().empty());
    EXPECT_EQ(projects.privateProjects().front().scripts.size(), 1u);
}

TEST_F(MainWindowTest, BothSidebarsHiddenGiveTheContentTheFullWidthAndCheckEditorOnly)
{
    Window start(scheduler);
    auto* menu = start.window->findChild<LayoutMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->editorOnlyAction()->isChecked());
    // A sidebar's percentage is an optional that is empty while the sidebar is hidden. Requiring
    // both here proves that the empty values further down come from the action.
    ASSERT_TRUE(start.desktop().mainSidebarPercent());
    ASSERT_TRUE(start.desktop().secondarySidebarPercent());

    // One trigger has to clear both store flags, and the action's check mark has to follow from
    // them.
    menu->editorOnlyAction()->trigger();
    EXPECT_FALSE(start.ui().state().showMainSidebar);
    EXPECT_FALSE(start.ui().state().showSceneSidebar);
    EXPECT_TRUE(menu->editorOnlyAction()->isChecked());
    EXPECT_FALSE(start.desktop().mainSidebarPercent());
    EXPECT_FALSE(start.desktop().secondarySidebarPercent());
    EXPECT_EQ(start.desktop().contentPercent(), 100);

    // Showing one sidebar again is no longer "Editor Only".
    menu->mainSidebarAction()->trigger();
    EXPECT_FALSE(menu->editorOnlyAction()->isChecked());
    // 13 is the width in force when nothing has been dragged or set, so hiding the sidebar did not
    // lose it. The tolerance absorbs rounding to whole pixels.
    EXPECT_NEAR(*start.desktop().mainSidebarPercent(), 13, 0.5);
}

// Uses the two sides of the breakpoint: 767 pixels gives the compact frame, 768 the desktop one.
TEST_F(MainWindowTest, NarrowingSwitchesToCompactAndWideningRestoresTheStoredWidths)
{
    Window start(scheduler);
    // Neither value is the default (13 and 20), so finding them again later shows that they were
    // kept and not reset.
    start.ui().setMainSidebarWidth(17);
    start.ui().setSceneSidebarWidth(22);
    EXPECT_NEAR(*start.desktop().mainSidebarPercent(), 17, 0.5);

    start.resize(767);
    ASSERT_TRUE(start.frame().isCompact());
    CompactFrame* compact = start.frame().compactFrame();
    EXPECT_TRUE(compact->isVisible());
    // One frame is on show at a time, while the script view is visible in both; the main sidebar
    // waits hidden in the drawer until the menu button opens it.
    EXPECT_FALSE(start.desktop().isVisible());
    EXPECT_EQ(compact->header()->height(), 56);
    EXPECT_EQ(compact->titleText(), FirstTimeSetup::SCRIPT_TITLE);
    EXPECT_EQ(compact->subtitleText(), FirstTimeSetup::PROJECT_NAME);
    EXPECT_TRUE(start.frame().scriptView()->isVisible());
    EXPECT_FALSE(start.frame().mainSidebar()->isVisible());

    compact->menuButton()->click();
    EXPECT_TRUE(start.ui().state().mobileMainSidebarOpen);
    EXPECT_TRUE(start.frame().mainSidebar()->isVisible());
    // 85 percent of 767 would be about 652 pixels, so the drawer stops at its upper limit.
    EXPECT_EQ(compact->navigationDrawer()->width(), 320);
    // Moving to another view closes the drawer by itself, so it does not stay open over the view
    // just chosen.
    start.ui().navigateTo(View::Settings);
    EXPECT_FALSE(start.ui().state().mobileMainSidebarOpen);
    EXPECT_EQ(compact->titleText(), QStringLiteral("Settings"));
    // Returns to the script view, but with no script in it, which is why the scene sidebar is
    // missing after the window widens.
    start.ui().navigateToScript();

    start.resize(768);
    EXPECT_FALSE(start.frame().isCompact());
    EXPECT_TRUE(start.desktop().isVisible());
    // At the narrowest desktop width the sidebar keeps the room its entries need; the stored share
    // comes back as soon as the window has it.
    EXPECT_GE(start.frame().mainSidebar()->width(), start.frame().mainSidebar()->minimumSizeHint().width());
    // At 1200 pixels a share of 17 percent is 204 pixels, and the tolerance of 0.5 percent allows
    // 6 pixels either way.
    start.resize(1200);
    EXPECT_NEAR(*start.desktop().mainSidebarPercent(), 17, 0.5);
    // Leaving "script" closed the script, so the scene sidebar stays away until one is open again.
    EXPECT_FALSE(start.desktop().secondarySidebarPercent());
    // The stored width survives although the sidebar it belongs to is not shown.
    EXPECT_EQ(start.ui().state().sceneSidebarWidth, 22);
}

// Locked strips take room from the editor, unlocked ones lie over it. The editor's geometry tells
// the two apart, and isRevealed tells whether a strip is showing.
TEST_F(MainWindowTest, UnlockedToolbarsFloatOverTheEditorExceptTheFormattingBarWhenCompact)
{
    Window start(scheduler);
    ScriptView* view = start.frame().scriptView();
    ScriptEditor* editor = start.window->editor();
    // Locked: the editor begins just below the top strip.
    EXPECT_EQ(editor->geometry().top(), ToolbarStrip::Height);
    EXPECT_TRUE(view->topStrip()->isRevealed());

    start.ui().setLockScriptToolbar(false);
    EXPECT_EQ(editor->geometry().top(), 0);
    // Equal bottoms mean the editor now reaches underneath the bottom strip instead of ending
    // above it.
    EXPECT_EQ(editor->geometry().bottom(), view->bottomStrip()->geometry().bottom());
    EXPECT_FALSE(view->topStrip()->isRevealed());
    EXPECT_FALSE(view->bottomStrip()->isRevealed());

    // The toolbars stay unlocked here; only the frame changes. The top strip remains hidden while
    // the bottom one is pinned again.
    start.resize(700);
    EXPECT_FALSE(view->topStrip()->isRevealed());
    EXPECT_TRUE(view->bottomStrip()->isRevealed());
    // QRect::bottom() is the last row inside the rectangle, so a difference of one means that
    // editor and strip touch without overlapping.
    EXPECT_EQ(editor->geometry().bottom(), view->bottomStrip()->geometry().top() - 1);
}

// In the desktop frame the trash list is the secondary sidebar beside the view's own widget. The
// compact frame has room for one of them and shows the list.
TEST_F(MainWindowTest, CompactTrashViewShowsTheTrashListAsItsContent)
{
    Window start(scheduler, {700, 800});
    ASSERT_TRUE(start.frame().isCompact());
    CompactFrame* compact = start.frame().compactFrame();
    EXPECT_TRUE(compact->scenesButton()->isVisible());
    start.ui().navigateTo(View::Trash);
    EXPECT_TRUE(start.frame().secondarySidebarOf(View::Trash)->isVisible());
    EXPECT_FALSE(start.frame().viewWidget(View::Trash)->isVisible());
    EXPECT_EQ(compact->titleText(), QStringLiteral("Trash"));
    // The scenes button was visible while the script view was showing, so it follows the view and
    // not just the frame.
    EXPECT_FALSE(compact->scenesButton()->isVisible());
    start.ui().navigateTo(View::Project);
    // The compact header shows the bare application name for this view, whereas the page title for
    // it is "Project / Lumora".
    EXPECT_EQ(compact->titleText(), QStringLiteral("Lumora"));
    EXPECT_TRUE(start.frame().viewWidget(View::Project)->isVisible());
}

TEST_F(MainWindowTest, DraggingAHandleWritesTheWidthOnce300MsAfterTheLastMove)
{
    Window start(scheduler);
    QSplitter* splitter = start.desktop().outerSplitter();
    // Attached after the window is built, so layout signals from start-up are not counted.
    QSignalSpy layoutChanges(&start.ui(), &UIStore::layoutChanged);
    const QList<int> before = splitter->sizes();
    // Two movements of one drag; signals of a QSplitter are public, as a handle would emit them.
    for (const int main : {before[0] + 20, before[0] + 40}) {
        // What the first pane gains is taken from the third, which keeps the total and the middle
        // pane unchanged. setSizes does not emit splitterMoved, hence the explicit emit on the
        // next line.
        splitter->setSizes({main, before[1], before[2] - (main - before[0])});
        Q_EMIT splitter->splitterMoved(main, 1);
        scheduler.advance(200);
    }
    // The moves happen at 0 and 200 ms and the clock now reads 400, only 200 ms after the last
    // one. A delay counted from the first move would already have fired at 300.
    EXPECT_EQ(start.ui().state().mainSidebarWidth, 13);
    scheduler.advance(100);
    // The store holds a percentage of the splitter's width, not pixels: a pane of 196 in a
    // splitter of 1200 would be stored as 16.33.
    EXPECT_NEAR(start.ui().state().mainSidebarWidth, (before[0] + 40) * 100.0 / splitter->width(), 0.01);
    EXPECT_EQ(layoutChanges.count(), 1); // one write after the last movement; the scene sidebar kept its size
    EXPECT_EQ(start.ui().state().sceneSidebarWidth, 20);
    EXPECT_NEAR(*start.desktop().mainSidebarPercent(), start.ui().state().mainSidebarWidth, 0.01);
}

TEST_F(MainWindowTest, SecondarySidebarFollowsTheViewTheToggleAndTheOpenScript)
{
    Window start(scheduler);
    AppFrame& frame = start.frame();
    // Asks the layout again on each call, because the panels change with every navigation below;
    // null means no secondary sidebar.
    const auto secondary = [&] { return frame.desktopLayout()->panels().secondarySidebar; };
    EXPECT_EQ(secondary(), frame.secondarySidebarOf(View::Script));

    start.ui().setShowSceneSidebar(false);
    EXPECT_EQ(secondary(), nullptr);
    start.ui().navigateTo(View::Trash); // the trash list does not respect the toggle
    EXPECT_EQ(secondary(), frame.secondarySidebarOf(View::Trash));
    EXPECT_EQ(frame.currentViewWidget(), frame.viewWidget(View::Trash));
    start.ui().navigateTo(View::Favorites);
    EXPECT_EQ(secondary(), nullptr);

    // The toggle is switched on first, so the null after it can only come from the missing script.
    start.ui().setShowSceneSidebar(true);
    start.ui().navigateToScript(); // no script is open any more
    EXPECT_EQ(secondary(), nullptr);
    EXPECT_EQ(frame.scriptView()->viewState(), ScriptView::State::NoScript);
}

TEST_F(MainWindowTest, LeavingTheScriptViewForSettingsClearsTheActiveScript)
{
    Window start(scheduler);
    QSignalSpy titles(start.window.get(), &MainWindow::pageTitleChanged);
    // Goes through the sidebar's real entry, so the click, the store and the check mark are
    // covered together.
    start.frame().mainSidebar()->settingsEntry()->click();
    EXPECT_EQ(start.ui().state().currentView, View::Settings);
    EXPECT_TRUE(start.frame().mainSidebar()->settingsEntry()->isChecked());
    EXPECT_FALSE(start.script().activeScriptId());
    EXPECT_EQ(start.window->editor()->session(), nullptr);
    EXPECT_EQ(start.window->pageTitle(), QStringLiteral("Settings / Lumora"));
    EXPECT_EQ(start.frame().settingsView()->currentTab(), QStringLiteral("editor"));

    start.ui().navigateToScript();
    EXPECT_FALSE(start.script().activeScriptId());
    EXPECT_EQ(start.window->pageTitle(), QStringLiteral("Lumora"));
    EXPECT_FALSE(start.frame().mainSidebar()->settingsEntry()->isChecked());
    ScriptView* view = start.frame().scriptView();
    EXPECT_EQ(view->viewState(), ScriptView::State::NoScript);
    EXPECT_EQ(view->greeting(), QStringLiteral("Welcome, Guest!"));
    // Two changes at least, one on entering settings and one on leaving; the check also guards
    // last(), which needs a list that is not empty.
    ASSERT_GE(titles.count(), 2);
    EXPECT_EQ(titles.last().first().toString(), QStringLiteral("Lumora"));
    // The native window title stays the same throughout; only the page title follows the view.
    EXPECT_EQ(start.window->windowTitle(), QStringLiteral("Lumora"));

    // The button does no more than raise the store flag that asks for the dialog.
    view->newScriptButton()->click();
    EXPECT_TRUE(start.ui().state().showNewScriptDialog);
}

TEST_F(MainWindowTest, NewProjectDialogCreatesTheProjectAndClearsItsFlag)
{
    Window start(scheduler);
    // The tooltip names the bound keys after the action's text.
    EXPECT_TRUE(start.frame().mainSidebar()->createProjectButton()->toolTip().startsWith(QStringLiteral("Create new project (")));
    start.frame().mainSidebar()->createProjectButton()->click();
    ASSERT_TRUE(start.ui().state().showNewProjectDialog);
    // The flag in the store drives the dialog: raising it opens one at once, whether a button or a
    // setter did so, and closing the dialog lowers it again.
    WindowDialogs* dialogs = start.window->dialogs();
    ASSERT_NE(dialogs->openDialog(), nullptr);
    // The spaces around the name are there to be trimmed; the project is looked up below without
    // them.
    dialogs->nameField()->setText(QStringLiteral("  Second Draft "));
    // Relies on the creating button being the first in the box.
    auto* create = dialogs->openDialog()->findChild<QDialogButtonBox*>()->buttons().first();
    create->click();
    EXPECT_FALSE(start.ui().state().showNewProjectDialog);
    const auto& projects = start.window->context().projectsStore().privateProjects();
    // The sample project plus the new one. The search below does not depend on their order.
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_TRUE(std::any_of(projects.begin(), projects.end(),
                            [](const ProjectNode& p) { return p.name == QStringLiteral("Second Draft"); }));

    // Closing without creating clears the flag as well.
    start.ui().setShowNewProjectDialog(true);
    ASSERT_NE(dialogs->openDialog(), nullptr);
    dialogs->openDialog()->reject();
    EXPECT_FALSE(start.ui().state().showNewProjectDialog);
    EXPECT_EQ(start.window->context().projectsStore().privateProjects().size(), 2u);
}

TEST(PageTitle, FollowsTheViewAndTheOpenScript)
{
    struct Case {
        const char* name;
        View view;
        // Empty means that no script is open; a present but empty string is an open script without
        // a title. Both give the bare application name in the script view.
        std::optional<QString> script;
        QString expected;
    };
    const Case cases[] = {
        {"script with a title", View::Script, QStringLiteral("Pilot"), QStringLiteral("Pilot / Lumora")},
        {"script without a title", View::Script, QString(), QStringLiteral("Lumora")},
        {"no script", View::Script, std::nullopt, QStringLiteral("Lumora")},
        {"trash", View::Trash, std::nullopt, QStringLiteral("Trash / Lumora")},
        {"settings ignores the script", View::Settings, QStringLiteral("Pilot"), QStringLiteral("Settings / Lumora")},
        {"favorites", View::Favorites, std::nullopt, QStringLiteral("Favorites / Lumora")},
        {"scenes", View::Scenes, std::nullopt, QStringLiteral("Scenes / Lumora")},
        {"characters", View::Characters, std::nullopt, QStringLiteral("Characters / Lumora")},
        {"locations", View::Locations, std::nullopt, QStringLiteral("Locations / Lumora")},
        {"project", View::Project, std::nullopt, QStringLiteral("Project / Lumora")},
    };
    // The checks do not stop the loop, so one run reports each failing case by name.
    for (const Case& c : cases)
        EXPECT_EQ(pageTitleFor(c.view, c.script), c.expected) << c.name;
}

// The product is cut to whole pixels, not rounded: 376 * 0.85 is 319.6 and gives 319, while 377
// gives 320.45 and so 320. 767 would give 651 and is held at 320; 300 gives exactly 255.
TEST(Drawer, TakesEightyFivePercentOfTheWidthUpTo320Pixels)
{
    struct Case {
        int area;
        int expected;
    };
    for (const Case c : {Case{767, 320}, Case{377, 320}, Case{376, 319}, Case{300, 255}})
        EXPECT_EQ(Drawer::widthFor(c.area), c.expected) << c.area;
}

} // namespace
