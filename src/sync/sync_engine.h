#pragma once

#include "common/scheduler.h"
#include "storage/sync_queue_item.h"
#include "sync/bulk_push.h"
#include "sync/connection_state.h"

#include <QObject>

#include <functional>
#include <vector>

namespace lumora {

class AuthClient;
class Database;
class SyncQueue;

inline constexpr int MAX_RETRY_COUNT = 5;
// The retry count of an item the backend refused for good (the highest the queue stores): it counts as
// failed, stays visible with its error, and no run sends it again. A later write of the record, or a
// pull that settles it, replaces or removes it.
inline constexpr int REFUSED_RETRY_COUNT = 10;
inline constexpr qint64 RETRY_DELAY = 5000;
inline constexpr qint64 MAX_RETRY_DELAY = 80000;
inline constexpr int SYNC_THROTTLE_THRESHOLD = 100;
inline constexpr int SYNC_THROTTLE_BATCH_SIZE = 100;
inline constexpr qint64 SYNC_THROTTLE_DELAY_MS = 500;
inline constexpr qint64 BULK_SYNC_TIMEOUT_MS = 10000;
inline constexpr qint64 USER_ID_TIMEOUT_MS = 5000;
// Queue items settled per transaction once a push is answered; the event loop runs between two of
// them. Settling a script rewrites its whole stored record, and a round of large scripts settled at
// once held the interface for half a second.
inline constexpr int SETTLE_ITEMS_PER_TRANSACTION = 10;
// ... or fewer, once a step has taken this long.
inline constexpr qint64 SETTLE_STEP_BUDGET_MS = 20;

// The back-off after `retries` failures: 5 s doubling, at most 80 s.
qint64 retryDelayFor(int retries);

// What one queue run did, for the full sync and the command line.
struct QueueRunResult {
    bool ran = false;   // the queue was read and pushed
    QString error;      // the run ended early through a failure (not a skip)
    int synced = 0;
    int failed = 0;
    int conflicts = 0;
};

// The push half of the sync engine: takes the stored queue to the backend for the signed-in user, one
// run at a time, and settles every item (removed when pushed or refused as a conflict, retried with
// back-off on error). Runs asynchronously on the UI thread; db, queue, auth and scheduler outlive it.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Database& db;
        SyncQueue& queue;
        AuthClient& auth;
        Scheduler& scheduler;
        std::function<QString()> anonymousId;
        std::function<void()> onSynced = {}; // something reached the backend: the monitor's count resets
    };

    explicit SyncEngine(Dependencies deps, QObject* parent = nullptr);

    ConnectionState connectionState() const { return m_connection; }
    void setConnectionState(ConnectionState state) { m_connection = state; }
    bool isProcessing() const { return m_processing; }

    // One queue run; done (optional) runs exactly once, also when the run is skipped.
    void processQueue(std::function<void(const QueueRunResult&)> done = {});

private:
    using Done = std::function<void(const QueueRunResult&)>;
    struct Run;
    struct Settling;

    void withUser(const std::shared_ptr<Run>& run);
    void startPush(const std::shared_ptr<Run>& run);
    std::vector<SyncQueueItem> resetFailed(std::vector<SyncQueueItem> items);
    std::vector<PushOperation> operationsFor(const std::vector<SyncQueueItem>& items, const QString& userId) const;
    void pushBulk(const std::shared_ptr<Run>& run);
    void pushRound(const std::shared_ptr<Run>& run, std::size_t round);
    // Writes what the push answered into the queue and the records in short transactions, then runs
    // done with the error that stopped it, if any. items must outlive the settling.
    void settle(const std::vector<SyncQueueItem>& items, PushResult result, const QString& userId,
                const QString& errorPrefix, std::function<void(const QString& error)> done);
    void settleStep(const std::shared_ptr<Settling>& settling);
    void settleItem(const Settling& settling, const SyncQueueItem& item);
    void settleSuccess(const SyncQueueItem& item, const QString& userId, qint64 now);
    void finish(const std::shared_ptr<Run>& run, const QString& error = {});

    Dependencies m_deps;
    ConnectionState m_connection = ConnectionState::Unknown;
    bool m_processing = false;
};

} // namespace lumora
