#pragma once

#include "storage/record.h"
#include "storage/sync_queue_item.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace lumora {

class BackendClient;

inline constexpr int BULK_SYNC_BATCH_SIZE = 50;

// One queued change on its way to the backend: the row is the record (or its changed fields) in local
// form; deletes carry only the id.
struct PushOperation {
    QString table;
    QString documentId;
    SyncOperation operation = SyncOperation::Update;
    Record data;
};

struct PushConflict {
    QString table;
    QString documentId;
    qint64 serverModifiedAt = 0;
};

struct PushError {
    QString table;
    QString documentId;
    QString operation; // "update" or "delete"
    QString message;
    bool retryable = true;
    // The backend refused for good to bring back a record deleted on another device from a partial
    // row: sending it again cannot succeed.
    bool refusedForGood = false;
};

struct PushResult {
    bool success = true;
    int synced = 0;
    int failed = 0;
    std::vector<PushConflict> conflicts;
    std::vector<PushError> errors;
};

// Sends operations to the backend: upserts table by table in parent-first order, each table's rows in
// concurrent calls of 50, then every table's deletes at once. A row the backend's answer does not speak
// of counts as an error, never as synced. done runs exactly once, unless context goes away first.
void bulkPush(BackendClient& backend, const QString& accessToken, std::vector<PushOperation> operations,
              QObject* context, std::function<void(PushResult)> done);

} // namespace lumora
