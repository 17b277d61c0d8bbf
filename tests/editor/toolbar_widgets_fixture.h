/*
 * Builds an editor and the state around it for toolbar tests, with a clock that the test moves by
 * hand. open() puts blocks into the store and gives the editor a new session on them; select() and
 * types() then work on what was opened. types() needs open() first, since there is no session
 * until then.
 */
#pragma once

#include "editor/editor_session.h"
#include "editor/script_store.h"
#include "editor/ui/editor_mode_binder.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/toolbar_button.h"
#include "state/action_dispatch.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include "common/scheduler.h"

#include <QTextBlock>
#include <QTextCursor>

#include "support/null_script_writer.h"

namespace lumora::test {

// A real editor on an open script, the interface state, Linux key bindings and the binder that joins
// them, as the script view builds them.
struct ToolbarWidgets {
    ManualScheduler scheduler;
    ScriptStore store;
    NullScriptWriter writer;
    // The lambda asks the store at call time, so it sees a script that is opened later.
    UIStore ui{{nullptr, [&] { return store.activeScriptId(); }, scheduler, scheduler}};
    ShortcutsStore shortcuts{ShortcutPlatform::Linux};
    ActionDispatcher editorKeys{shortcuts, ShortcutScope::Editor};
    std::unique_ptr<EditorSession> session;
    ScriptEditor editor;
    EditorModeBinder binder{ui, editor, &editorKeys};

    void open(const std::vector<Block>& blocks)
    {
        Document d;
        d.blocks = blocks;
        store.setActiveScript(QStringLiteral("s"), serializeDocument(d), std::nullopt);
        // The editor lets go of the old session before the assignment below destroys it.
        editor.attachSession(nullptr);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.resize(700, 400);
        scheduler.advance(100);
    }

    void select(int anchor, int position)
    {
        QTextCursor c(editor.document());
        // The first call places a bare cursor at the anchor and the second moves only the other
        // end, so equal arguments give a plain cursor.
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
    }

    QStringList types() const
    {
        QStringList out;
        for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next())
            out << session->document().elementType(b);
        return out;
    }

    // Detaches while the session and the editor both still exist.
    ~ToolbarWidgets() { editor.attachSession(nullptr); }
};

} // namespace lumora::test
