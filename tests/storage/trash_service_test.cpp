/*
 * Checks how projects and scripts go into the trash, come back out, or are deleted for good. The
 * tests call trash and then compare the stored rows, the captured log lines and the pushes waiting
 * for sync. Time comes from the fixture's scheduler, so expected timestamps are exact. The order
 * inside queuedSummary() is checked too, so reordering the service's writes breaks tests even when
 * the final rows are the same.
 */
#include "common/log.h"
#include "storage/record_services_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

class TrashServiceTest : public ::testing::Test, public RecordServicesFixture {
protected:
    // The fallback of -1 stands for a record that is not in the trash. The result of stored() is
    // dereferenced unchecked, so the record must exist; test stored() itself to see whether a
    // record was removed.
    qint64 deletedAtOf(const QString& collection, const QString& id) const
    {
        return intField(*stored(collection, id), "deletedAt", -1);
    }

    // Matches on the document id alone and returns the first hit, or null when there is none. The
    // pointer refers into the caller's vector, which must outlive it.
    const SyncQueueItem* queuedFor(const std::vector<SyncQueueItem>& items, const QString& id) const
    {
        for (const SyncQueueItem& item : items) {
            if (item.documentId == id)
                return &item;
        }
        return nullptr;
    }
};

TEST_F(TrashServiceTest, MissingRecordsAreReportedAndChangeNothing)
{
    struct Case {
        const char* log;
        std::function<bool(TrashService&)> run;
    };
    const Case cases[] = {
        {"Project project-x not found for soft delete", [](TrashService& t) { return t.softDeleteProject("project-x"); }},
        {"Project project-x not found for restore", [](TrashService& t) { return t.restoreProject("project-x"); }},
        {"Script script-x not found for soft delete", [](TrashService& t) { return t.softDeleteScript("script-x"); }},
        {"Script script-x not found for restore",
         [](TrashService& t) { return t.restoreScript("script-x", "user-1").success; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        LogCapture logs;
        EXPECT_FALSE(c.run(trash));
        EXPECT_TRUE(logs.contains(c.log));
    }
    // Restoring a script can create a project, so the zero count also shows that a missing script
    // does not set that off.
    EXPECT_TRUE(queuedSummary().isEmpty());
    EXPECT_EQ(db->count(Collection::Projects), 0);
}

TEST_F(TrashServiceTest, SoftDeletingAProjectTrashesEveryScriptWithOneTimestamp)
{
    putProject("project-1", "P", true, "user-1");
    putScript("script-1", "One", "project-1");
    putScript("script-2", "Two", "project-1", 100); // trashed on its own before
    putScript("script-3", "Other", "project-2");
    scheduler.advance(5000);
    const qint64 now = scheduler.nowMs();

    LogCapture logs;
    ASSERT_TRUE(trash.softDeleteProject("project-1"));
    EXPECT_TRUE(logs.contains("Soft deleted project project-1 and 2 scripts"));
    EXPECT_EQ(deletedAtOf(Collection::Projects, "project-1"), now);
    EXPECT_EQ(deletedAtOf(Collection::Scripts, "script-1"), now);
    // The earlier stamp of 100 is overwritten, so afterwards deletedAt no longer tells that this
    // script was trashed on its own. The 2 in the log message includes it.
    EXPECT_EQ(deletedAtOf(Collection::Scripts, "script-2"), now);
    EXPECT_EQ(deletedAtOf(Collection::Scripts, "script-3"), -1);
    EXPECT_EQ(stringField(*stored(Collection::Projects, "project-1"), "syncStatus"), "pending");
    EXPECT_EQ(queuedSummary(), (QStringList{"update scripts/script-1", "update scripts/script-2",
                                            "update projects/project-1"}));
}

TEST_F(TrashServiceTest, RestoringAProjectBringsBackEveryTrashedScriptAndClearsTheRemoteColumn)
{
    putProject("project-1", "P", true, "user-1", 300);
    putScript("script-1", "One", "project-1", 300);
    putScript("script-2", "Two", "project-1", 100); // trashed on its own before the project
    // A live script under a trashed project. It must stay live, and the 2 in the log message
    // leaves it out.
    putScript("script-3", "Three", "project-1");

    LogCapture logs;
    ASSERT_TRUE(trash.restoreProject("project-1"));
    EXPECT_TRUE(logs.contains("Restored project project-1 and 2 scripts"));
    for (const char* id : {"script-1", "script-2", "script-3"})
        EXPECT_EQ(deletedAtOf(Collection::Scripts, id), -1) << id;
    EXPECT_EQ(deletedAtOf(Collection::Projects, "project-1"), -1);

    const std::vector<SyncQueueItem> items = flushedItems();
    EXPECT_EQ(items.size(), 3u); // the two restored scripts and the project; script-3 was not in the trash
    for (const char* id : {"script-1", "script-2", "project-1"}) {
        const SyncQueueItem* item = queuedFor(items, id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->data);
        // The key has to be present with an explicit null, because an update that left deletedAt
        // out would not tell the remote side to clear it. contains() runs first, so the lookup
        // happens only when the key exists.
        EXPECT_TRUE(item->data->contains("deletedAt") && (*item->data)["deletedAt"].is_null()) << id;
    }
}

// The two ids in the result tell the caller what happened to the parent: restoredProjectId names a
// project taken out of the trash, recreatedProjectId one that was built anew, and both are empty
// if the project was live.
TEST_F(TrashServiceTest, RestoringAScriptOfATrashedProjectRestoresTheProjectButNotItsOtherScripts)
{
    putProject("project-1", "P", true, "user-1", 300);
    putScript("script-1", "One", "project-1", 300);
    putScript("script-2", "Two", "project-1", 300);

    LogCapture logs;
    const RestoreScriptResult result = trash.restoreScript("script-1", "user-1");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.restoredProjectId, "project-1");
    EXPECT_TRUE(result.recreatedProjectId.isEmpty());
    EXPECT_TRUE(logs.contains("Also restored parent project project-1"));
    EXPECT_TRUE(logs.contains("Restored script script-1"));
    EXPECT_EQ(deletedAtOf(Collection::Projects, "project-1"), -1);
    EXPECT_EQ(deletedAtOf(Collection::Scripts, "script-1"), -1);
    // script-2 has the same stamp of 300 as its project and yet stays in the trash: a shared
    // timestamp does not spread the restore to siblings.
    EXPECT_EQ(deletedAtOf(Collection::Scripts, "script-2"), 300);
    // The parent is queued first here, the reverse of a soft delete, where the scripts precede
    // their project.
    EXPECT_EQ(queuedSummary(), (QStringList{"update projects/project-1", "update scripts/script-1"}));
}

TEST_F(TrashServiceTest, RestoringAScriptOfALiveProjectTouchesOnlyTheScript)
{
    putProject("project-1", "P", true, "user-1");
    putScript("script-1", "One", "project-1", 300);
    const RestoreScriptResult result = trash.restoreScript("script-1", "user-1");
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.restoredProjectId.isEmpty());
    EXPECT_TRUE(result.recreatedProjectId.isEmpty());
    EXPECT_EQ(queuedSummary(), QStringList{"update scripts/script-1"});
}

