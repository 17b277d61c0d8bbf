#pragma once

#include "common/scheduler.h"
#include "storage/sync_queue_item.h"
#include "sync/sync_status.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

class Notifier;

inline constexpr qint64 SYNC_STATUS_POLL_MS = 2000;
inline constexpr qint64 SYNC_FAILED_TOAST_MS = 8000;

// The sync state as the sidebar shows it. The guest's is the default value.
struct SyncViewStatus {
    bool isOnline = false;
    bool isSyncing = false;
    bool isFullSyncInProgress = false;
    int pendingChanges = 0;
    int failedChanges = 0;
    std::vector<SyncQueueItem> failedItems;
    std::optional<QString> lastError; // "Some changes failed to sync" while any item has failed
};

// What the indicator shows, in order of precedence.
enum class SyncIndicatorStatus { Offline, Disconnected, Syncing, Failed, Pending, Synced };

// "offline", "disconnected", "syncing", "failed", "pending", "synced".
QString syncIndicatorStatusName(SyncIndicatorStatus status);
// The label of a status in the interface language: "Offline", "Syncing...", "failed", ...
QString syncIndicatorLabel(SyncIndicatorStatus status);
// The label as the indicator reads, with the count before "failed" and "pending" ("3 failed").
QString syncIndicatorText(SyncIndicatorStatus status, const SyncViewStatus& counts);
// The user menu's status line: "Synced", "Syncing...", "failed", "pending", else "Offline".
QString syncMenuStatusText(SyncIndicatorStatus status);
// The icon glyph of a status (a cloud crossed out, with arrows, a check mark, ...).
QString syncIndicatorIcon(SyncIndicatorStatus status);
// The guest is "offline"; a signed-in user sees the connection first, then a run, failures, pending.
SyncIndicatorStatus syncIndicatorStatusFor(bool signedIn, const SyncViewStatus& status);

// Reads the engine's status at once and every 2000 ms while a user is signed in (no timer otherwise),
// announces each failed queue item once in an error toast, and says when the network goes away or comes
// back. The read must be cheap: it runs on the interface thread. UI thread only; the scheduler and the
// notifier outlive the poller.
class SyncStatusPoller : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Scheduler& scheduler;
        Notifier& notifier;
        std::function<SyncEngineStatus()> read; // may throw: the poll logs and keeps the last status
    };

    explicit SyncStatusPoller(Dependencies deps, QObject* parent = nullptr);
    ~SyncStatusPoller() override;

    // Starts polling when true (with a poll at once), stops and returns to the guest's status when false.
    void setSignedIn(bool signedIn);
    bool signedIn() const { return m_signedIn; }
    bool isPolling() const { return m_timer != 0; }
    const SyncViewStatus& status() const { return m_status; }
    SyncIndicatorStatus indicatorStatus() const { return syncIndicatorStatusFor(m_signedIn, m_status); }

    void pollNow();
    // The network came back or went away; heard only while signed in.
    void networkOnline();
    void networkOffline();

Q_SIGNALS:
    void statusChanged();

private:
    void scheduleNext();
    void apply(const SyncEngineStatus& engine);
    void announceFailures();

    Dependencies m_deps;
    bool m_signedIn = false;
    TimerId m_timer = 0;
    SyncViewStatus m_status;
    // Ids of the failed items already announced; an id that leaves the failed list is forgotten, so
    // the item is announced again when it fails again.
    QSet<QString> m_announced;
};

} // namespace lumora
