/*
 * Checks UIStore, which holds the interface state and keeps part of it in a preferences record per
 * user. Loading a user's record fills the state and opens the way for writes; until then changes
 * stay in memory. Settings and open tree nodes are written at once, edits to the sidebar order
 * after a delay that restarts with each edit, and panels, dialogs and views not at all. The
 * fixture supplies a database, a preferences service and a scheduler moved by hand, so delays pass
 * when a test advances the clock. Writes are counted through the queue entries they leave.
 */
#include "common/log.h"
#include "editor/script_store.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"
#include "storage/record_services_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");
// A user's record id is the user id with "prefs-" in front; the tests build other users' ids in
// the same way.
const QString PREFS_ID = QStringLiteral("prefs-user-1");

class UIStoreTest : public ::testing::Test, public RecordServicesFixture {
protected:
    UIStoreTest() { store = makeStore(); }

    // Called a second time, it gives a new store over the same database, which is how the tests
    // imitate the next run of the program. Without an argument it uses the fixture's preferences
    // service.
    std::unique_ptr<UIStore> makeStore(PreferencesService* service = nullptr)
    {
        // The same scheduler fills both of the last dependencies, so advancing it drives both.
        return std::make_unique<UIStore>(
            UIStore::Dependencies{service ? service : &preferences, [this] { return editor.activeScriptId(); }, scheduler, scheduler});
    }

    // A record as stored by an earlier run, with only the bookkeeping and the given fields.
    void putPrefs(const Record& fields)
    {
        // Goes straight to the database and not through the service, so it queues nothing and
        // prefsWrites() counts only what the store wrote. The record replaces the stored one as a
        // whole, so a field left out is absent afterwards.
        Record r{{"id", PREFS_ID}, {"userId", USER}, {"syncStatus", "synced"}, {"localModifiedAt", 1}};
        db->upsert(Collection::UserPreferences, overlay(r, fields));
    }

    std::optional<Record> storedPrefs(const QString& id = PREFS_ID) const
    {
        return stored(Collection::UserPreferences, id);
    }

    // How many times the record was written (each write queues one item).
    int prefsWrites(const QString& id = PREFS_ID)
    {
        // The filter matches substrings: an id that begins another id would count both. The ids
        // used here, ending in user-1 and user-2, do not overlap.
        return int(queuedSummary().filter(QStringLiteral("user_preferences/") + id).size());
    }

    ScriptStore editor;
    // Declared after editor so that it is destroyed first, since its callback reads the editor.
    std::unique_ptr<UIStore> store;
};

// ---- loading ----

// Every saved flag: its record name, its state field and its value when the record lacks it.
struct FlagCase {
    const char* field;
    // A pointer to member lets one loop read a different flag of the state for each row.
    bool UiState::*member;
    bool whenAbsent;
};

// Nine flags default to on and the last three to off. Two record names differ from their state
// fields: privateSectionOpen fills privateOpen and publicSectionOpen fills publicOpen.
const FlagCase FLAG_CASES[] = {
    {"showMainSidebar", &UiState::showMainSidebar, true},
    {"showSceneSidebar", &UiState::showSceneSidebar, true},
    {"privateSectionOpen", &UiState::privateOpen, true},
    {"publicSectionOpen", &UiState::publicOpen, true},
    {"showSceneNotes", &UiState::showSceneNotes, true},
    {"showOutlinesInSidebar", &UiState::showOutlinesInSidebar, true},
    {"scrollSyncEnabled", &UiState::scrollSyncEnabled, true},
    {"outlineVisible", &UiState::outlineVisible, true},
    {"lockScriptToolbar", &UiState::lockScriptToolbar, true},
    {"focusModeEnabled", &UiState::focusModeEnabled, false},
    {"paginationEnabled", &UiState::paginationEnabled, false},
    {"commentingModeEnabled", &UiState::commentingModeEnabled, false},
};

