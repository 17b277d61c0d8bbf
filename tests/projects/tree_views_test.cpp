/*
 * Drives the project tree, the trash and the favourites as widgets over real stores and a real
 * database. A click or menu entry goes through the view into a store, and the tests then check
 * both the stored state and what the view shows after it. Opening a script is deferred on the
 * scheduler, so tests that click or open one call runDue() before looking at the editor. Toasts
 * are collected in a list, and confirmation questions are answered by a function the test
 * supplies.
 */
#include "editor/script_store.h"
#include "kit/notifier.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/trash_store.h"
#include "projects/ui/favorites_view.h"
#include "projects/ui/project_tree_view.h"
#include "projects/ui/trash_view.h"
#include "projects/tree_view_driver.h"
#include "state/ui_store.h"
#include "storage/record_services_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");

// A document in the editor's JSON form with a single action paragraph. The words are inserted
// unescaped, so a quote or backslash in them would break the JSON.
QString documentWith(const QString& words)
{
    return QStringLiteral("{\"root\":{\"children\":[{\"children\":[{\"detail\":0,\"format\":0,\"mode\":\"normal\","
                          "\"style\":\"\",\"text\":\"%1\",\"type\":\"text\",\"version\":1}],\"direction\":\"ltr\","
                          "\"format\":\"\",\"indent\":0,\"type\":\"script-paragraph\",\"version\":1,\"scriptType\":\"action\"}],"
                          "\"direction\":\"ltr\",\"format\":\"\",\"indent\":0,\"type\":\"root\",\"version\":1}}")
        .arg(words);
}

// The project side of one run over a real database, with the real interface state.
class TreeViewsTest : public ::testing::Test, public RecordServicesFixture {
protected:
    void SetUp() override
    {
        putProject("p-film", "Film", true, USER);
        putProject("p-other", "Other", true, USER);
        putScript("s-one", "One", "p-film");
        putScript("s-two", "Two", "p-film");
        putScript("s-three", "Three", "p-other");
        content.saveScript(Record{{"id", "s-one"}, {"content", documentWith("Rain on the window.")}});
        content.saveScript(Record{{"id", "s-two"}, {"content", documentWith("Two begins.")}});
        // The tree is constructed before the loader and cannot receive it then, so the opener is
        // connected here. The lambda uses the loader only when a script is opened.
        tree.setScriptOpener([this](const QString& id) { loader.openScript(id); });
        // Loading comes after the records are in place; records added later by a test need another
        // load before the tree knows them.
        tree.loadProjectsFromDB(USER);
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind, const QString& text) { toasts << text; });
    }

    // Takes over the menu, which is destroyed on return. The text must equal the entry's exactly,
    // and a missing entry fails the test. A failed assertion in here ends only this helper, not
    // the test that called it.
    static void trigger(std::unique_ptr<QMenu> menu, const QString& text)
    {
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                return;
            }
        }
        FAIL() << "no menu entry " << text.toStdString();
    }

    // The order of these members matters: each is built from ones above it, and they are destroyed
    // in reverse. The interface state asks scriptStore for the active script, the tree uses both,
    // and the trash store and loader use the tree.
    ScriptStore scriptStore;
    UIStore ui{{nullptr, [&] { return scriptStore.activeScriptId(); }, scheduler, scheduler}};
    ProjectsStore tree{{RecordServicesFixture::projects, scripts, scenes, characters, locations, props, trash},
                       scriptStore, ui};
    TrashStore trashStore{{RecordServicesFixture::projects, scripts, trash}, tree, scriptStore};
    ScriptLoader loader{{*db, scripts, metadata, scenes, notes}, tree, scriptStore, ui, scheduler};
    Notifier notifier;
    QStringList toasts;
};

} // namespace

