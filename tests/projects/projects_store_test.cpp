/*
 * Exercises the projects store through a complete ProjectsRun: loading and ordering the tree, then
 * creating, renaming, moving, reordering, favouriting and deleting. A test seeds records first,
 * builds a run that loads them, calls the store and compares up to three places: the nodes in
 * memory, the records in the database and the order lists of the interface state. Restarting over
 * the same database shows what was really saved. Opening a script finishes on the fixture's
 * scheduler, so tests run it before they look at the editor.
 */
#include "common/error.h"
#include "common/log.h"
#include "projects/projects_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");

class ProjectsStoreTest : public ::testing::Test, public RecordServicesFixture {
protected:
    // Builds the run on first use and returns the same one until restart(). It does not load the
    // tree, so a test can attach signal spies before the first load.
    ProjectsRun& run()
    {
        if (!m_run)
            m_run = std::make_unique<ProjectsRun>(*this, USER);
        return *m_run;
    }
    // A new run over the same database, as after quitting and starting again.
    ProjectsRun& restart()
    {
        // Destroys the old run before the new one reads the database; references taken from the
        // old run are dead from here on.
        m_run.reset();
        run().projects.loadProjectsFromDB(USER);
        return *m_run;
    }
    void setOrder(const SidebarOrder& order)
    {
        // Has to come before restart(), because a run reads the stored order once, while it is
        // being built.
        preferences.savePreferences(Record{{"id", "prefs-user-1"}, {"userId", USER}, {"uiOrder", order.toJson()}});
    }
    template <typename F>
    QString errorOf(F action)
    {
        // Catches Error alone; another exception type ends the test as a failure. The text
        // returned when nothing is thrown differs from the expected messages, so a missing error
        // shows up in the comparison.
        try {
            action();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    std::unique_ptr<ProjectsRun> m_run;
};

TEST_F(ProjectsStoreTest, ProjectOrderFollowsTheSectionListsWithUnlistedProjectsLast)
{
    struct Case {
        const char* name;
        QStringList privateOrder;
        QStringList publicOrder;
        QStringList expectedPrivate;
        QStringList expectedPublic;
    };
    // In the third case project-gone matches nothing and project-b comes first, then project-a and
    // project-c follow in database order. In the fourth, project-q is public and does not count in
    // the private list, so project-c leads and the other two follow.
    const Case cases[] = {
        {"no order: database order", {}, {}, {"project-a", "project-b", "project-c"}, {"project-p", "project-q"}},
        {"full order", {"project-c", "project-a", "project-b"}, {"project-q", "project-p"},
         {"project-c", "project-a", "project-b"}, {"project-q", "project-p"}},
        {"absent ids ignored, unlisted after", {"project-gone", "project-b"}, {"project-q"},
         {"project-b", "project-a", "project-c"}, {"project-q", "project-p"}},
        {"a list of the other section does not apply", {"project-q", "project-c"}, {},
         {"project-c", "project-a", "project-b"}, {"project-p", "project-q"}},
    };
    // Saved out of id order, so the expected a, b, c cannot come from the order of insertion.
    for (const char* id : {"project-c", "project-a", "project-b"})
        putProject(id, id, true, USER);
    for (const char* id : {"project-q", "project-p"})
        putProject(id, id, false, USER);
    // These two are in none of the expected lists: a project of another user and a trashed one
    // must both stay out of the tree.
    putProject("project-z", "other owner", true, "user-2");
    putProject("project-t", "trashed", true, USER, 50);
    // The projects stay the same from case to case; just the preferences record is rewritten, and
    // restart() makes the new order take effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarOrder order;
        order.privateProjects = c.privateOrder;
        order.publicProjects = c.publicOrder;
        setOrder(order);
        ProjectsRun& r = restart();
        EXPECT_EQ(projectIds(r.projects.privateProjects()), c.expectedPrivate);
        EXPECT_EQ(projectIds(r.projects.publicProjects()), c.expectedPublic);
    }
}

TEST_F(ProjectsStoreTest, ScriptOrderFollowsTheProjectsListWithUnlistedScriptsLast)
{
    putProject("project-1", "P", true, USER);
    for (const char* id : {"script-c", "script-a", "script-b"})
        putScript(id, id, "project-1");
    putScript("script-t", "trashed", "project-1", 10);
    struct Case {
        const char* name;
        QStringList order;
        QStringList expected;
    };
    // In the second case script-gone is skipped, script-c and script-a keep their listed order,
    // and script-b, which the list leaves out, comes last. The trashed script-t appears in neither
    // result.
    const Case cases[] = {
        {"no list: by id", {}, {"script-a", "script-b", "script-c"}},
        {"listed first", {"script-c", "script-gone", "script-a"}, {"script-c", "script-a", "script-b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarOrder order;
        // With no order given, the project gets no entry, which is the state of a project whose
        // scripts were not arranged yet.
        if (!c.order.isEmpty())
            order.scripts.insert("project-1", c.order);
        setOrder(order);
        EXPECT_EQ(scriptIds(restart().projects.findProject("project-1")), c.expected);
    }
}

TEST_F(ProjectsStoreTest, UnreadableOrderTextFallsBackToDatabaseOrder)
{
    putProject("project-b", "B", true, USER);
    putProject("project-a", "A", true, USER);
    // This text is not valid JSON. The load must go on as if no order were stored and must not
    // fail, so the projects come back by id although project-b was saved first.
    preferences.savePreferences(Record{{"id", "prefs-user-1"}, {"userId", USER}, {"uiOrder", "{not json"}});
    EXPECT_EQ(projectIds(restart().projects.privateProjects()), (QStringList{"project-a", "project-b"}));
}

TEST_F(ProjectsStoreTest, ScriptNodesCarryTheirEntitiesAndScenesNameTheirCharactersInOrder)
{
    putProject("project-1", "P", true, USER);
    putScript("script-1", "One", "project-1");
    db->setFields(Collection::Scripts, "script-1", Record{{"isFavorite", true}});
    putEntity(Collection::Characters, "char-ann", "ANN", "script-1");
    putEntity(Collection::Characters, "char-bob", "BOB", "script-1");
    putEntity(Collection::Locations, "loc-1", "Kitchen", "script-1");
    putEntity(Collection::Props, "prop-1", "Kettle", "script-1");
    // Saved before scene-1 but with document order 5 against 1, so it has to come second in the
    // node.
    putScene("scene-2", "script-1", 5, {"char-bob", "char-gone", "char-ann"});
    putScene("scene-1", "script-1", 1);

    const ScriptNode* node = restart().projects.findScript("script-1");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isFavorite);
    ASSERT_EQ(node->scenes.size(), 2u);
    EXPECT_EQ(node->scenes[0].id, "scene-1");
    EXPECT_EQ(node->scenes[1].documentOrder, 5);
    // The id char-gone has no character record and is dropped. The other two keep the order of the
    // scene's own list, so BOB stays ahead of ANN although the names sort the other way.
    ASSERT_EQ(node->scenes[1].characters.size(), 2u);
    EXPECT_EQ(node->scenes[1].characters[0].name, "BOB");
    EXPECT_EQ(node->scenes[1].characters[1].name, "ANN");
    EXPECT_EQ(node->locations.at(0).name, "Kitchen");
    EXPECT_EQ(node->props.at(0).name, "Kettle");
    // run() returns the run that restart() just built, so this asks the same loaded tree.
    EXPECT_EQ(run().projects.getFavoriteScripts().size(), 1u);
}

TEST_F(ProjectsStoreTest, LoadingAnnouncesTheLoadingFlagAndTheNewTree)
{
    putProject("project-1", "P", true, USER);
    ProjectsRun& r = run();
    // Attached after the run is built and before the load, so the signals of this one load are
    // counted.
    QSignalSpy loading(&r.projects, &ProjectsStore::isLoadingProjectsChanged);
    QSignalSpy changed(&r.projects, &ProjectsStore::projectsChanged);
    r.projects.loadProjectsFromDB(USER);
    // The flag is announced twice, first as true and then as false, and both signals have arrived
    // by the time the load returns.
    ASSERT_EQ(loading.count(), 2);
    EXPECT_TRUE(loading.at(0).at(0).toBool());
    EXPECT_FALSE(loading.at(1).at(0).toBool());
    // One signal covers the whole load, so listeners do not refresh for separate projects.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(r.projects.isLoadingProjects());
    EXPECT_EQ(r.projects.currentUserId(), USER);
}

TEST_F(ProjectsStoreTest, CreatingAProjectAndAScriptSavesThemAndOpensTheScript)
{
    ProjectsRun& r = run();
    r.projects.loadProjectsFromDB(USER);
    const QString projectId = r.projects.createProject("Pilot", false, USER);
    EXPECT_TRUE(projectId.startsWith("project-"));
    // The id is the prefix followed by 12 characters.
    EXPECT_EQ(projectId.size(), QStringLiteral("project-").size() + 12);
    const Record project = *stored(Collection::Projects, projectId);
    EXPECT_EQ(stringField(project, "name"), "Pilot");
    // The fallback is true, so a record without the field fails the check and does not pass for a
    // public project.
    EXPECT_FALSE(boolField(project, "isPrivate", true));
    EXPECT_EQ(stringField(project, "userId"), USER);
    EXPECT_EQ(projectIds(r.projects.publicProjects()), QStringList{projectId});
    EXPECT_EQ(r.ui.order.publicProjects, QStringList{projectId});

    const QString scriptId = r.projects.createScript("Episode 1", projectId);
    const Record script = *stored(Collection::Scripts, scriptId);
    EXPECT_EQ(stringField(script, "title"), "Episode 1");
    EXPECT_EQ(stringField(script, "projectId"), projectId);
    // A new script is stored without a content field; the empty editor text further down shows
    // that opening it copes with that.
    EXPECT_FALSE(hasField(script, "content"));
    EXPECT_EQ(scriptIds(r.projects.findProject(projectId)), QStringList{scriptId});
    EXPECT_EQ(r.ui.order.scripts.value(projectId), QStringList{scriptId});
    // Creating a script also unfolds its project, which nothing in this test did before.
    EXPECT_TRUE(r.ui.isOpen(TreeUiState::Node::Project, projectId));

    // createScript reaches the loader through the opener that ProjectsRun sets, and the open
    // completes when the scheduler runs.
    scheduler.runDue();
    EXPECT_EQ(r.scriptStore.activeScriptId(), scriptId);
    EXPECT_EQ(r.scriptStore.editorContent(), QString());
    EXPECT_EQ(r.projects.activeItemId(), scriptId);

    EXPECT_EQ(errorOf([&] { r.projects.createScript("Lost", "project-missing"); }), "Project not found");
}

TEST_F(ProjectsStoreTest, RenamingSavesTheRecordAndUpdatesTheNodeAndTheOpenScript)
{
    putProject("project-1", "P", true, USER);
    putScript("script-1", "One", "project-1");
    ProjectsRun& r = restart();
    // The script is open during the rename, because the loader keeps its own copy of the title
    // that has to change along with the record and the node.
    r.loader.openScript("script-1");
    scheduler.runDue();

    r.projects.renameProject("project-1", "Feature", true, USER);
    r.projects.renameScript("script-1", "Draft Two", "project-1");
    EXPECT_EQ(stringField(*stored(Collection::Projects, "project-1"), "name"), "Feature");
    EXPECT_EQ(stringField(*stored(Collection::Scripts, "script-1"), "title"), "Draft Two");
    EXPECT_EQ(r.projects.findProject("project-1")->name, "Feature");
    EXPECT_EQ(r.projects.findScript("script-1")->title, "Draft Two");
    EXPECT_EQ(r.loader.openedScript()->script.title, "Draft Two");

    LogCapture logs;
    // The failure has to be seen twice: as an Error for the caller and as a line in the log.
    EXPECT_EQ(errorOf([&] { r.projects.renameScript("", "x", "project-1"); }), "Script ID is required");
    EXPECT_TRUE(logs.contains("[ProjectsStore] Error renaming script: Script ID is required"));
}

TEST_F(ProjectsStoreTest, MovingAScriptToTheTopOfAnotherProjectKeepsItThereAfterARestart)
{
    putProject("project-1", "A", true, USER);
    putProject("project-2", "B", true, USER);
    putScript("script-1", "One", "project-1");
    putScript("script-2", "Two", "project-1");
    putScript("script-3", "Three", "project-2");
    putScript("script-4", "Four", "project-2");
    ProjectsRun& r = restart();

    // Index 0 puts script-2 ahead of script-3 and script-4. The projectId in the record decides
    // under which project a script loads, and the saved order list decides its position there.
    r.projects.moveScriptBetweenProjects("script-2", "project-1", "project-2", 0);
    EXPECT_EQ(scriptIds(r.projects.findProject("project-1")), QStringList{"script-1"});
    EXPECT_EQ(scriptIds(r.projects.findProject("project-2")), (QStringList{"script-2", "script-3", "script-4"}));
    EXPECT_EQ(stringField(*stored(Collection::Scripts, "script-2"), "projectId"), "project-2");

    // The first reference is dead after this restart, so the rest of the test uses the new one.
    ProjectsRun& again = restart();
    EXPECT_EQ(scriptIds(again.projects.findProject("project-2")), (QStringList{"script-2", "script-3", "script-4"}));
    EXPECT_EQ(scriptIds(again.projects.findProject("project-1")), QStringList{"script-1"});

    // Unknown projects or a script not in the source change nothing.
    again.projects.moveScriptBetweenProjects("script-1", "project-1", "project-x", 0);
    again.projects.moveScriptBetweenProjects("script-9", "project-1", "project-2", 0);
    EXPECT_EQ(scriptIds(again.projects.findProject("project-1")), QStringList{"script-1"});
}

TEST_F(ProjectsStoreTest, ReorderingChangesOnlyTheTreeAndTheOrderLists)
{
    for (const char* id : {"project-a", "project-b", "project-c"})
        putProject(id, id, true, USER);
    for (const char* id : {"script-a", "script-b", "script-c"})
        putScript(id, id, "project-a");
    // No order was stored, so the lists start by id: project-a, project-b, project-c and the same
    // for the scripts.
    ProjectsRun& r = restart();
    queuedSummary(); // forget the preference writes of the start

    r.projects.reorderProject("project-c", 0, true);
    // Moving script-a out of a, b, c and past the end gives b, c, a; an index that is too large is
    // cut down and not refused.
    r.projects.reorderScript("script-a", "project-a", 99); // past the end: last
    EXPECT_EQ(projectIds(r.projects.privateProjects()), (QStringList{"project-c", "project-a", "project-b"}));
    EXPECT_EQ(r.ui.order.privateProjects, (QStringList{"project-c", "project-a", "project-b"}));
    EXPECT_EQ(r.ui.order.scripts.value("project-a"), (QStringList{"script-b", "script-c", "script-a"}));
    // Reordering may write the preferences record and nothing else, so a queued change to a
    // project or script record fails here. Create and update are both accepted, as this test
    // stored no preferences itself.
    for (const QString& line : queuedSummary())
        EXPECT_TRUE(line.startsWith("create user_preferences") || line.startsWith("update user_preferences"))
            << line.toStdString();

    // Attached after the two real reorders, so the three calls below have to leave the count at 0.
    QSignalSpy changed(&r.projects, &ProjectsStore::projectsChanged);
    r.projects.reorderProject("project-c", 0, true);   // already there
    r.projects.reorderProject("project-x", 1, true);   // unknown
    r.projects.reorderProject("project-a", 0, false);  // not in that section
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ProjectsStoreTest, MovingAProjectToTheOtherSectionSavesItAndMovesItsOrderEntry)
{
    putProject("project-a", "A", true, USER);
    putProject("project-b", "B", true, USER);
    putProject("project-p", "P", false, USER);
    putScript("script-1", "One", "project-a");
    putScript("script-2", "Two", "project-a");
    SidebarOrder order;
    // Both lists run against the id order, so an order that was lost and rebuilt from the database
    // would be noticed.
    order.privateProjects = {"project-b", "project-a"};
    order.publicProjects = {"project-p"};
    order.scripts.insert("project-a", {"script-2", "script-1"});
    setOrder(order);
    ProjectsRun& r = restart();

    // The project goes to the end of the other section, giving project-p, project-a. By id it
    // would come first, so the result shows that it was appended.
    r.projects.moveProjectBetweenSections("project-a", false, USER);
    EXPECT_EQ(projectIds(r.projects.privateProjects()), QStringList{"project-b"});
    EXPECT_EQ(projectIds(r.projects.publicProjects()), (QStringList{"project-p", "project-a"}));
    EXPECT_FALSE(boolField(*stored(Collection::Projects, "project-a"), "isPrivate", true));
    EXPECT_EQ(r.ui.order.privateProjects, QStringList{"project-b"});
    EXPECT_EQ(r.ui.order.publicProjects, (QStringList{"project-p", "project-a"}));
    // The script order must outlive the move. The interface state's removeProjectFromOrder drops
    // that list, so a move cannot be made from that call alone.
    EXPECT_EQ(r.ui.order.scripts.value("project-a"), (QStringList{"script-2", "script-1"}));

    QSignalSpy changed(&r.projects, &ProjectsStore::projectsChanged);
    // The project is public by now, and project-x does not exist; neither call may announce a new
    // tree.
    r.projects.moveProjectBetweenSections("project-a", false, USER);
    r.projects.moveProjectBetweenSections("project-x", true, USER);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ProjectsStoreTest, TogglingAFavoriteFlipsTheRecordAndTheNode)
{
    putProject("project-1", "P", true, USER);
    putScript("script-1", "One", "project-1");
    ProjectsRun& r = restart();

    r.projects.toggleScriptFavorite("script-1", "project-1");
    EXPECT_TRUE(r.projects.findScript("script-1")->isFavorite);
    EXPECT_TRUE(boolField(*stored(Collection::Scripts, "script-1"), "isFavorite"));
    r.projects.toggleScriptFavorite("script-1", "project-1");
    // The fallback is true here, so the field has to be stored as false and not merely be absent.
    EXPECT_FALSE(boolField(*stored(Collection::Scripts, "script-1"), "isFavorite", true));

    EXPECT_EQ(errorOf([&] { r.projects.toggleScriptFavorite("script-x", "project-1"); }), "Script not found");
    EXPECT_EQ(errorOf([&] { r.projects.toggleScriptFavorite("script-1", "project-x"); }), "Project not found");
    // Removes the record behind the store's back while the node stays in the tree. The lookups
    // that gave the two errors above now succeed, and the failure comes from the write itself.
    db->remove(Collection::Scripts, "script-1");
    LogCapture logs;
    EXPECT_EQ(errorOf([&] { r.projects.toggleScriptFavorite("script-1", "project-1"); }),
              "Failed to update favorite status");
    EXPECT_TRUE(logs.contains("[ProjectsStore] Error toggling script favorite: Failed to update favorite status"));
}

TEST_F(ProjectsStoreTest, DeletingAProjectTrashesItOnlyWhenItHasScripts)
{
    struct Case {
        const char* name;
        std::vector<std::optional<qint64>> scripts; // deletedAt of each script
        bool inTrash;
    };
    // A trashed script counts as a script. In the second case the project looks empty in the tree,
    // yet it goes to the trash, which keeps it available to the script that is still stored under
    // it.
    const Case cases[] = {
        {"no scripts: gone for good", {}, false},
        {"only trashed scripts: to the trash", {100}, true},
        {"live scripts: to the trash", {std::nullopt, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putProject("project-1", "P", true, USER);
        for (size_t i = 0; i < c.scripts.size(); ++i)
            putScript(QStringLiteral("script-%1").arg(i), "S", "project-1", c.scripts[i]);
        ProjectsRun& r = restart();
        r.trash.loadTrash(USER);
        // The trash is read below without another loadTrash call, so deleting has to bring its
        // list up to date.
        r.projects.deleteProject("project-1", true);

        EXPECT_TRUE(r.projects.privateProjects().empty());
        // A project in the trash keeps its record; one that had no scripts loses it.
        EXPECT_EQ(stored(Collection::Projects, "project-1").has_value(), c.inTrash);
        EXPECT_EQ(r.trash.trashedProjects().size(), c.inTrash ? 1u : 0u);
        // The next case uses the same ids, so the records are cleared by hand. In the first round
        // there is nothing left to remove, which is fine here.
        db->removeMany(Collection::Projects, {"project-1"});
        db->removeMany(Collection::Scripts, {"script-0", "script-1"});
    }
}

TEST_F(ProjectsStoreTest, DeletingAProjectClosesItsOpenScriptAndCollapsesItsNodes)
{
    putProject("project-1", "P", true, USER);
    putScript("script-1", "One", "project-1");
    ProjectsRun& r = restart();
    r.loader.openScript("script-1");
    scheduler.runDue();
    ASSERT_EQ(r.projects.activeItemId(), "script-1");
    // The project node is kept under the project's id, the script and scenes nodes under the
    // script's id, so deleting has to clear entries under both.
    for (auto node : {TreeUiState::Node::Project, TreeUiState::Node::Script, TreeUiState::Node::Scenes})
        r.ui.toggle(node, node == TreeUiState::Node::Project ? "project-1" : "script-1");

    r.projects.deleteProject("project-1", true);
    // Deleting the project clears the active item in the tree, the active script and the editor
    // text together, so the editor does not go on showing a script that left the tree.
    EXPECT_FALSE(r.projects.activeItemId());
    EXPECT_FALSE(r.scriptStore.activeScriptId());
    EXPECT_EQ(r.scriptStore.editorContent(), QString());
    // The map keeps a key for a kind of node once it was toggled, so the sets are checked for
    // emptiness and not the map.
    for (const auto& [node, ids] : r.ui.open)
        EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(r.trash.trashedProjects().size(), 1u); // the trash was reloaded
}

TEST_F(ProjectsStoreTest, DeletingAScriptSendsItToTheTrashAndForgetsItsPlace)
{
    putProject("project-1", "P", true, USER);
    putScript("script-1", "One", "project-1");
    putScript("script-2", "Two", "project-1");
    SidebarOrder order;
    order.scripts.insert("project-1", {"script-2", "script-1"});
    setOrder(order);
    // Saves the preferences again, this time with an active script, because setOrder() does not
    // write that field. The new run reads it as its last active script.
    preferences.savePreferences(Record{{"id", "prefs-user-1"}, {"userId", USER}, {"uiOrder", order.toJson()},
                                       {"activeScriptId", "script-2"}});
    ProjectsRun& r = restart();
    // Marks the script as active without opening it, so this test does not depend on the loader or
    // the scheduler.
    r.projects.setActiveItemId(QStringLiteral("script-2"));
    r.ui.toggle(TreeUiState::Node::Characters, "script-2");

    r.projects.deleteScript("script-2", "project-1");
    EXPECT_EQ(scriptIds(r.projects.findProject("project-1")), QStringList{"script-1"});
    // The record stays in the database and is marked with the time of deletion, unlike a project
    // without scripts, which is removed.
    EXPECT_GT(intField(*stored(Collection::Scripts, "script-2"), "deletedAt"), 0);
    EXPECT_FALSE(r.projects.activeItemId());
    EXPECT_FALSE(r.ui.isOpen(TreeUiState::Node::Characters, "script-2"));
    // The id also leaves the order list, which was script-2, script-1 before; the other entry
    // keeps its place.
    EXPECT_EQ(r.ui.order.scripts.value("project-1"), QStringList{"script-1"});
    // This counts explicit savePreferences() calls; the order change writes through persist() and
    // does not add to it.
    EXPECT_EQ(r.ui.preferenceSaves, 1); // it was the last active script
    ASSERT_EQ(r.trash.trashedScripts().size(), 1u);
    // The trash entry names the project the script came from, which a user needs to tell scripts
    // with equal titles apart.
    EXPECT_EQ(r.trash.trashedScripts()[0].projectName, "P");

    EXPECT_EQ(errorOf([&] { r.projects.deleteScript("script-x", "project-1"); }), "Failed to soft delete script");
}

} // namespace
