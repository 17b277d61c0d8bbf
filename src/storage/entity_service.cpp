#include "storage/entity_service.h"

#include "storage/database.h"

namespace lumora {

EntityService::EntityService(RecordAccess access, Kind kind) : m_access(access), m_kind(kind) {}

QString EntityService::collection() const
{
    switch (m_kind) {
    case Kind::Character: return Collection::Characters;
    case Kind::Location: return Collection::Locations;
    case Kind::Prop: return Collection::Props;
    }
    return {};
}

void EntityService::save(const Record& entity)
{
    static const QString messages[] = {QStringLiteral("Character ID is required"),
                                       QStringLiteral("Location ID is required"),
                                       QStringLiteral("Prop ID is required")};
    records::save(m_access, collection(), entity, messages[int(m_kind)]);
}

std::vector<Record> EntityService::list(const QString& scriptId) const
{
    static const QString messages[] = {QStringLiteral("Error loading characters:"),
                                       QStringLiteral("Error loading locations:"),
                                       QStringLiteral("Error loading props:")};
    return records::readOrLog(messages[int(m_kind)], std::vector<Record>{}, [&] {
        return m_access.db.find(collection(), Selector().eq("scriptId", scriptId), Sort{{"id"}});
    });
}

} // namespace lumora
