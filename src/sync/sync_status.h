#pragma once

#include "storage/sync_queue_item.h"
#include "sync/connection_state.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace lumora {

class Database;

// What the engine tells about itself: items still to push (fewer than 5 failed attempts), items that
// count as failed, and whether a run is going on.
struct SyncEngineStatus {
    int pending = 0;
    int failed = 0;
    std::vector<SyncQueueItem> failedItems;
    ConnectionState connectionState = ConnectionState::Unknown;
    bool syncInProgress = false;
    bool fullSyncInProgress = false;

    nlohmann::ordered_json toJson() const;
};

// Reads the queue; a failed read counts as an empty queue.
SyncEngineStatus readSyncStatus(const Database& db, ConnectionState state, bool syncInProgress, bool fullSyncInProgress);

inline constexpr int SYNC_QUEUE_LIST_LIMIT = 25;
// The newest queue items first, at most limit, without their data; a failed read gives none.
std::vector<SyncQueueItem> readRecentQueueItems(const Database& db, int limit = SYNC_QUEUE_LIST_LIMIT);

} // namespace lumora
