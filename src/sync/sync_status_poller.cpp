/*
 * Turns the sync engine's status into what the interface shows: a view state kept current by
 * polling, toasts for failures and network changes, and the texts and icon name of an indicator.
 * Signing in starts a chain in which each poll reads the engine, applies the result, announces new
 * failures, emits the change signal and arms a one-shot timer for the next poll. Network events
 * write to the same view state between polls. The free functions at the top keep no state and map
 * a status to a label, icon or name.
 */
#include "sync/sync_status_poller.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"

namespace lumora {

namespace {

QString toastText(const char* key)
{
    return i18n::text(QStringLiteral("toasts.sync"), QString::fromLatin1(key));
}

QString sidebarText(const char* key)
{
    return i18n::text(QStringLiteral("mainSidebar"), QString::fromLatin1(key));
}

} // namespace

QString syncIndicatorLabel(SyncIndicatorStatus status)
{
    switch (status) {
    case SyncIndicatorStatus::Offline: return sidebarText("userMenu.syncStatus.offline");
    case SyncIndicatorStatus::Disconnected: return sidebarText("syncQueue.disconnected");
    case SyncIndicatorStatus::Syncing: return sidebarText("userMenu.syncStatus.syncing");
    case SyncIndicatorStatus::Failed: return sidebarText("syncQueue.failed");
    case SyncIndicatorStatus::Pending: return sidebarText("syncQueue.pending");
    case SyncIndicatorStatus::Synced: return sidebarText("userMenu.syncStatus.synced");
    }
    // Reached only by a value outside the enumeration, which yields an empty string; without a
    // default case, compilers can warn when a new status is not handled.
    return {};
}

QString syncIndicatorText(SyncIndicatorStatus status, const SyncViewStatus& counts)
{
    const QString label = syncIndicatorLabel(status);
    // A count of zero is left out, so Failed with 0 failed changes reads as the bare label.
    if (status == SyncIndicatorStatus::Failed && counts.failedChanges > 0)
        return QString::number(counts.failedChanges) + QLatin1Char(' ') + label;
    if (status == SyncIndicatorStatus::Pending && counts.pendingChanges > 0)
        return QString::number(counts.pendingChanges) + QLatin1Char(' ') + label;
    return label;
}

QString syncMenuStatusText(SyncIndicatorStatus status)
{
    switch (status) {
    case SyncIndicatorStatus::Synced:
    case SyncIndicatorStatus::Syncing:
    case SyncIndicatorStatus::Failed:
    case SyncIndicatorStatus::Pending: return syncIndicatorLabel(status);
    case SyncIndicatorStatus::Offline:
    case SyncIndicatorStatus::Disconnected: break;
    }
    // A signed-in user without a connection reads the same text here as a guest, not the separate
    // disconnected label.
    return sidebarText("userMenu.syncStatus.offline");
}

QString syncIndicatorIcon(SyncIndicatorStatus status)
{
    switch (status) {
    case SyncIndicatorStatus::Offline:
    case SyncIndicatorStatus::Disconnected: return QStringLiteral("cloud_off");
    case SyncIndicatorStatus::Syncing: return QStringLiteral("cloud_sync");
    // The icon face has no cloud with an exclamation mark; its sync arrows with one say the same.
    case SyncIndicatorStatus::Failed: return QStringLiteral("sync_problem");
    case SyncIndicatorStatus::Pending: return QStringLiteral("cloud_upload");
    case SyncIndicatorStatus::Synced: return QStringLiteral("cloud_done");
    }
    return {};
}

QString syncIndicatorStatusName(SyncIndicatorStatus status)
{
    switch (status) {
    case SyncIndicatorStatus::Offline: return QStringLiteral("offline");
    case SyncIndicatorStatus::Disconnected: return QStringLiteral("disconnected");
    case SyncIndicatorStatus::Syncing: return QStringLiteral("syncing");
    case SyncIndicatorStatus::Failed: return QStringLiteral("failed");
    case SyncIndicatorStatus::Pending: return QStringLiteral("pending");
    case SyncIndicatorStatus::Synced: return QStringLiteral("synced");
    }
    return {};
}

// The first match wins: online with a run going on, 2 failed and 5 pending gives Syncing; once the
// run ends it gives Failed, and Pending only when no failures remain.
SyncIndicatorStatus syncIndicatorStatusFor(bool signedIn, const SyncViewStatus& status)
{
    if (!signedIn)
        return SyncIndicatorStatus::Offline;
    if (!status.isOnline)
        return SyncIndicatorStatus::Disconnected;
    if (status.isSyncing)
        return SyncIndicatorStatus::Syncing;
    if (status.failedChanges > 0)
        return SyncIndicatorStatus::Failed;
    if (status.pendingChanges > 0)
        return SyncIndicatorStatus::Pending;
    return SyncIndicatorStatus::Synced;
}

SyncStatusPoller::SyncStatusPoller(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

SyncStatusPoller::~SyncStatusPoller()
{
    // The timer's callback holds a plain pointer to this object, so it must not fire after
    // destruction.
    if (m_timer)
        m_deps.scheduler.cancel(m_timer);
}

void SyncStatusPoller::setSignedIn(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    if (m_timer)
        m_deps.scheduler.cancel(m_timer);
    m_timer = 0;
    // Starting from an empty status keeps one account's counts and failed items from showing under
    // the next.
    m_status = SyncViewStatus{};
    if (signedIn) {
        // Until the connection monitor has an answer, the network counts as there.
        m_status.isOnline = true;
        pollNow();
    } else {
        Q_EMIT statusChanged();
    }
}

void SyncStatusPoller::pollNow()
{
    if (!m_signedIn)
        return;
    // A poll asked for between two ticks replaces the waiting timer, so only one chain of polls
    // runs and the full interval starts again.
    if (m_timer)
        m_deps.scheduler.cancel(m_timer);
    m_timer = 0;
    try {
        apply(m_deps.read());
    } catch (const std::exception& e) {
        log::error(QStringLiteral("useSyncStatus"), QStringLiteral("Error checking sync status: ") + QString::fromUtf8(e.what()));
    }
    // Stands outside the try block so that a failed read does not end the polling.
    scheduleNext();
}

void SyncStatusPoller::scheduleNext()
{
    m_timer = m_deps.scheduler.callAfter(SYNC_STATUS_POLL_MS, [this] {
        // This timer has already fired; clearing its id first keeps pollNow from cancelling it.
        m_timer = 0;
        pollNow();
    });
}

void SyncStatusPoller::apply(const SyncEngineStatus& engine)
{
    // Before its first check the monitor knows nothing; the last word on the network stands meanwhile.
    if (engine.connectionState != ConnectionState::Unknown)
        m_status.isOnline = isConnected(engine.connectionState);
    m_status.isSyncing = engine.syncInProgress;
    m_status.isFullSyncInProgress = engine.fullSyncInProgress;
    m_status.pendingChanges = engine.pending;
    m_status.failedChanges = engine.failed;
    m_status.failedItems = engine.failedItems;
    if (engine.failed > 0)
        m_status.lastError = QStringLiteral("Some changes failed to sync");
    else
        m_status.lastError.reset();
    announceFailures();
    Q_EMIT statusChanged();
}

void SyncStatusPoller::announceFailures()
{
    QSet<QString> failing;
    for (const SyncQueueItem& item : m_status.failedItems) {
        // Recorded before the skip below, or an item still failing would drop out of the announced
        // set and raise its toast again on every second poll.
        failing.insert(item.id);
        if (m_announced.contains(item.id))
            continue;
        Toast toast;
        toast.kind = ToastKind::Error;
        // Joined without a separator, so any space between the two has to come from the translated
        // text.
        toast.title = toastText("syncFailed") + item.collectionName;
        toast.description = item.error && !item.error->isEmpty() ? *item.error : toastText("failedToSyncMultipleAttempts");
        toast.durationMs = SYNC_FAILED_TOAST_MS;
        m_deps.notifier.show(toast);
    }
    m_announced = failing;
}

void SyncStatusPoller::networkOnline()
{
    if (!m_signedIn)
        return;
    // Set before the poll, because a read that fails or reports an unknown connection leaves this
    // value standing.
    m_status.isOnline = true;
    m_status.lastError.reset();
    m_deps.notifier.success(toastText("connectionRestored"));
    pollNow();
}

void SyncStatusPoller::networkOffline()
{
    if (!m_signedIn)
        return;
    m_status.isOnline = false;
    m_deps.notifier.warning(toastText("youreOffline"));
    // No poll runs here, so the signal is sent directly; the timer goes on, and the next known
    // connection state replaces this value.
    Q_EMIT statusChanged();
}

} // namespace lumora
