/*
 * Drives a device's queued changes through the sync engine and checks what becomes of them in
 * three places: the backend's rows, the local records and the queue itself. The SyncPush tests
 * talk to a live development backend with a newly signed-up account, while the SyncPushFaults
 * tests get canned HTTP answers to provoke replies that a healthy backend would not give. Time is
 * virtual: timeouts and backoff pass only when a test advances the scheduler, whereas network
 * answers arrive in real time and are waited for with waitUntil. Queue changes are flushed to the
 * database before a test counts them there or calls processQueue directly.
 */
#include "sync_device.h"

#include "canned_backend.h"

#include "common/log.h"
#include "storage/local_db_fixture.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// The backend is a real one that outlives a test run, so fixed ids would meet rows written by
// earlier runs.
QString unique(const char* prefix)
{
    return QString::fromStdString(backend::uniqueId(prefix));
}

// The order counts from 0 and the number from 1: order 0 gives scene number 1. The scene starts
// out as pending, so a later "synced" can only come from a push.
Record sceneRecord(const QString& id, const QString& scriptId, int order)
{
    return Record{{"id", id}, {"number", order + 1}, {"title", "INT. ROOM - DAY"}, {"documentOrder", order},
                  {"scriptId", scriptId}, {"syncStatus", "pending"}, {"localModifiedAt", 1}};
}

// A signed-in device against the development backend, holding a guest's project and its script.
class SyncPush : public ::testing::Test {
protected:
    // Leaves two items in the queue, the project and its script. The tests count on them: 3 synced
    // with one scene added, 25 queued with 23 scenes added.
    void SetUp() override
    {
        account = backend::signUp(api);
        device.signIn(account);
        projectId = unique("project");
        scriptId = unique("script");
        // The project carries the guest's id although the device is signed in by now, so a push
        // has to put the account's id in its place.
        device.save(Collection::Projects, projectRecord(projectId, device.harness.anonymousId));
        device.save(Collection::Scripts, fields(scriptRecord(scriptId, projectId), {{"content", "FADE IN:"}}));
    }

    // Works on its own copy, so the caller's record keeps its values. A key in both records takes
    // the value from the changes, and a new key is added.
    static Record fields(Record record, const Record& changes)
    {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            record[it.key()] = it.value();
        return record;
    }

    backend::Api api;
    backend::Account account;
    // GoogleTest builds a new fixture object for each test, so no queue items or clock readings
    // carry over from one test to the next.
    SyncDevice device{liveBackend()};
    QString projectId;
    QString scriptId;
};

