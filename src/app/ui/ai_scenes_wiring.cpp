#include "app/ui/ai_scenes_wiring.h"

#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "ai/ui/ai_progress_overlay.h"
#include "ai/ui/ai_scene_dialog.h"
#include "app/app_context.h"
#include "editor/editor_session.h"
#include "editor/scene_navigation.h"
#include "editor/screenplay_document.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/script_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

namespace lumora {

namespace {
// The heading of a scene being rewritten stops this far below the top of the editor.
constexpr int kRegeneratingTopOffset = 32;
} // namespace

AiScenesWiring::AiScenesWiring(AppContext& context, SceneSidebar& scenes, ScriptEditor& editor, QWidget* dialogParent)
    : QObject(&scenes), m_context(context), m_scenes(scenes), m_editor(editor)
{
    AIStore& ai = context.aiStore();
    m_dialog = new AiSceneDialog(ai, context.sceneGeneration(), dialogParent);
    new AiProgressOverlay(ai, context.scriptStore(), editor);
    scenes.setAiAccess([&ai] { return ai.requireAuth(); });
    scenes.setAiBusy(ai.isBusy());
    connect(&ai, &AIStore::busyChanged, &scenes, &SceneSidebar::setAiBusy);
    connect(&scenes, &SceneSidebar::generateRequested, m_dialog, &AiSceneDialog::openGenerate);
    connect(&scenes, &SceneSidebar::regenerateRequested, this, &AiScenesWiring::openRegenerate);
    connect(&ai, &AIStore::pendingChanged, this, &AiScenesWiring::applyPending);
    // New scenes come at the end: bring the end, where the placeholder stands, into view.
    connect(&ai, &AIStore::busyChanged, this, [this](bool busy) {
        if (busy && m_context.aiStore().isGenerating())
            m_context.scheduler().callAfter(100, [editor = QPointer<ScriptEditor>(&m_editor)] {
                if (editor)
                    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
            });
        else if (busy)
            showRegeneratingScene();
    });
    // What the writer sees now, not what the last write-back stored up to two seconds ago.
    context.sceneGeneration().setScriptSource([this] {
        EditorSession* session = m_editor.session();
        return m_context.scriptForAI(session ? std::optional<QString>(session->document().serialize())
                                             : m_context.scriptStore().editorContent());
    });
}

AiSceneDialog* AiScenesWiring::dialog() const
{
    return m_dialog;
}

void AiScenesWiring::openRegenerate(const QString& sceneId)
{
    const QList<SceneEntity>& list = m_context.scriptStore().scenes();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == sceneId)
            return m_dialog->openRegenerate(sceneId, i, list[i].title);
    m_context.sceneGeneration().regenerateScene(sceneId, std::nullopt, {}, {});
}

void AiScenesWiring::showRegeneratingScene()
{
    const std::optional<QString>& id = m_context.aiStore().regeneratingSceneId();
    const QList<SceneEntity>& scenes = m_context.scriptStore().scenes();
    const std::vector<int> headings = sceneHeadingBlocks(*m_editor.document());
    for (int i = 0; id && i < scenes.size() && i < int(headings.size()); ++i)
        if (scenes[i].id == *id) {
            const QTextBlock heading = m_editor.document()->findBlockByNumber(headings[i]);
            const qreal top = m_editor.document()->documentLayout()->blockBoundingRect(heading).top();
            m_editor.verticalScrollBar()->setValue(int(top) - kRegeneratingTopOffset);
        }
}

void AiScenesWiring::applyPending()
{
    AIStore& ai = m_context.aiStore();
    SceneNavigation* navigation = m_scenes.navigation();
    if (const auto lines = ai.pendingContent()) {
        ai.setPendingContent(std::nullopt);
        if (navigation)
            navigation->appendGeneratedScenes(*lines);
    }
    if (const auto regeneration = ai.pendingRegeneration()) {
        ai.setPendingRegeneration(std::nullopt);
        if (navigation)
            navigation->regenerateScene(regeneration->sceneId, regeneration->content);
    }
}

} // namespace lumora
