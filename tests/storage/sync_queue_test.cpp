/*
 * Follows sync items from queue() into the buffer, from there to the sync_queue collection by a
 * timer, a full buffer or flush(), and on through compaction. The fixture shares one database,
 * scheduler and queue among the steps of a test, and time moves only when a test advances the
 * scheduler, so delays and timestamps are exact. A trigger that only counts stands in for the push
 * that follows a write. The last test checks the conversion of queue items and sync state to
 * records and back.
 */
#include "local_db_fixture.h"

#include "common/log.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Replaces the real push: it counts the requests and lets a test choose whether the connection
// looks offline.
class CountingTrigger : public SyncTrigger {
public:
    void requestPush() override { ++pushes; }
    bool connectionOffline() const override { return offline; }
    int pushes = 0;
    bool offline = false;
};

class SyncQueueTest : public ::testing::Test {
protected:
    // Numbering starts at 0 on each call, so the same prefix queues the same documents again,
    // while a new prefix gives new ones.
    void queueScripts(int n, const QString& prefix = QStringLiteral("script-"))
    {
        for (int i = 0; i < n; ++i)
            f.queue.queue(Collection::Scripts, prefix + QString::number(i), SyncOperation::Update, Record{{"id", i}});
    }
    // Counts what has reached the database. Items still in the buffer are not included.
    int stored() const { return f.db->count(Collection::SyncQueue); }

    lumora::test::LocalDbFixture f;
    CountingTrigger trigger;
    // Bound to a member of f, so f must stay declared above it: members are initialised in order
    // of declaration.
    SyncQueue& queue = f.queue;

    void SetUp() override { queue.setTrigger(&trigger); }
};

TEST_F(SyncQueueTest, AnItemCarriesItsOriginAndAnIdMadeOfThem)
{
    queue.queue(Collection::Scripts, "script-1", SyncOperation::Create, Record{{"id", "script-1"}});
    queue.flush();
    const auto items = queue.storedItems();
    ASSERT_EQ(items.size(), 1u);
    const SyncQueueItem& item = items[0];
    // The id is made of collection, document, creation time in milliseconds and five
    // random-looking characters, which keep two items for one document in the same millisecond
    // apart.
    EXPECT_TRUE(QRegularExpression("^scripts-script-1-1700000000000-[0-9a-z]{5}$").match(item.id).hasMatch()) << item.id.toStdString();
    EXPECT_EQ(item.collectionName, "scripts");
    EXPECT_EQ(item.documentId, "script-1");
    EXPECT_EQ(item.operation, SyncOperation::Create);
    EXPECT_EQ(item.retryCount, 0);
    EXPECT_EQ(item.createdAt, 1'700'000'000'000);
    EXPECT_FALSE(item.lastAttempt);
    EXPECT_FALSE(item.error);
    EXPECT_EQ(item.data, (Record{{"id", "script-1"}}));
}

TEST_F(SyncQueueTest, BufferedItemsAreWrittenOneHundredMillisecondsAfterTheFirst)
{
    queueScripts(1);
    f.scheduler.advance(60);
    queueScripts(1, "other-"); // does not restart the wait
    // 60 + 39 = 99 ms after the first item, so nothing is written yet. The next millisecond writes
    // both items together. Had the second item restarted the wait, the write would come only at
    // 160 ms.
    f.scheduler.advance(39);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(queue.bufferedCount(), 2);
    f.scheduler.advance(1);
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(queue.bufferedCount(), 0);
    EXPECT_EQ(trigger.pushes, 1);
    EXPECT_EQ(f.scheduler.pendingCount(), 0);
}

TEST_F(SyncQueueTest, FiftyBufferedItemsAreWrittenAtOnce)
{
    queueScripts(49);
    EXPECT_EQ(stored(), 0);
    queueScripts(1, "last-");
    EXPECT_EQ(stored(), 50);
    // The fiftieth item wrote the buffer inside queue() itself, without time moving. The timer
    // started by the first item must be gone by then, and the next item starts a new one.
    EXPECT_FALSE(queue.flushScheduled());
    EXPECT_EQ(trigger.pushes, 1);
    queueScripts(1, "next-");
    EXPECT_TRUE(queue.flushScheduled());
}

TEST_F(SyncQueueTest, TheTriggerStaysQuietWhileOffline)
{
    trigger.offline = true;
    queueScripts(3);
    queue.flush();
    EXPECT_EQ(stored(), 3);
    // Being offline holds back only the push request. The items are stored all the same.
    EXPECT_EQ(trigger.pushes, 0);
}

