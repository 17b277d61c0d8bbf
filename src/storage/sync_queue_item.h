#pragma once

#include "storage/record.h"

#include <QString>

#include <optional>

namespace lumora {

enum class SyncOperation { Create, Update, Delete };

// "create", "update", "delete".
QString syncOperationName(SyncOperation operation);
std::optional<SyncOperation> syncOperationFromName(const QString& name);

// One pending push, as stored in the sync_queue collection.
struct SyncQueueItem {
    QString id; // "<collection>-<documentId>-<createdAt>-<5 random base-36 characters>"
    QString collectionName;
    QString documentId;
    SyncOperation operation = SyncOperation::Update;
    std::optional<Record> data; // the record or the changed fields; absent for deletes
    int retryCount = 0;
    std::optional<qint64> lastAttempt;
    std::optional<QString> error;
    qint64 createdAt = 0;

    Record toRecord() const;
    // Nothing when the record is not a well-formed queue item.
    static std::optional<SyncQueueItem> fromRecord(const Record& record);
};

// The sync engine's single bookkeeping record ("main") in sync_state.
struct SyncState {
    static constexpr const char* MainId = "main";
    QString id = QString::fromLatin1(MainId);
    std::optional<QString> lastSyncAt; // ISO-8601 backend time of the last successful pull
    std::optional<QString> lastSyncUserId;

    Record toRecord() const;
    static std::optional<SyncState> fromRecord(const Record& record);
};

} // namespace lumora
