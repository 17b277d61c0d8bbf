#include "storage/scene_service.h"

#include "storage/database.h"

namespace lumora {

namespace {

void setColor(Record& record, const QString& color)
{
    if (color.isEmpty())
        record.erase("color");
    else
        record["color"] = color;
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

std::vector<Record> SceneService::listScenesOfScripts(const QStringList& scriptIds) const
{
    return records::readOrLog(QStringLiteral("Error loading scenes:"), std::vector<Record>{}, [&] {
        return records::findAmong(m_access.db, Collection::Scenes, "scriptId", scriptIds,
                                  Sort{{"scriptId"}, {"documentOrder"}});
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
