/*
 * Runs sync end to end against a live backend: simulated devices save records locally, push and
 * pull them, and the checks compare databases, queues, results and log lines. Records move between
 * devices only when a test calls fullSync or push, so the order of those calls decides which side
 * meets a conflict or a deletion. The two-device tests share one account and build on each other's
 * fixtures: first fresh ids, then a synced script that A deletes for good. The last test keeps one
 * device and moves its data back and forth between two accounts.
 */
#include "sync_device.h"

#include "common/log.h"
#include "storage/local_db_fixture.h"
#include "storage/trash_service.h"
#include "sync/conflict_copy.h"
#include "sync/ownership_transfer.h"
#include "sync/sync_status.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace lumora::test {
namespace {

// Two installations of one writer: their own data folders, one account on the development backend.
class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both devices sign in to this one account, which is what lets B pull the rows A pushed.
        // The ids below are unique for each test, so rows left on the backend by other tests
        // cannot match them.
        account = backend::signUp(api);
        a.signIn(account);
        b.signIn(account);
        projectId = QString::fromStdString(backend::uniqueId("project"));
        scriptId = QString::fromStdString(backend::uniqueId("script"));
    }

    // Overlays changes on a copy of the record: a key in both takes the value from changes, and
    // the other fields stay as the base record had them.
    static Record with(Record record, const Record& changes)
    {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            record[it.key()] = it.value();
        return record;
    }

    // Saves the whole script under the shared scriptId, so a second call on the same or the other
    // device counts as an edit of the same record, not as a new script.
    void writeScriptOn(SyncDevice& device, const QString& text)
    {
        device.save(Collection::Scripts, with(scriptRecord(scriptId, projectId), {{"content", text}, {"title", "Pilot"}}));
    }

    backend::Api api;
    backend::Account account;
    SyncDevice a{liveBackend()};
    SyncDevice b{liveBackend()};
    QString projectId;
    QString scriptId;
};

TEST_F(TwoDevices, AScriptWrittenOnOneAppearsOnTheOtherWithItsTitlePageScenesAndNotes)
{
    // The project is saved under the anonymous id although A is signed in. The sync has to replace
    // that owner with the account, which the last check of this test reads on B.
    a.save(Collection::Projects, projectRecord(projectId, a.harness.anonymousId));
    writeScriptOn(a, QStringLiteral("{\"root\":\"INT. KITCHEN - NIGHT\"}"));
    const QString metadataId = QStringLiteral("metadata-") + scriptId;
    a.save(Collection::ScriptMetadata, Record{{"id", metadataId}, {"scriptId", scriptId}, {"title", "PILOT"},
                                              {"author", "Ann"}, {"writtenBy", "Written by"}, {"draftDate", "May"},
                                              {"syncStatus", "pending"}, {"localModifiedAt", 1}});
    const QString sceneId = scriptId + QStringLiteral("-scene");
    a.save(Collection::Scenes, Record{{"id", sceneId}, {"number", 1}, {"title", "INT. KITCHEN - NIGHT"},
                                      {"documentOrder", 0}, {"scriptId", scriptId}, {"characterIds", {"character-x"}},
                                      {"syncStatus", "pending"}, {"localModifiedAt", 1}});
    const QString noteId = scriptId + QStringLiteral("-note");
    a.save(Collection::Notes, with(noteRecord(noteId, scriptId), {{"createdBy", account.userId}, {"content", "Tighter"}}));

    const FullSyncResult sent = a.fullSync();
    ASSERT_TRUE(sent.success) << sent.error.toStdString();
    // Five saves, five pushes: project, script, metadata, scene and note.
    EXPECT_EQ(sent.pushed, 5);
    EXPECT_EQ(sent.queueLeft, 0);

    const FullSyncResult received = b.fullSync();
    ASSERT_TRUE(received.success) << received.error.toStdString();
    // Only a lower bound: the pull may bring more than the five records saved above.
    EXPECT_GE(received.pulled, 5);
    for (const QString& collection : {Collection::Projects, Collection::Scripts, Collection::ScriptMetadata,
                                      Collection::Scenes, Collection::Notes}) {
        SCOPED_TRACE(collection.toStdString());
        for (const Record& mine : a.db->find(collection)) {
            const auto theirs = b.record(collection, recordId(mine));
            ASSERT_TRUE(theirs.has_value());
            for (auto it = mine.begin(); it != mine.end(); ++it) {
                // The two timestamps may differ between devices, so they are left out. Every other
                // field A holds must be equal on B, including userId; a field that exists only on
                // B is not noticed.
                if (it.key() == "remoteModifiedAt" || it.key() == "localModifiedAt")
                    continue;
                EXPECT_EQ((*theirs)[it.key()], it.value()) << it.key();
            }
        }
    }
    EXPECT_EQ(stringField(*b.record(Collection::Projects, projectId), "userId"), QString::fromStdString(account.userId));
}