TEST_F(SyncPush, GuestWorkReachesTheBackendUnderTheAccountAndIsMarkedSynced)
{
    // Children queued before their parent still arrive: the push goes parents first.
    device.queue.flush();
    // SetUp's two items are flushed before the scene is queued; the scene needs its script on the
    // backend, and the script its project.
    const QString sceneId = unique("scene");
    device.save(Collection::Scenes, sceneRecord(sceneId, scriptId, 0));

    LogCapture log;
    const QueueRunResult result = device.push();
    // The project and the script from SetUp, and the scene added here.
    EXPECT_EQ(result.synced, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(device.queued().empty());

    const auto project = backendRows(account, "projects", projectId);
    // Must stop the test on failure, because the next line reads the first row.
    ASSERT_EQ(project.size(), 1u) << log.lines().join('\n').toStdString();
    EXPECT_EQ(project[0]["user_id"], account.userId);
    EXPECT_EQ(backendRows(account, "scripts", scriptId)[0]["content"], "FADE IN:");
    EXPECT_EQ(backendRows(account, "scenes", sceneId).size(), 1u);

    // The push writes back to the local store too: the project was saved with the guest's id and
    // now holds the account's.
    const Record local = *device.record(Collection::Projects, projectId);
    EXPECT_EQ(stringField(local, "syncStatus"), "synced");
    EXPECT_EQ(stringField(local, "userId"), QString::fromStdString(account.userId));
    EXPECT_EQ(stringField(*device.record(Collection::Scenes, sceneId), "syncStatus"), "synced");
    EXPECT_TRUE(log.contains("[Sync] Processing 3 items using BULK sync (0 waiting for backoff)"));
    EXPECT_TRUE(log.contains("[Sync] Bulk sync result: 3 synced, 0 failed, 0 conflicts"));
}

TEST_F(SyncPush, RowsGoFiftyPerCallAndDeletesFollowTheUpserts)
{
    // Sends the project and script first, so that the scenes below find their script on the
    // backend and the run under test holds nothing but scenes.
    ASSERT_EQ(device.push().failed, 0);
    for (int i = 0; i < 60; ++i)
        device.save(Collection::Scenes, sceneRecord(QStringLiteral("%1-%2").arg(scriptId).arg(i), scriptId, i));
    // The same scene written and then deleted in one run: the delete goes last, so it stays gone.
    const QString doomed = QStringLiteral("%1-0").arg(scriptId);
    // Scene 0 keeps its place among the 60 upserts, so the run makes calls of 50 and 10 rows and
    // then one delete. Were the delete sent first, the upsert would bring the scene back.
    device.writer.deleteDocument(Collection::Scenes, doomed);

    LogCapture log;
    const QueueRunResult result = device.push();
    EXPECT_EQ(result.failed, 0);
    // 60 rows at 50 per call make two calls, and so two log lines.
    EXPECT_EQ(log.count("[Sync] Bulk upsert scenes:"), 2);
    EXPECT_TRUE(log.contains("[Sync] Bulk upsert scenes: 50 updated, 0 conflicts, 0 errors"));
    EXPECT_TRUE(log.contains("[Sync] Bulk upsert scenes: 10 updated, 0 conflicts, 0 errors"));
    EXPECT_TRUE(log.contains("[Sync] Bulk delete scenes: 1/1 deleted"));
    EXPECT_TRUE(backendRows(account, "scenes", doomed).empty());
    // Scene 59 is the last row of the second call, so its arrival shows that the remainder was
    // sent as well.
    EXPECT_EQ(backendRows(account, "scenes", QStringLiteral("%1-59").arg(scriptId)).size(), 1u);
    EXPECT_TRUE(device.queued().empty());
}

// Settling means taking the answered items out of the queue and marking their records. It is
// spread over several transactions, each started by the scheduler, so the test can halt between
// two of them.
TEST_F(SyncPush, AnAnsweredPushIsSettledInShortTransactionsWithTheEventLoopBetween)
{
    for (int i = 0; i < 23; ++i)
        device.save(Collection::Scenes, sceneRecord(QStringLiteral("%1-%2").arg(scriptId).arg(i), scriptId, i));
    device.queue.flush();
    const int queued = device.db->count(Collection::SyncQueue);
    // 23 scenes and the two items from SetUp.
    ASSERT_EQ(queued, 25);

    // Stays empty until the callback has run, which is how the test tells a run in progress from a
    // finished one.
    std::optional<QueueRunResult> result;
    device.engine.processQueue([&](const QueueRunResult& r) { result = r; });
    // Virtual time stands still once the answers are in: only the first transaction has run.
    ASSERT_TRUE(waitUntil([&] {
        // The count is checked before and after runDue so that the wait ends at the first drop.
        // One more runDue could settle further items and break the lower bound below.
        if (device.db->count(Collection::SyncQueue) < queued)
            return true;
        device.harness.scheduler.runDue();
        return device.db->count(Collection::SyncQueue) < queued;
    }));
    // At most one transaction's worth of items may be gone by now.
    EXPECT_GE(device.db->count(Collection::SyncQueue), queued - SETTLE_ITEMS_PER_TRANSACTION);
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(waitUntil([&] {
        device.harness.scheduler.runDue();
        return result.has_value();
    }));
    // The total covers the whole run, not just its last transaction.
    EXPECT_EQ(result->synced, queued);
    EXPECT_TRUE(result->error.isEmpty());
    EXPECT_TRUE(device.queued().empty());
    EXPECT_EQ(stringField(*device.record(Collection::Scenes, QStringLiteral("%1-22").arg(scriptId)), "syncStatus"), "synced");
}

TEST_F(SyncPush, ANewerCopyOnTheBackendMakesTheRecordAConflictAndDropsTheItem)
{
    // Puts the script on the backend first, so the other device's write below changes a row that
    // is already there.
    ASSERT_EQ(device.push().failed, 0);
    // Another device wrote the script later than this one's next change.
    backend::upsert(api, account, "scripts",
                    nlohmann::json::array({{{"id", scriptId.toStdString()}, {"title", "Theirs"},
                                            {"local_modified_at", device.harness.scheduler.nowMs() + 60'000}}}));
    // The other copy is stamped 60,000 ms ahead of this device's virtual clock, so the change made
    // here counts as the older one.
    device.save(Collection::Scripts, fields(*device.record(Collection::Scripts, scriptId), {{"title", "Mine"}}));

    LogCapture log;
    const QueueRunResult result = device.push();
    EXPECT_EQ(result.conflicts, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] Conflict for scripts/%1").arg(scriptId)));
    EXPECT_EQ(stringField(*device.record(Collection::Scripts, scriptId), "syncStatus"), "conflict");
    // A conflict is final for the item: it leaves the queue and is not counted as a failure to be
    // tried again.
    EXPECT_TRUE(device.queued().empty());
    EXPECT_EQ(backendRows(account, "scripts", scriptId)[0]["title"], "Theirs");
}

TEST_F(SyncPush, AFailingRowBacksOffFiveTenTwentySecondsAndIsResetAfterFive)
{
    // Clears SetUp's items, so that the orphaned scene is the only thing queued and items[0] below
    // is that scene.
    ASSERT_EQ(device.push().failed, 0);
    // A scene of a script the backend has never seen: refused with fk_error until that script arrives.
    const QString orphan = unique("scene");
    device.save(Collection::Scenes, sceneRecord(orphan, unique("script"), 0));
    ManualScheduler& clock = device.harness.scheduler;

    struct Step {
        qint64 wait;    // virtual time before the run
        bool attempted; // the run pushed the item
        int retries;    // its retry count afterwards
    };
    // Waits add up from the last attempt. After the first failure 4,999 ms are too few and 1 ms
    // more makes the 5,000 that allow a second attempt; 9,999 + 1 and 19,999 + 1 do the same for
    // the third and fourth. 40,000 ms then lead to the fifth failure. The last step waits for
    // nothing: the count starts over, the item is pushed at once, fails again and stands at 1.
    const Step steps[] = {
        {0, true, 1},     {4'999, false, 1}, {1, true, 2},       {9'999, false, 2}, {1, true, 3},
        {19'999, false, 3}, {1, true, 4},    {40'000, true, 5},  {0, true, 1}, // the 5th failure is reset at once
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        clock.advance(steps[i].wait);
        LogCapture log;
        const QueueRunResult result = device.push();
        EXPECT_EQ(result.ran, steps[i].attempted);
        const auto items = device.queued();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].retryCount, steps[i].retries);
        if (steps[i].attempted) {
            // The backoff is measured from this stamp, so it has to be the virtual time of the
            // attempt.
            EXPECT_EQ(items[0].lastAttempt, clock.nowMs());
            EXPECT_FALSE(items[0].error.value_or(QString()).isEmpty());
        } else {
            // In each of the skipped steps 1 ms is left to wait, which the log rounds up to a
            // whole second.
            EXPECT_TRUE(log.contains("items waiting for retry (next in 1s)"));
        }
        // The record stays pending even after the fifth failure: the retry count lives in the
        // queue item alone.
        EXPECT_EQ(stringField(*device.record(Collection::Scenes, orphan), "syncStatus"), "pending");
    }
}

// Ending a run before anything is sent must cost the items nothing: they stay queued with their
// retry count at 0.
TEST_F(SyncPush, NothingIsPushedForAGuestOrWithoutAnAnswerAndTheQueueStays)
{
    // Declared outside the loop so that it keeps listening while the devices that use its settings
    // exist.
    SilentServer silent;
    struct Case {
        const char* name;
        BackendSettings backend;
        bool signedIn;
        qint64 wait; // virtual time the run needs to end
        const char* logLine;
    };
    // A signed-in device whose backend refuses ends up like a guest, without a user id, hence the
    // same log line. Only the silent backend needs virtual time to pass.
    const Case cases[] = {
        {"guest", liveBackend(), false, 0, "[Sync] No authenticated user, keeping items in queue"},
        {"backend refuses", refusingBackend(), true, 0, "[Sync] No authenticated user, keeping items in queue"},
        {"backend silent", silent.settings(), true, USER_ID_TIMEOUT_MS, "[Sync] getUserId timed out, skipping sync"},
        {"not configured", BackendSettings{}, true, 0, "[Sync] Supabase not configured, skipping sync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so its queue holds exactly the one project saved below.
        SyncDevice other(c.backend);
        if (c.signedIn)
            other.signIn(account);
        other.save(Collection::Projects, projectRecord(unique("project"), other.harness.anonymousId));
        other.queue.flush();
        LogCapture log;
        std::optional<QueueRunResult> result;
        other.engine.processQueue([&](const QueueRunResult& r) { result = r; });
        // Stops 1 ms short of the timeout and then takes that last step, which pins the limit from
        // both sides.
        if (c.wait) {
            other.harness.scheduler.advance(c.wait - 1);
            EXPECT_FALSE(result);
            other.harness.scheduler.advance(1);
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(other.engine.isProcessing());
        EXPECT_EQ(other.queued().size(), 1u);
        EXPECT_EQ(other.queued()[0].retryCount, 0);
    }
}

} // namespace
} // namespace lumora::test

namespace lumora::test {
namespace {

// An answer that cannot be used counts as a failed attempt for each row in the call, and no row
// may be lost or marked as synced.
TEST(SyncPushFaults, ABatchTheBackendRefusesWholeKeepsEveryItemForTheNextRun)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        const char* message;
    };
    // Only the first case fails by its HTTP status. The other three answer 200 and are refused for
    // their content, the last one because its single result names an id that was not sent.
    const Case cases[] = {
        {"server error", 500, R"({"message":"boom"})", "boom"},
        {"malformed answer", 200, "{not json", "The server's answer is not valid JSON"},
        {"answer without results", 200, R"({"summary":{}})", "The server's answer carries no results"},
        {"results for other rows", 200, R"({"results":[{"id":"elsewhere","status":"updated"}]})",
         "The server did not answer for this row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedBackend canned;
        // The run asks for the user before it pushes. Without this answer it would stop there and
        // not reach the upsert under test.
        canned.answer("/auth/v1/user", 200, R"({"id":"3f0b6a52-0000-4000-8000-00000000cafe","email":"a@example.com"})");
        canned.answer("/rest/v1/rpc/bulk_upsert_with_conflict_resolution", c.status, c.body);
        SyncDevice device(canned.settings());
        // The session expires an hour ahead of the virtual clock, so it is still valid during the
        // run.
        device.harness.storeSession(QStringLiteral("access"), QStringLiteral("refresh"),
                                    device.harness.scheduler.nowMs() + 3'600'000,
                                    {{"id", "3f0b6a52-0000-4000-8000-00000000cafe"}, {"email", "a@example.com"}});
        for (int i = 0; i < 3; ++i)
            device.save(Collection::Projects, projectRecord(QStringLiteral("project-%1").arg(i)));

        LogCapture log;
        const QueueRunResult result = device.push();
        EXPECT_EQ(result.synced, 0);
        EXPECT_EQ(result.failed, 3);
        const auto items = device.queued();
        ASSERT_EQ(items.size(), 3u) << "nothing lost, nothing doubled";
        for (const SyncQueueItem& item : items) {
            // The refusal used up one attempt and left its reason on each item.
            EXPECT_EQ(item.retryCount, 1);
            EXPECT_EQ(item.error, QString::fromUtf8(c.message));
            EXPECT_EQ(stringField(*device.record(Collection::Projects, item.documentId), "syncStatus"), "pending");
        }
        // The three rows travel in one call, and the run does not repeat a refused call by itself.
        EXPECT_EQ(canned.requests("/rest/v1/rpc/bulk_upsert_with_conflict_resolution"), 1);
    }
}

TEST(SyncPushFaults, APushWithoutAnAnswerEndsAfterTenSecondsWithTheQueueAsItWas)
{
    CannedBackend canned;
    canned.answer("/auth/v1/user", 200, R"({"id":"3f0b6a52-0000-4000-8000-00000000beef"})");
    // Status 0 stands for no answer at all: the request is counted, but the push is left waiting.
    canned.answer("/rest/v1/rpc/bulk_upsert_with_conflict_resolution", 0, {});
    SyncDevice device(canned.settings());
    device.harness.storeSession(QStringLiteral("access"), QStringLiteral("refresh"), device.harness.scheduler.nowMs() + 3'600'000,
                                {{"id", "3f0b6a52-0000-4000-8000-00000000beef"}});
    device.save(Collection::Projects, projectRecord(QStringLiteral("project-1")));
    device.queue.flush();

    LogCapture log;
    std::optional<QueueRunResult> result;
    device.engine.processQueue([&](const QueueRunResult& r) { result = r; });
    // The clock may move only once the push has reached the server. Moved earlier, the time would
    // pass while the user is still being looked up, and a different timeout could strike.
    ASSERT_TRUE(waitUntil([&] { return canned.requests("/rest/v1/rpc/bulk_upsert_with_conflict_resolution") == 1; }));
    device.harness.scheduler.advance(BULK_SYNC_TIMEOUT_MS - 1);
    EXPECT_FALSE(result);
    device.harness.scheduler.advance(1);
    // No waiting here: the timeout ends the run within the advance itself.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, QStringLiteral("bulk-sync timed out after 10000ms"));
    EXPECT_TRUE(log.contains("[Sync] Error processing sync queue: bulk-sync timed out after 10000ms"));
    EXPECT_EQ(device.engine.connectionState(), ConnectionState::Degraded);
    EXPECT_FALSE(device.engine.isProcessing());
    const auto items = device.queued();
    ASSERT_EQ(items.size(), 1u);
    // Unlike a refused batch, a timeout is not held against the item: it has no retry counted and
    // no error stored.
    EXPECT_EQ(items[0].retryCount, 0);
    EXPECT_FALSE(items[0].error);
}

} // namespace
} // namespace lumora::test