TEST_F(TrashServiceTest, RestoringAScriptWhoseProjectIsGoneRecreatesItAsAPrivateProjectOfTheRestorer)
{
    // No project is seeded, so the script points at an id with no record behind it.
    putScript("script-1", "One", "project-1a2b3c4d-5e6", 300);
    LogCapture logs;
    const RestoreScriptResult result = trash.restoreScript("script-1", "user-9");
    EXPECT_TRUE(result.success);
    // The new project takes the id that the script already refers to, so the script's link holds
    // as it stands.
    EXPECT_EQ(result.recreatedProjectId, "project-1a2b3c4d-5e6");
    EXPECT_TRUE(logs.contains("Recreated parent project project-1a2b3c4d-5e6 for script restoration"));

    const Record project = *stored(Collection::Projects, "project-1a2b3c4d-5e6");
    EXPECT_EQ(stringField(project, "name"), "Restored Project");
    EXPECT_EQ(stringField(project, "userId"), "user-9");
    EXPECT_TRUE(boolField(project, "isPrivate"));
    EXPECT_EQ(idsOf(projects.listProjects("user-9")), QStringList{"project-1a2b3c4d-5e6"});
    EXPECT_EQ(queuedSummary(), (QStringList{"create projects/project-1a2b3c4d-5e6", "update scripts/script-1"}));
}

