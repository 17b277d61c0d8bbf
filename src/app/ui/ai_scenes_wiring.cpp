/*
 * Joins the AI store to the scene sidebar, the scene dialog, the progress overlay and the editor.
 * Requests from the sidebar open the dialog, those for a rewrite by way of openRegenerate, which
 * looks up the scene's position and title. When the store turns busy or idle, bringWorkIntoView
 * scrolls to the work or stops; when it has a pending result, applyPending takes it out and lets
 * the sidebar's navigation put it into the text.
 */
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
#include "kit/ui/smooth_scroller.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

namespace lumora {

namespace {
// The heading of a scene being rewritten stops this far below the top of the editor.
constexpr int kRegeneratingTopOffset = 32;
// New scenes: the view moves to the end this long after the request starts.
constexpr int kGeneratingScrollDelayMs = 100;
} // namespace

// The sidebar is the QObject parent, so this object and its scroller are destroyed along with it.
AiScenesWiring::AiScenesWiring(AppContext& context, SceneSidebar& scenes, ScriptEditor& editor, QWidget* dialogParent)
    : QObject(&scenes), m_context(context), m_scenes(scenes), m_editor(editor),
      m_scroll(new SmoothScroller(*editor.verticalScrollBar(), context.scheduler(), this))
{
    AIStore& ai = context.aiStore();
    m_dialog = new AiSceneDialog(ai, context.sceneGeneration(), dialogParent);
    m_overlay = new AiProgressOverlay(ai, context.sceneGeneration(), context.scriptStore(), editor);
    scenes.setAiAccess([&ai] { return ai.requireAuth(); });
    // busyChanged reports changes only, so the state at this moment is passed on by hand.
    scenes.setAiBusy(ai.isBusy());
    connect(&ai, &AIStore::busyChanged, &scenes, &SceneSidebar::setAiBusy);
    connect(&scenes, &SceneSidebar::generateRequested, m_dialog, &AiSceneDialog::openGenerate);
    connect(&scenes, &SceneSidebar::regenerateRequested, this, &AiScenesWiring::openRegenerate);
    connect(&ai, &AIStore::pendingChanged, this, &AiScenesWiring::applyPending);
    connect(&ai, &AIStore::busyChanged, this, &AiScenesWiring::bringWorkIntoView);
    // What the writer sees now, not what the last write-back stored up to two seconds ago.
    context.sceneGeneration().setScriptSource([this] {
        // Without an editor session there is no live document, and the store's content is used
        // instead.
        EditorSession* session = m_editor.session();
        return m_context.scriptForAI(session ? std::optional<QString>(session->document().serialize())
                                             : m_context.scriptStore().editorContent());
    });
}

AiScenesWiring::~AiScenesWiring()
{
    m_context.scheduler().cancel(m_scrollDelay);
}

void AiScenesWiring::bringWorkIntoView(bool busy)
{
    // Every change of the busy state drops a scroll still waiting, so a request that ends within
    // the 100 ms does not move the view afterwards.
    m_context.scheduler().cancel(m_scrollDelay);
    m_scrollDelay = 0;
    if (!busy) {
        m_scroll->stop();
        return;
    }
    // Busy but not generating means a scene is being rewritten. If none is marked, the target is
    // the present position and the view stays where it is.
    if (!m_context.aiStore().isGenerating()) {
        m_scroll->scrollTo([this] { return regeneratingSceneTarget(); });
        return;
    }
    // New scenes come at the end: bring the end, where the placeholder stands, into view.
    m_scrollDelay = m_context.scheduler().callAfter(kGeneratingScrollDelayMs, [this] {
        // The timer has fired, so its id is forgotten and no later cancel uses it.
        m_scrollDelay = 0;
        m_scroll->scrollTo([this] { return m_editor.verticalScrollBar()->maximum(); });
    });
}

AiProgressOverlay* AiScenesWiring::overlay() const
{
    return m_overlay;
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
    // A scene that is not in the store's list has no position or title to show, so the request
    // goes to the generation flow without the dialog.
    m_context.sceneGeneration().regenerateScene(sceneId, std::nullopt, {}, {});
}

int AiScenesWiring::regeneratingSceneTarget() const
{
    const std::optional<QString>& id = m_context.aiStore().regeneratingSceneId();
    const QList<SceneEntity>& scenes = m_context.scriptStore().scenes();
    const std::vector<int> headings = sceneHeadingBlocks(*m_editor.document());
    // Scenes and headings are paired by position, the third scene with the third heading block.
    // The loop stops at the shorter list, as the text may have changed since the scenes were
    // derived.
    for (int i = 0; id && i < scenes.size() && i < int(headings.size()); ++i)
        if (scenes[i].id == *id) {
            const QTextBlock heading = m_editor.document()->findBlockByNumber(headings[i]);
            const qreal top = m_editor.document()->documentLayout()->blockBoundingRect(heading).top();
            // A heading at 500 gives 468, which leaves 32 pixels of the preceding text visible
            // above it.
            return int(top) - kRegeneratingTopOffset;
        }
    return m_editor.verticalScrollBar()->value();
}

void AiScenesWiring::applyPending()
{
    AIStore& ai = m_context.aiStore();
    SceneNavigation* navigation = m_scenes.navigation();
    // The lines fade in as the navigation puts them into the text.
    std::optional<QMetaObject::Connection> fade;
    // Connected for the length of this call only, so that just the blocks inserted below fade in,
    // not those the navigation inserts at other times.
    if (navigation)
        fade = connect(navigation, &SceneNavigation::generatedBlocksInserted, &m_editor, &ScriptEditor::fadeInBlocks);
    if (const auto lines = ai.pendingContent()) {
        // The lines are already copied out. Clearing the store before inserting them means that a
        // further pendingChanged on the way finds nothing to insert a second time.
        ai.setPendingContent(std::nullopt);
        if (navigation)
            navigation->appendGeneratedScenes(*lines);
    }
    if (const auto regeneration = ai.pendingRegeneration()) {
        ai.setPendingRegeneration(std::nullopt);
        if (navigation)
            navigation->regenerateScene(regeneration->sceneId, regeneration->content);
    }
    // If this connection stayed, each further result would add another, and the same blocks would
    // be faded several times over.
    if (fade)
        disconnect(*fade);
}

} // namespace lumora