TEST_F(TreeViewsTest, TreeShowsPrivateProjectsWithBadgesAndUnfoldsThroughTheInterfaceState)
{
    ProjectTreeView view(tree, ui, loader, notifier);
    view.resize(280, 400);
    view.show();
    TreeViewDriver rows(view);
    EXPECT_EQ(rows.label(PRIVATE_SECTION_DROP_ID), QStringLiteral("Private"));
    ASSERT_TRUE(rows.shown("p-film"));
    // The badge counts the project's scripts, s-one and s-two, even while they are folded away.
    EXPECT_EQ(rows.badge("p-film"), 2);
    EXPECT_FALSE(rows.expanded("p-film"));
    EXPECT_FALSE(rows.shown("s-one"));

    // The chevron changes the open projects in the interface state, and the view unfolds the row
    // from there.
    rows.click("p-film", TreeRowPart::Chevron);
    EXPECT_TRUE(ui.state().openProjects.contains("p-film"));
    EXPECT_TRUE(rows.expanded("p-film"));
    ASSERT_TRUE(rows.shown("s-one"));
    EXPECT_NE(ui.state().currentView, View::Project) << "the chevron unfolds without opening the project";
    // A script without scenes or entities cannot unfold.
    EXPECT_FALSE(rows.expandable("s-one"));

    // The button does not create a script itself; it records the target project and asks for the
    // dialog.
    rows.click("p-other", TreeRowPart::NewScript);
    EXPECT_TRUE(ui.state().showNewScriptDialog);
    EXPECT_EQ(ui.state().newScriptTargetProjectId, QStringLiteral("p-other"));

    rows.click("p-other");
    EXPECT_EQ(ui.state().currentView, View::Project);
    EXPECT_TRUE(rows.active("p-other"));

    // Folding the section takes its projects out of the tree as well.
    rows.click(PRIVATE_SECTION_DROP_ID, TreeRowPart::Chevron);
    EXPECT_FALSE(ui.state().privateOpen);
    EXPECT_FALSE(rows.shown("p-film"));
}

TEST_F(TreeViewsTest, ScriptChildrenAreGroupedSortedAndStyled)
{
    // Stored out of alphabetical order and in mixed case, so the order and capitals seen below
    // must come from the view.
    putEntity(Collection::Characters, "c-z", "zoe", "s-one");
    putEntity(Collection::Characters, "c-a", "Adam", "s-one");
    putEntity(Collection::Characters, "c-m", "mark", "s-one");
    putScene("sc-1", "s-one", 0, {"c-a"});
    tree.loadProjectsFromDB(USER);
    // The project, the script and its characters are unfolded before the view exists, so it has to
    // pick them up from the interface state. The scenes group is left folded on purpose.
    ui.toggleProject("p-film");
    ui.toggleScript("s-one");
    ui.toggleCharacters("s-one");
    ProjectTreeView view(tree, ui, loader, notifier);
    view.resize(280, 400);
    view.show();
    TreeViewDriver rows(view);

    // A group has no record of its own, so its row id is derived from the script's id and the kind
    // of group.
    const QString characters = ProjectTreeView::groupId("s-one", "characters");
    ASSERT_TRUE(rows.shown(ProjectTreeView::groupId("s-one", "scenes")));
    EXPECT_EQ(rows.badge(characters), 3);
    EXPECT_FALSE(rows.shown(ProjectTreeView::groupId("s-one", "locations"))); // empty groups are not shown
    QStringList labels;
    for (const char* id : {"c-a", "c-m", "c-z"})
        labels << rows.label(id);
    EXPECT_EQ(labels, (QStringList{"Adam", "Mark", "Zoe"}));
    EXPECT_LT(rows.top("c-a"), rows.top("c-m"));
    EXPECT_LT(rows.top("c-m"), rows.top("c-z"));
    EXPECT_FALSE(rows.shown("sc-1")) << "the scenes group stays folded";

    // Each group's only action asks for the statistics of its script.
    QSignalSpy statistics(&view, &ProjectTreeView::statisticsRequested);
    // One menu is opened on the characters and the other on the scenes, yet both must report the
    // id of the script that owns the group.
    trigger(view.buildActionsMenu(characters), QStringLiteral("Statistics"));
    trigger(view.buildContextMenu(ProjectTreeView::groupId("s-one", "scenes")), QStringLiteral("Statistics"));
    ASSERT_EQ(statistics.count(), 2);
    EXPECT_EQ(statistics[0][0].toString(), QStringLiteral("s-one"));
    EXPECT_EQ(statistics[1][0].toString(), QStringLiteral("s-one"));

    // A click on the group's label goes to the overview of that kind, while a click on an entry
    // makes that entry the active item.
    rows.click(characters);
    EXPECT_EQ(ui.state().currentView, View::Characters);
    EXPECT_TRUE(rows.active(characters));
    rows.click("c-m");
    EXPECT_EQ(tree.activeItemId(), QStringLiteral("c-m"));
    EXPECT_TRUE(rows.active("c-m"));
}

