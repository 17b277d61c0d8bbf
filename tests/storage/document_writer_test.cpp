/*
 * Tests how DocumentWriter turns saves and deletes into stored records plus sync queue items, and
 * how it answers bad records, insert races, locks and a closed database. A typical test seeds the
 * database directly, calls the writer, then compares the stored record with what the queue holds.
 * The queue buffers its items, so tests read them through flushedItems(), which flushes first. The
 * clock moves only when a test advances it, so a timestamp read after a save equals the one the
 * writer stamped.
 */
#include "local_db_fixture.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/sqlite_connection.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::scriptRecord;

namespace {

class DocumentWriterTest : public ::testing::Test {
protected:
    // GoogleTest builds a new test object for each test, so each one starts with its own folder,
    // database, queue and clock.
    lumora::test::LocalDbFixture f;
};

TEST_F(DocumentWriterTest, SavingANewRecordCreatesItPendingAndQueuesCreate)
{
    f.writer.saveDocument(Collection::Scripts, Record{{"id", "script-1"}, {"title", "T"}, {"projectId", "p"}});
    // The caller gives three fields and the writer appends the two bookkeeping fields. The same
    // full record must appear in the database and in the queue item.
    const Record expected{{"id", "script-1"}, {"title", "T"}, {"projectId", "p"}, {"syncStatus", "pending"},
                          {"localModifiedAt", f.scheduler.nowMs()}};
    EXPECT_EQ(*f.db->findById(Collection::Scripts, "script-1"), expected);
    const auto items = f.flushedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].operation, SyncOperation::Create);
    EXPECT_EQ(items[0].collectionName, "scripts");
    EXPECT_EQ(items[0].documentId, "script-1");
    EXPECT_EQ(items[0].data, expected);
}

TEST_F(DocumentWriterTest, SavingSomeFieldsOfAStoredRecordKeepsTheOthers)
{
    Record stored = scriptRecord("script-1");
    stored["isFavorite"] = true;
    stored["cursorPosition"] = "{}";
    stored["remoteModifiedAt"] = 9;
    // The insert goes past the writer and queues nothing, which is why the single item counted
    // below can only come from the save.
    f.db->insert(Collection::Scripts, stored);
    f.scheduler.advance(1000);

    f.writer.saveDocument(Collection::Scripts, Record{{"id", "script-1"}, {"content", "new text"}});

    // Assigning to syncStatus and localModifiedAt replaces values in place because scriptRecord
    // already has them, while content is new and lands at the end. The dump comparison depends on
    // these assignments giving the same order as the writer.
    Record expected = stored;
    expected["syncStatus"] = "pending";
    expected["localModifiedAt"] = f.scheduler.nowMs();
    expected["content"] = "new text";
    const Record actual = *f.db->findById(Collection::Scripts, "script-1");
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.dump(), expected.dump()); // fields keep their places; new ones come last
    const auto items = f.flushedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].operation, SyncOperation::Update);
    EXPECT_EQ(items[0].data, expected);
}

TEST_F(DocumentWriterTest, ANullFieldInASaveRemovesIt)
{
    Record stored = scriptRecord("script-1");
    stored["deletedAt"] = 40;
    f.db->insert(Collection::Scripts, stored);
    // A field left out of a save keeps its stored value, so an explicit null is how a caller takes
    // a field away, here to clear deletedAt.
    f.writer.saveDocument(Collection::Scripts, Record{{"id", "script-1"}, {"deletedAt", nullptr}});
    EXPECT_FALSE(f.db->findById(Collection::Scripts, "script-1")->contains("deletedAt"));
}

