#pragma once

#include "common/scheduler.h"
#include "storage/database.h"
#include "storage/sync_queue_item.h"

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

inline constexpr int SYNC_BATCH_FLUSH_DELAY = 100;
inline constexpr int SYNC_MAX_BATCH_SIZE = 50;
inline constexpr int SYNC_QUEUE_COMPACTION_THRESHOLD = 500;

// What the queue tells the sync engine. The default does nothing and never reports offline.
class SyncTrigger {
public:
    virtual ~SyncTrigger() = default;
    // Called after buffered items reached the queue collection, unless connectionOffline().
    virtual void requestPush() {}
    virtual bool connectionOffline() const { return false; }
};

// The local half of the sync queue: items wait in memory and reach the sync_queue collection in one bulk
// write, 100 ms after the first buffered item or at once when 50 are buffered. Used on the UI thread only.
class SyncQueue {
public:
    // anonymousUserId gives the current anonymous user's id (empty when none); preferences carrying it are
    // never queued. trigger may be null (nothing is told). db, scheduler and trigger outlive the queue.
    SyncQueue(Database& db, Scheduler& scheduler, std::function<QString()> anonymousUserId = {},
              SyncTrigger* trigger = nullptr);
    // Writes what is still buffered.
    ~SyncQueue();
    SyncQueue(const SyncQueue&) = delete;
    SyncQueue& operator=(const SyncQueue&) = delete;

    void setTrigger(SyncTrigger* trigger) { m_trigger = trigger; }
    void setAnonymousUserId(std::function<QString()> anonymousUserId) { m_anonymousUserId = std::move(anonymousUserId); }

    // Buffers one push. Never throws.
    void queue(const QString& collection, const QString& documentId, SyncOperation operation,
               std::optional<Record> data = std::nullopt);
    // Writes the buffer to the queue collection now; then compacts above 500 items and fires the trigger.
    void flush();
    // Items were stored by another connection (a worker's own queue): the trigger is told, as after a
    // write of this queue's own.
    void storedElsewhere();
    // Keeps only the newest item per (collection, document): the largest createdAt, of equal ones the
    // last stored. Returns how many were removed.
    int compact();

    int bufferedCount() const { return int(m_buffer.size()); }
    bool flushScheduled() const;
    // Every stored item, oldest first (ties in the order they were stored).
    std::vector<SyncQueueItem> storedItems() const;

private:
    SyncQueueItem makeItem(const QString& collection, const QString& documentId, SyncOperation operation,
                           std::optional<Record> data) const;
    void writeOneByOne(const std::vector<Record>& records);
    void afterWrite();

    // What compaction needs of a stored item. The data is left out: a queued script carries its whole
    // text, and reading every one of them back after each write above the threshold is what made a
    // long script's saves stall.
    struct StoredItem {
        QString id;
        QString key; // collection and document
        qint64 createdAt = 0;
    };
    // The stored items in the order they were stored, kept in step with this queue's own writes and
    // trusted only while the collection's stamp is the one seen after them: any other writer (the sync
    // run taking items, a backup import, another connection) makes the next compaction read them again.
    const std::vector<StoredItem>& storedSummary();
    bool summaryHolds() const;
    void stampSummary();

    Database& m_db;
    Scheduler& m_scheduler;
    std::function<QString()> m_anonymousUserId;
    SyncTrigger* m_trigger;
    std::vector<SyncQueueItem> m_buffer;
    TimerId m_flushTimer = 0;
    std::optional<std::vector<StoredItem>> m_summary;
    CollectionStamp m_summaryStamp;
};

} // namespace lumora
