#pragma once

#include <QString>

#include <optional>

namespace lumora {

class SceneService;
class ScriptStore;

// The colour choices of the scene sidebar for scenes and outline entries: the open script's list in
// ScriptStore changes at once, then the stored record is written (marked for sync). No colour
// removes the field. A name outside the palette is refused and changes nothing.
class SceneColorSetter {
public:
    // Both must outlive the setter.
    SceneColorSetter(ScriptStore& store, SceneService& scenes) : m_store(store), m_scenes(scenes) {}

    // color: a palette name, or nothing for "No color". False when refused or the write failed
    // (logged "Failed to save scene color:" / "Failed to save outline color:").
    bool setSceneColor(const QString& sceneId, const std::optional<QString>& color);
    bool setOutlineColor(const QString& outlineId, const std::optional<QString>& color);

private:
    ScriptStore& m_store;
    SceneService& m_scenes;
};

} // namespace lumora