TEST_F(TreeViewsTest, TwoQuickClicksOpenOnlyTheSecondScript)
{
    ui.toggleProject("p-film");
    ProjectTreeView view(tree, ui, loader, notifier);
    view.resize(280, 400);
    view.show();
    // The signal serves as a count of scripts that were really opened.
    QSignalSpy opened(&loader, &ScriptLoader::versionTrackingStartRequested);
    TreeViewDriver rows(view);
    // Nothing runs between the two clicks, so the request for s-one is still waiting when the one
    // for s-two arrives and replaces it. Without that, the signal would come twice.
    rows.click("s-one");
    rows.click("s-two");
    scheduler.runDue();

    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("s-two"));
    EXPECT_EQ(scriptStore.activeScriptId(), QStringLiteral("s-two"));
    EXPECT_TRUE(rows.active("s-two"));
    EXPECT_FALSE(rows.active("s-one"));
}

TEST_F(TreeViewsTest, CtrlClickOnTheLabelAsksForARenameInsteadOfOpening)
{
    ui.toggleProject("p-film");
    ProjectTreeView view(tree, ui, loader, notifier);
    view.resize(280, 400);
    view.show();
    TreeViewDriver(view).click("s-one", TreeRowPart::Label, Qt::ControlModifier);
    // Runs whatever the click may have queued. Only after that does the empty active script prove
    // that nothing was opened.
    scheduler.runDue();
    EXPECT_TRUE(ui.state().showRenameDialog);
    EXPECT_EQ(ui.state().renameDialogData, (RenameDialogData{"s-one", "One", RenameKind::Script, "p-film"}));
    EXPECT_FALSE(scriptStore.activeScriptId());
}

TEST_F(TreeViewsTest, DeletingTheOpenScriptClearsTheEditorWithAToast)
{
    ui.toggleProject("p-film");
    ProjectTreeView view(tree, ui, loader, notifier);
    loader.openScript("s-one");
    // The script must really be open before it is deleted, or the checks that the editor is
    // cleared would pass without testing anything.
    scheduler.runDue();
    ASSERT_EQ(scriptStore.activeScriptId(), QStringLiteral("s-one"));

    trigger(view.buildActionsMenu("s-one"), QStringLiteral("Delete"));

    EXPECT_EQ(toasts, QStringList{"Script moved to trash"});
    EXPECT_FALSE(scriptStore.activeScriptId());
    EXPECT_FALSE(tree.activeItemId());
    // The view is never shown here. That is fine because these lookups go through the model and
    // need no row positions.
    TreeViewDriver rows(view);
    EXPECT_FALSE(rows.shown("s-one"));
    EXPECT_EQ(rows.badge("p-film"), 1);
}

