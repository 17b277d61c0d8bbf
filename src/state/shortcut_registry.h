#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QKeyEvent;

namespace lumora {

enum class ShortcutPlatform { Mac, Windows, Linux };
enum class ShortcutScope { Global, Editor };
enum class ShortcutCategory { Project, Ui, ScriptElement, TextFormat };

// One binding: `key` is a lower-case single character ("p", "1", ",") or a key name ("Enter",
// "ArrowUp", "F5"); `modifiers` any of "ctrl", "alt", "shift", "meta". A cleared binding has
// enabled = false, key "" and no modifiers.
struct ShortcutBinding {
    QString key;
    QStringList modifiers;
    bool enabled = true;
    bool operator==(const ShortcutBinding&) const = default;

    static ShortcutBinding disabled() { return {QString(), {}, false}; }
    // Empty when disabled; else modifiers sorted alphabetically, then the key in lower case, joined by "+".
    QString canonical() const;
};

// A key press reduced to what matching needs: the key value as a browser-style name (a character,
// "Enter", "ArrowUp", "Escape", "Backspace", "Delete", "Tab", " ", "F5", ...; empty when the press has
// none) and the four modifier flags.
struct KeyPress {
    QString key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;

    // Qt reports Command as ControlModifier on macOS; the conversion maps it back to "meta".
    static KeyPress fromEvent(const QKeyEvent& event);
    bool isModifierOnly() const;
};

struct ShortcutAction {
    QString id;
    ShortcutScope scope;
    ShortcutCategory category;
    QString label;       // English, used in the conflict message
    QString description; // English
};

// The fixed registry of the 28 actions, in registry order.
const std::vector<ShortcutAction>& shortcutActions();
const ShortcutAction* findShortcutAction(const QString& id);
std::vector<ShortcutAction> shortcutActionsOf(ShortcutCategory category);
ShortcutBinding defaultShortcut(const QString& id, ShortcutPlatform platform);
bool isReservedShortcut(const QString& canonical);
// "⌥⇧⌘P" on macOS, "Ctrl+Alt+Shift+P" elsewhere, "Not set" when disabled.
QString displayShortcut(const ShortcutBinding& binding, ShortcutPlatform platform);
// The platform of this build (macOS → Mac, Linux → Linux, else Windows).
ShortcutPlatform currentShortcutPlatform();
QString categoryId(ShortcutCategory category); // "project", "ui", "scriptElement", "textFormat"

} // namespace lumora
