#pragma once

#include "storage/record_access.h"
#include "storage/tree_summaries.h"

#include <vector>

namespace lumora {

// One of the `characters`, `locations` and `props` collections (they share their fields). Reads never
// throw; saves throw lumora::Error.
class EntityService {
public:
    enum class Kind { Character, Location, Prop };

    EntityService(RecordAccess access, Kind kind);

    // Throws "Character ID is required" (Location, Prop) or the save's failure.
    void save(const Record& entity);
    // The script's records, by id.
    std::vector<Record> list(const QString& scriptId) const;
    // The entities of all these scripts, by script and then id.
    std::vector<EntitySummary> listOfScripts(const QStringList& scriptIds) const;

    Kind kind() const { return m_kind; }
    QString collection() const;

private:
    mutable RecordAccess m_access;
    Kind m_kind;
};

} // namespace lumora
