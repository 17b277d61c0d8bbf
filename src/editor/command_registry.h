#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QEvent;

namespace lumora {

// Command names the editor dispatches; later behaviour registers handlers for them.
namespace Command {
inline const QString KeyEnter = QStringLiteral("KEY_ENTER_COMMAND");
inline const QString KeyTab = QStringLiteral("KEY_TAB_COMMAND");
inline const QString KeyBackspace = QStringLiteral("KEY_BACKSPACE_COMMAND");
inline const QString KeyDelete = QStringLiteral("KEY_DELETE_COMMAND");
inline const QString KeyArrowUp = QStringLiteral("KEY_ARROW_UP_COMMAND");
inline const QString KeyArrowDown = QStringLiteral("KEY_ARROW_DOWN_COMMAND");
inline const QString KeyArrowLeft = QStringLiteral("KEY_ARROW_LEFT_COMMAND");
inline const QString KeyArrowRight = QStringLiteral("KEY_ARROW_RIGHT_COMMAND");
inline const QString KeyEscape = QStringLiteral("KEY_ESCAPE_COMMAND");
inline const QString KeyDown = QStringLiteral("KEY_DOWN_COMMAND"); // every key press, before the specific ones
inline const QString Paste = QStringLiteral("PASTE_COMMAND");
inline const QString DragStart = QStringLiteral("DRAGSTART_COMMAND");
inline const QString DragOver = QStringLiteral("DRAGOVER_COMMAND");
inline const QString Drop = QStringLiteral("DROP_COMMAND");
inline const QString SelectionChange = QStringLiteral("SELECTION_CHANGE_COMMAND");
inline const QString Click = QStringLiteral("CLICK_COMMAND");
inline const QString FormatText = QStringLiteral("FORMAT_TEXT_COMMAND");
inline const QString Undo = QStringLiteral("UNDO_COMMAND");
inline const QString Redo = QStringLiteral("REDO_COMMAND");
inline const QString InsertPageBreak = QStringLiteral("INSERT_PAGE_BREAK_COMMAND");
inline const QString SetOutlineLevel = QStringLiteral("SET_OUTLINE_LEVEL_COMMAND"); // value: level 1..3
inline const QString RemoveOutline = QStringLiteral("REMOVE_OUTLINE_COMMAND");
} // namespace Command

enum class CommandPriority { Editor = 0, Low = 1, Normal = 2, High = 3, Critical = 4 };

struct CommandPayload {
    QEvent* event = nullptr; // the input event behind the command, when there is one; never owned
    QVariant value;          // command-specific argument (format bit, element type, ...)
};

// Handlers run from the highest priority down; equal priorities in registration order. The first
// handler that returns true stops the dispatch, and the editor's own handling is then skipped.
class CommandRegistry {
public:
    using Handler = std::function<bool(const CommandPayload&)>;
    using HandlerId = int;

    HandlerId add(const QString& command, CommandPriority priority, Handler handler);
    void remove(HandlerId id);
    bool dispatch(const QString& command, const CommandPayload& payload = {}) const;
    bool hasHandlers(const QString& command) const;

private:
    struct Entry {
        HandlerId id;
        QString command;
        CommandPriority priority;
        Handler handler;
    };
    std::vector<Entry> m_entries; // kept sorted: priority descending, then registration order
    HandlerId m_nextId = 1;
};

} // namespace lumora
