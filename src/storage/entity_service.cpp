/*
 * One class serves three collections that differ only in their names and texts: the kind fixed at
 * construction picks the collection, the missing-id message and the log prefix. Saves go through
 * records::save and let its errors out. Reads run inside records::readOrLog, so an exception ends
 * as a log line and an empty list.
 */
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
    // Indexed by the number of the enumerator (Character 0, Location 1, Prop 2), so the order here
    // and in loadingError must follow Kind, and a new kind needs an entry in both.
    static const QString messages[] = {QStringLiteral("Character ID is required"),
                                       QStringLiteral("Location ID is required"),
                                       QStringLiteral("Prop ID is required")};
    records::save(m_access, collection(), entity, messages[int(m_kind)]);
}

namespace {

const QString& loadingError(EntityService::Kind kind)
{
    static const QString messages[] = {QStringLiteral("Error loading characters:"),
                                       QStringLiteral("Error loading locations:"),
                                       QStringLiteral("Error loading props:")};
    return messages[int(kind)];
}

} // namespace

std::vector<Record> EntityService::list(const QString& scriptId) const
{
    return records::readOrLog(loadingError(m_kind), std::vector<Record>{}, [&] {
        return m_access.db.find(collection(), Selector().eq("scriptId", scriptId), Sort{{"id"}});
    });
}

std::vector<EntitySummary> EntityService::listOfScripts(const QStringList& scriptIds) const
{
    return records::readOrLog(loadingError(m_kind), std::vector<EntitySummary>{}, [&] {
        std::vector<EntitySummary> found;
        // Cells are fetched by position: text(0) is "id" and text(4) is "color", so this field
        // list and the row.text calls must change together. If a later slice fails, the rows
        // already gathered are dropped and the list comes back empty.
        records::readFieldsAmong(m_access.db, collection(), {"id", "scriptId", "name", "description", "color"}, "scriptId",
                                 scriptIds, Sort{{"scriptId"}, {"id"}}, [&](const FieldRow& row) {
                                     found.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)});
                                 });
        return found;
    });
}

} // namespace lumora
