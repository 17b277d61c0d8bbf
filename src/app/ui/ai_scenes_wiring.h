#pragma once

#include "common/scheduler.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace lumora {

class AiProgressOverlay;
class AiSceneDialog;
class AppContext;
class SceneSidebar;
class ScriptEditor;
class SmoothScroller;

// Joins the AI scenes to the script view: the scene sidebar's entry points open the dialog for a
// signed-in user, the regenerate buttons follow the busy state, requests read the live editor
// document, and generated lines go into the editor as soon as they are pending. Everything given must
// outlive it.
class AiScenesWiring : public QObject {
    Q_OBJECT
public:
    AiScenesWiring(AppContext& context, SceneSidebar& scenes, ScriptEditor& editor, QWidget* dialogParent);

    ~AiScenesWiring() override;

    AiSceneDialog* dialog() const;
    AiProgressOverlay* overlay() const;

private:
    void openRegenerate(const QString& sceneId);
    void applyPending();
    // When a request starts the view glides to where the answer will land.
    void bringWorkIntoView(bool busy);
    // Where the scroll bar puts the heading of the scene being rewritten just below the top.
    int regeneratingSceneTarget() const;

    AppContext& m_context;
    SceneSidebar& m_scenes;
    ScriptEditor& m_editor;
    QPointer<AiSceneDialog> m_dialog;
    QPointer<AiProgressOverlay> m_overlay;
    SmoothScroller* m_scroll;
    TimerId m_scrollDelay = 0;
};

} // namespace lumora