TEST_F(TreeViewsTest, DeletingProjectsToastsByWhetherTheyHeldScripts)
{
    // A project without scripts is deleted outright, while p-other, which holds s-three, goes to
    // the trash. The toast tells the two apart.
    putProject("p-empty", "Empty", true, USER);
    tree.loadProjectsFromDB(USER);
    ProjectTreeView view(tree, ui, loader, notifier);
    trigger(view.buildContextMenu("p-empty"), QStringLiteral("Delete"));
    trigger(view.buildActionsMenu("p-other"), QStringLiteral("Delete"));
    EXPECT_EQ(toasts, (QStringList{"Project deleted", "Project moved to trash"}));
    EXPECT_EQ(tree.findProject("p-other"), nullptr);
}

TEST_F(TreeViewsTest, DropsFollowTheDecisionAndNeedAUserForProjects)
{
    ui.toggleProject("p-film");
    ProjectTreeView view(tree, ui, loader, notifier);
    // dropOn() takes ids directly and skips the pointer handling, so this covers the decision and
    // its effect on the tree. A script dropped on a project row is added after the ones already
    // there.
    view.dropOn("s-one", QStringLiteral("p-other"));
    EXPECT_EQ(tree.projectOfScript("s-one"), QStringLiteral("p-other"));
    EXPECT_EQ(tree.findProject("p-other")->scripts.back().id, QStringLiteral("s-one"));

    view.dropOn("s-two", QStringLiteral("s-three")); // a script of another project: nothing
    EXPECT_EQ(tree.projectOfScript("s-two"), QStringLiteral("p-film"));

    // p-other takes the place of p-film, which was first.
    view.dropOn("p-other", QStringLiteral("p-film"));
    EXPECT_EQ(tree.privateProjects().front().id, QStringLiteral("p-other"));
    view.dropOn("p-other", PRIVATE_SECTION_DROP_ID); // already private: nothing
    EXPECT_EQ(tree.privateProjects().size(), 2u);
}

TEST_F(TreeViewsTest, TrashListsAProjectsScriptsAndRestoringOneBringsTheProjectBackWithItAlone)
{
    ProjectTreeView treeView(tree, ui, loader, notifier);
    trigger(treeView.buildActionsMenu("p-film"), QStringLiteral("Delete"));
    // The view is built before the trash is loaded, so its rows have to follow the store's change.
    TrashView view(trashStore, tree, ui, notifier, scheduler);
    trashStore.loadTrash(USER);

    // The project itself gets no row; its two scripts are listed singly, each with the project's
    // name in its detail line.
    ASSERT_EQ(view.rows().size(), 2u);
    for (QWidget* row : view.rows())
        EXPECT_TRUE(row->findChild<ElidedLabel*>("trashRowDetail")->fullText().endsWith(QStringLiteral(" · Film")));

    // Goes through the button of the row, so the restore, the toast and the refresh of both views
    // are all covered.
    view.rowFor("s-one")->findChild<QToolButton*>("rowRestoreButton")->click();

    EXPECT_EQ(toasts.back(), QStringLiteral("Script restored"));
    const ProjectNode* film = tree.findProject("p-film");
    ASSERT_NE(film, nullptr);
    ASSERT_EQ(film->scripts.size(), 1u);
    EXPECT_EQ(film->scripts.front().id, QStringLiteral("s-one"));
    // The project is live again but s-two was not restored with it, so it remains in the list as a
    // trashed script.
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.rows().front()->property("scriptId").toString(), QStringLiteral("s-two"));
    // The tree view was never told directly; it follows the project store.
    EXPECT_TRUE(treeView.indexOf("p-film").isValid());
}

