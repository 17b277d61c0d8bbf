/*
 * Pins down the table of shortcut actions and the pure functions around it: default bindings per
 * platform, canonical text, displayed text, the reserved combinations and the conversion of Qt key
 * events. Canonical text is the common currency, with lower case keys and alphabetically sorted
 * modifiers, so combinations can be compared as plain strings. Display text follows its own
 * modifier order and differs between Mac and the other platforms. The tests mostly walk tables of
 * rows and label a failure with the row's id, name or text.
 */
#include "state/shortcut_registry.h"

#include <QKeyEvent>
#include <QSet>

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ShortcutRegistry, HoldsTwentyNineActionsWhoseCategoriesKeepRegistryOrder)
{
    const auto& all = shortcutActions();
    ASSERT_EQ(all.size(), 29u);
    // A set drops duplicates, so reaching 29 here as well proves that the ids are unique.
    QSet<QString> ids;
    for (const ShortcutAction& a : all)
        ids.insert(a.id);
    EXPECT_EQ(ids.size(), 29);

    // The comparison also proves that each action belongs to one of these four categories, because
    // one outside them would leave the concatenation short.
    QStringList concatenated;
    for (ShortcutCategory c : {ShortcutCategory::Project, ShortcutCategory::Ui, ShortcutCategory::ScriptElement,
                               ShortcutCategory::TextFormat}) {
        for (const ShortcutAction& a : shortcutActionsOf(c))
            concatenated.append(a.id);
    }
    QStringList registryOrder;
    for (const ShortcutAction& a : all)
        registryOrder.append(a.id);
    // The registry lists the categories one after another, so their concatenation is the registry.
    EXPECT_EQ(concatenated, registryOrder);
    EXPECT_EQ(shortcutActionsOf(ShortcutCategory::TextFormat).size(), 3u);
    EXPECT_EQ(findShortcutAction(QStringLiteral("openFloatingCommentInput"))->scope, ShortcutScope::Editor);
    EXPECT_EQ(findShortcutAction(QStringLiteral("setMinimalLayout"))->scope, ShortcutScope::Global);
    // An unknown id gives a null pointer, so a caller has to check before reading a field.
    EXPECT_EQ(findShortcutAction(QStringLiteral("nope")), nullptr);
}

// An empty canonical text stands for an action with no binding on that platform.
struct DefaultCase {
    const char* id;
    ShortcutPlatform platform;
    const char* canonical;
};

TEST(ShortcutRegistry, DefaultsUseCommandOnMacAndControlElsewhere)
{
    // The modifier called meta is Command on Mac, so createProject changes from meta to ctrl
    // between platforms, while formatHeading and removeOutline use alt and shift alone. An unknown
    // id gives a disabled binding and no error.
    const DefaultCase cases[] = {
        {"createProject", ShortcutPlatform::Mac, "alt+meta+shift+p"},
        {"createProject", ShortcutPlatform::Windows, "alt+ctrl+shift+p"},
        {"insertPageBreak", ShortcutPlatform::Linux, "ctrl+shift+enter"},
        {"insertPageBreak", ShortcutPlatform::Mac, "meta+shift+enter"},
        {"formatHeading", ShortcutPlatform::Mac, "alt+1"},
        {"removeOutline", ShortcutPlatform::Windows, "alt+shift+0"},
        {"openFloatingCommentInput", ShortcutPlatform::Windows, "ctrl+k"},
        {"toggleScrollSync", ShortcutPlatform::Mac, ""},
        {"toggleShowOutlinesInSidebar", ShortcutPlatform::Windows, ""},
        {"notAnAction", ShortcutPlatform::Windows, ""},
    };
    for (const DefaultCase& c : cases) {
        const ShortcutBinding b = defaultShortcut(QString::fromLatin1(c.id), c.platform);
        EXPECT_EQ(b.canonical(), QString::fromLatin1(c.canonical)) << c.id;
        // The expected flag is derived from the text: an empty string starts with its terminator,
        // so toggleScrollSync must come back disabled.
        EXPECT_EQ(b.enabled, *c.canonical != '\0') << c.id;
    }
    // Canonical text is lower case, so the table cannot show that the binding itself keeps the key
    // as "Enter".
    EXPECT_EQ(defaultShortcut(QStringLiteral("insertPageBreak"), ShortcutPlatform::Mac).key, QStringLiteral("Enter"));
}

