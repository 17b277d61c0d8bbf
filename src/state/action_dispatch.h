#pragma once

#include "state/shortcut_registry.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class ShortcutsStore;
class UIStore;

// What running an action came to: executed, or not executed for a reason the log names.
struct ActionOutcome {
    bool executed = true;
    QString reason;

    static ActionOutcome done() { return {true, {}}; }
    static ActionOutcome notExecuted(const QString& why) { return {false, why}; }
};

using ActionHandler = std::function<ActionOutcome()>;
using ActionTable = QHash<QString, ActionHandler>;

// Runs the actions of one scope from key presses: asks the store which action the press is bound
// to, ignores actions of the other scope, runs the handler of the table and logs the outcome
// ("[Shortcuts] Editor action triggered: <id>", "[Shortcuts] Global action <id> not executed: <why>").
// The editor dispatcher has no table while no editor is shown ("No editor available"). The store
// outlives the dispatcher. UI thread only.
class ActionDispatcher {
public:
    ActionDispatcher(const ShortcutsStore& store, ShortcutScope scope);

    ShortcutScope scope() const { return m_scope; }
    // nullopt: no target for the actions (for the editor scope: no editor is shown).
    void setTable(std::optional<ActionTable> table) { m_table = std::move(table); }
    bool hasTable() const { return m_table.has_value(); }

    // The in-scope action the press is bound to, without running it.
    std::optional<QString> actionFor(const KeyPress& press) const;
    // True when an action ran: the press must then go no further.
    bool dispatch(const KeyPress& press);
    // Runs one action by id as a press bound to it would.
    ActionOutcome run(const QString& id);

private:
    const ShortcutsStore& m_store;
    ShortcutScope m_scope;
    std::optional<ActionTable> m_table;
};

// What the global actions need beyond the interface state, asked at the moment they run.
struct GlobalActionGuards {
    std::function<bool()> hasUser;           // a signed-in user (the guest counts); null: none
    std::function<bool()> hasPrivateProject; // at least one private project; null: none
};

// The global actions: the interface state's toggles, the minimal layout and the two creation
// dialogs, guarded by "No user logged in" and "No projects available". The store outlives the table.
ActionTable globalActionTable(UIStore& ui, GlobalActionGuards guards);

} // namespace lumora