TEST_F(TwoDevices, EditedOnBothOfflineTheNewerWinsAndTheLoserKeepsAConflictCopy)
{
    // Both devices must hold FIRST before they diverge, so that the later saves are edits of one
    // synced record.
    a.save(Collection::Projects, projectRecord(projectId, QString::fromStdString(account.userId)));
    writeScriptOn(a, QStringLiteral("FIRST"));
    ASSERT_TRUE(a.fullSync().success);
    ASSERT_TRUE(b.fullSync().success);

    // B writes first, A later; A comes online first.
    b.harness.scheduler.advance(1000);
    writeScriptOn(b, QStringLiteral("OLDER ON B"));
    a.harness.scheduler.advance(5000);
    writeScriptOn(a, QStringLiteral("NEWER ON A"));
    // A's newer text is on the backend before B syncs, so the conflict is found on B, and that is
    // where the losing text has to be kept.
    ASSERT_TRUE(a.fullSync().success);

    LogCapture log;
    const FullSyncResult lost = b.fullSync();
    ASSERT_TRUE(lost.success) << lost.error.toStdString();
    EXPECT_EQ(lost.conflicts, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] Conflict for scripts/%1").arg(scriptId)));
    // A syncs once more before the comparison, so the loop below would also catch B's older text
    // overwriting A's.
    ASSERT_TRUE(a.fullSync().success);

    for (SyncDevice* device : {&a, &b}) {
        const Record script = *device->record(Collection::Scripts, scriptId);
        EXPECT_EQ(stringField(script, "content"), "NEWER ON A");
        EXPECT_EQ(stringField(script, "syncStatus"), "synced");
    }
    const std::vector<Record> copies = b.versions.listVersions(scriptId);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(stringField(copies[0], "title"), CONFLICT_COPY_TITLE);
    // The list entry supplies the id, and loadVersion fetches the text that lost.
    EXPECT_EQ(stringField(*b.versions.loadVersion(recordId(copies[0])), "content"), "OLDER ON B");
    // The copy travels like any version: A has it after its next sync, and nothing is left queued.
    EXPECT_EQ(b.fullSync().queueLeft, 0);
    ASSERT_TRUE(a.fullSync().success);
    EXPECT_EQ(a.versions.listVersions(scriptId).size(), 1u);
}

// A project with one script and a scene on both devices; then A deletes for good.
class DeletedOnA : public TwoDevices {
protected:
    // A failed assertion here keeps the test body from running. The final check that B holds the
    // scene matters because later tests expect it to be gone, which would pass trivially if it had
    // never arrived.
    void SetUp() override
    {
        TwoDevices::SetUp();
        sceneId = scriptId + QStringLiteral("-scene");
        a.save(Collection::Projects, projectRecord(projectId, QString::fromStdString(account.userId)));
        writeScriptOn(a, QStringLiteral("FIRST"));
        a.save(Collection::Scenes, Record{{"id", sceneId}, {"number", 1}, {"title", "INT. HALL - DAY"}, {"documentOrder", 0},
                                          {"scriptId", scriptId}, {"syncStatus", "pending"}});
        ASSERT_TRUE(a.fullSync().success);
        ASSERT_TRUE(b.fullSync().success);
        ASSERT_TRUE(b.record(Collection::Scenes, sceneId).has_value());
    }

    // Deletes the project when given Projects and the script for any other value. It returns with
    // A's queue empty, so the deletion has been sent before B does anything.
    void deleteOnA(const QString& collection)
    {
        // The service works on A's own database, writer and queue, so the deletion goes out
        // through the same queue that fullSync empties.
        TrashService trash(RecordAccess{*a.db, a.writer, a.queue, a.harness.scheduler}, a.content);
        ASSERT_TRUE(collection == Collection::Projects ? trash.permanentlyDeleteProject(projectId)
                                                       : trash.permanentlyDeleteScript(scriptId));
        const FullSyncResult sent = a.fullSync();
        ASSERT_TRUE(sent.success) << sent.error.toStdString();
        ASSERT_EQ(sent.queueLeft, 0);
    }

