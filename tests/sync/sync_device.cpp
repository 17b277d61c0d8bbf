/*
 * Wires one syncing installation together for the tests and turns its callback-based operations
 * into calls that return a result. A test signs in first, which stores a session and sets the user
 * id that pulls and full syncs use, then saves records and pushes or pulls. Each wait keeps
 * running the steps that are due on the virtual clock, since a sync needs both the event loop and
 * that clock to finish.
 */
#include "sync_device.h"

#include "sync/conflict_copy.h"

#include <gtest/gtest.h>

namespace lumora::test {

// Members are built in the order the struct declares them, which the dependencies need: the
// database opens in the harness's folder, and engine and puller refer to parts of the manager. The
// lambdas read the user ids when called, so a later sign-in takes effect.
SyncDevice::SyncDevice(const BackendSettings& backend)
    : harness(backend),
      db(Database::open(harness.home.file(QStringLiteral("lumora.db")), harness.scheduler)),
      queue(*db, harness.scheduler, [this] { return harness.anonymousId; }),
      writer(*db, queue, harness.scheduler),
      content(writer, harness.scheduler),
      versions(RecordAccess{*db, writer, queue, harness.scheduler}, content),
      manager(SyncEngine::Dependencies{*db, queue, harness.auth, harness.scheduler, [this] { return harness.anonymousId; }},
              conflictCopyKeeper(versions, content, [this] { return userId; })),
      engine(manager.engine()),
      puller(manager.puller())
{
    // The tests run the queue themselves, at the moments they choose.
    queue.setTrigger(nullptr);
}

void SyncDevice::signIn(const backend::Account& account)
{
    userId = QString::fromStdString(account.userId);
    harness.storeSession(QString::fromStdString(account.accessToken), QString::fromStdString(account.refreshToken),
                         harness.scheduler.nowMs() + 3'600'000, {{"id", account.userId}, {"email", account.email}});
}

// The user id changes only after the sign-in has succeeded; on a failed ASSERT the function
// returns with the old one.
void SyncDevice::switchTo(const backend::Account& account)
{
    std::optional<AuthResult> result;
    harness.auth.signInWithPassword(QString::fromStdString(account.email), QString::fromStdString(account.password),
                                    [&](const AuthResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->success);
    userId = QString::fromStdString(account.userId);
}

void SyncDevice::save(const QString& collection, Record record)
{
    // The record is a copy, so the caller's own stays without this time stamp.
    record["localModifiedAt"] = harness.scheduler.nowMs();
    writer.saveDocument(collection, record);
}

QueueRunResult SyncDevice::push()
{
    // Brings writes still held by the queue into storage first, so that this run finds them.
    queue.flush();
    std::optional<QueueRunResult> result;
    engine.processQueue([&](const QueueRunResult& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] {
        harness.scheduler.runDue(); // the settling steps
        return result.has_value();
    }));
    // After a timeout the test has already failed, and an empty result avoids reading an unset
    // optional.
    return result.value_or(QueueRunResult{});
}

PullResult SyncDevice::pull()
{
    std::optional<PullResult> result;
    puller.pull(userId, &engine, [&](const PullResult& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] {
        harness.scheduler.runDue();
        return result.has_value();
    }));
    return result.value_or(PullResult{});
}

FullSyncResult SyncDevice::fullSync()
{
    std::optional<FullSyncResult> result;
    manager.runFullSync(userId, [&](const FullSyncResult& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] {
        harness.scheduler.runDue();
        return result.has_value();
    }));
    return result.value_or(FullSyncResult{});
}

nlohmann::json backendRows(const backend::Account& account, const std::string& table, const QString& id)
{
    backend::Api api;
    const nlohmann::json answer = backend::pull(api, account);
    // Stays an empty array when the table or the id is absent, so callers can compare its size.
    nlohmann::json found = nlohmann::json::array();
    if (answer.contains(table))
        for (const auto& row : answer[table])
            if (row["id"] == id.toStdString())
                found.push_back(row);
    return found;
}

} // namespace lumora::test
