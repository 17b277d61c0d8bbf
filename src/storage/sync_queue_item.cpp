/*
 * Converts queued pushes and the sync bookkeeping record to stored records and back. Writing
 * leaves out optional fields that hold no value, and reading rejects a record that lacks its
 * required fields, so callers must handle an empty result. The operation travels as a name, so the
 * two name functions must stay exact inverses or stored items stop loading.
 */
#include "storage/sync_queue_item.h"

namespace lumora {

QString syncOperationName(SyncOperation operation)
{
    switch (operation) {
    case SyncOperation::Create: return QStringLiteral("create");
    case SyncOperation::Update: return QStringLiteral("update");
    case SyncOperation::Delete: return QStringLiteral("delete");
    }
    return {};
}

// The match is exact and case-sensitive: "delete" gives Delete, while "Delete" gives nothing.
std::optional<SyncOperation> syncOperationFromName(const QString& name)
{
    if (name == QLatin1String("create"))
        return SyncOperation::Create;
    if (name == QLatin1String("update"))
        return SyncOperation::Update;
    if (name == QLatin1String("delete"))
        return SyncOperation::Delete;
    return std::nullopt;
}

Record SyncQueueItem::toRecord() const
{
    Record record = Record::object();
    record["id"] = id;
    record["collectionName"] = collectionName;
    record["documentId"] = documentId;
    record["operation"] = syncOperationName(operation);
    if (data)
        record["data"] = *data;
    record["retryCount"] = retryCount;
    if (lastAttempt)
        record["lastAttempt"] = *lastAttempt;
    if (error)
        record["error"] = *error;
    record["createdAt"] = createdAt;
    return record;
}

// Only the operation, id, collectionName and documentId decide whether a record is accepted. A
// data field that is not an object is dropped and the item still loads, with data empty.
std::optional<SyncQueueItem> SyncQueueItem::fromRecord(const Record& record)
{
    const auto operation = syncOperationFromName(stringField(record, "operation"));
    if (!operation || !hasField(record, "id") || !hasField(record, "collectionName") || !hasField(record, "documentId"))
        return std::nullopt;
    SyncQueueItem item;
    item.id = recordId(record);
    item.collectionName = stringField(record, "collectionName");
    item.documentId = stringField(record, "documentId");
    item.operation = *operation;
    if (record.contains("data") && record["data"].is_object())
        item.data = record["data"];
    item.retryCount = int(intField(record, "retryCount"));
    item.lastAttempt = optionalInt(record, "lastAttempt");
    item.error = optionalString(record, "error");
    item.createdAt = intField(record, "createdAt");
    return item;
}

Record SyncState::toRecord() const
{
    Record record = Record::object();
    record["id"] = id;
    // A state without a pull time gets no lastSyncAt key at all.
    if (lastSyncAt)
        record["lastSyncAt"] = *lastSyncAt;
    if (lastSyncUserId)
        record["lastSyncUserId"] = *lastSyncUserId;
    return record;
}

std::optional<SyncState> SyncState::fromRecord(const Record& record)
{
    if (!hasField(record, "id"))
        return std::nullopt;
    SyncState state;
    // Replaces the default "main" with whatever id was stored.
    state.id = recordId(record);
    state.lastSyncAt = optionalString(record, "lastSyncAt");
    state.lastSyncUserId = optionalString(record, "lastSyncUserId");
    return state;
}

} // namespace lumora