TEST_F(UIStoreTest, LoadedFlagsTakeTheirDefaultOnlyWhenAbsent)
{
    for (const FlagCase& c : FLAG_CASES) {
        SCOPED_TRACE(c.field);
        // A loaded store starts from the opposite value, so that a rule that leaves the field alone shows.
        for (const bool stored : {true, false}) {
            // Both values are tried, so whatever the default is, one pass has to change it.
            auto s = makeStore();
            putPrefs(Record{{c.field, stored}});
            s->loadPreferencesFromDB(USER);
            EXPECT_EQ(s->state().*c.member, stored) << "stored " << stored;
        }
        // Absent, after another flag value was in memory.
        auto s = makeStore();
        putPrefs(Record{{c.field, !c.whenAbsent}});
        s->loadPreferencesFromDB(USER);
        // Replaces the record with one that lacks the flag, and the same store loads again. For
        // focusModeEnabled, true is in memory by now and the second load must bring back false; a
        // load that skipped absent fields would leave true.
        db->upsert(Collection::UserPreferences,
                   Record{{"id", PREFS_ID}, {"userId", USER}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        s->loadPreferencesFromDB(USER);
        EXPECT_EQ(s->state().*c.member, c.whenAbsent) << "absent";
    }
}

TEST_F(UIStoreTest, LoadedSizesFallBackWhenAbsentOrZero)
{
    struct Case {
        const char* label;
        Record fields;
        double mainWidth;
        double sceneWidth;
        int fontSize;
    };
    // A width of 0 is treated like an absent one and gives 13 or 20. A font size is clamped to the
    // range 12 to 24 instead, so a stored 30 loads as 24 and not as the default 16.
    const Case cases[] = {
        {"absent", Record::object(), 13, 20, 16},
        // The database refuses a stored font size of 0 (below 8), so only the widths can arrive as 0.
        {"zero widths", Record{{"mainSidebarWidth", 0}, {"sceneSidebarWidth", 0}}, 13, 20, 16},
        {"stored", Record{{"mainSidebarWidth", 17.5}, {"sceneSidebarWidth", 22}, {"editorFontSize", 20}}, 17.5, 22, 20},
        {"font at the limits", Record{{"editorFontSize", 12}}, 13, 20, 12},
        {"font outside the slider range", Record{{"editorFontSize", 30}}, 13, 20, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        putPrefs(c.fields);
        auto s = makeStore();
        s->loadPreferencesFromDB(USER);
        EXPECT_DOUBLE_EQ(s->state().mainSidebarWidth, c.mainWidth);
        EXPECT_DOUBLE_EQ(s->state().sceneSidebarWidth, c.sceneWidth);
        EXPECT_EQ(s->state().editorFontSize, c.fontSize);
    }
}

TEST_F(UIStoreTest, LoadTakesListsOrderAndLastActiveScript)
{
    // The parts are the private projects, the public projects and the scripts listed per project.
    // p2 comes before p1 here, the reverse of the open list below, so mixing the two up would
    // show.
    const QString order = SidebarOrder{{"p2", "p1"}, {}, {{"p1", {"s1"}}}}.toJson();
    putPrefs(Record{{"openProjectIds", Record::array({"p1", "p2"})}, {"openSceneIds", Record::array({"s1"})},
                    {"activeScriptId", "s9"},
                    {"uiOrder", order}});
    // Created before the load, as a spy records only what is emitted after it is attached.
    QSignalSpy loaded(store.get(), &UIStore::preferencesLoadedChanged);

    store->loadPreferencesFromDB(USER);

    const UiState& st = store->state();
    EXPECT_EQ(st.currentUserId, USER);
    EXPECT_TRUE(st.preferencesLoaded);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    EXPECT_EQ(st.openProjects, (QStringList{"p1", "p2"}));
    EXPECT_EQ(st.openScenes, QStringList{"s1"});
    EXPECT_TRUE(st.openScripts.isEmpty());
    EXPECT_TRUE(st.openProps.isEmpty());
    EXPECT_EQ(st.lastActiveScriptId, QStringLiteral("s9"));
    EXPECT_EQ(st.uiOrder, order);
    EXPECT_EQ(store->getUIOrderObject().privateProjects, (QStringList{"p2", "p1"}));
    EXPECT_TRUE(store->isOpen(TreeUiState::Node::Project, "p2"));
    // Open nodes are kept per kind, so an open project does not make a script with the same id
    // open.
    EXPECT_FALSE(store->isOpen(TreeUiState::Node::Script, "p2"));
}

TEST_F(UIStoreTest, NoRecordLeavesTheDefaultsAndWritesNothing)
{
    store->loadPreferencesFromDB(USER);

    EXPECT_TRUE(store->state().preferencesLoaded);
    EXPECT_EQ(store->state().currentUserId, USER);
    EXPECT_DOUBLE_EQ(store->state().mainSidebarWidth, 13);
    EXPECT_EQ(store->state().lastActiveScriptId, std::nullopt);
    EXPECT_FALSE(storedPrefs());

    // Without a user id there is no record to read or write.
    auto anonymous = makeStore();
    anonymous->loadPreferencesFromDB(QString());
    EXPECT_FALSE(anonymous->state().preferencesLoaded);
    anonymous->setFocusModeEnabled(true);
    // "prefs-" is the id that an empty user id would produce.
    EXPECT_FALSE(storedPrefs(QStringLiteral("prefs-")));
}

// ---- saving ----

TEST_F(UIStoreTest, SettingsChangedBeforeTheLoadChangeTheScreenButWriteNothing)
{
    store->setFocusModeEnabled(true);
    store->setShowMainSidebar(false);
    // Even an explicit save is held back before the load. The state is still mostly defaults then,
    // and writing it would overwrite a stored record that has not been read yet.
    store->savePreferences();
    EXPECT_TRUE(store->state().focusModeEnabled);
    EXPECT_FALSE(store->state().showMainSidebar);
    EXPECT_FALSE(storedPrefs());

    // Not even while the user's record is being read.
    putPrefs(Record{{"focusModeEnabled", false}});
    store->loadPreferencesFromDB(USER);
    EXPECT_FALSE(store->state().focusModeEnabled) << "the stored value wins over the early change";
    EXPECT_EQ(prefsWrites(), 0);
}

TEST_F(UIStoreTest, SavedRecordHasEveryFieldUnderItsRecordName)
{
    store->loadPreferencesFromDB(USER);
    // The saved activeScriptId is asked of the editor at the time of saving; it is not the
    // lastActiveScriptId that a load brought in.
    editor.setActiveScriptId(QStringLiteral("script-9"));
    // Moves the clock on, so that the time stamp checked below cannot be one taken at the start.
    scheduler.advance(1234);
    store->toggleProject("p1");
    store->toggleScenes("s1");

    const std::optional<Record> r = storedPrefs();
    ASSERT_TRUE(r);
    std::set<std::string> names;
    for (auto it = r->begin(); it != r->end(); ++it)
        names.insert(it.key());
    // Comparing whole sets catches an extra field as well as a missing one. uiOrder and
    // keyboardShortcuts are absent because no order was set and no shortcuts store is attached.
    const std::set<std::string> expected{
        "id", "userId", "showMainSidebar", "showSceneSidebar", "mainSidebarWidth", "sceneSidebarWidth",
        "scrollSyncEnabled", "showSceneNotes", "showOutlinesInSidebar", "focusModeEnabled", "paginationEnabled",
        "commentingModeEnabled", "outlineVisible", "editorFontSize", "lockScriptToolbar", "openProjectIds",
        "openScriptIds", "openSceneIds", "openCharacterIds", "openLocationIds", "openPropIds", "privateSectionOpen",
        "publicSectionOpen", "activeScriptId", "localModifiedAt", "syncStatus"};
    EXPECT_EQ(names, expected) << r->dump();
    EXPECT_EQ(recordId(*r), PREFS_ID);
    EXPECT_EQ(stringField(*r, "userId"), USER);
    EXPECT_EQ(stringField(*r, "activeScriptId"), QStringLiteral("script-9"));
    EXPECT_EQ(stringListField(*r, "openProjectIds"), QStringList{"p1"});
    EXPECT_EQ(stringListField(*r, "openSceneIds"), QStringList{"s1"});
    EXPECT_EQ(intField(*r, "localModifiedAt"), scheduler.nowMs());
    EXPECT_EQ(stringField(*r, "syncStatus"), QStringLiteral("pending"));
    EXPECT_EQ(prefsWrites(), 2) << "each saving action writes";

    // With no script open and an order set, the stored script id goes and the order comes.
    editor.setActiveScriptId(std::nullopt);
    store->setUIOrder(QStringLiteral("{\"privateProjects\":[\"p1\"]}"));
    EXPECT_FALSE(hasField(*storedPrefs(), "activeScriptId"));
    EXPECT_EQ(stringField(*storedPrefs(), "uiOrder"), QStringLiteral("{\"privateProjects\":[\"p1\"]}"));
    // Setting no order removes the field from the record and does not leave an empty text behind.
    store->setUIOrder(std::nullopt);
    EXPECT_FALSE(hasField(*storedPrefs(), "uiOrder"));
}

TEST_F(UIStoreTest, StoredShortcutsStayWhenNoShortcutStateIsLoaded)
{
    putPrefs(Record{{"keyboardShortcuts", "{\"save\":{\"key\":\"s\",\"modifiers\":[\"ctrl\"],\"enabled\":true}}"}});
    store->loadPreferencesFromDB(USER);
    // With no shortcuts store attached the save has no bindings of its own to write, so the stored
    // text must be carried over; otherwise changing one setting would erase the user's shortcuts.
    store->setPaginationEnabled(true);

    EXPECT_TRUE(boolField(*storedPrefs(), "paginationEnabled"));
    EXPECT_EQ(stringField(*storedPrefs(), "keyboardShortcuts"),
              QStringLiteral("{\"save\":{\"key\":\"s\",\"modifiers\":[\"ctrl\"],\"enabled\":true}}"));
}

TEST_F(UIStoreTest, ShortcutBindingsTravelWithThePreferences)
{
    const QString actionId = shortcutActions().front().id;
    ShortcutsStore shortcuts(ShortcutPlatform::Linux);
    // The two stores are wired both ways. Loading preferences hands the stored map to the
    // shortcuts store, and a save takes its export; the hook below lets a rebinding ask for that
    // save.
    store->setShortcutsStore(&shortcuts);
    shortcuts.setSaveHook([this] { store->savePreferences(); });
    // Clears the first registered action. A cleared binding is easy to tell from a default once it
    // has been applied.
    const QString saved = QStringLiteral("{\"%1\":{\"key\":\"\",\"modifiers\":[],\"enabled\":false}}").arg(actionId);
    putPrefs(Record{{"keyboardShortcuts", saved}});

    store->loadPreferencesFromDB(USER);
    ASSERT_TRUE(shortcuts.isLoaded());
    EXPECT_EQ(shortcuts.currentUserId(), USER);
    EXPECT_EQ(shortcuts.getShortcut(actionId), ShortcutBinding::disabled()) << "the stored map was applied";

    store->setFocusModeEnabled(true);
    // The stored map named a single action, but a save writes the full export, which covers all
    // registered actions.
    EXPECT_EQ(stringField(*storedPrefs(), "keyboardShortcuts"), shortcuts.exportShortcuts());

    // A rebinding saves through the store, with the new map.
    shortcuts.resetShortcut(actionId);
    EXPECT_EQ(stringField(*storedPrefs(), "keyboardShortcuts"), shortcuts.exportShortcuts());
    EXPECT_NE(shortcuts.getShortcut(actionId), ShortcutBinding::disabled());

    // A user without a record gets the defaults, and they are written with the first save.
    store->loadPreferencesFromDB("user-2");
    EXPECT_EQ(shortcuts.currentUserId(), QStringLiteral("user-2"));
    store->toggleProject("p1");
    EXPECT_EQ(stringField(*storedPrefs("prefs-user-2"), "keyboardShortcuts"), shortcuts.exportShortcuts());
}

TEST_F(UIStoreTest, SavedFieldsComeBackInTheNextRunAndPanelsDoNot)
{
    store->loadPreferencesFromDB(USER);
    // Saved values are moved off their defaults from here on, because a field that was never
    // written would otherwise come back looking right.
    store->setLayout(false, false);
    store->setMainSidebarWidth(18);
    store->setSceneSidebarWidth(24);
    store->toggleScrollSync();
    store->toggleShowSceneNotes();
    store->toggleShowOutlinesInSidebar();
    store->toggleFocusMode();
    store->togglePagination();
    store->toggleCommentingMode();
    store->toggleOutlineVisible();
    store->setEditorFontSize(21);
    store->setLockScriptToolbar(false);
    store->toggleScript("s1");
    store->toggleCharacters("s1");
    store->toggleLocations("s2");
    store->toggleProps("s3");
    store->setPrivateOpen(false);
    store->setPublicOpen(false);
    // From here to the change of view only memory is touched: these must be back at their defaults
    // in the next run.
    store->setShowHistoryPanel(true);
    store->setShowTimelinePanel(true);
    store->zoomTimelineIn();
    store->setToolbarLocked(true);
    store->navigateTo(View::Trash);
    // A copy, so the comparison does not depend on the first store any more.
    const UiState before = store->state();

    auto next = makeStore();
    next->loadPreferencesFromDB(USER);
    const UiState& after = next->state();
    EXPECT_EQ(after.showMainSidebar, before.showMainSidebar);
    EXPECT_EQ(after.showSceneSidebar, before.showSceneSidebar);
    EXPECT_DOUBLE_EQ(after.mainSidebarWidth, 18);
    EXPECT_DOUBLE_EQ(after.sceneSidebarWidth, 24);
    for (const FlagCase& c : FLAG_CASES)
        EXPECT_EQ(after.*c.member, before.*c.member) << c.field;
    EXPECT_EQ(after.editorFontSize, 21);
    EXPECT_EQ(after.openScripts, QStringList{"s1"});
    EXPECT_EQ(after.openCharacters, QStringList{"s1"});
    EXPECT_EQ(after.openLocations, QStringList{"s2"});
    EXPECT_EQ(after.openProps, QStringList{"s3"});
    // Not remembered.
    EXPECT_FALSE(after.showHistoryPanel);
    EXPECT_FALSE(after.showTimelinePanel);
    EXPECT_DOUBLE_EQ(after.timelineZoomLevel, 1);
    EXPECT_FALSE(after.isToolbarLocked);
    EXPECT_EQ(after.currentView, View::Script);
}

TEST_F(UIStoreTest, PanelTogglesWriteNothingAndUnchangedValuesDoNotRewrite)
{
    store->loadPreferencesFromDB(USER);
    store->toggleHistoryPanel();
    store->toggleTimelinePanel();
    store->setMobileSceneSidebarOpen(true);
    store->setToolbarLocked(true);
    store->setSettingsTab("backup");
    store->openNewScriptDialog();
    // Setting a value that is already in place must not write, even though this setting belongs to
    // the record.
    store->setShowMainSidebar(true); // already shown
    EXPECT_EQ(prefsWrites(), 0);

    // A panel toggle next to a real setting: the count goes up by one, for the sidebar alone.
    store->toggleHistoryPanel();
    store->setShowSceneSidebar(false);
    EXPECT_EQ(prefsWrites(), 1);
}

TEST_F(UIStoreTest, AFailedSaveIsLoggedShownAndRetriedAndTheChangeStays)
{
    WriteHealth health;
    store->setWriteHealth(&health);
    store->loadPreferencesFromDB(USER);
    // Closed after the load, because before a load the setting would not be saved at all and
    // nothing could fail.
    db->close();
    LogCapture capture;

    store->setFocusModeEnabled(true);

    EXPECT_TRUE(store->state().focusModeEnabled);
    EXPECT_EQ(capture.count(QStringLiteral("[UIStore] Failed to save user preferences: ")), 1)
        << capture.lines().join('\n').toStdString();
    // The failure is reported under the key "preferences", by which other code can ask whether
    // that kind of write is failing.
    EXPECT_TRUE(health.isFailing(QStringLiteral("preferences")));
    scheduler.advance(1000);
    EXPECT_EQ(capture.count(QStringLiteral("[UIStore] Failed to save user preferences: ")), 2) << "retried after 1 s";
    // The waits double: the first failure is at 0 ms, the retry at 1000 and the next one 2000
    // later. At 2999 the count must still be 2, and the last millisecond brings the third failure.
    scheduler.advance(1999);
    EXPECT_EQ(capture.count(QStringLiteral("[UIStore] Failed to save user preferences: ")), 2) << "then after 2 s";
    scheduler.advance(1);
    EXPECT_EQ(capture.count(QStringLiteral("[UIStore] Failed to save user preferences: ")), 3);
}

TEST_F(UIStoreTest, ClearingTheLastActiveScriptLogsAndSaves)
{
    putPrefs(Record{{"activeScriptId", "gone"}});
    store->loadPreferencesFromDB(USER);
    // The editor has another script open, so the save after clearing writes that one. The record
    // goes from "gone" to "open-one" and does not lose the field.
    editor.setActiveScriptId(QStringLiteral("open-one"));
    LogCapture capture;

    store->clearLastActiveScript();

    EXPECT_EQ(store->lastActiveScriptId(), std::nullopt);
    EXPECT_TRUE(capture.contains(
        QStringLiteral("[UIStore] Clearing lastActiveScriptId (script was deleted or not found)")));
    EXPECT_EQ(prefsWrites(), 1);
    EXPECT_EQ(stringField(*storedPrefs(), "activeScriptId"), QStringLiteral("open-one"));
}

// ---- order lists ----

TEST_F(UIStoreTest, ThreeOrderChangesWithinTheDelayWriteOnceWithTheLastOrder)
{
    store->loadPreferencesFromDB(USER);
    // The edits come at 0, 100 and 200 ms, and each one restarts the 300 ms delay. The write is
    // therefore due at 500; a delay counted from the first edit would already have written at 300.
    store->addProjectToOrder(ProjectSection::Private, "p1");
    scheduler.advance(100);
    store->addProjectToOrder(ProjectSection::Private, "p2");
    scheduler.advance(100);
    store->updateProjectOrder(ProjectSection::Private, {"p2", "p1", "p3"});

    // The tree sees its changes at once; the state field and the record follow after the delay.
    EXPECT_EQ(store->getUIOrderObject().privateProjects, (QStringList{"p2", "p1", "p3"}));
    EXPECT_EQ(store->state().uiOrder, std::nullopt);
    // Brings the clock to 499 ms, one short of the write.
    scheduler.advance(299);
    EXPECT_EQ(prefsWrites(), 0);
    EXPECT_TRUE(store->hasPendingOrder());

    scheduler.advance(1);
    EXPECT_EQ(prefsWrites(), 1);
    const SidebarOrder expected{{"p2", "p1", "p3"}, {}, {}};
    EXPECT_EQ(SidebarOrder::parse(stringField(*storedPrefs(), "uiOrder")), expected);
    EXPECT_EQ(store->state().uiOrder, expected.toJson());
    EXPECT_FALSE(store->hasPendingOrder());
}

TEST_F(UIStoreTest, QuickOrderEditsBuildOnOneAnother)
{
    store->loadPreferencesFromDB(USER);
    store->addProjectToOrder(ProjectSection::Private, "p1");
    store->addProjectToOrder(ProjectSection::Public, "p2");
    store->addScriptToOrder("p1", "s1");
    store->addScriptToOrder("p1", "s2");
    store->addScriptToOrder("p2", "s3");
    // The lists are the new order of both projects: p1 keeps s1, while s2 joins s3 under p2. The
    // next call then swaps those two.
    store->moveScriptBetweenProjects("p1", {"s1"}, "p2", {"s3", "s2"});
    store->updateScriptOrder("p2", {"s2", "s3"});
    store->addScriptToOrder("p3", "s4");
    store->removeScriptFromOrder("p3", "s4"); // empties p3: its list goes
    store->removeScriptFromOrder("p1", "s1"); // empties p1
    store->addProjectToOrder(ProjectSection::Private, "p4");
    store->addScriptToOrder("p4", "s5");
    store->removeProjectFromOrder("p4");

    // p1 stays in the private list although its script list is gone, because emptying a project
    // does not remove it. Removing p4 takes its scripts with it, and p3 leaves no trace. What
    // remains is s2 and s3 under p2.
    const SidebarOrder expected{{"p1"}, {"p2"}, {{"p2", {"s2", "s3"}}}};
    EXPECT_EQ(store->getUIOrderObject(), expected);
    scheduler.advance(300);
    // Thirteen edits in a row end in a single write, since no time passed between them.
    EXPECT_EQ(prefsWrites(), 1);
    EXPECT_EQ(SidebarOrder::parse(stringField(*storedPrefs(), "uiOrder")), expected);
}

TEST_F(UIStoreTest, AnOrderSetAtOnceIsNotOverwrittenByAnEarlierDelayedOne)
{
    store->loadPreferencesFromDB(USER);
    store->setUIOrderDebounced(SidebarOrder{{"old"}, {}, {}}.toJson());
    const QString now = SidebarOrder{{"new"}, {}, {}}.toJson();
    // An immediate order has to drop the one still waiting. If the delayed one stayed scheduled,
    // it would replace "new" with "old" 300 ms later and count as a second write.
    store->setUIOrder(now);
    scheduler.advance(1000);

    EXPECT_EQ(store->getUIOrder(), now);
    EXPECT_EQ(stringField(*storedPrefs(), "uiOrder"), now);
    EXPECT_EQ(prefsWrites(), 1);
}

TEST_F(UIStoreTest, ADelayedOrderIsSavedForItsUserBeforeAnotherUserLoads)
{
    store->loadPreferencesFromDB(USER);
    store->addProjectToOrder(ProjectSection::Private, "p1");
    // Loading another user has to write the waiting order first, while the first user is still the
    // current one. Left to the timer, it would fire with user-2 loaded and either end up in the
    // wrong record or be lost.
    store->loadPreferencesFromDB("user-2");
    scheduler.advance(1000);

    EXPECT_EQ(SidebarOrder::parse(stringField(*storedPrefs(), "uiOrder")).privateProjects, QStringList{"p1"});
    EXPECT_FALSE(storedPrefs("prefs-user-2")) << "nothing changed for the second user";
}

TEST_F(UIStoreTest, UnreadableOrderReadsAsEmpty)
{
    putPrefs(Record{{"uiOrder", "{not json"}});
    store->loadPreferencesFromDB(USER);
    EXPECT_EQ(store->getUIOrderObject(), SidebarOrder{});
    // Editing goes on from the empty order, so a damaged text does not block further changes.
    store->addProjectToOrder(ProjectSection::Public, "p1");
    EXPECT_EQ(store->getUIOrderObject().publicProjects, QStringList{"p1"});
}

// ---- routing ----

TEST_F(UIStoreTest, NavigateToCallsTheLeaveHookOnlyForViewsOtherThanScript)
{
    struct Case {
        View from;
        View to;
        bool hook;
    };
    // The hook depends on the target alone: going from Settings to Favorites calls it too,
    // although the script view was not showing, and returning to Script does not.
    const Case cases[] = {
        {View::Script, View::Settings, true},
        {View::Script, View::Trash, true},
        {View::Settings, View::Favorites, true},
        {View::Settings, View::Script, false},
        {View::Project, View::Script, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(viewName(c.from).toStdString() + " -> " + viewName(c.to).toStdString());
        auto s = makeStore();
        // Comes before the hook, the drawers and the spy are set up, because this first step may
        // itself call the hook, close drawers and emit viewChanged.
        s->navigateTo(c.from);
        int leaves = 0;
        s->setOnLeaveScriptView([&] { ++leaves; });
        s->setMobileMainSidebarOpen(true);
        s->setMobileHistoryPanelOpen(true);
        QSignalSpy views(s.get(), &UIStore::viewChanged);

        s->navigateTo(c.to);

        EXPECT_EQ(leaves, c.hook ? 1 : 0);
        EXPECT_EQ(s->state().currentView, c.to);
        ASSERT_EQ(views.count(), 1);
        EXPECT_EQ(views.at(0).at(0).value<View>(), c.to);
        EXPECT_FALSE(s->state().mobileMainSidebarOpen);
        EXPECT_FALSE(s->state().mobileHistoryPanelOpen);
    }
}

TEST_F(UIStoreTest, NavigateToTheCurrentViewDoesNothing)
{
    store->navigateTo(View::Settings);
    int leaves = 0;
    store->setOnLeaveScriptView([&] { ++leaves; });
    store->setMobileSceneSidebarOpen(true);
    // Attached after the drawer is opened, so that opening it is not counted. The drawer staying
    // open shows that the call returns before it closes anything.
    QSignalSpy anything(store.get(), &UIStore::changed);

    store->navigateTo(View::Settings);

    EXPECT_EQ(leaves, 0);
    EXPECT_EQ(anything.count(), 0);
    EXPECT_TRUE(store->state().mobileSceneSidebarOpen);
}

TEST_F(UIStoreTest, ViewerNavigationSetsItsTargetAndClosesTheDrawers)
{
    int leaves = 0;
    store->setOnLeaveScriptView([&] { ++leaves; });
    store->setMobileMainSidebarOpen(true);
    // Unlike navigateTo, the viewer routes do not call the leave hook, even when they start from
    // the script view; the count at the end is still 0.
    store->navigateToEntityViewer(View::Characters, "s1");
    EXPECT_EQ(store->state().currentView, View::Characters);
    EXPECT_EQ(store->state().entityViewerScriptId, QStringLiteral("s1"));
    EXPECT_FALSE(store->state().mobileMainSidebarOpen);

    // A view that is not an entity viewer is refused as a whole: neither the view nor the target
    // script changes.
    store->navigateToEntityViewer(View::Trash, "s2");
    EXPECT_EQ(store->state().currentView, View::Characters) << "only the three entity viewers";
    EXPECT_EQ(store->state().entityViewerScriptId, QStringLiteral("s1"));

    store->setMobileSceneSidebarOpen(true);
    store->navigateToProject("p1");
    EXPECT_EQ(store->state().currentView, View::Project);
    EXPECT_EQ(store->state().projectViewerId, QStringLiteral("p1"));
    EXPECT_FALSE(store->state().mobileSceneSidebarOpen);

    store->showScriptView();
    EXPECT_EQ(store->state().currentView, View::Script);
    EXPECT_EQ(leaves, 0);
}

TEST(ViewTest, NamesAndTraits)
{
    // The round trip through the name also proves that no two of these eight views share one,
    // since a shared name could lead back to only one of them.
    for (const View v : {View::Script, View::Trash, View::Settings, View::Favorites, View::Scenes, View::Characters,
                         View::Locations, View::Project})
        EXPECT_EQ(viewFromName(viewName(v)), v) << viewName(v).toStdString();
    EXPECT_EQ(viewName(View::Characters), QStringLiteral("characters"));
    // Names are matched exactly, so this capitalised form finds no view.
    EXPECT_EQ(viewFromName("Script"), std::nullopt);

    const ViewTraits script = viewTraits(View::Script);
    EXPECT_TRUE(script.hasSecondarySidebar && script.showSecondarySidebarByDefault && script.supportsHistoryPanel
                && script.respectsSecondarySidebarToggle);
    // Trash shows a secondary sidebar by default but does not obey the user's toggle for it,
    // unlike the script view.
    const ViewTraits trash = viewTraits(View::Trash);
    EXPECT_TRUE(trash.hasSecondarySidebar && trash.showSecondarySidebarByDefault);
    EXPECT_FALSE(trash.supportsHistoryPanel || trash.respectsSecondarySidebarToggle);
    const ViewTraits settings = viewTraits(View::Settings);
    EXPECT_FALSE(settings.hasSecondarySidebar || settings.showSecondarySidebarByDefault);
}

// ---- small actions ----

TEST_F(UIStoreTest, FontSizeAndTimelineZoomStayInTheirRanges)
{
    // Pairs of the size asked for and the size kept; values outside 12 to 24 go to the nearer
    // limit. No record is loaded, so this is about the state alone.
    const std::pair<int, int> sizes[] = {{5, 12}, {12, 12}, {18, 18}, {24, 24}, {40, 24}};
    for (const auto& [asked, kept] : sizes) {
        store->setEditorFontSize(asked);
        EXPECT_EQ(store->state().editorFontSize, kept) << asked;
    }

    // A step is 0.25, so going from 1 to 10 takes 36 calls and 50 are sure to reach the limit. On
    // the way back 35 steps lead from 9.75 to 1, and the rest must not go below it. Quarters are
    // exact in binary, so no rounding error builds up.
    for (int i = 0; i < 50; ++i)
        store->zoomTimelineIn();
    EXPECT_DOUBLE_EQ(store->state().timelineZoomLevel, 10);
    store->zoomTimelineOut();
    EXPECT_DOUBLE_EQ(store->state().timelineZoomLevel, 9.75);
    for (int i = 0; i < 50; ++i)
        store->zoomTimelineOut();
    EXPECT_DOUBLE_EQ(store->state().timelineZoomLevel, 1);
}

TEST_F(UIStoreTest, ResetToDefaultsRestoresTheEditorSettings)
{
    // Needed so that the reset is also written; the record is checked at the end.
    store->loadPreferencesFromDB(USER);
    store->setEditorFontSize(22);
    store->setPaginationEnabled(true);
    store->setOutlineVisible(false);
    store->setFocusModeEnabled(true);
    store->setCommentingModeEnabled(true);
    store->setScrollSyncEnabled(false);
    store->setShowSceneNotes(false);
    store->setShowOutlinesInSidebar(false);
    store->setLockScriptToolbar(false);
    store->setShowMainSidebar(false);

    store->resetEditorSettings();

    // A freshly built state serves as the reference, which ties the reset to the defaults of a new
    // store.
    const UiState defaults;
    for (const FlagCase& c : FLAG_CASES) {
        // The main sidebar is left out because it was hidden above on purpose and must stay hidden
        // after the reset.
        if (c.member != &UiState::showMainSidebar) {
            EXPECT_EQ(store->state().*c.member, defaults.*c.member) << c.field;
        }
    }
    EXPECT_EQ(store->state().editorFontSize, 16);
    EXPECT_FALSE(store->state().showMainSidebar) << "not an editor setting";
    const Record r = *storedPrefs();
    EXPECT_EQ(intField(r, "editorFontSize"), 16);
    EXPECT_TRUE(boolField(r, "lockScriptToolbar"));
}

TEST_F(UIStoreTest, ToolbarLockAndDialogs)
{
    store->setToolbarLocked(true);
    store->setLockScriptToolbar(false);
    EXPECT_FALSE(store->state().isToolbarLocked) << "changing the lock releases a held toolbar";

    store->openNewScriptDialog(QStringLiteral("p1"));
    EXPECT_TRUE(store->state().showNewScriptDialog);
    EXPECT_EQ(store->state().newScriptTargetProjectId, QStringLiteral("p1"));
    // Closing the dialog also forgets its target project, so that a later opening without one does
    // not inherit p1.
    store->setShowNewScriptDialog(false);
    EXPECT_EQ(store->state().newScriptTargetProjectId, std::nullopt);

    const RenameDialogData data{"s1", "Old", RenameKind::Script, "p1"};
    // Attached after the new script dialog has been used, so the two signals counted below belong
    // to the two rename calls.
    QSignalSpy dialogs(store.get(), &UIStore::dialogsChanged);
    store->setShowRenameDialog(true, data);
    EXPECT_EQ(store->state().renameDialogData, data);
    // The data is passed along again, yet it must be dropped, because the flag decides whether it
    // is kept.
    store->setShowRenameDialog(false, data);
    EXPECT_FALSE(store->state().showRenameDialog);
    EXPECT_EQ(store->state().renameDialogData, std::nullopt) << "kept only while shown";
    EXPECT_EQ(dialogs.count(), 2);
}

} // namespace
