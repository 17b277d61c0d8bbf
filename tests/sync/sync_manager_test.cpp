/*
 * Tests when the sync manager starts a queue run and what a full sync does to the queue, with a
 * live backend and a virtual clock. The fixture signs a device in and saves a project, so a queued
 * project is part of each test. The device starts with no trigger on its queue, so stored writes
 * start runs only in the test that connects the manager to it. Log lines show that a run started,
 * and the backend's rows show what arrived.
 */
#include "sync_device.h"

#include "common/log.h"
#include "storage/local_db_fixture.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

class SyncManagerTest : public ::testing::Test {
protected:
    // Ids are unique for each test because the rows stay on a shared backend. The project is saved
    // first, as the scripts name it as their parent.
    void SetUp() override
    {
        account = backend::signUp(api);
        device.signIn(account);
        projectId = QString::fromStdString(backend::uniqueId("project"));
        scriptId = QString::fromStdString(backend::uniqueId("script"));
        device.save(Collection::Projects, projectRecord(projectId, QString::fromStdString(account.userId)));
    }

    backend::Api api;
    backend::Account account;
    SyncDevice device{liveBackend()};
    QString projectId;
    QString scriptId;
};

TEST_F(SyncManagerTest, StoredWritesStartOneRunASecondAfterTheLastAndASecondRunWaitsItsTurn)
{
    // Undoes the device's default, so that a stored write tells the manager.
    device.queue.setTrigger(&device.manager);
    ManualScheduler& clock = device.harness.scheduler;
    LogCapture log;
    device.queue.flush();
    clock.advance(600);
    device.save(Collection::Scripts, scriptRecord(scriptId, projectId));
    device.queue.flush();
    // The first write is stored at 0 ms and the second at 600 ms, so the run is due at 1600 ms and
    // not at 1000 ms. This step reaches 1599 ms, the next one 1600 ms.
    clock.advance(999);
    EXPECT_FALSE(log.contains("[Sync] Processing sync queue")) << "the second write restarted the quiet time";
    clock.advance(1);
    EXPECT_TRUE(log.contains("[Sync] Processing sync queue - connection state: unknown"));
    // The run must still be in flight here, or the call below would not meet a busy engine.
    ASSERT_TRUE(device.engine.isProcessing());

    // A run asked for while one is in flight is dropped, not queued behind it.
    std::optional<QueueRunResult> second;
    device.engine.processQueue([&](const QueueRunResult& r) { second = r; });
    // The refusal is reported before processQueue returns, so nothing is waited for.
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->ran);

    ASSERT_TRUE(waitUntil([&] { return !device.engine.isProcessing(); }));
    // One run carries both the project and the script.
    EXPECT_EQ(log.count("[Sync] Bulk sync queue processing complete"), 1);
    EXPECT_TRUE(device.queued().empty());
    EXPECT_EQ(backendRows(account, "scripts", scriptId).size(), 1u);

    // Offline, a stored write starts nothing.
    device.engine.setConnectionState(ConnectionState::Offline);
    device.save(Collection::Scripts, scriptRecord(scriptId, projectId));
    device.queue.flush();
    // Five times the quiet time used above, so a run that was merely delayed would show.
    clock.advance(5000);
    EXPECT_EQ(device.queued().size(), 1u);
}

TEST_F(SyncManagerTest, TheFullSyncCompactsQuickSavesAndQueuesPendingRecordsThatLostTheirItem)
{
    // Ten saves of one script give ten queue items. The clock moves 10 ms between them, so each
    // has a later modification time and "take 9" is the newest.
    for (int i = 0; i < 10; ++i) {
        device.harness.scheduler.advance(10);
        device.save(Collection::Scripts, Record{{"id", scriptId}, {"title", "Draft"}, {"projectId", projectId},
                                                {"content", QStringLiteral("take %1").arg(i)}, {"syncStatus", "pending"}});
    }
    // A pending record without a queue item, as a crash between the write and the queue leaves it.
    const QString orphan = QString::fromStdString(backend::uniqueId("script"));
    // Writes straight to the database, past the writer and the queue, so no item exists for this
    // record.
    device.db->insert(Collection::Scripts, Record{{"id", orphan}, {"title", "Orphan"}, {"projectId", projectId},
                                                  {"syncStatus", "pending"}, {"localModifiedAt", device.harness.scheduler.nowMs()}});

    LogCapture log;
    const FullSyncResult result = device.fullSync();
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] Re-queuing orphaned pending document: scripts/%1").arg(orphan)));
    // Ten items for the script shrink to one, which removes nine. With the project and the
    // re-queued orphan, three items are left to push, as the next line expects.
    EXPECT_TRUE(log.contains("[Sync] Compacted 9 duplicate items before push"));
    EXPECT_TRUE(log.contains("[Sync] Processing 3 items using BULK sync (0 waiting for backoff)"));
    EXPECT_TRUE(log.contains("[Sync] Full sync completed successfully"));
    EXPECT_EQ(result.queueLeft, 0);
    // The newest save must be the one that survives the compaction.
    EXPECT_EQ(backendRows(account, "scripts", scriptId)[0]["content"], "take 9");
    EXPECT_EQ(backendRows(account, "scripts", orphan).size(), 1u);
}

TEST_F(SyncManagerTest, TheSystemsNetworkNotificationsCheckTheConnectionAndBringTheQueueOut)
{
    // Stored writes tell nobody here: only the notifications start runs.
    device.queue.flush();
    ManualScheduler& clock = device.harness.scheduler;
    {
        LogCapture log;
        // Only the system's report says offline. The backend still answers, so the health check
        // passes, and even then no run may start.
        device.manager.systemNetworkChanged(false);
        EXPECT_TRUE(log.contains("[Sync] Connection lost - queuing changes"));
        ASSERT_TRUE(waitUntil([&] { return log.contains("[ConnectionHealth] Health check passed"); }));
        clock.advance(5000);
        EXPECT_FALSE(log.contains("[Sync] Processing sync queue")) << "going offline pushes nothing";
    }
    // A new capture, so the wait below cannot be satisfied by the health check logged in the block
    // above.
    LogCapture log;
    device.save(Collection::Scripts, scriptRecord(scriptId, projectId));
    device.queue.flush();
    device.manager.systemNetworkChanged(true);
    EXPECT_TRUE(log.contains("[Sync] Connection restored - processing sync queue"));
    // The check has to finish before the clock moves: the run then logs the state as online, while
    // the first test, which makes no check, logs unknown.
    ASSERT_TRUE(waitUntil([&] { return log.contains("[ConnectionHealth] Health check passed"); }));
    clock.advance(SYNC_DEBOUNCE_TIME);
    ASSERT_TRUE(log.contains("[Sync] Processing sync queue - connection state: online")) << log.lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !device.engine.isProcessing(); }));
    EXPECT_EQ(backendRows(account, "scripts", scriptId).size(), 1u);
}

TEST_F(SyncManagerTest, StartingSaysWhetherTheSystemOrTheMonitorAloneTellsTheNetworkState)
{
    LogCapture log;
    device.manager.start();
    const bool system = log.contains("[Sync] Listening to the system's network reachability (");
    const bool alone = log.contains("[Sync] No system network information available - the connection monitor alone tells the state");
    // Comparing two booleans for inequality demands exactly one of the two lines, so the test
    // holds on machines with and without reachability information.
    EXPECT_NE(system, alone);
    device.manager.stop();
}

} // namespace
} // namespace lumora::test
