/*
 * Joins the push, the pull, the connection checks and the system's network notices into one driver
 * for syncing. Local writes and a regained connection go through the same debounced trigger, which
 * starts a queue run. A full sync keeps a fixed order: store and tidy the queue, push it, then
 * pull, with the figures gathered in one shared result. The work is asynchronous, so callbacks
 * that may outlast the manager hold a guarded pointer to it.
 */
#include "sync/sync_manager.h"

#include "common/log.h"
#include "storage/database.h"
#include "sync/auth_client.h"
#include "sync/sync_columns.h"

#include <QPointer>
#include <QSet>

namespace lumora {

namespace {
const QString kSync = QStringLiteral("Sync");

// Anything that reached the backend proves the connection: the monitor's back-off starts over.
SyncEngine::Dependencies withMonitor(SyncEngine::Dependencies deps, ConnectionMonitor& monitor)
{
    // The capture moves the caller's onSynced out before the assignment overwrites it, so both
    // run: the monitor's reset, then the caller's. The monitor is held by reference and has to
    // outlive the engine.
    deps.onSynced = [&monitor, also = std::move(deps.onSynced)] {
        monitor.resetFailedAttempts();
        if (also)
            also();
    };
    return deps;
}
} // namespace

// The order of initialisation matters: m_deps copies deps, the monitor still reads deps, and the
// engine then takes it by move, so whatever is built later uses m_deps. m_monitor is declared
// before m_engine and is therefore destroyed after it.
SyncManager::SyncManager(SyncEngine::Dependencies deps, std::function<void(const Record&)> keepConflictCopy, QObject* parent)
    : QObject(parent), m_deps(deps), m_monitor(deps.auth.backend(), deps.scheduler, this),
      m_engine(withMonitor(std::move(deps), m_monitor), this),
      m_pull(SyncPull::Dependencies{m_deps.db, m_deps.auth, m_deps.scheduler, m_deps.queue, std::move(keepConflictCopy)}),
      m_trigger(m_deps.scheduler, SYNC_DEBOUNCE_TIME, [this] { m_engine.processQueue(); })
{
    m_deps.queue.setTrigger(this);
    // The engine learns the new state before a run is triggered. A change from Unknown to
    // connected triggers nothing here.
    connect(&m_monitor, &ConnectionMonitor::stateChanged, this, [this](ConnectionState previous, ConnectionState current) {
        m_engine.setConnectionState(current);
        // Back after an outage: what waited in the queue goes now.
        if (previous == ConnectionState::Offline && isConnected(current))
            m_trigger.trigger();
    });
    log::info(kSync, QStringLiteral("Sync manager initialized"));
}

SyncManager::~SyncManager()
{
    // The queue outlives the manager and would otherwise keep a pointer to a destroyed trigger.
    m_deps.queue.setTrigger(nullptr);
}

void SyncManager::start()
{
    m_monitor.start();
    // A second call is harmless: a watch that already listens is not started again, and the unique
    // connection keeps one notice from being handled twice.
    if (m_network.isListening() || m_network.start())
        connect(&m_network, &NetworkWatch::reachabilityChanged, this, &SyncManager::systemNetworkChanged,
                Qt::UniqueConnection);
}

void SyncManager::systemNetworkChanged(bool online)
{
    if (!online) {
        log::info(kSync, QStringLiteral("Connection lost - queuing changes"));
        m_monitor.checkNow();
        return;
    }
    log::info(kSync, QStringLiteral("Connection restored - processing sync queue"));
    QPointer<SyncManager> self(this);
    // The run waits for the check to answer, but not for a good answer: the result is ignored.
    m_monitor.checkNow([self](bool) {
        if (self)
            self->m_trigger.trigger();
    });
}

void SyncManager::stop()
{
    disconnect(&m_network, nullptr, this, nullptr);
    m_monitor.stop();
    m_trigger.cancel();
    m_deps.queue.setTrigger(nullptr);
}

int SyncManager::requeueOrphanedPending()
{
    // Matches by document id alone and against stored items only, so the queue has to be flushed
    // first, as runFullSync does.
    QSet<QString> queued;
    for (const SyncQueueItem& item : m_deps.queue.storedItems())
        queued.insert(item.documentId);
    int requeued = 0;
    for (const QString& collection : syncTableOrder()) {
        if (!isSyncedCollection(collection))
            continue;
        for (const Record& record : m_deps.db.find(collection, Selector().eq("syncStatus", SyncStatus::Pending))) {
            const QString id = recordId(record);
            if (queued.contains(id))
                continue;
            log::info(kSync, QStringLiteral("Re-queuing orphaned pending document: %1/%2").arg(collection, id));
            m_deps.queue.queue(collection, id, SyncOperation::Update, record);
            ++requeued;
        }
    }
    if (requeued)
        log::info(kSync, QStringLiteral("Re-queued %1 orphaned pending documents").arg(requeued));
    return requeued;
}

void SyncManager::fullSync(const QString& userId, qint64 timeoutMs, Done done)
{
    // The caller's limit: the push and the pull go on behind it, and what they settle stays settled.
    auto settled = std::make_shared<bool>(false);
    // The timer and the sync both hold done; whichever sets settled first calls it, and the other
    // returns. With a limit of 5000, a sync that ends after 7000 ms was already reported as timed
    // out and its own result is dropped.
    auto finish = std::make_shared<Done>(std::move(done));
    const TimerId limit = m_deps.scheduler.callAfter(timeoutMs, [settled, finish, timeoutMs] {
        if (std::exchange(*settled, true))
            return;
        (*finish)(false, QStringLiteral("full-sync timed out after %1ms").arg(timeoutMs));
    });
    runFullSync(userId, [this, settled, finish, limit](const FullSyncResult& result) {
        m_deps.scheduler.cancel(limit);
        if (std::exchange(*settled, true))
            return;
        (*finish)(result.success, result.error);
    });
}

void SyncManager::runFullSync(const QString& userId, std::function<void(const FullSyncResult&)> done)
{
    if (!m_deps.auth.isConfigured() || userId.isEmpty()) {
        log::info(kSync, QStringLiteral("Cannot perform full sync - Supabase not configured or no user"));
        FullSyncResult nothing;
        nothing.success = true;
        return done(nothing);
    }
    m_fullSyncRunning = true;
    auto result = std::make_shared<FullSyncResult>();
    const auto fail = [this, result, done](const QString& error) {
        log::error(kSync, QStringLiteral("Full sync failed: ") + error);
        m_fullSyncRunning = false;
        result->error = error;
        result->queueLeft = m_deps.db.count(Collection::SyncQueue);
        done(*result);
    };
    try {
        // The first flush lets the orphan scan see every queued write, and the second stores what
        // the scan added, so that compacting and the push work on the complete queue.
        m_deps.queue.flush();
        requeueOrphanedPending();
        m_deps.queue.flush();
        const int compacted = m_deps.queue.compact();
        if (compacted)
            log::info(kSync, QStringLiteral("Compacted %1 duplicate items before push").arg(compacted));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    QPointer<SyncManager> self(this);
    m_engine.processQueue([self, result, userId, done, fail](const QueueRunResult& pushed) {
        if (!self)
            return;
        if (!pushed.error.isEmpty())
            return fail(pushed.error);
        result->pushed = pushed.synced;
        // The engine's failed figure includes the conflicts: 3 failed with 1 conflict gives 2
        // failures here.
        result->failures = pushed.failed - pushed.conflicts;
        result->conflicts = pushed.conflicts;
        // A skipped queue run carries no error, so the pull still follows it.
        self->m_pull.pull(userId, self, [self, result, done, fail](const PullResult& pulled) {
            // Even a pull that failed half-way committed what it applied before.
            if (!pulled.replacedScripts.isEmpty() || !pulled.removedScripts.isEmpty())
                Q_EMIT self->scriptsChangedRemotely(pulled.replacedScripts, pulled.removedScripts);
            if (!pulled.success)
                return fail(pulled.error);
            result->pulled = pulled.inserted + pulled.updated;
            result->conflicts += pulled.kept;
            result->failures += pulled.errors;
            result->success = true;
            result->queueLeft = self->m_deps.db.count(Collection::SyncQueue);
            self->m_fullSyncRunning = false;
            log::info(kSync, QStringLiteral("Full sync completed successfully"));
            done(*result);
        });
    });
}

} // namespace lumora
