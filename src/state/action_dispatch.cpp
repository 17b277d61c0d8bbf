/*
 * Leads a key press to a handler in three steps: the store names the bound action, the registry
 * confirms its scope, and the table supplies the function to run. Whether or not the handler acts,
 * the outcome is logged with its reason. The table for global actions is built separately, from
 * closures that refer to the interface store and ask the guards each time they run. Table keys
 * must equal the registry's ids, since nothing else links the two.
 */
#include "state/action_dispatch.h"

#include "common/log.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Shortcuts");

QString scopeWord(ShortcutScope scope)
{
    return scope == ShortcutScope::Editor ? QStringLiteral("Editor") : QStringLiteral("Global");
}

QString unknownReason(ShortcutScope scope)
{
    return scope == ShortcutScope::Editor ? QStringLiteral("Unknown editor action")
                                          : QStringLiteral("Unknown global action");
}

} // namespace

// The empty table makes a global action without a handler report an unknown action instead of a
// missing editor.
ActionDispatcher::ActionDispatcher(const ShortcutsStore& store, ShortcutScope scope)
    : m_store(store), m_scope(scope)
{
    // The window is always there for the global actions; an editor table comes with an editor.
    if (scope == ShortcutScope::Global)
        m_table = ActionTable{};
}

// An id the registry does not know is treated like an unbound press.
std::optional<QString> ActionDispatcher::actionFor(const KeyPress& press) const
{
    const std::optional<QString> id = m_store.matchEvent(press);
    if (!id)
        return std::nullopt;
    const ShortcutAction* action = findShortcutAction(*id);
    if (!action || action->scope != m_scope)
        return std::nullopt;
    return id;
}

// A handler that declines also gives false: a press bound to createProject with no user signed in
// is logged but left for others to handle.
bool ActionDispatcher::dispatch(const KeyPress& press)
{
    const std::optional<QString> id = actionFor(press);
    return id && run(*id).executed;
}

// Looks only at the table, not at the scope registered for the id; the scope check belongs to
// actionFor.
ActionOutcome ActionDispatcher::run(const QString& id)
{
    ActionOutcome outcome;
    if (!m_table) {
        outcome = ActionOutcome::notExecuted(QStringLiteral("No editor available"));
    } else {
        const auto handler = m_table->constFind(id);
        // An empty std::function is caught here, because calling one throws.
        outcome = handler == m_table->cend() || !*handler ? ActionOutcome::notExecuted(unknownReason(m_scope))
                                                          : (*handler)();
    }
    if (outcome.executed)
        log::info(kTag, QStringLiteral("%1 action triggered: %2").arg(scopeWord(m_scope), id));
    else
        log::info(kTag, QStringLiteral("%1 action %2 not executed: %3").arg(scopeWord(m_scope), id, outcome.reason));
    return outcome;
}

ActionTable globalActionTable(UIStore& ui, GlobalActionGuards guards)
{
    // Wraps a member function of the store as a handler that always reports success. The store is
    // captured by reference and the member pointer by value, since action ends with this call.
    const auto toggle = [&ui](void (UIStore::*action)()) {
        return [&ui, action] {
            (ui.*action)();
            return ActionOutcome::done();
        };
    };
    // The guards are copied into the closure, so the table does not depend on the caller's object.
    const auto hasUser = [guards] { return guards.hasUser && guards.hasUser(); };
    ActionTable table;
    table.insert(QStringLiteral("toggleFocusMode"), toggle(&UIStore::toggleFocusMode));
    table.insert(QStringLiteral("togglePagination"), toggle(&UIStore::togglePagination));
    table.insert(QStringLiteral("toggleCommentingMode"), toggle(&UIStore::toggleCommentingMode));
    table.insert(QStringLiteral("toggleOutlineVisible"), toggle(&UIStore::toggleOutlineVisible));
    table.insert(QStringLiteral("toggleHistoryPanel"), toggle(&UIStore::toggleHistoryPanel));
    table.insert(QStringLiteral("toggleScrollSync"), toggle(&UIStore::toggleScrollSync));
    table.insert(QStringLiteral("toggleShowSceneNotes"), toggle(&UIStore::toggleShowSceneNotes));
    table.insert(QStringLiteral("toggleShowOutlinesInSidebar"), toggle(&UIStore::toggleShowOutlinesInSidebar));
    table.insert(QStringLiteral("setMinimalLayout"), [&ui] {
        // If either sidebar is shown, both arguments become false; if neither is, both become
        // true. Starting with only one shown, two runs therefore end with both shown.
        const bool anyShown = ui.state().showMainSidebar || ui.state().showSceneSidebar;
        ui.setLayout(!anyShown, !anyShown);
        return ActionOutcome::done();
    });
    table.insert(QStringLiteral("createProject"), [&ui, hasUser] {
        if (!hasUser())
            return ActionOutcome::notExecuted(QStringLiteral("No user logged in"));
        ui.setShowNewProjectDialog(true);
        return ActionOutcome::done();
    });
    table.insert(QStringLiteral("createScript"), [&ui, hasUser, guards] {
        // The user is checked before the project, so without a user the reason is the missing
        // login even when there is no project either.
        if (!hasUser())
            return ActionOutcome::notExecuted(QStringLiteral("No user logged in"));
        if (!guards.hasPrivateProject || !guards.hasPrivateProject())
            return ActionOutcome::notExecuted(QStringLiteral("No projects available"));
        ui.openNewScriptDialog();
        return ActionOutcome::done();
    });
    return table;
}

} // namespace lumora
