/*
 * Exercises TrashStore together with the project tree and the editor state over a real database.
 * Records are written first, then both stores load them, and each test restores, deletes or
 * previews something and checks the store's lists, the selection and the stored records. Scripts
 * of a trashed project are listed under that project, while other trashed scripts are listed as
 * loose ones. Changes made directly to the database show only after another loadTrash().
 */
#include "common/log.h"
#include "projects/projects_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");

// Project "project-t" in the trash with two scripts; "project-1" alive with one trashed script of its own
// and one live script; a trashed script whose project no longer exists.
class TrashStoreTest : public ::testing::Test, public RecordServicesFixture {
protected:
    void SetUp() override
    {
        // The last argument is the deletion time; records without one are live. The boolean tells
        // whether the project is private.
        putProject("project-t", "Trashed", false, USER, 400);
        putScript("script-t1", "T1", "project-t", 400);
        putScript("script-t2", "T2", "project-t", 400);
        putProject("project-1", "Alive", true, USER);
        putScript("script-a", "A", "project-1");
        putScript("script-l", "Loose", "project-1", 300);
        putScript("script-o", "Orphan", "project-gone", 200);
        // Created after the records so that the loads below see all of them.
        r = std::make_unique<ProjectsRun>(*this, USER);
        r->projects.loadProjectsFromDB(USER);
        r->trash.loadTrash(USER);
    }

    // Ids in the order the store lists them; the comparisons below depend on that order.
    QStringList looseIds() const
    {
        QStringList ids;
        for (const LooseTrashedScript& s : r->trash.trashedScripts())
            ids.append(s.id);
        return ids;
    }

    QStringList trashedProjectIds() const
    {
        QStringList ids;
        for (const TrashedProjectEntry& p : r->trash.trashedProjects())
            ids.append(p.id);
        return ids;
    }

    // Held by pointer because it can be built only in SetUp(), once the records exist.
    std::unique_ptr<ProjectsRun> r;
};

TEST_F(TrashStoreTest, LoadsTrashedProjectsWithTheirScriptsAndLooseScriptsNamedAfterTheirProject)
{
    ASSERT_EQ(r->trash.trashedProjects().size(), 1u);
    const TrashedProjectEntry& project = r->trash.trashedProjects()[0];
    EXPECT_EQ(project.id, "project-t");
    EXPECT_EQ(project.name, "Trashed");
    EXPECT_FALSE(project.isPrivate);
    EXPECT_EQ(project.deletedAt, 400);
    ASSERT_EQ(project.scripts.size(), 2u);
    EXPECT_EQ(project.scripts[1], (TrashedScriptEntry{"script-t2", "T2", "project-t", 400}));

    ASSERT_EQ(looseIds(), (QStringList{"script-l", "script-o"}));
    EXPECT_EQ(r->trash.trashedScripts()[0].projectName, "Alive");
    // No project record is left to take a name from, so a fixed one is shown.
    EXPECT_EQ(r->trash.trashedScripts()[1].projectName, "Deleted Project");
    EXPECT_EQ(r->trash.trashedScripts()[1].deletedAt, 200);
}

TEST_F(TrashStoreTest, ScriptsOfATrashedProjectThatAreNotTrashedShowWithDeletedAtZero)
{
    // The script stays in the trash view through its project, although nothing marks it as deleted
    // itself. The missing field reads as 0.
    db->modify(Collection::Scripts, "script-t2", [](Record rec) {
        rec.erase("deletedAt");
        return rec;
    });
    r->trash.loadTrash(USER);
    EXPECT_EQ(r->trash.trashedProjects()[0].scripts[1].deletedAt, 0);
}

TEST_F(TrashStoreTest, RestoringAProjectDropsItsEntryClearsItsSelectionAndReloadsTheTree)
{
    // The selected item is a script inside the project, not the project itself. Restoring the
    // project must clear this selection too, or it would point at an item no longer in the trash.
    r->trash.setSelectedTrashItem(QStringLiteral("script-t1"), TrashItemType::Script);
    ASSERT_TRUE(r->trash.restoreProject("project-t"));
    EXPECT_TRUE(r->trash.trashedProjects().empty());
    EXPECT_FALSE(r->trash.selectedTrashItemId());
    EXPECT_EQ(scriptIds(r->projects.findProject("project-t")), (QStringList{"script-t1", "script-t2"}));

    LogCapture logs;
    // An unknown id is reported by a false return and a log line rather than an exception.
    EXPECT_FALSE(r->trash.restoreProject("project-none"));
    EXPECT_TRUE(logs.contains("[TrashStore] Error restoring project:"));
}

