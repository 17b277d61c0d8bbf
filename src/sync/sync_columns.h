#pragma once

#include "storage/record.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace lumora {

// The synced collections in the order parents come before children; the push sends upserts in this
// order (profiles first, which the queue never holds).
const QStringList& syncTableOrder();
bool isSyncedCollection(const QString& name);
// The collections whose records carry the `scriptId` of the script they belong to.
const QStringList& scriptOwnedCollections();

// "localModifiedAt" -> "local_modified_at": every capital A-Z becomes "_" and its lower case.
std::string toSnakeCase(const std::string& field);
// "local_modified_at" -> "localModifiedAt": "_" followed by a lower-case letter becomes its capital.
std::string toCamelCase(const std::string& column);

// A record as a backend row: snake-case columns, without the local bookkeeping (syncStatus, isDeleted,
// remoteModifiedAt) and without fields whose name begins with "_".
nlohmann::json toBackendRow(const Record& record);
// A pulled row as a record: camel-case fields, server_updated_at dropped. A null column is left out,
// so the overlay on the local record clears that field; the names of those fields go to `cleared`.
Record fromBackendRow(const nlohmann::json& row, QStringList* cleared = nullptr);

} // namespace lumora