    // A field update on B made after the deletion: the record pending, the item carrying only the title.
    void renameOnBLater()
    {
        // Sixty seconds ahead of the wall clock, in milliseconds, which dates the edit after the
        // deletion without waiting.
        const qint64 later = QDateTime::currentMSecsSinceEpoch() + 60'000;
        // The record and the queue item are written separately and must carry the same time. The
        // stored record keeps its content, FIRST, while the queued item has no content to rebuild
        // the script from.
        b.db->setFields(Collection::Scripts, scriptId,
                        Record{{"title", "Renamed on B"}, {"syncStatus", "pending"}, {"localModifiedAt", later}});
        b.queue.queue(Collection::Scripts, scriptId, SyncOperation::Update,
                      Record{{"id", scriptId}, {"title", "Renamed on B"}, {"localModifiedAt", later}});
    }

    QString sceneId;
};

class DeletedForGood : public DeletedOnA, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeletedForGood, LeavesTheOtherDeviceWithEverythingInIt)
{
    const QString deleted = QString::fromLatin1(GetParam());
    deleteOnA(deleted);
    const FullSyncResult received = b.fullSync();
    ASSERT_TRUE(received.success) << received.error.toStdString();
    EXPECT_FALSE(b.record(Collection::Scripts, scriptId).has_value());
    EXPECT_FALSE(b.record(Collection::Scenes, sceneId).has_value());
    // With "scripts" the project must still be there; with "projects" it must be gone as well. The
    // script and the scene disappear in both cases.
    EXPECT_EQ(b.record(Collection::Projects, projectId).has_value(), deleted == Collection::Scripts);
    EXPECT_TRUE(b.queued().empty());
    // Nothing comes back on A either.
    ASSERT_TRUE(a.fullSync().success);
    EXPECT_FALSE(a.record(Collection::Scripts, scriptId).has_value());
}

// The parameter doubles as the suffix of the test name, so it may contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ScriptOrProject, DeletedForGood, ::testing::Values("scripts", "projects"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(DeletedOnA, AScriptEditedOnBAfterTheDeletionComesBackWholeOnA)
{
    deleteOnA(Collection::Scripts);
    renameOnBLater();
    // B's newer edit must outlive the pulled deletion, and the scene, which was not edited, must
    // stay with its script.
    ASSERT_TRUE(b.fullSync().success);
    ASSERT_TRUE(b.record(Collection::Scripts, scriptId).has_value());
    ASSERT_TRUE(b.record(Collection::Scenes, sceneId).has_value());
    // A second sync is needed to send the records again in full; only then is B's queue expected
    // to be empty.
    const FullSyncResult resent = b.fullSync();
    ASSERT_TRUE(resent.success) << resent.error.toStdString();
    EXPECT_EQ(resent.queueLeft, 0);

    ASSERT_TRUE(a.fullSync().success);
    const auto script = a.record(Collection::Scripts, scriptId);
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(stringField(*script, "title"), "Renamed on B");
    // The queued rename never carried the content, so finding FIRST on A shows that the whole
    // record was sent, not just the changed title.
    EXPECT_EQ(stringField(*script, "content"), "FIRST");
    EXPECT_TRUE(a.record(Collection::Scenes, sceneId).has_value());
}

TEST_F(DeletedOnA, APartialRowForTheDeletedIdEndsAsAPermanentErrorInsteadOfRetrying)
{
    deleteOnA(Collection::Scripts);
    renameOnBLater();
    // Only a push, with no pull, so B's partial item meets the deleted id without the recovery
    // that fullSync gives in the test above.
    b.push();
    std::vector<SyncQueueItem> items = b.queued();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].retryCount, REFUSED_RETRY_COUNT);
    EXPECT_EQ(items[0].error.value_or(QString()), "the record was deleted on another device");
    // The refused item stays in the queue and is reported to the writer as one failure.
    EXPECT_EQ(readSyncStatus(*b.db, ConnectionState::Online, false, false).failed, 1);

    LogCapture log;
    // Waiting twice the longest retry delay rules out backoff as the reason for not sending. The
    // push then logs an empty queue although the item is still stored, with its retry count
    // unchanged.
    b.harness.scheduler.advance(MAX_RETRY_DELAY * 2);
    b.push();
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] Sync queue is empty")));
    EXPECT_EQ(b.queued()[0].retryCount, REFUSED_RETRY_COUNT);
}

