#pragma once

#include "common/scheduler.h"
#include "storage/database.h"
#include "storage/sync_queue_item.h"

#include <functional>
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
    // Keeps only the newest item per (collection, document); returns how many were removed.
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

    Database& m_db;
    Scheduler& m_scheduler;
    std::function<QString()> m_anonymousUserId;
    SyncTrigger* m_trigger;
    std::vector<SyncQueueItem> m_buffer;
    TimerId m_flushTimer = 0;
};

} // namespace lumora
