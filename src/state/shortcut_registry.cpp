/*
 * Holds the fixed table of shortcut actions with their default keys, and turns key events and
 * bindings into comparable or displayable forms. The table is built once on first use; lookups and
 * lists derive from it and keep its order. Bindings are compared through a canonical string, the
 * form the reserved combinations are also written in. Key events are reduced to browser-style key
 * names plus four modifier flags, and the key names used for display, for events and for defaults
 * have to agree apart from letter case.
 */
#include "state/shortcut_registry.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

#include <algorithm>
#include <array>

namespace lumora {

namespace {

// "Mod" in the table of defaults: Command on macOS, Control elsewhere.
constexpr const char* kMod = "mod";

// One row of the table: the public description of an action together with its default binding,
// still independent of the platform.
struct RegistryEntry {
    ShortcutAction action;
    const char* key;                     // nullptr: disabled by default
    std::vector<const char*> modifiers; // a stored initializer_list would dangle once the registry is built
};

// The order of the rows is the order in which shortcutActions lists the actions. Ids must be
// unique, because lookups stop at the first match. Key and modifiers stay raw pointers, which is
// fine for string literals but would not be for temporary strings.
std::vector<RegistryEntry> buildRegistry()
{
    using S = ShortcutScope;
    using C = ShortcutCategory;
    auto entry = [](const char* id, S scope, C category, const char* label, const char* description,
                    const char* key, std::vector<const char*> modifiers) {
        return RegistryEntry{{QString::fromLatin1(id), scope, category, QString::fromUtf8(label),
                              QString::fromUtf8(description)},
                             key,
                             std::move(modifiers)};
    };
    return {
        entry("createProject", S::Global, C::Project, "New Project", "Create a new project", "p",
              {kMod, "alt", "shift"}),
        entry("createScript", S::Global, C::Project, "New Script", "Create a new script in the current project",
              "n", {kMod, "alt", "shift"}),
        entry("openSearchDialog", S::Global, C::Ui, "Search", "Open the search dialog to search across all scripts",
              "k", {kMod, "shift"}),
        entry("toggleFocusMode", S::Global, C::Ui, "Focus Mode", "Toggle distraction-free writing mode", "f",
              {kMod, "alt", "shift"}),
        entry("togglePagination", S::Global, C::Ui, "Pagination", "Toggle page break indicators", "g",
              {kMod, "alt", "shift"}),
        entry("toggleCommentingMode", S::Global, C::Ui, "Commenting Mode", "Toggle inline commenting mode", "m",
              {kMod, "alt", "shift"}),
        entry("toggleOutlineVisible", S::Global, C::Ui, "Toggle Outlines", "Show or hide outline markers in editor",
              "o", {kMod, "alt", "shift"}),
        entry("toggleHistoryPanel", S::Global, C::Ui, "Version History", "Toggle the version history panel", "y",
              {kMod, "alt", "shift"}),
        entry("toggleScrollSync", S::Global, C::Ui, "Scroll Sync", "Toggle scroll synchronization with sidebar",
              nullptr, {}),
        entry("toggleShowSceneNotes", S::Global, C::Ui, "Scene Notes", "Show or hide scene notes in sidebar",
              nullptr, {}),
        entry("toggleShowOutlinesInSidebar", S::Global, C::Ui, "Sidebar Outlines",
              "Show or hide outlines in scene sidebar", nullptr, {}),
        entry("openFloatingCommentInput", S::Editor, C::Ui, "Quick Note",
              "Open floating comment input for quick notes", "k", {kMod}),
        entry("setMinimalLayout", S::Global, C::Ui, "Minimal Layout", "Switch to editor-only mode (hide sidebars)",
              "e", {kMod, "alt", "shift"}),
        entry("formatHeading", S::Editor, C::ScriptElement, "Scene Heading", "Format as scene heading (INT./EXT.)",
              "1", {"alt"}),
        entry("formatSubheading", S::Editor, C::ScriptElement, "Subheading", "Format as subheading", "2", {"alt"}),
        entry("formatAction", S::Editor, C::ScriptElement, "Action", "Format as action/description", "3", {"alt"}),
        entry("formatCharacter", S::Editor, C::ScriptElement, "Character", "Format as character name", "4",
              {"alt"}),
        entry("formatDialogue", S::Editor, C::ScriptElement, "Dialogue", "Format as dialogue", "5", {"alt"}),
        entry("formatParenthetical", S::Editor, C::ScriptElement, "Parenthetical",
              "Format as parenthetical direction", "6", {"alt"}),
        entry("formatTransition", S::Editor, C::ScriptElement, "Transition", "Format as transition (CUT TO:, etc.)",
              "7", {"alt"}),
        entry("insertPageBreak", S::Editor, C::ScriptElement, "Page Break", "Insert a page break", "Enter",
              {kMod, "shift"}),
        entry("toggleDualDialogue", S::Editor, C::ScriptElement, "Dual Dialogue",
              "Set the speech at the cursor beside the one before it, or back below it", "d", {"alt", "shift"}),
        entry("applyOutlineLevel1", S::Editor, C::ScriptElement, "Outline Level 1", "Apply Act-level outline heading",
              "1", {"alt", "shift"}),
        entry("applyOutlineLevel2", S::Editor, C::ScriptElement, "Outline Level 2",
              "Apply Sequence-level outline heading", "2", {"alt", "shift"}),
        entry("applyOutlineLevel3", S::Editor, C::ScriptElement, "Outline Level 3",
              "Apply Beat-level outline heading", "3", {"alt", "shift"}),
        entry("removeOutline", S::Editor, C::ScriptElement, "Remove Outline",
              "Remove outline formatting from current line", "0", {"alt", "shift"}),
        entry("formatBold", S::Editor, C::TextFormat, "Bold", "Apply bold formatting", "b", {kMod}),
        entry("formatItalic", S::Editor, C::TextFormat, "Italic", "Apply italic formatting", "i", {kMod}),
        entry("formatUnderline", S::Editor, C::TextFormat, "Underline", "Apply underline formatting", "u", {kMod}),
    };
}

// A function-local static is built on first use and only once, even with several threads, and it
// does not depend on the initialisation order of other globals. Entries do not move afterwards, so
// pointers to them stay valid.
const std::vector<RegistryEntry>& registry()
{
    static const std::vector<RegistryEntry> entries = buildRegistry();
    return entries;
}

const RegistryEntry* findEntry(const QString& id)
{
    for (const RegistryEntry& e : registry()) {
        if (e.action.id == id)
            return &e;
    }
    return nullptr;
}

// Each entry must be in canonical form, that is lower case with the modifiers sorted and the key
// last. Written as "shift+ctrl+n", an entry would never match.
const QSet<QString>& reservedSet()
{
    static const QSet<QString> reserved = [] {
        QSet<QString> set;
        for (const char* c : {"ctrl+t", "ctrl+w", "ctrl+n", "ctrl+shift+n", "ctrl+shift+t", "ctrl+tab",
                              "ctrl+shift+tab", "ctrl+l", "ctrl+d", "ctrl+h", "ctrl+j", "ctrl+f", "ctrl+g",
                              "ctrl+shift+g", "ctrl+r", "ctrl+shift+r", "ctrl+p", "ctrl+s", "ctrl+o",
                              "ctrl+shift+i", "ctrl+shift+j", "f12", "meta+t", "meta+w", "meta+n",
                              "meta+shift+n", "meta+shift+t", "meta+l", "meta+d", "meta+h", "meta+j", "meta+r",
                              "meta+shift+r", "meta+p", "meta+o", "meta+shift+i", "meta+shift+j", "meta+q",
                              "meta+,"})
            set.insert(QString::fromLatin1(c));
        // Adds ctrl+1 to ctrl+9; ctrl+0 is not reserved.
        for (int digit = 1; digit <= 9; ++digit)
            set.insert(QStringLiteral("ctrl+%1").arg(digit));
        return set;
    }();
    return reserved;
}

// How one key is shown on macOS and on the other platforms.
struct KeyName {
    const char* key; // lower case
    const char* mac;
    const char* other;
};

// Matches without regard to case, so "Enter" from the defaults finds the "enter" row. A key
// outside the table is shown in upper case: "p" becomes "P" and "Home" becomes "HOME".
QString shownKey(const QString& key, ShortcutPlatform platform)
{
    static const std::array<KeyName, 11> names{{
        {"enter", "↵", "Enter"},
        {"escape", "⎋", "Esc"},
        {"backspace", "⌫", "Backspace"},
        {"delete", "⌦", "Delete"},
        {"tab", "⇥", "Tab"},
        {"space", "␣", "Space"},
        // A recorded space bar press carries the key value " " itself.
        {" ", "␣", "Space"},
        {"arrowup", "↑", "↑"},
        {"arrowdown", "↓", "↓"},
        {"arrowleft", "←", "←"},
        {"arrowright", "→", "→"},
    }};
    const QString lower = key.toLower();
    for (const KeyName& n : names) {
        if (lower == QLatin1String(n.key))
            return QString::fromUtf8(platform == ShortcutPlatform::Mac ? n.mac : n.other);
    }
    return key.toUpper();
}

// Browser-style names of the keys that carry no character.
QString namedKey(int key)
{
    // Keys that mean the same share a name: the main and keypad Enter keys, and Tab with the
    // Backtab that Qt reports for Shift+Tab. The Super and Hyper keys count as Meta.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("Tab");
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Up: return QStringLiteral("ArrowUp");
    case Qt::Key_Down: return QStringLiteral("ArrowDown");
    case Qt::Key_Left: return QStringLiteral("ArrowLeft");
    case Qt::Key_Right: return QStringLiteral("ArrowRight");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_PageUp: return QStringLiteral("PageUp");
    case Qt::Key_PageDown: return QStringLiteral("PageDown");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    case Qt::Key_Control: return QStringLiteral("Control");
    case Qt::Key_Shift: return QStringLiteral("Shift");
    case Qt::Key_Alt: return QStringLiteral("Alt");
    case Qt::Key_AltGr: return QStringLiteral("AltGraph");
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return QStringLiteral("Meta");
    case Qt::Key_CapsLock: return QStringLiteral("CapsLock");
    case Qt::Key_NumLock: return QStringLiteral("NumLock");
    case Qt::Key_ScrollLock: return QStringLiteral("ScrollLock");
    default: break;
    }
    // Qt numbers the function keys consecutively, so the distance from F1 gives the number:
    // Key_F12 is 11 above Key_F1 and yields "F12".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // An empty name tells fromEvent to go on and look for a character.
    return {};
}

// The digit under a shifted symbol of the US layout. Qt reports Shift+1 as "!", which would make the
// Alt+Shift+digit defaults unreachable; the digit row is matched by the key itself instead.
QChar unshiftedDigit(QChar c)
{
    // The position of a symbol is its digit: "#" is at index 3 and becomes "3", while ")" at index
    // 0 becomes "0". Characters not in the string are returned unchanged.
    static const QString symbols = QStringLiteral(")!@#$%^&*(");
    const qsizetype at = symbols.indexOf(c);
    return at < 0 ? c : QChar(char16_t(u'0' + at));
}

} // namespace