TEST(ShortcutBinding, CanonicalTextSortsModifiersAndLowersTheKey)
{
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((ShortcutBinding{QStringLiteral("P"), {"shift", "meta", "ctrl", "alt"}, true}).canonical(),
              QStringLiteral("alt+ctrl+meta+shift+p"));
    EXPECT_EQ((ShortcutBinding{QStringLiteral("Enter"), {"shift", "ctrl"}, true}).canonical(),
              QStringLiteral("ctrl+shift+enter"));
    EXPECT_EQ((ShortcutBinding{QStringLiteral("F5"), {}, true}).canonical(), QStringLiteral("f5"));
    EXPECT_EQ(ShortcutBinding::disabled().canonical(), QString());
    // A disabled binding has no combination even if a key was left in it.
    EXPECT_EQ((ShortcutBinding{QStringLiteral("a"), {"ctrl"}, false}).canonical(), QString());
}

// The Windows text also serves as the expectation for Linux.
struct DisplayCase {
    ShortcutBinding binding;
    const char* mac;
    const char* windows;
};

TEST(ShortcutDisplay, ShowsSymbolsOnMacAndWordsElsewhere)
{
    // Canonical order is alphabetical, but display order is Control, Alt, Shift, Meta. The Mac
    // default alt+meta+shift+p therefore shows Shift before Command, and reads "Alt+Shift+Win+P"
    // on Windows. Arrow keys appear as symbols on both.
    const DisplayCase cases[] = {
        {defaultShortcut(QStringLiteral("createProject"), ShortcutPlatform::Mac), "⌥⇧⌘P", "Alt+Shift+Win+P"},
        {defaultShortcut(QStringLiteral("createProject"), ShortcutPlatform::Windows), "⌃⌥⇧P", "Ctrl+Alt+Shift+P"},
        {defaultShortcut(QStringLiteral("insertPageBreak"), ShortcutPlatform::Mac), "⇧⌘↵", "Shift+Win+Enter"},
        {defaultShortcut(QStringLiteral("insertPageBreak"), ShortcutPlatform::Windows), "⌃⇧↵", "Ctrl+Shift+Enter"},
        // The fixed modifier order holds whatever order the binding lists them in.
        {{QStringLiteral("a"), {"meta", "shift", "alt", "ctrl"}, true}, "⌃⌥⇧⌘A", "Ctrl+Alt+Shift+Win+A"},
        {{QStringLiteral("Escape"), {}, true}, "⎋", "Esc"},
        {{QStringLiteral("Backspace"), {"alt"}, true}, "⌥⌫", "Alt+Backspace"},
        {{QStringLiteral("Delete"), {}, true}, "⌦", "Delete"},
        {{QStringLiteral("Tab"), {"ctrl"}, true}, "⌃⇥", "Ctrl+Tab"},
        {{QStringLiteral(" "), {"ctrl"}, true}, "⌃␣", "Ctrl+Space"},
        {{QStringLiteral("ArrowUp"), {}, true}, "↑", "↑"},
        {{QStringLiteral("ArrowLeft"), {"shift"}, true}, "⇧←", "Shift+←"},
        {{QStringLiteral("F5"), {}, true}, "F5", "F5"},
        {{QStringLiteral(","), {"meta"}, true}, "⌘,", "Win+,"},
        {ShortcutBinding::disabled(), "Not set", "Not set"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(displayShortcut(c.binding, ShortcutPlatform::Mac), QString::fromUtf8(c.mac)) << c.windows;
        EXPECT_EQ(displayShortcut(c.binding, ShortcutPlatform::Windows), QString::fromUtf8(c.windows));
        EXPECT_EQ(displayShortcut(c.binding, ShortcutPlatform::Linux), QString::fromUtf8(c.windows));
    }
}

TEST(ShortcutReserved, ExactlyFortyEightCombinationsAreReserved)
{
    // Every combination of up to four modifiers over the keys the reserved list draws from, plus
    // neighbours that must stay free.
    QStringList keys;
    // The loops give 26 letters, 10 digits, 12 function keys and 3 others, 51 keys in all; with 16
    // modifier sets each that makes 816 combinations.
    for (char c = 'a'; c <= 'z'; ++c)
        keys.append(QString(QLatin1Char(c)));
    for (char c = '0'; c <= '9'; ++c)
        keys.append(QString(QLatin1Char(c)));
    for (int f = 1; f <= 12; ++f)
        keys.append(QStringLiteral("f%1").arg(f));
    keys << QStringLiteral(",") << QStringLiteral("tab") << QStringLiteral("enter");
    const QStringList modifiers{QStringLiteral("alt"), QStringLiteral("ctrl"), QStringLiteral("meta"),
                                QStringLiteral("shift")};
    int reserved = 0;
    for (const QString& key : keys) {
        for (int mask = 0; mask < 16; ++mask) {
            ShortcutBinding b{key, {}, true};
            // Each bit of the mask switches one modifier on: mask 10 has bits 1 and 3 set and
            // gives ctrl and shift.
            for (int bit = 0; bit < 4; ++bit) {
                if (mask & (1 << bit))
                    b.modifiers.append(modifiers[bit]);
            }
            reserved += isReservedShortcut(b.canonical()) ? 1 : 0;
        }
    }
    // The exact count catches an entry added by accident as well as one lost. It would miss one
    // swapped for another, which is why the lists below name particular combinations.
    EXPECT_EQ(reserved, 48);

    for (const char* yes : {"ctrl+tab", "ctrl+shift+tab", "ctrl+1", "ctrl+9", "f12", "meta+q", "meta+,",
                            "ctrl+shift+g", "meta+shift+j"})
        EXPECT_TRUE(isReservedShortcut(QString::fromLatin1(yes))) << yes;
    // "shift+ctrl+t" is not in canonical order, where ctrl precedes shift. The lookup expects
    // canonical text, as the loop above passes it.
    for (const char* no : {"ctrl+q", "ctrl+0", "meta+1", "meta+f", "meta+s", "ctrl+,", "f11", "shift+ctrl+t"})
        EXPECT_FALSE(isReservedShortcut(QString::fromLatin1(no))) << no;
}

// The flags at the end follow the order ctrl, alt, shift, meta, modifierOnly; as they are all
// bool, a swapped pair in a row still compiles.
struct PressCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    const char* expectedKey;
    bool ctrl, alt, shift, meta;
    bool modifierOnly;
};

