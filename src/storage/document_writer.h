#pragma once

#include "common/clock.h"
#include "storage/database.h"
#include "storage/sync_queue.h"

#include <functional>

namespace lumora {

// saveDocument and deleteDocument: the generic way to change a record of a synced collection. Both mark
// the change for the backend through the sync queue. Used on the UI thread.
class DocumentWriter {
public:
    // pause waits the given milliseconds before a retry after a lock conflict; default: sleeps the thread.
    DocumentWriter(Database& db, SyncQueue& queue, const Clock& clock, std::function<void(int ms)> pause = {});

    // Creates the record or overlays the given fields on the stored one (fields not given keep their
    // values; a null field removes it), with syncStatus "pending" and localModifiedAt now, then queues
    // "create" or "update" with the stored result. Throws lumora::Error (validation, database) after
    // logging "[DB Service] Error saving to <collection>: <message>".
    void saveDocument(const QString& collection, const Record& record);
    // Removes the record and queues "delete"; an id that does not exist changes and queues nothing.
    // Throws after logging "[DB Service] Error deleting from <collection>: <message>".
    void deleteDocument(const QString& collection, const QString& id);

    // Runs between finding no record and inserting it; lets tests make another writer win that race.
    void setBeforeInsertHook(std::function<void()> hook) { m_beforeInsert = std::move(hook); }

private:
    bool trySave(const QString& collection, const Record& record, Record& queued);
    void queuePush(const QString& collection, const QString& id, SyncOperation operation,
                   std::optional<Record> data);

    Database& m_db;
    SyncQueue& m_queue;
    const Clock& m_clock;
    std::function<void(int)> m_pause;
    std::function<void()> m_beforeInsert;
};

} // namespace lumora