TEST_F(TrashServiceTest, PermanentlyDeletingAScriptRemovesEverythingThatBelongsToItAndQueuesEachDelete)
{
    putScript("script-1", "One", "project-1", 300);
    putScript("script-2", "Two", "project-1");
    // scene-1 must go and scene-keep must stay, which shows that the deletion is limited by
    // script.
    putScene("scene-1", "script-1", 0);
    putScene("scene-keep", "script-2", 0);
    db->upsert(Collection::Outlines, Record{{"id", "outline-1"}, {"level", 1}, {"title", "Act"}, {"documentOrder", 1},
                                            {"scriptId", "script-1"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    putEntity(Collection::Characters, "char-1", "ANN", "script-1");
    putEntity(Collection::Locations, "loc-1", "Kitchen", "script-1");
    putEntity(Collection::Props, "prop-1", "Kettle", "script-1");
    db->upsert(Collection::ScriptVersions,
               Record{{"id", "version-script-1-1-5"}, {"scriptId", "script-1"}, {"versionNumber", 1}, {"title", "v1"},
                      {"content", "{}"}, {"createdAt", 5}, {"createdBy", "user-1"}, {"isAutoSave", true},
                      {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    db->upsert(Collection::Notes, noteRecord("note-1", "script-1"));
    db->upsert(Collection::ScriptMetadata, Record{{"id", "metadata-script-1"}, {"scriptId", "script-1"}, {"title", "T"},
                                                  {"author", ""}, {"writtenBy", ""}, {"syncStatus", "synced"},
                                                  {"localModifiedAt", 1}});

    LogCapture logs;
    ASSERT_TRUE(trash.permanentlyDeleteScript("script-1"));
    EXPECT_TRUE(logs.contains("Permanently deleted script script-1"));
    // These eight collections hold the rows seeded above for script-1. To cover a new kind of
    // record tied to a script, add a seeded row, an entry here and its place in the queue order
    // below.
    for (const QString& collection : {Collection::Scenes, Collection::Outlines, Collection::Characters,
                                      Collection::Locations, Collection::Props, Collection::ScriptVersions,
                                      Collection::Notes, Collection::ScriptMetadata})
        EXPECT_EQ(db->count(collection, Selector().eq("scriptId", "script-1")), 0) << collection.toStdString();
    EXPECT_FALSE(stored(Collection::Scripts, "script-1"));
    EXPECT_TRUE(stored(Collection::Scenes, "scene-keep"));
    // Dependents are queued first and the script last, with one delete for each removed row.
    EXPECT_EQ(queuedSummary(),
              (QStringList{"delete scenes/scene-1", "delete outlines/outline-1", "delete characters/char-1",
                           "delete locations/loc-1", "delete props/prop-1",
                           "delete script_versions/version-script-1-1-5", "delete notes/note-1",
                           "delete script_metadata/metadata-script-1", "delete scripts/script-1"}));
}

TEST_F(TrashServiceTest, PermanentlyDeletingAProjectDeletesAllItsScriptsTrashedOrNot)
{
    putProject("project-1", "P", true, "user-1", 300);
    putScript("script-1", "One", "project-1", 300);
    putScript("script-2", "Two", "project-1");
    // The scene hangs on the live script, so its removal shows that a script outside the trash is
    // deleted along with its contents.
    putScene("scene-1", "script-2", 0);
    putScript("script-3", "Other", "project-2");

    LogCapture logs;
    ASSERT_TRUE(trash.permanentlyDeleteProject("project-1"));
    EXPECT_TRUE(logs.contains("Permanently deleted project project-1 and 2 scripts"));
    EXPECT_EQ(idsOf(db->find(Collection::Scripts)), QStringList{"script-3"});
    EXPECT_EQ(db->count(Collection::Scenes), 0);
    EXPECT_FALSE(stored(Collection::Projects, "project-1"));
    // Each script is finished together with its dependents before the next one begins, which is
    // why scene-1 stands between the two scripts. The project comes last.
    EXPECT_EQ(queuedSummary(), (QStringList{"delete scripts/script-1", "delete scenes/scene-1",
                                            "delete scripts/script-2", "delete projects/project-1"}));
}

TEST_F(TrashServiceTest, FailuresAnswerFalse)
{
    putProject("project-1", "P", true, "user-1");
    putScript("script-1", "One", "project-1", 300);
    // With the database closed, the calls below fail in the storage layer. They must turn that
    // into a negative answer, since an escaping exception would fail the test.
    db->close();
    LogCapture logs;
    EXPECT_FALSE(trash.softDeleteScript("script-1"));
    EXPECT_FALSE(trash.restoreScript("script-1", "user-1").success);
    EXPECT_FALSE(trash.permanentlyDeleteScript("script-1"));
    EXPECT_TRUE(logs.contains("[DB Service] Error permanently deleting script:")) << logs.lines().join('\n').toStdString();
}

} // namespace
