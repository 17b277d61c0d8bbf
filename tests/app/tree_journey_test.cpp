/*
 * Drives the project tree with mouse events through a whole session, ends the window and checks a
 * second one on the same data folder. The first part creates projects and scripts through the
 * store, then renames, moves and folds them through the tree. The second part compares store and
 * tree with what was left behind and makes sure the rows still react. The ids returned at creation
 * link both halves, since titles and places change on the way.
 */
#include "app/main_window_fixture.h"
#include "app/ui/window_dialogs.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"
#include "projects/tree_view_driver.h"
#include "projects/ui/project_tree_view.h"
#include "support/temp_home.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// A null project gives an empty list, so a project lost in the restart fails the comparison
// instead of crashing the test.
QStringList scriptTitles(const ProjectNode* project)
{
    QStringList titles;
    // The conditional yields a copy of the vector, which lives as long as the loop, so the
    // reference to each script stays valid.
    for (const ScriptNode& s : project ? project->scripts : std::vector<ScriptNode>{})
        titles << s.title;
    return titles;
}

// A writer organises two projects in the sidebar, quits and starts again on the same data folder.
TEST(TreeJourney, WhatIsDoneInTheTreeIsThereAfterARestartAndTheTreeStillActs)
{
    // Declared outside the block so that the data folder outlives the first window and is found
    // again by the second.
    TempHome home;
    QString film, notes, draft, other;
    {
        ManualScheduler scheduler;
        Window start(scheduler);
        ProjectsStore& projects = start.window->context().projectsStore();
        const QString user = projects.currentUserId();
        film = projects.createProject(QStringLiteral("Film"), true, user);
        notes = projects.createProject(QStringLiteral("Notes"), true, user);
        draft = projects.createScript(QStringLiteral("Draft"), film);
        other = projects.createScript(QStringLiteral("Other"), film);
        start.settle();
        start.ui().setMainSidebarWidth(20); // room for every hover control beside the names
        start.settle();
        ProjectTreeView& view = *start.window->findChild<ProjectTreeView*>();
        TreeViewDriver rows(view);
        ASSERT_TRUE(rows.expanded(film)) << "a new script unfolds its project";
        EXPECT_EQ(rows.badge(film), 2);

        // Rename by Ctrl-click on the name and the Rename dialog.
        rows.click(draft, TreeRowPart::Label, Qt::ControlModifier);
        WindowDialogs& dialogs = *start.window->dialogs();
        ASSERT_NE(dialogs.openDialog(), nullptr);
        EXPECT_EQ(dialogs.nameField()->text(), QStringLiteral("Draft"));
        // The spaces are typed on purpose: the tree must show the trimmed name.
        dialogs.nameField()->setText(QStringLiteral("  Final Draft "));
        dialogs.confirmButton()->click();
        EXPECT_EQ(rows.label(draft), QStringLiteral("Final Draft"));

        // Move a script onto the other project by its grip.
        rows.hover(other);
        const QRect gripRect = view.partRect(other, TreeRowPart::Grip);
        // An empty rectangle would mean that the row shows no grip, and a press at its centre
        // would start no drag, so the test stops here.
        ASSERT_FALSE(gripRect.isEmpty());
        const QPoint grip = gripRect.center();
        const QPoint onNotes = view.rowRect(notes).center();
        rows.send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        // In a move event no button changes, hence NoButton, while the left one is reported as
        // still held; without that it would be a hover and not a drag.
        rows.send(QEvent::MouseMove, onNotes, Qt::NoButton, Qt::LeftButton);
        rows.send(QEvent::MouseButtonRelease, onNotes, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(projects.projectOfScript(other), notes);
        // Film had two scripts, so after the move the badges must read 1 and 1: moved, not copied.
        EXPECT_EQ(rows.badge(notes), 1);
        EXPECT_EQ(rows.badge(film), 1);
        EXPECT_FALSE(rows.shown(other)) << "Notes is still folded";

        // Fold one project and unfold the other by their chevrons.
        rows.click(film, TreeRowPart::Chevron);
        rows.click(notes, TreeRowPart::Chevron);
        EXPECT_FALSE(rows.shown(draft));
        EXPECT_TRUE(rows.shown(other));
        start.settle();
    }

    ManualScheduler secondClock;
    // The first window and its clock are gone, so everything checked from here on was read back
    // from the data folder.
    Window second(secondClock);
    const ProjectsStore& projects = second.window->context().projectsStore();
    EXPECT_EQ(scriptTitles(projects.findProject(film)), QStringList{"Final Draft"});
    EXPECT_EQ(scriptTitles(projects.findProject(notes)), QStringList{"Other"});
    ProjectTreeView& view = *second.window->findChild<ProjectTreeView*>();
    TreeViewDriver rows(view);
    ASSERT_TRUE(rows.shown(film));
    EXPECT_EQ(rows.label(film), QStringLiteral("Film"));
    // Film was created first and must still stand above Notes.
    EXPECT_LT(rows.top(film), rows.top(notes));
    EXPECT_FALSE(rows.expanded(film)) << "folds survive the restart";
    EXPECT_TRUE(rows.expanded(notes));
    EXPECT_EQ(rows.label(other), QStringLiteral("Other"));
    EXPECT_FALSE(rows.shown(draft));

    // And the tree still acts: unfold, open a script by its name.
    rows.click(film, TreeRowPart::Chevron);
    ASSERT_TRUE(rows.shown(draft));
    EXPECT_EQ(rows.label(draft), QStringLiteral("Final Draft"));
    // A click with no part named opens the script. Its row can be clicked because Notes came back
    // unfolded.
    rows.click(other);
    second.settle();
    EXPECT_EQ(second.script().activeScriptId(), std::optional<QString>(other));
    EXPECT_TRUE(rows.active(other));
    EXPECT_FALSE(rows.active(draft));
}

} // namespace
