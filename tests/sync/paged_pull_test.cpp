/*
 * Checks that a pull in small pages can be broken off, resumed and repeated without losing or
 * doubling records. One device writes a project and its scripts and sends them; a second device of
 * the same account pulls them. The cursor marks the place within an unfinished pull, while the
 * watermark moves once the pull is complete. Waiting loops also call runDue, because the pull
 * needs both the network and the scheduler to go on.
 */
#include "sync_device.h"

#include "storage/local_db_fixture.h"
#include "storage/trash_service.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

namespace lumora::test {
namespace {

// A writer's library on one device, pulled in small pages into another.
class PagedPull : public ::testing::Test {
protected:
    void SetUp() override
    {
        account = backend::signUp(api);
        writer.signIn(account);
        reader.signIn(account);
        projectId = QString::fromStdString(backend::uniqueId("project"));
        // One project and five scripts make the 6 records that the counts below start from.
        writer.save(Collection::Projects, projectRecord(projectId, QString::fromStdString(account.userId)));
        for (int i = 0; i < 5; ++i) {
            scriptIds << QString::fromStdString(backend::uniqueId("script"));
            Record script = scriptRecord(scriptIds.back(), projectId);
            script["content"] = QStringLiteral("{\"root\":\"SCENE %1\"}").arg(i);
            writer.save(Collection::Scripts, script);
        }
        const FullSyncResult sent = writer.fullSync();
        ASSERT_TRUE(sent.success) << sent.error.toStdString();
        // An empty queue means nothing of the library is still waiting on the writer, so whatever
        // the reader lacks later is due to the pull.
        ASSERT_EQ(sent.queueLeft, 0);
        // Two records a page spread the 6 over at least three pages, which leaves room to stop in
        // between.
        reader.puller.setPageSize(2);
    }

    int scriptsOnReader() const { return int(reader.db->find(Collection::Scripts).size()); }

    backend::Api api;
    backend::Account account;
    SyncDevice writer{liveBackend()};
    SyncDevice reader{liveBackend()};
    QString projectId;
    QStringList scriptIds;
};

TEST_F(PagedPull, AnInterruptedPullResumesAfterItsLastPageAndThenMovesTheWatermark)
{
    const QString before = reader.puller.watermark(reader.userId);
    // Stopped as the program closing would stop it: its context goes away once one page is in.
    auto context = std::make_unique<QObject>();
    bool finished = false;
    reader.puller.pull(reader.userId, context.get(), [&](const PullResult&) { finished = true; });
    // Ends as soon as a cursor is stored, which is the sign that the first page has been applied.
    ASSERT_TRUE(waitUntil([&] {
        reader.harness.scheduler.runDue();
        return !reader.puller.storedCursor(reader.userId).is_null();
    }));
    context.reset();
    // Runs what was already due, to show that the pull does not go on once its context is gone.
    reader.harness.scheduler.runDue();
    EXPECT_FALSE(finished);
    // Both collections are counted because a page is filled across them: it may hold the project
    // and a script, or two scripts.
    const int firstPage = int(reader.db->find(Collection::Projects).size()) + scriptsOnReader();
    EXPECT_EQ(firstPage, 2);
    // Moving the watermark now would make a later pull skip the pages that never came.
    EXPECT_EQ(reader.puller.watermark(reader.userId), before);

    // The device restarts: a new engine on the same database picks up at the stored cursor.
    SyncPull restarted(SyncPull::Dependencies{*reader.db, reader.harness.auth, reader.harness.scheduler, reader.queue});
    restarted.setPageSize(2);
    EXPECT_FALSE(restarted.storedCursor(reader.userId).is_null());
    std::optional<PullResult> rest;
    QObject owner;
    restarted.pull(reader.userId, &owner, [&](const PullResult& r) { rest = r; });
    ASSERT_TRUE(waitUntil([&] {
        reader.harness.scheduler.runDue();
        return rest.has_value();
    }));
    ASSERT_TRUE(rest->success) << rest->error.toStdString();
    // With 2 records applied before the stop, 4 are left; a higher number would mean the first
    // page was pulled again.
    EXPECT_EQ(rest->inserted, 6 - firstPage); // only what the first run had not applied
    EXPECT_EQ(rest->errors, 0);
    EXPECT_EQ(scriptsOnReader(), 5);
    // A missing script turns into an empty record, whose status cannot match, so the check fails
    // without a crash.
    for (const QString& id : scriptIds)
        EXPECT_EQ(reader.record(Collection::Scripts, id).value_or(Record{})["syncStatus"], "synced") << id.toStdString();
    EXPECT_TRUE(restarted.storedCursor(reader.userId).is_null());
    // The first engine sees the new watermark although the restarted one moved it, so it is kept
    // in what they share and not in the engine.
    EXPECT_NE(reader.puller.watermark(reader.userId), before);

    // Nothing new: one empty page, nothing applied twice.
    const PullResult again = reader.pull();
    ASSERT_TRUE(again.success);
    EXPECT_EQ(again.inserted, 0);
}

TEST_F(PagedPull, DeletionsSpreadOverSeveralPagesAllReachTheOtherDevice)
{
    // The reader needs the full library first, otherwise the deletions would have nothing to
    // remove.
    ASSERT_TRUE(reader.pull().success);
    ASSERT_EQ(scriptsOnReader(), 5);
    TrashService trash(RecordAccess{*writer.db, writer.writer, writer.queue, writer.harness.scheduler}, writer.content);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(trash.permanentlyDeleteScript(scriptIds[i]));
    ASSERT_TRUE(writer.fullSync().success);

    // One record a page puts the three deletions on separate pages, so losing any page would show
    // in the count.
    reader.puller.setPageSize(1);
    const PullResult pulled = reader.pull();
    ASSERT_TRUE(pulled.success) << pulled.error.toStdString();
    EXPECT_EQ(pulled.removed, 3);
    // Of 5 scripts 3 are deleted; the loop below makes sure that the 2 left are the untouched
    // ones.
    EXPECT_EQ(scriptsOnReader(), 2);
    for (int i = 3; i < 5; ++i)
        EXPECT_TRUE(reader.record(Collection::Scripts, scriptIds[i]).has_value());
}

} // namespace
} // namespace lumora::test
