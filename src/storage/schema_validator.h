#pragma once

#include "storage/record.h"
#include "storage/schemas.h"

#include <optional>

namespace lumora {

// Checks a whole record against its schema. Returns the first problem as
// "Validation failed for <collection>.<field>: <reason>", or nothing when the record is valid.
// Null members must have been removed first (see withoutNulls).
std::optional<QString> validateRecord(const CollectionSchema& schema, const Record& record);
// Throws lumora::Error (code "validation") with validateRecord's message.
void requireValid(const CollectionSchema& schema, const Record& record);
// The record without its null top-level members (a field without value is absent).
Record withoutNulls(Record record);

} // namespace lumora