TEST_F(TreeViewsTest, TrashPreviewIsReadOnlyAndEmptyingAsksFirst)
{
    tree.deleteScript("s-one", "p-film");
    TrashView view(trashStore, tree, ui, notifier, scheduler);
    std::vector<ConfirmRequest> asked;
    // Captured by reference, so changing it later changes the reply of the function already
    // installed.
    bool answer = false;
    // Replaces the question to the user. The requests are kept so that the test can see what was
    // asked.
    view.setConfirm([&](const ConfirmRequest& r) {
        asked.push_back(r);
        return answer;
    });
    trashStore.loadTrash(USER);
    EXPECT_EQ(view.previewMessage()->text(), QStringLiteral("Select a script from the trash to preview its content"));

    // A click on the row itself, not on one of its buttons, selects the script and loads its
    // preview.
    QTest::mouseClick(view.rowFor("s-one"), Qt::LeftButton);
    ASSERT_NE(view.previewEditor(), nullptr);
    EXPECT_TRUE(view.previewEditor()->isReadOnly());
    // Checks the words rather than the stored JSON, which shows that the content was parsed into a
    // document.
    EXPECT_TRUE(view.previewEditor()->toPlainText().contains(QStringLiteral("Rain on the window.")));
    EXPECT_EQ(view.previewTitle()->text(), QStringLiteral("One"));

    view.emptyButton()->click(); // declined: nothing goes
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Empty Trash?"));
    EXPECT_EQ(view.rows().size(), 1u);

    answer = true;
    view.emptyButton()->click();
    EXPECT_EQ(toasts.back(), QStringLiteral("Trash emptied"));
    EXPECT_TRUE(view.showsEmptyList());
    // The previewed script no longer exists, so the editor must go and the hint return.
    EXPECT_EQ(view.previewEditor(), nullptr);
    EXPECT_EQ(view.previewMessage()->text(), QStringLiteral("Select a script from the trash to preview its content"));
}

TEST_F(TreeViewsTest, DeletingPermanentlyFromTheListConfirmsWithTheTitle)
{
    tree.deleteScript("s-two", "p-film");
    TrashView view(trashStore, tree, ui, notifier, scheduler);
    QString askedTitle;
    view.setConfirm([&](const ConfirmRequest& r) {
        askedTitle = r.title;
        return true;
    });
    trashStore.loadTrash(USER);
    view.rowFor("s-two")->findChild<QToolButton*>("rowDeleteButton")->click();
    // The question names the script, so the user can see which one is about to go for good.
    EXPECT_EQ(askedTitle, QStringLiteral("Delete Permanently Two?"));
    EXPECT_EQ(toasts.back(), QStringLiteral("Script permanently deleted"));
    EXPECT_TRUE(view.showsEmptyList());
}

TEST_F(TreeViewsTest, RemovingTheLastFavouriteShowsTheEmptyState)
{
    tree.toggleScriptFavorite("s-one", "p-film");
    FavoritesView view(tree, ui, loader, notifier);
    view.resize(900, 500);
    ASSERT_FALSE(view.showsEmptyState());
    ASSERT_EQ(view.cards().size(), 1u);
    // The fixture gives s-one no scenes, so the card must cope with a count of zero.
    EXPECT_EQ(view.cards().front()->findChild<QLabel*>("cardScenes")->text(), QStringLiteral("0 scenes"));

    // The button sits inside a card that opens its script when clicked, so its click must not also
    // count as one on the card.
    view.cards().front()->findChild<QToolButton*>("removeFavoriteButton")->click();

    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_TRUE(view.cards().empty());
    EXPECT_TRUE(tree.getFavoriteScripts().empty());
    EXPECT_FALSE(scriptStore.activeScriptId()); // the star does not open the card
}

TEST_F(TreeViewsTest, ClickingAFavouriteCardOpensTheScript)
{
    tree.toggleScriptFavorite("s-two", "p-film");
    // Starts from the favourites page, so that the change to the script page can only come from
    // the click.
    ui.navigateTo(View::Favorites);
    FavoritesView view(tree, ui, loader, notifier);
    view.resize(900, 500);
    view.show();
    QTest::mouseClick(view.cards().front(), Qt::LeftButton, {}, QPoint(10, 10));
    // The click only queues the opening; the active script changes when the scheduler runs.
    scheduler.runDue();
    EXPECT_EQ(scriptStore.activeScriptId(), QStringLiteral("s-two"));
    EXPECT_EQ(ui.state().currentView, View::Script);
}