TEST_F(TrashStoreTest, RestoringALooseScriptDropsItAndClosesTheEditorWhenItWasOpen)
{
    // The same script is both open in the editor and selected in the trash, so the restore has two
    // references to drop.
    r->scriptStore.setActiveScript(QStringLiteral("script-l"), QStringLiteral("{}"), std::nullopt); // a preview
    r->trash.setSelectedTrashItem(QStringLiteral("script-l"), TrashItemType::Script);
    ASSERT_TRUE(r->trash.restoreScript("script-l"));
    EXPECT_EQ(looseIds(), QStringList{"script-o"});
    EXPECT_FALSE(r->trash.selectedTrashItemId());
    EXPECT_FALSE(r->scriptStore.activeScriptId());
    // The project tree is reloaded by the restore; the test does not load it again itself.
    EXPECT_EQ(scriptIds(r->projects.findProject("project-1")), (QStringList{"script-a", "script-l"}));
}

TEST_F(TrashStoreTest, RestoringAScriptOfATrashedProjectBringsTheProjectBackWithoutItsOtherScripts)
{
    // A live script needs a live project, so restoring one script takes its project out of the
    // trash as well.
    ASSERT_TRUE(r->trash.restoreScript("script-t1"));
    EXPECT_EQ(scriptIds(r->projects.findProject("project-t")), QStringList{"script-t1"});
    // The project is out of the trash; its other script stays there, now as a loose one.
    EXPECT_TRUE(r->trash.trashedProjects().empty());
    EXPECT_EQ(looseIds(), (QStringList{"script-l", "script-o", "script-t2"}));
    EXPECT_EQ(r->trash.trashedScripts()[2].projectName, "Trashed");
}

TEST_F(TrashStoreTest, RestoringAnOrphanRecreatesItsProjectForTheCurrentUser)
{
    // The script names a project that has no record. The restore creates one under the same id, so
    // the script's reference holds again without being changed.
    ASSERT_TRUE(r->trash.restoreScript("script-o"));
    const ProjectNode* project = r->projects.findProject("project-gone");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name, "Restored Project");
    EXPECT_EQ(scriptIds(project), QStringList{"script-o"});
    EXPECT_EQ(stringField(*stored(Collection::Projects, "project-gone"), "userId"), USER);
    // The recreated project is private and comes after the existing one.
    EXPECT_EQ(projectIds(r->projects.privateProjects()), (QStringList{"project-1", "project-gone"}));
}

TEST_F(TrashStoreTest, DeletingTheLastScriptOfATrashedProjectForGoodRemovesTheProjectToo)
{
    // The count covers scripts inside trashed projects as well as loose ones: t1, t2, l and o make
    // 4. Each permanent deletion below lowers it by one.
    EXPECT_EQ(r->trash.trashedScriptCount(), 4);
    ASSERT_TRUE(r->trash.permanentlyDeleteScript("script-t1"));
    // One trashed script is left in the project, so its entry has to stay.
    EXPECT_EQ(trashedProjectIds(), QStringList{"project-t"});
    EXPECT_EQ(r->trash.trashedScriptCount(), 3);
    EXPECT_FALSE(stored(Collection::Scripts, "script-t1"));

    ASSERT_TRUE(r->trash.permanentlyDeleteScript("script-t2"));
    EXPECT_TRUE(r->trash.trashedProjects().empty());
    // The stored project goes with its last script, not just its entry in the list.
    EXPECT_FALSE(stored(Collection::Projects, "project-t"));
    EXPECT_EQ(r->trash.trashedScriptCount(), 2);
    // A live project keeps going when its last trashed script does.
    ASSERT_TRUE(r->trash.permanentlyDeleteScript("script-l"));
    EXPECT_TRUE(stored(Collection::Projects, "project-1"));
}

