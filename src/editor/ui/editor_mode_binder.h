#pragma once

#include "editor/editor_actions.h"

#include <QObject>

namespace lumora {

class ActionDispatcher;
class EditorSession;
class ScriptEditor;
class UIStore;

// Joins one script editor to the interface state and the editor shortcuts: focus mode, the editor
// font size, page breaks and outline visibility follow the store (and the store follows the editor
// when it shows outlines by itself); the editor actions follow the editor's session, and the editor
// key dispatcher gets their table while a session is shown ("No editor available" otherwise).
// Store, editor and dispatcher outlive the binder; the binder owns the actions the toolbars use.
class EditorModeBinder : public QObject {
    Q_OBJECT
public:
    EditorModeBinder(UIStore& ui, ScriptEditor& editor, ActionDispatcher* editorDispatcher = nullptr,
                     QObject* parent = nullptr);
    ~EditorModeBinder() override;

    EditorActions& actions() { return m_actions; }

private:
    void applyModes();
    void onSession(EditorSession* session);

    UIStore& m_ui;
    ScriptEditor& m_editor;
    ActionDispatcher* m_dispatcher;
    EditorActions m_actions;
};

} // namespace lumora