// Two bindings that differ only in modifier order or in the case of the key give the same string:
// ctrl, shift, alt with "P" becomes "alt+ctrl+shift+p". Modifiers are neither lowered nor stripped
// of duplicates, so they must already be stored in lower case and once each.
QString ShortcutBinding::canonical() const
{
    if (!enabled)
        return {};
    // Sorts a copy, leaving the binding's own order alone.
    QStringList parts = modifiers;
    std::sort(parts.begin(), parts.end());
    parts.append(key.toLower());
    return parts.join(QLatin1Char('+'));
}

// Tries three sources for the key in turn: the table of named keys, the printable key code and
// finally the event's text. If none fits, the key stays empty and only the modifier flags are
// filled in.
KeyPress KeyPress::fromEvent(const QKeyEvent& event)
{
    KeyPress press;
    const Qt::KeyboardModifiers mods = event.modifiers();
    bool control = mods & Qt::ControlModifier;
    bool meta = mods & Qt::MetaModifier;
#ifdef Q_OS_MACOS
    // Qt swaps the two on macOS unless told not to: ControlModifier is Command there.
    if (!QCoreApplication::testAttribute(Qt::AA_MacDontSwapCtrlAndMeta))
        std::swap(control, meta);
#endif
    press.ctrl = control;
    press.meta = meta;
    press.alt = mods & Qt::AltModifier;
    press.shift = mods & Qt::ShiftModifier;

    const int key = event.key();
    press.key = namedKey(key);
    // Named keys are settled first. Space is among them, although its code is printable and would
    // pass the next test too.
    if (!press.key.isEmpty())
        return press;
    // Qt's key code names the key itself (on macOS also with Option held), where the text would be
    // the character Option or Control turns it into; letters come upper case.
    if (key > 0 && key < Qt::Key_Escape && QChar::isPrint(char32_t(key)) && key <= 0xFFFF) {
        // The enclosing condition keeps the code within 16 bits, so the narrowing loses nothing.
        // Qt's codes from Key_Escape upwards stand for keys without a character.
        QChar c{char16_t(key)};
        // Only a shifted press is mapped back, so a "!" typed on a key of its own without Shift
        // stays "!".
        if (press.shift)
            c = unshiftedDigit(c);
        // With Shift a letter keeps its upper case, without it the letter is lowered: Shift+N
        // gives "N" and N alone gives "n". Code comparing this with a binding has to allow for the
        // case.
        press.key = press.shift ? QString(c) : QString(c).toLower();
        return press;
    }
    const QString text = event.text();
    // The text counts only if it is a single printable character, which excludes control
    // characters and longer input.
    if (text.size() == 1 && text.at(0).isPrint())
        press.key = text;
    return press;
}

