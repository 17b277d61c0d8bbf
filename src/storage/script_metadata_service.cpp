/*
 * Saves title-page records and finds them by script, both through the shared records helpers.
 */
#include "storage/script_metadata_service.h"

#include "storage/database.h"

namespace lumora {

ScriptMetadataService::ScriptMetadataService(RecordAccess access) : m_access(access) {}

void ScriptMetadataService::saveMetadata(const Record& metadata)
{
    records::save(m_access, Collection::ScriptMetadata, metadata, QStringLiteral("Metadata ID is required"));
}

std::optional<Record> ScriptMetadataService::getMetadata(const QString& scriptId) const
{
    // The empty optional stands in for a failed read, so callers cannot tell a failure from a
    // script without metadata.
    return records::readOrLog(QStringLiteral("Error loading script metadata:"), std::optional<Record>{}, [&] {
        return m_access.db.findOne(Collection::ScriptMetadata, Selector().eq("scriptId", scriptId));
    });
}

} // namespace lumora