// One device on which the writer switches between two accounts: the hand-over gives the projects the
// other account had pushed new ids, so that each account can push what the device holds.
TEST(OneDeviceTwoAccounts, AfterEachSwitchEverythingSyncsAndTheOtherAccountKeepsItsCopy)
{
    backend::Api api;
    const backend::Account first = backend::signUp(api, "First");
    const backend::Account second = backend::signUp(api, "Second");
    SyncDevice device{liveBackend()};
    const QString projectId = QString::fromStdString(backend::uniqueId("project"));
    const QString scriptId = QString::fromStdString(backend::uniqueId("script"));
    const QString sceneId = scriptId + QStringLiteral("-scene");
    device.signIn(first);
    device.save(Collection::Projects, projectRecord(projectId, QString::fromStdString(first.userId)));
    device.save(Collection::Scripts, scriptRecord(scriptId, projectId));
    device.save(Collection::Scenes, Record{{"id", sceneId}, {"number", 1}, {"title", "INT. HALL - DAY"},
                                           {"documentOrder", 0}, {"scriptId", scriptId}, {"syncStatus", "pending"}});
    device.save(Collection::UserPreferences, Record{{"id", "prefs-" + QString::fromStdString(first.userId)},
                                                    {"userId", first.userId}, {"openScriptIds", {scriptId}},
                                                    {"activeScriptId", scriptId}, {"syncStatus", "pending"}});
    // This push puts the original ids on the backend under the first account, which is why the
    // hand-over has to rename them.
    ASSERT_TRUE(device.fullSync().success);

    QString heldId = projectId;
    // Second, then first again: returning to the original account must also produce new ids, since
    // its old rows are still on the backend.
    for (const backend::Account* account : {&second, &first}) {
        const QString userId = QString::fromStdString(account->userId);
        SCOPED_TRACE(account->email);
        // The hand-over runs before switchTo, so the local data already belongs to the new account
        // when that account first syncs.
        const OwnershipTransferResult handed =
            transferDataOwnership(*device.db, device.queue, device.harness.scheduler, userId, device.harness.anonymousId, "Writer");
        ASSERT_TRUE(handed.success) << handed.error.toStdString();
        ASSERT_TRUE(handed.renamedIds.contains(heldId));
        const QString newProject = handed.renamedIds.value(heldId);
        // renamedIds maps old ids to new ones without saying which collection they belong to. The
        // script is found as the entry whose new id exists in Scripts; the device holds just one.
        const QString newScript = handed.renamedIds.value(*std::find_if(
            handed.renamedIds.keyBegin(), handed.renamedIds.keyEnd(),
            [&](const QString& old) { return device.record(Collection::Scripts, handed.renamedIds.value(old)).has_value(); }));
        device.switchTo(*account);
        const FullSyncResult synced = device.fullSync();
        ASSERT_TRUE(synced.success) << synced.error.toStdString();
        EXPECT_EQ(synced.failures, 0);
        EXPECT_EQ(synced.queueLeft, 0);

        // The project was renamed, not duplicated, so nothing may remain under the old id. The
        // checks below follow the new ids from project to script to scene.
        EXPECT_FALSE(device.record(Collection::Projects, heldId).has_value());
        const auto script = device.record(Collection::Scripts, newScript);
        ASSERT_TRUE(script.has_value());
        EXPECT_EQ(stringField(*script, "projectId"), newProject);
        EXPECT_EQ(device.db->find(Collection::Scenes, Selector().eq("scriptId", newScript)).size(), 1u);
        EXPECT_EQ(backendRows(*account, "projects", newProject).size(), 1u);
        EXPECT_EQ(backendRows(*account, "scripts", newScript).size(), 1u);
        // The preferences follow the new ids.
        const auto prefs = device.record(Collection::UserPreferences, "prefs-" + userId);
        ASSERT_TRUE(prefs.has_value());
        EXPECT_EQ(stringField(*prefs, "activeScriptId"), newScript);
        // The next pass looks up the id the device holds now. It changes twice: from projectId to
        // the second account's id, then to another new one for the first account.
        heldId = newProject;
    }
    // The first account's original copy was never touched.
    EXPECT_EQ(backendRows(first, "projects", projectId).size(), 1u);
}

} // namespace
} // namespace lumora::test
