#include "editor/editor_actions.h"

#include "common/log.h"
#include "editor/command_registry.h"
#include "editor/document.h"
#include "editor/dual_dialogue_rules.h"
#include "editor/editor_session.h"
#include "editor/element_rules.h"
#include "editor/screenplay_document.h"
#include "editor/text_formatting.h"

#include <vector>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Editor Actions");

struct ActionEntry {
    QString id;
    QString command; // empty for the comment box, which is not a document command
    QVariant value;
};

const std::vector<ActionEntry>& actionTable()
{
    static const std::vector<ActionEntry> table = [] {
        std::vector<ActionEntry> t;
        const char* const types[][2] = {
            {"formatHeading", "heading"},       {"formatSubheading", "subheading"},
            {"formatAction", "action"},         {"formatCharacter", "character"},
            {"formatDialogue", "dialogue"},     {"formatParenthetical", "parenthetical"},
            {"formatTransition", "transition"},
        };
        for (const auto& [id, type] : types)
            t.push_back({QString::fromLatin1(id), SET_SCRIPT_TYPE_COMMAND, QString::fromLatin1(type)});
        t.push_back({QStringLiteral("insertPageBreak"), Command::InsertPageBreak, {}});
        t.push_back({QStringLiteral("toggleDualDialogue"), TOGGLE_DUAL_DIALOGUE_COMMAND, {}});
        for (int level = 1; level <= 3; ++level)
            t.push_back({QStringLiteral("applyOutlineLevel%1").arg(level), Command::SetOutlineLevel, level});
        t.push_back({QStringLiteral("removeOutline"), Command::RemoveOutline, {}});
        t.push_back({QStringLiteral("formatBold"), Command::FormatText, int(FormatBold)});
        t.push_back({QStringLiteral("formatItalic"), Command::FormatText, int(FormatItalic)});
        t.push_back({QStringLiteral("formatUnderline"), Command::FormatText, int(FormatUnderline)});
        t.push_back({QStringLiteral("openFloatingCommentInput"), {}, {}});
        return t;
    }();
    return table;
}

const ActionEntry* findEntry(const QString& id)
{
    for (const ActionEntry& e : actionTable()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

} // namespace

EditorActions::EditorActions(QObject* parent)
    : QObject(parent)
{
}

const QStringList& EditorActions::actionIds()
{
    static const QStringList ids = [] {
        QStringList out;
        for (const ActionEntry& e : actionTable())
            out << e.id;
        return out;
    }();
    return ids;
}

bool EditorActions::isEditorAction(const QString& id)
{
    return findEntry(id) != nullptr;
}

void EditorActions::attach(ScreenplayDocument* document, bool scriptOpen)
{
    if (m_session && document != &m_session->document())
        m_session = nullptr;
    m_document = document;
    m_scriptOpen = scriptOpen;
    if (document)
        TextFormatting::install(*document);
    Q_EMIT documentChanged(document);
}

void EditorActions::attachSession(EditorSession* session)
{
    m_session = session;
    if (!session)
        attach(nullptr, false);
    else
        attach(&session->document(), session->scriptId().has_value());
}

EditorActionResult EditorActions::execute(const QString& id)
{
    const ActionEntry* entry = findEntry(id);
    if (!entry)
        return EditorActionResult::refused(REASON_UNKNOWN_EDITOR_ACTION);
    if (m_session && m_session->isReadOnly())
        return EditorActionResult::refused(REASON_READ_ONLY);
    if (entry->command.isEmpty()) {
        // A comment belongs to a script, so without one there is nothing to attach it to, editor or not.
        if (!m_scriptOpen)
            return EditorActionResult::refused(REASON_NO_ACTIVE_SCRIPT);
        Q_EMIT commentInputRequested();
        return EditorActionResult::done();
    }
    if (!m_document)
        return EditorActionResult::refused(REASON_NO_EDITOR);
    if (entry->command == TOGGLE_DUAL_DIALOGUE_COMMAND) {
        // The writer pressed the key on purpose: say why nothing happened.
        if (const QString why = DualDialogueRules::refusal(*m_document); !why.isEmpty()) {
            Q_EMIT refused(why);
            return EditorActionResult::refused(why);
        }
    }
    // An action whose command nobody takes at this selection (a page break where pagination has no
    // handler yet, removing an outline outside one) still ran: the key it came from is spent.
    // Each action is one undo step, whatever was typed just before or is typed right after it.
    bool taken = false;
    m_document->runAsOwnUndoStep(
        [&] { taken = m_document->commands().dispatch(entry->command, CommandPayload{nullptr, entry->value}); });
    if (!taken) {
        log::info(kTag, QStringLiteral("%1 changed nothing (%2 not taken)").arg(id, entry->command));
    } else {
        // The view follows the caret the command left, as it does after a typed key: a heading's
        // extra space can push the line being written below the bottom of the view.
        const QTextCursor c = m_document->selection();
        Q_EMIT m_document->selectionRequested(c.anchor(), c.position());
    }
    return EditorActionResult::done();
}

} // namespace lumora
