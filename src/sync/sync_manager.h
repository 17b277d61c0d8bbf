#pragma once

#include "common/debouncer.h"
#include "common/scheduler.h"
#include "storage/record.h"
#include "storage/sync_queue.h"
#include "sync/connection_monitor.h"
#include "sync/full_sync.h"
#include "sync/network_watch.h"
#include "sync/sync_engine.h"
#include "sync/sync_pull.h"

#include <QObject>

#include <functional>
#include <memory>

namespace lumora {

class AuthClient;
class Database;

inline constexpr qint64 SYNC_DEBOUNCE_TIME = 1000;

// What a full sync did, for the command line and the log.
struct FullSyncResult {
    bool success = false;
    QString error;
    int pushed = 0;
    int pulled = 0;
    int conflicts = 0;
    int failures = 0;
    int queueLeft = 0;
};

// The sync engine as the program uses it: queue runs debounced after local writes, and the full sync
// (push everything pending, then pull) at start-up and sign-in. Owns the push and the pull; db, queue,
// auth and scheduler outlive it. UI thread only.
class SyncManager : public QObject, public FullSync, public SyncTrigger {
    Q_OBJECT
public:
    // keepConflictCopy: what the pull calls before the backend's text replaces unpushed local text.
    SyncManager(SyncEngine::Dependencies deps, std::function<void(const Record&)> keepConflictCopy,
                QObject* parent = nullptr);
    ~SyncManager() override;

    SyncEngine& engine() { return m_engine; }
    ConnectionMonitor& monitor() { return m_monitor; }
    // Starts the connection checks and listens to the system's network notifications where it has any.
    void start();
    // The system reported the network up or gone: a connection check, and when up a queue run after it.
    void systemNetworkChanged(bool online);
    // Ends the checks and the debounced runs and stops listening to the queue; runs in flight finish
    // on their own.
    void stop();
    void requestConnectionCheck() override { m_monitor.checkNow(); }
    SyncPull& puller() { return m_pull; }
    bool fullSyncInProgress() const { return m_fullSyncRunning; }

    void fullSync(const QString& userId, qint64 timeoutMs, Done done) override;
    // The same, with the figures of what happened.
    void runFullSync(const QString& userId, std::function<void(const FullSyncResult&)> done);

    // Queues every pending record that has no queue item (a crash between a write and its queueing,
    // or items lost to an old version); returns how many.
    int requeueOrphanedPending();

    // SyncTrigger: a queue run 1000 ms after the last stored write.
    void requestPush() override { m_trigger.trigger(); }
    bool connectionOffline() const override { return m_engine.connectionState() == ConnectionState::Offline; }

Q_SIGNALS:
    // After a pull that changed scripts on disk: `replaced` had their text replaced by the backend's,
    // `removed` were deleted on another device. Whoever shows one of them reloads or closes it.
    void scriptsChangedRemotely(const QStringList& replaced, const QStringList& removed);

private:
    SyncEngine::Dependencies m_deps;
    ConnectionMonitor m_monitor;
    SyncEngine m_engine;
    SyncPull m_pull;
    Debouncer m_trigger;
    NetworkWatch m_network;
    bool m_fullSyncRunning = false;
};

} // namespace lumora