// Not a check: pictures of the tree, the trash with a preview and the favourites in both themes, for
// looking at by eye. Run with --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Gallery*'; the
// PNGs go to $LUMORA_GALLERY_DIR (default /tmp).
TEST_F(TreeViewsTest, DISABLED_Gallery)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    // Longer than the 260 px sidebar used below, to show how a title is shortened and how it
    // shares its row with the hover controls.
    putScript("s-long", "A very long script title that cannot fit in the sidebar", "p-film");
    for (int i = 0; i < 3; ++i)
        putScene(QStringLiteral("sc-%1").arg(i), "s-one", i);
    putEntity(Collection::Characters, "c-z", "zoe", "s-one");
    putEntity(Collection::Characters, "c-a", "Adam", "s-one");
    putEntity(Collection::Locations, "l-1", "old mill", "s-one");
    putEntity(Collection::Props, "pr-1", "lantern", "s-one");
    tree.loadProjectsFromDB(USER);
    // projectOfScript() is dereferenced unchecked, so these scripts must already be in the tree.
    // That is why the projects are loaded again just before.
    for (const char* s : {"s-one", "s-two", "s-long", "s-three"})
        tree.toggleScriptFavorite(s, *tree.projectOfScript(s));
    ui.toggleProject("p-film");
    ui.toggleScript("s-one");
    ui.toggleScenes("s-one");
    ui.toggleCharacters("s-one");
    // Deleted five minutes before the scheduler's present time, 5 * 60 * 1000 = 300000 ms.
    putScript("s-gone", "Deleted Draft", "p-other", scheduler.nowMs() - 5 * 60 * 1000);
    content.saveScript(Record{{"id", "s-gone"}, {"content", documentWith("The old ending, cut in the second draft.")}});

    // The theme applies to the whole application and is set before the views are built, so each
    // round creates its views anew.
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        const QString name = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        {
            ProjectTreeView view(tree, ui, loader, notifier);
            view.setProperty("panel", true);
            // Qt does not paint a style sheet background for a custom widget unless this attribute
            // is set.
            view.setAttribute(Qt::WA_StyledBackground);
            view.resize(260, 420);
            view.show();
            // A user without projects gives the empty tree. The real user is loaded again right
            // after the picture.
            tree.loadProjectsFromDB(QStringLiteral("nobody"));
            QApplication::processEvents(); // layouts settle before the picture; never done in the program
            view.grab().save(dir + QStringLiteral("/tree-empty-%1.png").arg(name));
            tree.loadProjectsFromDB(USER);
            tree.setActiveItemId(QStringLiteral("s-two"));
            QApplication::processEvents();
            view.grab().save(dir + QStringLiteral("/tree-%1.png").arg(name));
            TreeViewDriver(view).hover(QStringLiteral("s-long"));
            view.grab().save(dir + QStringLiteral("/tree-hover-%1.png").arg(name));
        }
        {
            TrashView view(trashStore, tree, ui, notifier, scheduler);
            view.resize(1000, 560);
            view.show();
            trashStore.setSelectedTrashItem(QStringLiteral("s-gone"), TrashItemType::Script);
            QApplication::processEvents();
            view.grab().save(dir + QStringLiteral("/trash-%1.png").arg(name));
            // Clears the selection so that the next round selects the script afresh and its new
            // view gets a preview.
            trashStore.setSelectedTrashItem(std::nullopt, TrashItemType::None);
        }
        {
            FavoritesView view(tree, ui, loader, notifier);
            view.resize(900, 420);
            view.show();
            QApplication::processEvents();
            view.grab().save(dir + QStringLiteral("/favorites-%1.png").arg(name));
        }
    }
    // The theme and style sheet belong to the application, not to this test, and would otherwise
    // stay in force for tests that run after it.
    Theme::apply(*qApp, ThemeChoice::Light);
    qApp->setStyleSheet(QString());
}