TEST(KeyPress, ConvertsQtKeysToKeyValuesAndFlags)
{
    using Q = Qt::KeyboardModifier;
    // Ctrl+B arrives with a control character as its text, so the letter has to come from the key
    // code. With shift held, the exclamation key is reported as the digit "1", which lets a
    // binding such as alt+shift+1 match; without shift it stays "!". Qt sends Backtab for
    // Shift+Tab, and that becomes "Tab" with the shift flag. The text is used where the key code
    // is 0, and with neither the key stays empty.
    const PressCase cases[] = {
        {"letter", Qt::Key_B, Q::ControlModifier, QStringLiteral("\x02"), "b", true, false, false, false, false},
        {"shifted letter", Qt::Key_A, Q::ShiftModifier, QStringLiteral("A"), "A", false, false, true, false, false},
        {"digit under shift", Qt::Key_Exclam, Q::ShiftModifier | Q::AltModifier, QStringLiteral("!"), "1", false,
         true, true, false, false},
        {"plain exclamation", Qt::Key_Exclam, Q::NoModifier, QStringLiteral("!"), "!", false, false, false, false,
         false},
        {"return", Qt::Key_Return, Q::ControlModifier | Q::ShiftModifier, QString(), "Enter", true, false, true,
         false, false},
        {"keypad enter", Qt::Key_Enter, Q::KeypadModifier, QString(), "Enter", false, false, false, false, false},
        {"meta", Qt::Key_K, Q::MetaModifier, QString(), "k", false, false, false, true, false},
        {"function key", Qt::Key_F5, Q::NoModifier, QString(), "F5", false, false, false, false, false},
        {"space", Qt::Key_Space, Q::NoModifier, QStringLiteral(" "), " ", false, false, false, false, false},
        {"arrow", Qt::Key_Up, Q::NoModifier, QString(), "ArrowUp", false, false, false, false, false},
        {"backtab", Qt::Key_Backtab, Q::ShiftModifier, QString(), "Tab", false, false, true, false, false},
        // Qt reports a modifier key's own bit flipped (the state it leaves behind).
        {"shift alone", Qt::Key_Shift, Q::ShiftModifier, QString(), "Shift", false, false, false, false, true},
        {"control alone", Qt::Key_Control, Q::NoModifier, QString(), "Control", true, false, false, false, true},
        {"no key code, a character", 0, Q::NoModifier, QStringLiteral("é"), "é", false, false, false, false, false},
        {"nothing", 0, Q::NoModifier, QString(), "", false, false, false, false, false},
    };
    for (const PressCase& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        const KeyPress p = KeyPress::fromEvent(event);
        EXPECT_EQ(p.key, QString::fromUtf8(c.expectedKey)) << c.name;
        // Qt swaps Control and Command on macOS; these rows hold for the other platforms.
        if (currentShortcutPlatform() != ShortcutPlatform::Mac) {
            EXPECT_EQ(p.ctrl, c.ctrl) << c.name;
            EXPECT_EQ(p.meta, c.meta) << c.name;
        }
        EXPECT_EQ(p.alt, c.alt) << c.name;
        EXPECT_EQ(p.shift, c.shift) << c.name;
        EXPECT_EQ(p.isModifierOnly(), c.modifierOnly) << c.name;
    }
}

} // namespace
} // namespace lumora
