#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace lumora {

class AiSceneDialog;
class AppContext;
class SceneSidebar;
class ScriptEditor;

// Joins the AI scenes to the script view: the scene sidebar's entry points open the dialog for a
// signed-in user, the regenerate buttons follow the busy state, requests read the live editor
// document, and generated lines go into the editor as soon as they are pending. Everything given must
// outlive it.
class AiScenesWiring : public QObject {
    Q_OBJECT
public:
    AiScenesWiring(AppContext& context, SceneSidebar& scenes, ScriptEditor& editor, QWidget* dialogParent);

    AiSceneDialog* dialog() const;

private:
    void openRegenerate(const QString& sceneId);
    void applyPending();
    void showRegeneratingScene();

    AppContext& m_context;
    SceneSidebar& m_scenes;
    ScriptEditor& m_editor;
    QPointer<AiSceneDialog> m_dialog;
};

} // namespace lumora
