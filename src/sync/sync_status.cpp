#include "sync/sync_status.h"

#include "common/log.h"
#include "storage/database.h"
#include "sync/sync_engine.h"

#include <algorithm>

namespace lumora {

nlohmann::ordered_json SyncEngineStatus::toJson() const
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const SyncQueueItem& item : failedItems)
        items.push_back({{"id", item.id.toStdString()},
                         {"collectionName", item.collectionName.toStdString()},
                         {"documentId", item.documentId.toStdString()},
                         {"operation", syncOperationName(item.operation).toStdString()},
                         {"error", item.error.value_or(QStringLiteral("Unknown error")).toStdString()},
                         {"retryCount", item.retryCount},
                         {"createdAt", item.createdAt}});
    return {{"pending", pending},
            {"failed", failed},
            {"failedItems", items},
            {"connectionState", connectionStateName(connectionState).toStdString()},
            {"syncInProgress", syncInProgress},
            {"fullSyncInProgress", fullSyncInProgress}};
}

SyncEngineStatus readSyncStatus(const Database& db, ConnectionState state, bool syncInProgress, bool fullSyncInProgress)
{
    SyncEngineStatus status;
    status.connectionState = state;
    status.syncInProgress = syncInProgress || fullSyncInProgress;
    status.fullSyncInProgress = fullSyncInProgress;
    try {
        // Polled every two seconds while signed in: the pending items are only counted (on the
        // retryCount index) and only the failed ones are read, without their data (a queued script
        // carries its whole text), so a long queue costs the interface thread next to nothing.
        status.pending = db.count(Collection::SyncQueue, Selector().lt("retryCount", MAX_RETRY_COUNT));
        // Unsorted, so that SQLite takes the few failed rows off the retryCount index; sorted by
        // createdAt it walks that index instead and opens every queued record on the way.
        for (const Record& record : db.findWithout(Collection::SyncQueue, {QStringLiteral("data")},
                                                   Selector().gte("retryCount", MAX_RETRY_COUNT))) {
            if (const auto item = SyncQueueItem::fromRecord(record))
                status.failedItems.push_back(*item);
        }
        std::stable_sort(status.failedItems.begin(), status.failedItems.end(),
                         [](const SyncQueueItem& a, const SyncQueueItem& b) { return a.createdAt < b.createdAt; });
        status.failed = int(status.failedItems.size());
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Sync"), QStringLiteral("Error getting sync status: ") + QString::fromUtf8(e.what()));
    }
    return status;
}

std::vector<SyncQueueItem> readRecentQueueItems(const Database& db, int limit)
{
    std::vector<SyncQueueItem> items;
    for (const Record& record : db.findWithout(Collection::SyncQueue, {QStringLiteral("data")}, {}, {{"createdAt", true}}, limit)) {
        if (auto item = SyncQueueItem::fromRecord(record))
            items.push_back(std::move(*item));
    }
    return items;
}

} // namespace lumora