TEST_F(SyncQueueTest, PreferencesCarryingTheAnonymousIdAreNeverQueued)
{
    queue.setAnonymousUserId([] { return QStringLiteral("user-anon"); });
    LogCapture log;
    queue.queue(Collection::UserPreferences, "prefs-user-anon", SyncOperation::Update, Record{{"userId", "user-anon"}});
    queue.queue(Collection::UserPreferences, "prefs-u2", SyncOperation::Update, Record{{"userId", "u2"}});
    // Other collections are queued whoever owns them.
    queue.queue(Collection::Projects, "project-1", SyncOperation::Update, Record{{"userId", "user-anon"}});
    EXPECT_TRUE(log.contains("[Sync] Skipping sync for anonymous user preferences: prefs-user-anon"));
    EXPECT_EQ(queue.bufferedCount(), 2);
}

TEST_F(SyncQueueTest, AFailedBulkWriteFallsBackToOneByOne)
{
    queueScripts(2);
    // Data that is no object breaks the queue schema, so the bulk write fails as a whole.
    queue.queue(Collection::Scripts, "script-bad", SyncOperation::Update, Record::array({1}));
    LogCapture log;
    queue.flush();
    EXPECT_TRUE(log.contains("[Sync] Error bulk inserting sync items: Validation failed for sync_queue.data"));
    EXPECT_TRUE(log.contains("[Sync] Failed to insert sync item scripts-script-bad-"));
    QStringList documents;
    for (const auto& item : queue.storedItems())
        documents.append(item.documentId);
    // Each item is tried alone after the bulk write fails, so the bad one is lost with a log line
    // and the two good ones survive. One push is still requested for them, not one per item.
    EXPECT_EQ(documents, (QStringList{"script-0", "script-1"}));
    EXPECT_EQ(trigger.pushes, 1);
}

TEST_F(SyncQueueTest, CompactionKeepsTheNewestItemPerDocumentAndATrailingDelete)
{
    // A delete carries no data, so its version argument is ignored.
    auto put = [&](const char* doc, SyncOperation op, int version) {
        queue.queue(Collection::Scripts, doc, op,
                    op == SyncOperation::Delete ? std::nullopt : std::optional<Record>(Record{{"id", doc}, {"v", version}}));
    };
    put("a", SyncOperation::Create, 1);
    f.scheduler.advance(5);
    put("a", SyncOperation::Update, 2);
    put("b", SyncOperation::Create, 1);
    put("a", SyncOperation::Delete, 0); // same millisecond as the update before it: the later one wins
    put("b", SyncOperation::Update, 2);
    put("c", SyncOperation::Update, 1);
    queue.queue(Collection::Scenes, "a", SyncOperation::Update, Record{{"id", "a"}}); // another collection
    queue.flush();

    LogCapture log;
    // Seven items are stored. For scripts/a the create and the update give way to the delete, and
    // for scripts/b the create gives way to the update, which makes three removed. The scenes item
    // with id "a" stays, because documents are told apart by collection and id together.
    EXPECT_EQ(queue.compact(), 3);
    EXPECT_TRUE(log.contains("[Sync] Queue compaction: removed 3 redundant items (7 → 4)"));
    QStringList left;
    // The number after the operation is the "v" of the data: nothing for a delete, and 0 for the
    // scenes item, which has no "v".
    for (const auto& item : queue.storedItems())
        left.append(item.collectionName + "/" + item.documentId + " " + syncOperationName(item.operation) +
                    (item.data ? QString::number(item.data->value("v", 0)) : QString()));
    EXPECT_EQ(left, (QStringList{"scripts/a delete", "scripts/b update2", "scripts/c update1", "scenes/a update0"}));
    EXPECT_EQ(queue.compact(), 0);
}

TEST_F(SyncQueueTest, AQueueAboveFiveHundredItemsIsCompactedAfterAWrite)
{
    for (int round = 0; round < 10; ++round) {
        queueScripts(50, QStringLiteral("r%1-").arg(round));
        // The fiftieth item of each round has already written the buffer, so no flush is needed.
        // Ten rounds give 500 different documents, which is exactly the threshold and does not yet
        // exceed it.
        ASSERT_EQ(queue.bufferedCount(), 0);
    }
    EXPECT_EQ(stored(), 500);
    LogCapture log;
    queueScripts(1, "r0-"); // a second item for r0-0
    queue.flush();
    EXPECT_TRUE(log.contains("[Sync] Queue size 501 exceeds threshold (500), triggering compaction"));
    EXPECT_TRUE(log.contains("[Sync] Queue compaction: removed 1 redundant items (501 → 500)"));
    EXPECT_EQ(stored(), 500);
}

