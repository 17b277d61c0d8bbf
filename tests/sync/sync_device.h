#pragma once

#include "live_backend.h"

#include "backend_env.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/content_store.h"
#include "storage/sync_queue.h"
#include "storage/version_service.h"
#include "sync/sync_manager.h"

#include <memory>

namespace lumora::test {

// One installation that syncs: its own data folder and database, queue, writer and engine on virtual
// time, signed in to a backend account.
struct SyncDevice {
    explicit SyncDevice(const BackendSettings& backend);

    // Leaves a valid session of the account for the engine to find, as a sign-in would.
    void signIn(const backend::Account& account);
    // Signs in to another account with its password, as the sign-in dialog does, replacing the session.
    void switchTo(const backend::Account& account);
    // Saves a record as the editor does: pending, with a queued push.
    void save(const QString& collection, Record record);
    // One queue run, waited for on the event loop.
    QueueRunResult push();
    // One pull for the signed-in account, waited for on the event loop and virtual time.
    PullResult pull();
    // One full sync for the signed-in account.
    FullSyncResult fullSync();
    std::optional<Record> record(const QString& collection, const QString& id) const { return db->findById(collection, id); }
    std::vector<SyncQueueItem> queued() { queue.flush(); return queue.storedItems(); }

    AccountHarness harness;
    std::shared_ptr<Database> db;
    SyncQueue queue;
    DocumentWriter writer;
    ContentStore content;
    VersionService versions;
    QString userId;
    SyncManager manager;
    SyncEngine& engine;
    SyncPull& puller;
};

// Rows of the account's table on the backend with that id.
nlohmann::json backendRows(const backend::Account& account, const std::string& table, const QString& id);

} // namespace lumora::test
