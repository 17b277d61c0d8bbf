#include "sync/sync_status.h"

#include "common/log.h"
#include "storage/database.h"
#include "sync/sync_engine.h"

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
        // The data stays behind: a queued script carries its whole text.
        for (const Record& record : db.findWithout(Collection::SyncQueue, {QStringLiteral("data")}, {}, {{"createdAt", false}})) {
            const auto item = SyncQueueItem::fromRecord(record);
            if (!item)
                continue;
            if (item->retryCount >= MAX_RETRY_COUNT) {
                ++status.failed;
                status.failedItems.push_back(*item);
            } else {
                ++status.pending;
            }
        }
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Sync"), QStringLiteral("Error getting sync status: ") + QString::fromUtf8(e.what()));
    }
    return status;
}

} // namespace lumora
