#pragma once

#include "storage/record.h"

#include <QString>

#include <optional>

namespace lumora {

// Passes a stored record of schema version `from` through the steps from+1 .. `to` of its collection.
// Nothing means a step dropped the record (it is deleted). now is the migration's timestamp.
std::optional<Record> migrateRecord(const QString& collection, Record record, int from, int to, qint64 now);

} // namespace lumora