TEST_F(TrashStoreTest, ATrashedProjectLeftWithoutScriptsIsRemovedWhenTheTrashLoads)
{
    putProject("project-e", "Emptied", true, USER, 500);
    // Loading the trash also writes: a trashed project without scripts is deleted from the
    // database on the way, so it shows up neither in the list nor in storage.
    r->trash.loadTrash(USER);
    EXPECT_EQ(trashedProjectIds(), QStringList{"project-t"});
    EXPECT_FALSE(stored(Collection::Projects, "project-e"));
}

TEST_F(TrashStoreTest, DeletingATrashedProjectForGoodDropsItsEntryAndItsSelection)
{
    // As with a restore, a selection on one of the project's scripts must go when the project
    // does.
    r->trash.setSelectedTrashItem(QStringLiteral("script-t1"), TrashItemType::Script);
    ASSERT_TRUE(r->trash.permanentlyDeleteProject("project-t"));
    EXPECT_TRUE(r->trash.trashedProjects().empty());
    EXPECT_FALSE(r->trash.selectedTrashItemId());
    EXPECT_FALSE(stored(Collection::Projects, "project-t"));
    // Scripts are deleted along with their project, or they would be left pointing at nothing.
    EXPECT_FALSE(stored(Collection::Scripts, "script-t2"));
}

TEST_F(TrashStoreTest, EmptyingTheTrashDeletesEverythingInItAndNothingElse)
{
    r->trash.setSelectedTrashItem(QStringLiteral("script-o"), TrashItemType::Script);
    ASSERT_TRUE(r->trash.emptyTrash(USER));
    EXPECT_TRUE(r->trash.trashedProjects().empty());
    EXPECT_TRUE(r->trash.trashedScripts().empty());
    EXPECT_FALSE(r->trash.selectedTrashItemId());
    // Of project-1 only the trashed script-l is gone. The project itself and its live script
    // remain.
    EXPECT_EQ(idsOf(db->find(Collection::Scripts)), QStringList{"script-a"});
    EXPECT_EQ(idsOf(db->find(Collection::Projects)), QStringList{"project-1"});
}

TEST_F(TrashStoreTest, PreviewLoadsOnlyTrashedScripts)
{
    content.saveScript(Record{{"id", "script-l"}, {"content", QString(9000, 'a')}});
    QSignalSpy changed(&r->trash, &TrashStore::trashedScriptContentChanged);
    r->trash.loadTrashedScriptContent("script-l");
    EXPECT_EQ(r->trash.trashedScriptContent(), QString(9000, 'a'));
    EXPECT_EQ(r->trash.trashedScriptTitle(), "Loose");
    EXPECT_FALSE(r->trash.isLoadingTrashedContent());
    // A single load announces itself twice. The count is taken here, before further loads follow.
    EXPECT_EQ(changed.count(), 2);

    // script-a is not in the trash. Asking for it must also remove the preview of script-l instead
    // of leaving the old text in place.
    r->trash.loadTrashedScriptContent("script-a");
    EXPECT_FALSE(r->trash.trashedScriptContent());
    // Loaded again so that the clear below has something to drop.
    r->trash.loadTrashedScriptContent("script-l");
    r->trash.clearTrashedScriptContent();
    EXPECT_FALSE(r->trash.trashedScriptContent());
    EXPECT_FALSE(r->trash.trashedScriptTitle());
}

TEST_F(TrashStoreTest, ClearingForgetsEverything)
{
    r->trash.setSelectedTrashItem(QStringLiteral("script-o"), TrashItemType::Script);
    r->trash.clearTrash();
    EXPECT_TRUE(r->trash.trashedProjects().empty());
    EXPECT_TRUE(r->trash.trashedScripts().empty());
    EXPECT_EQ(r->trash.selectedTrashItemType(), TrashItemType::None);
    // All five scripts from the setup are still stored: t1, t2, a, l and o.
    EXPECT_EQ(db->count(Collection::Scripts), 5); // nothing left the database
}

} // namespace
