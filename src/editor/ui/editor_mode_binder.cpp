/*
 * Applies the UI store's mode settings to the editor and fills the dispatcher's action table for
 * the current session. Store signals lead to applyModes(), while outline visibility also travels
 * back from editor to store. A session change attaches the session to the actions first and then
 * replaces the table, or clears it when there is no session.
 */
#include "editor/ui/editor_mode_binder.h"

#include "editor/editor_session.h"
#include "editor/ui/script_editor.h"
#include "state/action_dispatch.h"
#include "state/ui_store.h"

namespace lumora {

EditorModeBinder::EditorModeBinder(UIStore& ui, ScriptEditor& editor, ActionDispatcher* editorDispatcher,
                                   QObject* parent)
    : QObject(parent), m_ui(ui), m_editor(editor), m_dispatcher(editorDispatcher)
{
    connect(&m_ui, &UIStore::modesChanged, this, &EditorModeBinder::applyModes);
    connect(&m_ui, &UIStore::editorFontSizeChanged, this, &EditorModeBinder::applyModes);
    connect(&m_editor, &ScriptEditor::sessionChanged, this, &EditorModeBinder::onSession);
    // The editor shows outlines by itself when one is typed or applied; the setting follows it.
    connect(&m_editor, &ScriptEditor::outlinesVisibleChanged, this, [this](bool visible) {
        // This check and the one in applyModes() end the round trip: once both sides hold the same
        // value, neither sets the other again.
        if (m_ui.state().outlineVisible != visible)
            m_ui.setOutlineVisible(visible);
    });
    // The signals report later changes, so the present modes and session are applied here.
    applyModes();
    onSession(m_editor.session());
}

EditorModeBinder::~EditorModeBinder()
{
    // The table's handlers point at this binder's actions.
    if (m_dispatcher)
        m_dispatcher->setTable(std::nullopt);
}

void EditorModeBinder::applyModes()
{
    const UiState& s = m_ui.state();
    if (m_editor.focusMode() != s.focusModeEnabled)
        m_editor.setFocusMode(s.focusModeEnabled);
    m_editor.setEditorFontSize(s.editorFontSize);
    if (m_editor.paginationEnabled() != s.paginationEnabled)
        m_editor.setPaginationEnabled(s.paginationEnabled);
    if (m_editor.outlinesVisible() != s.outlineVisible)
        m_editor.setOutlinesVisible(s.outlineVisible);
}

void EditorModeBinder::onSession(EditorSession* session)
{
    m_actions.attachSession(session);
    if (!m_dispatcher)
        return;
    if (!session) {
        m_dispatcher->setTable(std::nullopt);
        return;
    }
    ActionTable table;
    for (const QString& id : EditorActions::actionIds()) {
        // The id is captured by value because the handler runs after the loop has ended. An action
        // that was not executed passes its reason on to the dispatcher.
        table.insert(id, [this, id] {
            const EditorActionResult r = m_actions.execute(id);
            return r.executed ? ActionOutcome::done() : ActionOutcome::notExecuted(r.reason);
        });
    }
    m_dispatcher->setTable(std::move(table));
}

} // namespace lumora
