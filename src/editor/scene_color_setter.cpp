/*
 * Applies a colour choice to a scene or outline entry in two places: first the list held by the
 * store, then the record behind the scene service. Both setters pass their own list, list setter
 * and write call to one shared template, which checks the name before it touches either place.
 */
#include "editor/scene_color_setter.h"

#include "common/log.h"
#include "editor/scene_colors.h"
#include "editor/script_store.h"
#include "storage/scene_service.h"

#include <functional>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("SceneSidebar");

// Empty for no colour; nothing when the name is not in the palette.
std::optional<std::optional<QString>> checked(const std::optional<QString>& color, const QString& what)
{
    // The outer optional says whether the name was accepted, the inner one holds the colour. An
    // empty string counts as no colour, so it gives an engaged outer value around an empty inner
    // one.
    if (!color || color->isEmpty())
        return std::optional<QString>();
    if (SceneColors::isKnown(*color))
        return color;
    log::warn(kTag, QStringLiteral("Refused %1 color \"%2\": not a palette color").arg(what, *color));
    return std::nullopt;
}

// Recolours the entry in the store's list (when it is there), then writes the record.
template <typename Entity>
bool recolour(const std::optional<QString>& color, const QString& what, const QString& id,
              const QList<Entity>& current, const std::function<void(const QList<Entity>&)>& setList,
              const std::function<bool(const QString&, const QString&)>& write)
{
    const auto name = checked(color, what);
    if (!name)
        return false;
    // The edit is made on a copy, and the store sees it only through setList.
    QList<Entity> list = current;
    bool found = false;
    for (Entity& item : list) {
        if (item.id == id) {
            item.color = *name;
            found = true;
        }
    }
    // An id that isn't in the list skips the store update, but its record is still written.
    if (found)
        setList(list);
    // The write takes a plain string, so no colour is passed on as an empty one.
    if (write(id, name->value_or(QString())))
        return true;
    log::error(kTag, QStringLiteral("Failed to save %1 color: ").arg(what) + id);
    return false;
}

} // namespace

bool SceneColorSetter::setSceneColor(const QString& sceneId, const std::optional<QString>& color)
{
    return recolour<SceneEntity>(
        color, QStringLiteral("scene"), sceneId, m_store.scenes(),
        [this](const QList<SceneEntity>& l) { m_store.setScenes(l); },
        [this](const QString& id, const QString& c) { return m_scenes.setSceneColor(id, c); });
}

bool SceneColorSetter::setOutlineColor(const QString& outlineId, const std::optional<QString>& color)
{
    return recolour<OutlineEntity>(
        color, QStringLiteral("outline"), outlineId, m_store.outlines(),
        [this](const QList<OutlineEntity>& l) { m_store.setOutlines(l); },
        [this](const QString& id, const QString& c) { return m_scenes.setOutlineColor(id, c); });
}

} // namespace lumora
