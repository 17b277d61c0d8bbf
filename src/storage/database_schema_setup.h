#pragma once

#include "storage/sqlite_connection.h"

#include <QString>

#include <optional>

namespace lumora {

// Prepares a freshly opened connection: WAL journal, synchronous=FULL, one table per collection with its
// indexes, and the migration of every collection whose stored schema version is older than the current
// one, all in one transaction. A database already at the current versions is left exactly as it was.
// Throws SqliteError, or lumora::Error when the file was written by a newer schema.
void setUpSchema(SqliteConnection& connection, qint64 now);

// The schema version stored for a collection, nothing when none is recorded.
std::optional<int> storedVersion(SqliteConnection& connection, const QString& collection);

// Internal bookkeeping tables.
inline constexpr const char* MetaTable = "_lumora_meta";
// Records that could not be read or migrated are moved here, never overwritten.
inline constexpr const char* QuarantineTable = "_lumora_quarantine";

} // namespace lumora