// Covers a new record, a stored record, a missing id and a collection outside sync. The caller
// gets the plain message, and the log gets the same message behind a prefix naming the collection.
TEST_F(DocumentWriterTest, ARejectedSaveThrowsLogsAndQueuesNothing)
{
    f.db->insert(Collection::Scripts, scriptRecord("script-1"));
    const struct {
        const char* name;
        QString collection;
        Record record;
        const char* message;
    } cases[] = {
        {"new script without title", Collection::Scripts, Record{{"id", "script-2"}, {"projectId", "p"}},
         "Validation failed for scripts.title: required field missing"},
        {"stored script given a wrong type", Collection::Scripts, Record{{"id", "script-1"}, {"isFavorite", 1}},
         "Validation failed for scripts.isFavorite: expected a boolean"},
        {"no id", Collection::Scripts, Record{{"title", "T"}}, "Validation failed for scripts.id: required field missing"},
        {"collection that is not synced", Collection::SyncState, Record{{"id", "main"}},
         "sync_state is not a synced collection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        try {
            f.writer.saveDocument(c.collection, c.record);
            // Reached only if the save returns normally. Without it a record that was wrongly
            // accepted would pass the case unnoticed.
            ADD_FAILURE() << "saved";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("[DB Service] Error saving to %1: %2").arg(c.collection, c.message)));
    }
    // The refused update must not leave half its work behind: even syncStatus is still "synced",
    // as seeded.
    EXPECT_EQ(*f.db->findById(Collection::Scripts, "script-1"), scriptRecord("script-1"));
    EXPECT_FALSE(f.db->findById(Collection::Scripts, "script-2"));
    EXPECT_TRUE(f.flushedItems().empty());
}

TEST_F(DocumentWriterTest, TwoRacingSavesOfOneNewIdEndAsOneRecordAndTwoItemsTheSecondAnUpdate)
{
    // Shares the database, queue and clock with f.writer but has no hook, so its save inside the
    // hook below runs straight through.
    DocumentWriter other(*f.db, f.queue, f.scheduler);
    bool raced = false;
    // The hook runs after the writer has decided to insert and before it does so. Saving the same
    // id at that moment makes the outer insert hit an existing row. The flag limits this to one
    // nested save, however often the hook is called.
    f.writer.setBeforeInsertHook([&] {
        if (raced)
            return;
        raced = true;
        other.saveDocument(Collection::Scripts, Record{{"id", "script-1"}, {"title", "From the other"}, {"projectId", "p"}});
    });
    LogCapture log;
    f.writer.saveDocument(Collection::Scripts, Record{{"id", "script-1"}, {"title", "Mine"}, {"projectId", "p"}});

    EXPECT_TRUE(log.contains("[DB Service] Conflict on insert for scripts/script-1, retrying as update"));
    EXPECT_EQ(f.db->count(Collection::Scripts), 1);
    EXPECT_EQ(f.db->findById(Collection::Scripts, "script-1")->at("title"), "Mine");
    // The nested save finishes first and queues the create. The outer save then becomes an update,
    // so its title wins in the database and its item comes second.
    const auto items = f.flushedItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].operation, SyncOperation::Create);
    EXPECT_EQ(items[1].operation, SyncOperation::Update);
    EXPECT_EQ(items[1].data->at("title"), "Mine");
    EXPECT_TRUE(f.pauses.empty()); // an insert conflict is retried at once
}

