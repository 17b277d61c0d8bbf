#include "sync_device.h"

#include "common/log.h"
#include "storage/local_db_fixture.h"
#include "sync/conflict_copy.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// Two installations of one writer: their own data folders, one account on the development backend.
class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        account = backend::signUp(api);
        a.signIn(account);
        b.signIn(account);
        projectId = QString::fromStdString(backend::uniqueId("project"));
        scriptId = QString::fromStdString(backend::uniqueId("script"));
    }

    static Record with(Record record, const Record& changes)
    {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            record[it.key()] = it.value();
        return record;
    }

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
    EXPECT_EQ(sent.pushed, 5);
    EXPECT_EQ(sent.queueLeft, 0);

    const FullSyncResult received = b.fullSync();
    ASSERT_TRUE(received.success) << received.error.toStdString();
    EXPECT_GE(received.pulled, 5);
    for (const QString& collection : {Collection::Projects, Collection::Scripts, Collection::ScriptMetadata,
                                      Collection::Scenes, Collection::Notes}) {
        SCOPED_TRACE(collection.toStdString());
        for (const Record& mine : a.db->find(collection)) {
            const auto theirs = b.record(collection, recordId(mine));
            ASSERT_TRUE(theirs.has_value());
            for (auto it = mine.begin(); it != mine.end(); ++it) {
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
    a.save(Collection::Projects, projectRecord(projectId, QString::fromStdString(account.userId)));
    writeScriptOn(a, QStringLiteral("FIRST"));
    ASSERT_TRUE(a.fullSync().success);
    ASSERT_TRUE(b.fullSync().success);

    // B writes first, A later; A comes online first.
    b.harness.scheduler.advance(1000);
    writeScriptOn(b, QStringLiteral("OLDER ON B"));
    a.harness.scheduler.advance(5000);
    writeScriptOn(a, QStringLiteral("NEWER ON A"));
    ASSERT_TRUE(a.fullSync().success);

    LogCapture log;
    const FullSyncResult lost = b.fullSync();
    ASSERT_TRUE(lost.success) << lost.error.toStdString();
    EXPECT_EQ(lost.conflicts, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] Conflict for scripts/%1").arg(scriptId)));
    ASSERT_TRUE(a.fullSync().success);

    for (SyncDevice* device : {&a, &b}) {
        const Record script = *device->record(Collection::Scripts, scriptId);
        EXPECT_EQ(stringField(script, "content"), "NEWER ON A");
        EXPECT_EQ(stringField(script, "syncStatus"), "synced");
    }
    const std::vector<Record> copies = b.versions.listVersions(scriptId);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(stringField(copies[0], "title"), CONFLICT_COPY_TITLE);
    EXPECT_EQ(stringField(*b.versions.loadVersion(recordId(copies[0])), "content"), "OLDER ON B");
    // The copy travels like any version: A has it after its next sync, and nothing is left queued.
    EXPECT_EQ(b.fullSync().queueLeft, 0);
    ASSERT_TRUE(a.fullSync().success);
    EXPECT_EQ(a.versions.listVersions(scriptId).size(), 1u);
}

} // namespace
} // namespace lumora::test
