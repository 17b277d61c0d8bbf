#pragma once

#include "storage/record.h"

#include <string>

namespace lumora {

// The compact JSON text of a record, byte for byte what Record::dump() gives, written with run-wise
// string escaping: script texts are stored as JSON inside JSON, full of quotes, and dump() escapes one
// character at a time. Throws nlohmann::json::type_error for text that is not valid UTF-8, as dump() does.
std::string recordJson(const Record& record);

// Reads JSON text into a record, equal to Record::parse(text) (same value types, same member order), with
// run-wise string scanning. Throws nlohmann::json::parse_error for text that is not JSON.
Record parseRecordJson(const std::string& text);

} // namespace lumora
