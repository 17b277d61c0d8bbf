/*
 * Reads and writes the scenes and outlines of scripts through the shared records helpers, which
 * get the collection, the change to make and the message to use on failure. Full records come from
 * find, while the summaries for several scripts read just the fields they need, row by row, and
 * turn the stored character list into ids with idList. Both colour setters share setColor, so a
 * cleared colour is treated alike in the two collections.
 */
#include "storage/scene_service.h"

#include "storage/database.h"

namespace lumora {

namespace {

// An empty colour removes the member instead of storing an empty string, so a record without a
// colour has no such key.
void setColor(Record& record, const QString& color)
{
    if (color.isEmpty())
        record.erase("color");
    else
        record["color"] = color;
}

// The stored list of ids, as readFields hands it: JSON text. Anything but strings is left out. Ids hold
// no quotes or escapes, so the common list is split where it stands; anything else is parsed.
QStringList idList(std::string_view json)
{
    QStringList ids;
    // With no backslash in the text, no quote can be escaped, so quotes simply pair up as the
    // start and end of strings.
    if (json.size() >= 2 && json.front() == '[' && json.back() == ']' && json.find('\\') == std::string_view::npos) {
        size_t at = 1;
        while (true) {
            const size_t open = json.find('"', at);
            // No further opening quote means the list is done; "[]" ends here at once with no ids.
            if (open == std::string_view::npos)
                return ids;
            const size_t close = json.find('"', open + 1);
            if (close == std::string_view::npos)
                break;
            // For ["a","b"] the first quotes are at 1 and 3, giving "a"; the search goes on from 4
            // and finds "b" between 5 and 7.
            ids.append(QString::fromUtf8(json.data() + open + 1, qsizetype(close - open - 1)));
            at = close + 1;
        }
        // An opening quote had no partner, so the ids gathered so far are dropped before the
        // parser starts over.
        ids.clear();
    }
    // With exceptions turned off, bad JSON gives a discarded value, which is not an array, so the
    // result is an empty list.
    const Record list = Record::parse(json, nullptr, false);
    if (!list.is_array())
        return ids;
    for (const Record& id : list) {
        if (id.is_string())
            ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

} // namespace

SceneService::SceneService(RecordAccess access) : m_access(access) {}

void SceneService::saveScene(const Record& scene)
{
    records::save(m_access, Collection::Scenes, scene, QStringLiteral("Scene ID is required"));
}

void SceneService::saveOutline(const Record& outline)
{
    records::save(m_access, Collection::Outlines, outline, QStringLiteral("Outline ID is required"));
}

std::vector<Record> SceneService::listScenes(const QString& scriptId) const
{
    return records::readOrLog(QStringLiteral("Error loading scenes:"), std::vector<Record>{}, [&] {
        return m_access.db.find(Collection::Scenes, Selector().eq("scriptId", scriptId), Sort{{"documentOrder"}});
    });
}

std::vector<SceneSummary> SceneService::listScenesOfScripts(const QStringList& scriptIds) const
{
    return records::readOrLog(QStringLiteral("Error loading scenes:"), std::vector<SceneSummary>{}, [&] {
        std::vector<SceneSummary> found;
        // The numbers passed to row below are positions in this field list, so the two must change
        // together: 0 is id and 6 is characterIds.
        records::readFieldsAmong(
            m_access.db, Collection::Scenes,
            {"id", "scriptId", "documentOrder", "number", "title", "excerpt", "characterIds"}, "scriptId", scriptIds,
            Sort{{"scriptId"}, {"documentOrder"}}, [&](const FieldRow& row) {
                // A scene without stored characterIds gets an empty list, and idList is not called
                // for it.
                found.push_back({row.text(0), row.text(1), int(row.integer(2)), row.number(3), row.text(4), row.text(5),
                                 row.isNull(6) ? QStringList() : idList(row.utf8(6))});
            });
        return found;
    });
}

std::vector<Record> SceneService::listOutlines(const QString& scriptId) const
{
    return records::readOrLog(QStringLiteral("Error loading outlines:"), std::vector<Record>{}, [&] {
        return m_access.db.find(Collection::Outlines, Selector().eq("scriptId", scriptId),
                                Sort{{"documentOrder"}});
    });
}

bool SceneService::setSceneColor(const QString& id, const QString& color)
{
    // The lambda holds color by reference, so it must not be kept beyond this call.
    return records::updateFields(
        m_access, Collection::Scenes, id, [&](Record& r) { setColor(r, color); }, {},
        QStringLiteral("Error updating scene color:"));
}

bool SceneService::setOutlineColor(const QString& id, const QString& color)
{
    return records::updateFields(
        m_access, Collection::Outlines, id, [&](Record& r) { setColor(r, color); }, {},
        QStringLiteral("Error updating outline color:"));
}

} // namespace lumora
