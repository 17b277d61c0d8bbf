#pragma once

#include "storage/record_access.h"

#include <optional>

namespace lumora {

// The `script_metadata` collection: a script's title page. Reads never throw; saves throw lumora::Error.
class ScriptMetadataService {
public:
    explicit ScriptMetadataService(RecordAccess access);

    // Throws "Metadata ID is required" or the save's failure.
    void saveMetadata(const Record& metadata);
    // The first record of the script, or nothing.
    std::optional<Record> getMetadata(const QString& scriptId) const;

private:
    mutable RecordAccess m_access;
};

} // namespace lumora