// Tells a press of a modifier or lock key by itself from one that carries a real key.
bool KeyPress::isModifierOnly() const
{
    // These names have to match what namedKey returns, letter for letter; a modifier added there
    // needs an entry here as well.
    static const QSet<QString> modifierKeys{QStringLiteral("Control"), QStringLiteral("Shift"),
                                            QStringLiteral("Alt"),     QStringLiteral("AltGraph"),
                                            QStringLiteral("Meta"),    QStringLiteral("CapsLock"),
                                            QStringLiteral("NumLock"), QStringLiteral("ScrollLock")};
    return modifierKeys.contains(key);
}

// Copies the public part of each row once, leaving out the default binding. The returned reference
// stays valid until the program ends.
const std::vector<ShortcutAction>& shortcutActions()
{
    static const std::vector<ShortcutAction> actions = [] {
        std::vector<ShortcutAction> list;
        for (const RegistryEntry& e : registry())
            list.push_back(e.action);
        return list;
    }();
    return actions;
}

// The pointer leads into the static list: the caller does not own it and may keep it. An unknown
// id gives null.
const ShortcutAction* findShortcutAction(const QString& id)
{
    for (const ShortcutAction& a : shortcutActions()) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

// Returns copies in table order, and an empty list when no action belongs to the category.
std::vector<ShortcutAction> shortcutActionsOf(ShortcutCategory category)
{
    std::vector<ShortcutAction> list;
    for (const ShortcutAction& a : shortcutActions()) {
        if (a.category == category)
            list.push_back(a);
    }
    return list;
}

// Resolves the platform-neutral modifier: the default of createProject is meta, alt, shift with
// "p" on macOS, and ctrl, alt, shift with "p" elsewhere.
ShortcutBinding defaultShortcut(const QString& id, ShortcutPlatform platform)
{
    const RegistryEntry* e = findEntry(id);
    // An unknown id and an action without a default key both come out as disabled, so the result
    // cannot tell them apart. Use findShortcutAction to check that an id exists.
    if (!e || !e->key)
        return ShortcutBinding::disabled();
    ShortcutBinding binding;
    binding.key = QString::fromLatin1(e->key);
    for (const char* m : e->modifiers) {
        // Compares the characters, since equal literals need not share an address.
        const bool isMod = QLatin1String(m) == QLatin1String(kMod);
        binding.modifiers.append(isMod ? (platform == ShortcutPlatform::Mac ? QStringLiteral("meta")
                                                                            : QStringLiteral("ctrl"))
                                       : QString::fromLatin1(m));
    }
    return binding;
}

// Expects the output of canonical(); any other spelling of the same combination is not found.
// Control and Meta combinations are both checked whatever the platform.
bool isReservedShortcut(const QString& canonical)
{
    return reservedSet().contains(canonical);
}

// Uses the fixed order below instead of the binding's own: the default of createProject reads
// "Ctrl+Alt+Shift+P" on Linux and "⌥⇧⌘P" on macOS.
QString displayShortcut(const ShortcutBinding& binding, ShortcutPlatform platform)
{
    if (!binding.enabled)
        return QStringLiteral("Not set");
    const bool mac = platform == ShortcutPlatform::Mac;
    struct Shown {
        const char* modifier;
        const char* mac;
        const char* other;
    };
    // The row order is the display order. A modifier without a row here is left out of the text
    // without notice.
    static const std::array<Shown, 4> order{{
        {"ctrl", "⌃", "Ctrl"},
        {"alt", "⌥", "Alt"},
        {"shift", "⇧", "Shift"},
        {"meta", "⌘", "Win"},
    }};
    QStringList parts;
    for (const Shown& s : order) {
        if (binding.modifiers.contains(QLatin1String(s.modifier)))
            parts.append(QString::fromUtf8(mac ? s.mac : s.other));
    }
    parts.append(shownKey(binding.key, platform));
    // The macOS symbols are joined without a separator, the words elsewhere with a plus sign.
    return parts.join(mac ? QString() : QStringLiteral("+"));
}

// Decided at compile time. Any system other than macOS and Linux counts as Windows.
ShortcutPlatform currentShortcutPlatform()
{
#if defined(Q_OS_MACOS)
    return ShortcutPlatform::Mac;
#elif defined(Q_OS_LINUX)
    return ShortcutPlatform::Linux;
#else
    return ShortcutPlatform::Windows;
#endif
}

QString categoryId(ShortcutCategory category)
{
    // Without a default case, compilers can warn when a new category has no id here. The return
    // after the switch covers values outside the enumeration.
    switch (category) {
    case ShortcutCategory::Project: return QStringLiteral("project");
    case ShortcutCategory::Ui: return QStringLiteral("ui");
    case ShortcutCategory::ScriptElement: return QStringLiteral("scriptElement");
    case ShortcutCategory::TextFormat: return QStringLiteral("textFormat");
    }
    return {};
}

} // namespace lumora
