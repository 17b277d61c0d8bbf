#include "editor/scene_color_setter.h"

#include "common/log.h"
#include "editor/scene_colors.h"
#include "editor/script_store.h"
#include "storage/scene_service.h"

namespace lumora {

namespace {

const QString kTag = QStringLiteral("SceneSidebar");

// Empty for no colour; nothing when the name is not in the palette.
std::optional<std::optional<QString>> checked(const std::optional<QString>& color, const QString& what)
{
    if (!color || color->isEmpty())
        return std::optional<QString>();
    if (SceneColors::isKnown(*color))
        return color;
    log::warn(kTag, QStringLiteral("Refused %1 color \"%2\": not a palette color").arg(what, *color));
    return std::nullopt;
}

template <typename List>
bool recolour(List list, const QString& id, const std::optional<QString>& color, List& out)
{
    bool found = false;
    for (auto& item : list) {
        if (item.id == id) {
            item.color = color;
            found = true;
        }
    }
    out = std::move(list);
    return found;
}

} // namespace

bool SceneColorSetter::setSceneColor(const QString& sceneId, const std::optional<QString>& color)
{
    const auto name = checked(color, QStringLiteral("scene"));
    if (!name)
        return false;
    QList<SceneEntity> scenes;
    if (recolour(m_store.scenes(), sceneId, *name, scenes))
        m_store.setScenes(scenes);
    if (m_scenes.setSceneColor(sceneId, name->value_or(QString())))
        return true;
    log::error(kTag, QStringLiteral("Failed to save scene color: ") + sceneId);
    return false;
}

bool SceneColorSetter::setOutlineColor(const QString& outlineId, const std::optional<QString>& color)
{
    const auto name = checked(color, QStringLiteral("outline"));
    if (!name)
        return false;
    QList<OutlineEntity> outlines;
    if (recolour(m_store.outlines(), outlineId, *name, outlines))
        m_store.setOutlines(outlines);
    if (m_scenes.setOutlineColor(outlineId, name->value_or(QString())))
        return true;
    log::error(kTag, QStringLiteral("Failed to save outline color: ") + outlineId);
    return false;
}

} // namespace lumora
