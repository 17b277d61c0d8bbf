/*
 * Exercises a store that lays a user's saved shortcut map over the platform defaults, checks edits
 * against reserved and taken combinations, and finds the action for a key press. The fixture's
 * store runs with Windows defaults, and its save hook counts how often the store asks to be saved:
 * accepted edits and resets count, loading and refused edits do not. Log captures are opened just
 * before the step whose messages matter. Exported JSON has the same form as the map that
 * initializeShortcuts reads.
 */
#include "state/shortcuts_store.h"

#include "common/log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace lumora {
namespace {

const QString kUser = QStringLiteral("user-1");

// The result is enabled in each case; tests that need a cleared binding use
// ShortcutBinding::disabled().
ShortcutBinding bind(const char* key, QStringList modifiers)
{
    return {QString::fromLatin1(key), std::move(modifiers), true};
}

// The flag order is ctrl, alt, shift, meta; swapped flags still compile.
KeyPress press(const char* key, bool ctrl, bool alt, bool shift, bool meta)
{
    return {QString::fromLatin1(key), ctrl, alt, shift, meta};
}

class ShortcutsStoreTest : public ::testing::Test {
protected:
    ShortcutsStoreTest()
    {
        // Set in the constructor body, when both the store and the counter it increments already
        // exist.
        store.setSaveHook([this] { ++saves; });
    }
    ShortcutsStore store{ShortcutPlatform::Windows};
    int saves = 0;
};

TEST_F(ShortcutsStoreTest, StartsWithPlatformDefaultsUntilThePreferencesLoad)
{
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatBold")), QStringLiteral("ctrl+b"));
    QSignalSpy loaded(&store, &ShortcutsStore::loadedChanged);
    LogCapture log;
    // No map at all is a normal first start: the store counts as loaded and keeps the defaults,
    // without the message about custom shortcuts.
    store.initializeShortcuts(kUser, std::nullopt);
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(store.currentUserId(), kUser);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Loaded custom shortcuts")));
    EXPECT_EQ(store.shortcuts().size(), 29);
    EXPECT_EQ(saves, 0); // loading is not a change of the user's
    // The platform is fixed when a store is built, so the Mac text needs a store of its own.
    ShortcutsStore mac(ShortcutPlatform::Mac);
    EXPECT_EQ(mac.displayShortcut(QStringLiteral("insertPageBreak")), QStringLiteral("⇧⌘↵"));
}

TEST_F(ShortcutsStoreTest, SavedMapOverlaysDefaultsIdByIdAndKeepsUnknownIds)
{
    LogCapture log;
    // One entry of each kind: a new combination, a cleared default and an id that the registry
    // does not know.
    store.initializeShortcuts(kUser, QStringLiteral(R"({
        "formatBold": {"key": "j", "modifiers": ["alt"], "enabled": true},
        "togglePagination": {"key": "", "modifiers": [], "enabled": false},
        "retiredAction": {"key": "x", "modifiers": ["ctrl"], "enabled": true}
    })"));
    EXPECT_TRUE(log.contains(QStringLiteral("[ShortcutsStore] Loaded custom shortcuts from preferences")));
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatBold")), QStringLiteral("alt+j"));
    EXPECT_FALSE(store.getShortcut(QStringLiteral("togglePagination")).enabled);
    // Not in the saved map: still the default.
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatItalic")), QStringLiteral("ctrl+i"));
    // Kept for the record, but it never runs.
    EXPECT_EQ(store.getShortcutString(QStringLiteral("retiredAction")), QStringLiteral("ctrl+x"));
    EXPECT_EQ(store.matchEvent(press("x", true, false, false, false)), std::nullopt);
    const auto exported = nlohmann::json::parse(store.exportShortcuts().toStdString());
    // 29 registered actions and the one unknown id, which must survive the export so that saving
    // does not drop it from the user's map.
    EXPECT_EQ(exported.size(), 30u);
    EXPECT_EQ(exported["retiredAction"]["key"], "x");
}

TEST_F(ShortcutsStoreTest, UnreadableSavedMapsLogAndKeepTheDefaults)
{
    // The first text is not JSON at all; the other two parse but are not objects, and count as the
    // same failure.
    const char* bad[] = {"{not json", "[1, 2]", "\"text\""};
    for (const char* text : bad) {
        // A good map goes in first so that a failed load can be seen to return to ctrl+b. Had the
        // bad text simply been ignored, "j" would remain.
        store.initializeShortcuts(kUser, QStringLiteral(R"({"formatBold": {"key": "j", "modifiers": [], "enabled": true}})"));
        ASSERT_EQ(store.getShortcutString(QStringLiteral("formatBold")), QStringLiteral("j"));
        // Opened after the good load, whose own success message would otherwise break the check
        // below.
        LogCapture log;
        store.initializeShortcuts(kUser, QString::fromLatin1(text));
        EXPECT_TRUE(log.contains(QStringLiteral("[ShortcutsStore] Failed to parse saved shortcuts:"))) << text;
        EXPECT_FALSE(log.contains(QStringLiteral("Loaded custom shortcuts"))) << text;
        EXPECT_EQ(store.getShortcutString(QStringLiteral("formatBold")), QStringLiteral("ctrl+b")) << text;
        EXPECT_TRUE(store.isLoaded());
    }
}

TEST_F(ShortcutsStoreTest, MalformedEntriesAreSkippedOneByOne)
{
    LogCapture log;
    // Four ways to be malformed: a key that is not text, an unknown modifier, an empty key on an
    // enabled binding, and an entry that is not an object. Each costs only that entry, so the
    // fifth still loads.
    store.initializeShortcuts(kUser, QStringLiteral(R"({
        "formatBold": {"key": 5, "modifiers": [], "enabled": true},
        "formatItalic": {"key": "q", "modifiers": ["hyper"], "enabled": true},
        "formatUnderline": {"key": "", "modifiers": [], "enabled": true},
        "formatAction": "alt+3",
        "formatDialogue": {"key": "D", "modifiers": ["alt"], "enabled": true}
    })"));
    for (const char* id : {"formatBold", "formatItalic", "formatUnderline", "formatAction"}) {
        EXPECT_EQ(store.getShortcut(QString::fromLatin1(id)), defaultShortcut(QString::fromLatin1(id), ShortcutPlatform::Windows)) << id;
        EXPECT_TRUE(log.contains(QStringLiteral("Ignoring malformed saved shortcut: ") + QString::fromLatin1(id))) << id;
    }
    // Single characters are kept in lower case.
    EXPECT_EQ(store.getShortcut(QStringLiteral("formatDialogue")).key, QStringLiteral("d"));
}

TEST_F(ShortcutsStoreTest, CommandQIsReservedOnMacWhileControlQIsAllowed)
{
    ShortcutsStore mac(ShortcutPlatform::Mac);
    int macSaves = 0;
    mac.setSaveHook([&] { ++macSaves; });
    LogCapture log;
    // A refused edit returns false, logs the canonical text and leaves the binding alone.
    // toggleScrollSync has no default on Mac, so it stays disabled, and the hook is not called.
    EXPECT_FALSE(mac.updateShortcut(QStringLiteral("toggleScrollSync"), bind("q", {"meta"})));
    EXPECT_TRUE(log.contains(QStringLiteral("[ShortcutsStore] Cannot use reserved shortcut: meta+q")));
    EXPECT_FALSE(mac.getShortcut(QStringLiteral("toggleScrollSync")).enabled);
    EXPECT_TRUE(mac.isShortcutAvailable(bind("q", {"meta"}), QStringLiteral("toggleScrollSync")).isReserved);
    EXPECT_EQ(macSaves, 0);

    EXPECT_TRUE(mac.updateShortcut(QStringLiteral("toggleScrollSync"), bind("q", {"ctrl"})));
    EXPECT_EQ(mac.getShortcutString(QStringLiteral("toggleScrollSync")), QStringLiteral("ctrl+q"));
    EXPECT_EQ(macSaves, 1);
}

TEST_F(ShortcutsStoreTest, ConflictIsRefusedUntilTheOtherActionIsCleared)
{
    // The Windows default here is alt+ctrl+shift+g, as the conflict message below spells it. The
    // result tells a combination used by another action apart from a reserved one and names the
    // holder.
    const ShortcutBinding pagination = store.getShortcut(QStringLiteral("togglePagination"));
    const ShortcutAvailability taken = store.isShortcutAvailable(pagination, QStringLiteral("toggleScrollSync"));
    EXPECT_FALSE(taken.available);
    EXPECT_FALSE(taken.isReserved);
    EXPECT_EQ(taken.conflictsWith, QStringLiteral("togglePagination"));
    // Rebinding an action to its own combination is no conflict.
    EXPECT_TRUE(store.isShortcutAvailable(pagination, QStringLiteral("togglePagination")).available);

    LogCapture log;
    EXPECT_FALSE(store.updateShortcut(QStringLiteral("toggleScrollSync"), pagination));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[ShortcutsStore] Shortcut conflict: alt+ctrl+shift+g is used by togglePagination")));
    EXPECT_EQ(saves, 0);

    // Taking over a combination needs two edits: clear the holder, then bind the new action. Both
    // are saved, which gives the count of 2 below; the refused attempt adds nothing.
    EXPECT_TRUE(store.updateShortcut(QStringLiteral("togglePagination"), ShortcutBinding::disabled()));
    EXPECT_TRUE(store.isShortcutAvailable(pagination, QStringLiteral("toggleScrollSync")).available);
    EXPECT_TRUE(store.updateShortcut(QStringLiteral("toggleScrollSync"), pagination));
    EXPECT_EQ(store.matchEvent(press("g", true, true, true, false)), QStringLiteral("toggleScrollSync"));
    EXPECT_EQ(saves, 2);
    // A cleared binding never conflicts, however many there are.
    EXPECT_TRUE(store.isShortcutAvailable(ShortcutBinding::disabled(), QStringLiteral("formatBold")).available);
    // An edit is refused for an unknown id, even though loading keeps such ids.
    EXPECT_FALSE(store.updateShortcut(QStringLiteral("noSuchAction"), bind("z", {"alt"})));
}

TEST_F(ShortcutsStoreTest, ModifiersMustMatchExactly)
{
    ASSERT_TRUE(store.updateShortcut(QStringLiteral("toggleScrollSync"), bind("a", {})));
    // Shift+A arrives as "A" with the shift flag set, and must not trigger a binding that lists no
    // shift.
    EXPECT_EQ(store.matchEvent(press("A", false, false, true, false)), std::nullopt);
    EXPECT_EQ(store.matchEvent(press("a", false, false, false, false)), QStringLiteral("toggleScrollSync"));
    EXPECT_EQ(store.matchEvent(press("b", true, false, false, false)), QStringLiteral("formatBold"));
    // formatBold is ctrl+b; one extra modifier, here shift and then meta, is enough to miss it.
    EXPECT_EQ(store.matchEvent(press("B", true, false, true, false)), std::nullopt);
    EXPECT_EQ(store.matchEvent(press("b", true, false, false, true)), std::nullopt);
    EXPECT_EQ(store.matchEvent(press("Enter", true, false, true, false)), QStringLiteral("insertPageBreak"));
    // A press that produced no key matches nothing, whatever modifiers are held.
    EXPECT_EQ(store.matchEvent(press("", true, false, false, false)), std::nullopt);
}

TEST_F(ShortcutsStoreTest, DuplicatesFromAnEditedRecordResolveInRegistryOrder)
{
    // formatBold comes last in the registry, createProject first; the file lists them the other way.
    store.initializeShortcuts(kUser, QStringLiteral(R"({
        "formatBold": {"key": "j", "modifiers": ["alt"], "enabled": true},
        "createProject": {"key": "j", "modifiers": ["alt"], "enabled": true}
    })"));
    // Loading accepts a duplicate that updateShortcut would refuse, so matching has to pick one.
    // Clearing the winner hands alt+j to formatBold.
    EXPECT_EQ(store.matchEvent(press("j", false, true, false, false)), QStringLiteral("createProject"));
    store.updateShortcut(QStringLiteral("createProject"), ShortcutBinding::disabled());
    EXPECT_EQ(store.matchEvent(press("j", false, true, false, false)), QStringLiteral("formatBold"));
}

TEST_F(ShortcutsStoreTest, ResetsRestoreDefaultsAndSave)
{
    QSignalSpy changed(&store, &ShortcutsStore::shortcutsChanged);
    store.updateShortcut(QStringLiteral("formatBold"), bind("j", {"alt"}));
    store.updateShortcut(QStringLiteral("formatItalic"), ShortcutBinding::disabled());
    store.resetShortcut(QStringLiteral("formatBold"));
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatBold")), QStringLiteral("ctrl+b"));
    EXPECT_FALSE(store.getShortcut(QStringLiteral("formatItalic")).enabled);
    store.resetAllShortcuts();
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatItalic")), QStringLiteral("ctrl+i"));
    // Two edits, one single reset and one full reset: the full reset counts as one change however
    // many bindings it touches.
    EXPECT_EQ(saves, 4);
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ShortcutsStoreTest, ExportedMapLoadsBackToTheSameBindings)
{
    store.updateShortcut(QStringLiteral("formatBold"), bind("Enter", {"alt", "shift"}));
    store.updateShortcut(QStringLiteral("createScript"), ShortcutBinding::disabled());
    const QString json = store.exportShortcuts();
    // ordered_json keeps the order of the text, whereas plain nlohmann::json sorts its keys and
    // would hide the order being checked.
    const auto parsed = nlohmann::ordered_json::parse(json.toStdString());
    EXPECT_EQ(parsed.begin().key(), "createProject"); // registry order
    // A cleared binding is written out explicitly, because an id absent from the map loads as its
    // default.
    EXPECT_EQ(parsed["createScript"], nlohmann::ordered_json::parse(R"({"key":"","modifiers":[],"enabled":false})"));

    ShortcutsStore other(ShortcutPlatform::Windows);
    other.initializeShortcuts(kUser, json);
    EXPECT_EQ(other.shortcuts(), store.shortcuts());
}

} // namespace
} // namespace lumora