// The queue remembers what it stored so compaction need not read every item back; whatever else
// writes the queue in between must still be seen, or compaction would keep a stale item or remove
// one that is gone.
TEST_F(SyncQueueTest, CompactionSeesItemsWrittenOrTakenByOthers)
{
    // Builds a record as another writer would store it, going around the queue. The createdAt
    // passed in decides whether it counts as newer or older than the queue's own item.
    const auto itemRecord = [&](const QString& doc, qint64 createdAt, int v) {
        SyncQueueItem item;
        item.id = QStringLiteral("other-%1-%2").arg(doc).arg(createdAt);
        item.collectionName = Collection::Scripts;
        item.documentId = doc;
        item.operation = SyncOperation::Update;
        item.data = Record{{"id", doc}, {"v", v}};
        item.createdAt = createdAt;
        return item.toRecord();
    };
    struct Case {
        const char* name;
        std::function<void()> between; // after the first compaction, before the second write
        QStringList left;               // documentId/v after the second compaction
    };
    // Declared outside the cases so that the second connection stays open during the compaction
    // that has to notice its item.
    std::shared_ptr<Database> other;
    // Item b is queued with v 1 at the current time. A foreign b stamped 5 ms later replaces it,
    // giving b/9, and one stamped 5 ms earlier is the one removed, leaving b/1.
    const Case cases[] = {
        {"nothing else", [] {}, {"a/2", "b/1"}},
        {"an item added by another writer, newer", [&] { f.db->insert(Collection::SyncQueue, itemRecord("b", f.scheduler.nowMs() + 5, 9)); },
         {"a/2", "b/9"}},
        {"an item added by another writer, older", [&] { f.db->insert(Collection::SyncQueue, itemRecord("b", f.scheduler.nowMs() - 5, 9)); },
         {"a/2", "b/1"}},
        {"items taken by the sync run",
         [&] {
             for (const auto& item : queue.storedItems())
                 if (item.documentId == "b")
                     f.db->remove(Collection::SyncQueue, item.id);
         },
         {"a/2"}},
        {"an item added through another connection",
         [&] {
             other = Database::open(f.db->path(), f.scheduler);
             other->insert(Collection::SyncQueue, itemRecord("c", 1, 5));
         },
         {"a/2", "b/1", "c/5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so whatever the previous case left is removed first.
        for (const auto& item : queue.storedItems())
            f.db->remove(Collection::SyncQueue, item.id);
        f.scheduler.advance(10);
        queue.queue(Collection::Scripts, "a", SyncOperation::Update, Record{{"id", "a"}, {"v", 1}});
        queue.queue(Collection::Scripts, "b", SyncOperation::Update, Record{{"id", "b"}, {"v", 1}});
        queue.flush();
        // This first compaction must run before between(), so that the change by others meets a
        // queue that already remembers its items.
        queue.compact();
        c.between();
        f.scheduler.advance(10);
        queue.queue(Collection::Scripts, "a", SyncOperation::Update, Record{{"id", "a"}, {"v", 2}});
        queue.flush();
        queue.compact();
        QStringList left;
        for (const auto& item : queue.storedItems())
            left.append(item.documentId + "/" + QString::number(item.data ? item.data->value("v", 0) : -1));
        // Sorted by document, so the comparison does not depend on the order in which items are
        // stored.
        left.sort();
        EXPECT_EQ(left, c.left);
        other.reset();
    }
}

TEST_F(SyncQueueTest, WhatIsStillBufferedIsWrittenWhenTheQueueGoes)
{
    {
        // A second queue on the same database and scheduler, with no trigger set. Leaving the
        // scope destroys it long before its timer is due, so the destructor has to write the item.
        // It must also cancel the timer, which would otherwise call into a queue that no longer
        // exists.
        SyncQueue local(*f.db, f.scheduler);
        local.queue(Collection::Scripts, "script-1", SyncOperation::Update, Record{{"id", "script-1"}});
    }
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(f.scheduler.pendingCount(), 0);
}

TEST(SyncRecordTest, QueueItemsAndSyncStateRoundTripThroughRecords)
{
    SyncQueueItem item;
    item.id = "scripts-s-1-abcde";
    item.collectionName = "scripts";
    item.documentId = "s";
    item.operation = SyncOperation::Delete;
    item.retryCount = 3;
    item.lastAttempt = 77;
    item.error = "Bulk sync error";
    item.createdAt = 1;
    // The data was never set, and the dump below shows that the key is left out instead of being
    // written as null. The order of the keys is part of the comparison.
    const Record record = item.toRecord();
    EXPECT_EQ(record.dump(), R"({"id":"scripts-s-1-abcde","collectionName":"scripts","documentId":"s","operation":"delete",)"
                             R"("retryCount":3,"lastAttempt":77,"error":"Bulk sync error","createdAt":1})");
    const auto back = SyncQueueItem::fromRecord(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toRecord(), record);
    // A record with an unknown operation and most fields absent gives no item at all, not a
    // half-filled one.
    EXPECT_FALSE(SyncQueueItem::fromRecord(Record{{"id", "x"}, {"operation", "upsert"}}));

    SyncState state;
    state.lastSyncAt = "2024-01-01T00:00:00Z";
    // The id "main" is added by toRecord() and not set by the caller, so each sync state is
    // written under the same id.
    EXPECT_EQ(state.toRecord().dump(), R"({"id":"main","lastSyncAt":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(SyncState::fromRecord(state.toRecord())->lastSyncAt, state.lastSyncAt);
}

} // namespace