// Pauses grow by 10 ms a time. With the lock released in the second pause, two attempts fail, the
// pauses are 10 and 20, and the third attempt succeeds. With the lock never released, the save
// gives up with an Error after pauses of 10, 20 and 30.
TEST(DocumentWriterLockTest, ALockedDatabaseIsRetriedWithGrowingPausesThenFails)
{
    const struct {
        const char* name;
        int releaseAtPause; // 0: never
        std::vector<int> pauses;
        bool saved;
    } cases[] = {
        {"lock released during the second pause", 2, {10, 20}, true},
        {"lock held throughout", 0, {10, 20, 30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumora::test::LocalDbFixture f(DatabaseOptions{0});
        auto blocker = std::make_unique<SqliteConnection>(f.path);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so
        // writes through f.db are refused until this second connection ends its transaction.
        blocker->exec("BEGIN IMMEDIATE");
        DocumentWriter writer(*f.db, f.queue, f.scheduler, [&](int ms) {
            f.pauses.push_back(ms);
            // The pause is recorded before the test, so the size is at least 1 here and a
            // releaseAtPause of 0 can never match. Releasing the lock from inside the callback
            // needs no thread and no real waiting.
            if (int(f.pauses.size()) == c.releaseAtPause)
                blocker->exec("COMMIT");
        });
        LogCapture log;
        const Record script = scriptRecord("script-1");
        if (c.saved) {
            writer.saveDocument(Collection::Scripts, script);
            EXPECT_TRUE(f.db->findById(Collection::Scripts, "script-1"));
            EXPECT_EQ(f.flushedItems().size(), 1u);
        } else {
            EXPECT_THROW(writer.saveDocument(Collection::Scripts, script), Error);
            EXPECT_TRUE(log.contains("[DB Service] Error saving to scripts: Database is busy"));
            // Destroying the connection ends its open transaction and frees the lock before the
            // database is read again.
            blocker.reset();
            EXPECT_FALSE(f.db->findById(Collection::Scripts, "script-1"));
        }
        EXPECT_EQ(f.pauses, c.pauses);
        // One line is logged for each pause, numbered from 1, so pauses of 10 and 20 go with
        // attempts 1 and 2.
        for (std::size_t n = 1; n <= c.pauses.size(); ++n)
            EXPECT_TRUE(log.contains(QStringLiteral("[DB Service] Conflict for scripts/script-1, retrying (attempt %1)").arg(n)));
    }
}

TEST_F(DocumentWriterTest, DeletingRemovesTheRecordAndQueuesADeleteWithoutData)
{
    f.db->insert(Collection::Scripts, scriptRecord("script-1"));
    LogCapture log;
    f.writer.deleteDocument(Collection::Scripts, "script-1");
    // Deleting an id that is not stored is silent: it neither throws nor logs, and it adds no
    // queue item, so one item remains below.
    f.writer.deleteDocument(Collection::Scripts, "script-missing");

    EXPECT_FALSE(f.db->findById(Collection::Scripts, "script-1"));
    EXPECT_TRUE(log.contains("[DB Service] Deleted scripts/script-1"));
    EXPECT_FALSE(log.contains("script-missing"));
    const auto items = f.flushedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].operation, SyncOperation::Delete);
    EXPECT_EQ(items[0].documentId, "script-1");
    EXPECT_FALSE(items[0].data);
}

TEST_F(DocumentWriterTest, ADeleteThatFailsIsLoggedAndThrown)
{
    f.db->insert(Collection::Scripts, scriptRecord("script-1"));
    // Closing the database is a simple way to make the delete fail. The writer must log the error
    // and still pass it on to the caller.
    f.db->close();
    LogCapture log;
    EXPECT_THROW(f.writer.deleteDocument(Collection::Scripts, "script-1"), Error);
    EXPECT_TRUE(log.contains("[DB Service] Error deleting from scripts: Database is closed"));
}

TEST_F(DocumentWriterTest, PreferencesOfTheAnonymousUserAreSavedButNotQueued)
{
    // The fixture's queue is built without a source for the anonymous user's id, so this test
    // needs its own queue and a writer bound to it.
    SyncQueue queue(*f.db, f.scheduler, [] { return QStringLiteral("user-anon"); });
    DocumentWriter writer(*f.db, queue, f.scheduler);
    LogCapture log;
    writer.saveDocument(Collection::UserPreferences, Record{{"id", "prefs-user-anon"}, {"userId", "user-anon"}});
    EXPECT_TRUE(f.db->findById(Collection::UserPreferences, "prefs-user-anon"));
    // The buffer is checked without a flush: the item is dropped when it is offered to the queue,
    // not later when the buffer is written out.
    EXPECT_EQ(queue.bufferedCount(), 0);
    EXPECT_TRUE(log.contains("[Sync] Skipping sync for anonymous user preferences: prefs-user-anon"));
}

} // namespace