TEST_F(TreeViewsTest, DraggingAScriptByItsGripOntoAnotherProjectMovesIt)
{
    ui.toggleProject("p-film");
    ProjectTreeView view(tree, ui, loader, notifier);
    view.resize(280, 400);
    view.show();
    TreeViewDriver rows(view);
    // The grip has a place only while the pointer is over its row, so the hover must come before
    // its rectangle is read. The point is in viewport coordinates, as send() expects.
    const auto gripOf = [&](const char* id) {
        rows.hover(id);
        return view.partRect(id, TreeRowPart::Grip).center();
    };
    const QPoint start = gripOf("s-one");
    const QPoint overOther = view.rowRect("p-other").center();

    // Moves carry no button of their own, only the held one; the release below reports the left
    // button as already up. The view sees the same sequence as from a real pointer.
    rows.send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    rows.send(QEvent::MouseMove, start + QPoint(0, 4), Qt::NoButton, Qt::LeftButton); // under 8 px: still a press
    EXPECT_FALSE(view.isDragging());
    // Well past the threshold, so the press turns into a drag. Until the release, no row may show
    // its hover controls.
    rows.send(QEvent::MouseMove, overOther, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(view.isDragging());
    EXPECT_FALSE(view.hoverControlsShown("s-two"));
    EXPECT_FALSE(view.hoverControlsShown("s-one"));
    rows.send(QEvent::MouseButtonRelease, overOther, Qt::LeftButton, Qt::NoButton);

    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(tree.projectOfScript("s-one"), QStringLiteral("p-other"));
    // Qt keeps override cursors on a stack for the whole application. One left behind would keep
    // the drag cursor after the drop.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Escape cancels: the release that follows drops nothing.
    const QPoint from = gripOf("s-two");
    rows.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The rectangle is read anew because s-one has left the unfolded project, which moves the rows
    // below it.
    rows.send(QEvent::MouseMove, view.rowRect("p-other").center(), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(view.isDragging());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the viewport, the same widget that gets the mouse events.
    QApplication::sendEvent(rows.viewport(), &escape);
    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    rows.send(QEvent::MouseButtonRelease, view.rowRect("p-other").center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.projectOfScript("s-two"), QStringLiteral("p-film"));
}

TEST_F(TreeViewsTest, CompactLayoutShowsRowControlsAlwaysAndOffersNoDragging)
{
    ui.toggleProject("p-film");
    // Puts one script in the trash so that the trash view has a row to examine, and leaves s-one
    // in the tree.
    tree.deleteScript("s-two", "p-film");
    ProjectTreeView view(tree, ui, loader, notifier);
    TrashView trashView(trashStore, tree, ui, notifier, scheduler);
    view.setCompact(true);
    trashView.setCompact(true);
    view.resize(280, 400);
    trashView.resize(800, 400);
    view.show();
    trashView.show();
    // No hover precedes this check: the controls must be there from the start, as a touch screen
    // has no hovering pointer.
    EXPECT_TRUE(view.hoverControlsShown("s-one"));
    EXPECT_FALSE(view.partRect("s-one", TreeRowPart::Favorite).isEmpty());
    // An empty rectangle means the part is not shown. Without a grip there is nothing to start a
    // drag from.
    EXPECT_TRUE(view.partRect("s-one", TreeRowPart::Grip).isEmpty());
    EXPECT_TRUE(view.partRect("p-film", TreeRowPart::Badge).isEmpty());
    QWidget* row = trashView.rowFor("s-two");
    ASSERT_NE(row, nullptr);
    // isVisibleTo() asks whether the button would show whenever its row does, so the result does
    // not depend on the widgets around the row.
    EXPECT_TRUE(row->findChild<QToolButton*>("rowRestoreButton")->isVisibleTo(row));
}
