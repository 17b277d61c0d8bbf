#include "projects/script_integration.h"

#include "common/log.h"
#include "editor/document.h"
#include "editor/editor_session.h"
#include "editor/entity_extraction.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/scene_sidebar_list.h"
#include "kit/notifier.h"
#include "projects/projects_fixture.h"
#include "state/ui_store.h"
#include "storage/database.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// A document from lines: "H:" heading, "C:" cue, "A:" action, "#"/"##" outline; "[id]text" in an action
// makes the text an inline comment with that id.
QString documentOf(const QStringList& lines)
{
    Document doc;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('#'))) {
            const int level = int(line.indexOf(QLatin1Char(' ')));
            doc.blocks.push_back(Block::makeOutline(level, line.mid(level + 1)));
            continue;
        }
        const QString text = line.mid(2);
        const QString type = line.startsWith(QLatin1String("H:")) ? QStringLiteral("heading")
                             : line.startsWith(QLatin1String("C:")) ? QStringLiteral("character")
                                                                    : QStringLiteral("action");
        Block block = Block::makeElement(type);
        if (text.startsWith(QLatin1Char('['))) {
            const int close = int(text.indexOf(QLatin1Char(']')));
            block.children.push_back(InlineNode::makeComment(text.mid(close + 1), text.mid(1, close - 1)));
        } else {
            block.children.push_back(InlineNode::makeText(text));
        }
        doc.blocks.push_back(block);
    }
    return serializeDocument(doc);
}

const QStringList kBase = {"H:INT. KITCHEN - DAY", "A:Steam rises.", "C:JOHN", "A:Coffee.",
                           "H:EXT. STREET - NIGHT", "C:MARY (V.O.)", "A:[c1]Rain."};

class ScriptIntegrationTest : public ::testing::Test, public RecordServicesFixture {
protected:
    ScriptIntegrationTest()
    {
        putProject("project-1", "P", true, GUEST_ID);
        putScript("script-1", "One", "project-1");
        putScript("script-2", "Two", "project-1");
        run.projects.loadProjectsFromDB(GUEST_ID);
        integration.setProjectsStore(&run.projects);
    }

    // A derivation of the text for the script, applied as the queue would.
    void apply(const QString& scriptId, const QString& text)
    {
        const DocumentParseResult parsed = parseDocument(text);
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        integration.applyEntities(scriptId, *parsed.document, calculateEntities(*parsed.document, scriptId));
    }

    QStringList storedIds(const QString& collection, const QString& scriptId = QStringLiteral("script-1"))
    {
        QStringList ids;
        for (const Record& r : db->find(collection, Selector().eq("scriptId", scriptId), Sort{{"id"}}))
            ids.append(recordId(r));
        return ids;
    }

    ProjectsRun run{*this, GUEST_ID};
    ScriptStore& store = run.scriptStore;
    ScriptIntegration integration{access, content, store, scheduler, [] { return GUEST_ID; }};
};

TEST_F(ScriptIntegrationTest, SavingTheListsWritesWhatChangedAndDeletesWhatIsGone)
{
    struct Case {
        const char* name;
        QStringList lines;
        int written;
        int deleted;
    };
    // Each row starts from the stored lists of kBase (2 scenes, JOHN and MARY, KITCHEN and STREET) plus a
    // stale prop.
    const Case cases[] = {
        {"same text: nothing written", kBase, 0, 0},
        {"typing in a scene body changes its excerpt only",
         {"H:INT. KITCHEN - DAY", "A:Smoke rises.", "C:JOHN", "A:Coffee.", "H:EXT. STREET - NIGHT", "C:MARY (V.O.)",
          "A:[c1]Rain."},
         1, 0},
        {"retitling the first scene gives it a new id",
         {"H:INT. HALL - DAY", "A:Steam rises.", "C:JOHN", "A:Coffee.", "H:EXT. STREET - NIGHT", "C:MARY (V.O.)",
          "A:[c1]Rain."},
         2, 2}, // new scene and location written; old scene and KITCHEN deleted
        {"a scene inserted before renumbers the later ones",
         {"H:INT. ATTIC - DAY", "H:INT. KITCHEN - DAY", "A:Steam rises.", "C:JOHN", "A:Coffee.",
          "H:EXT. STREET - NIGHT", "C:MARY (V.O.)", "A:[c1]Rain."},
         4, 2}, // three scenes and ATTIC written; the two old scene ids deleted
        // The outline entry, and both scenes for their documentOrder; the scene ids stay.
        {"an outline entry is added", QStringList{"# Act one"} + kBase, 3, 0},
        {"everything removed", {}, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& kind : {Collection::Scenes, Collection::Outlines, Collection::Characters,
                                    Collection::Locations, Collection::Props})
            for (const QString& id : storedIds(kind))
                db->remove(kind, id);
        apply("script-1", documentOf(kBase));
        putEntity(Collection::Props, "prop-stale", "LAMP", "script-1");
        const QString text = documentOf(c.lines);
        const ScriptEntities derived = calculateEntities(text, "script-1");
        const EntityListSaveResult result = integration.listSaver().saveLists("script-1", derived);
        ASSERT_TRUE(result.success);
        EXPECT_EQ(result.written, c.written);
        EXPECT_EQ(result.deleted, c.deleted + 1); // the stale prop always goes
        // Whatever the row, the stored lists are exactly the derived ones afterwards.
        QStringList sceneIds;
        for (const SceneEntity& s : derived.scenes)
            sceneIds.append(s.id);
        sceneIds.sort();
        EXPECT_EQ(storedIds(Collection::Scenes), sceneIds);
        EXPECT_EQ(storedIds(Collection::Props), QStringList{});
        EXPECT_EQ(storedIds(Collection::Characters).size(), derived.characters.size());
    }
}

TEST_F(ScriptIntegrationTest, StoredFormsCarryTheScriptAndTheSceneCharacters)
{
    apply("script-1", documentOf(kBase));
    const ScriptEntities derived = calculateEntities(documentOf(kBase), "script-1");
    const Record scene = *stored(Collection::Scenes, derived.scenes[1].id);
    EXPECT_EQ(stringField(scene, "title"), "EXT. STREET - NIGHT");
    EXPECT_EQ(intField(scene, "number"), 2);
    EXPECT_EQ(intField(scene, "documentOrder"), 1);
    EXPECT_EQ(stringField(scene, "excerpt"), "Rain.");
    EXPECT_EQ(stringListField(scene, "characterIds"), QStringList{characterEntityId("script-1", "MARY")});
    EXPECT_EQ(stringField(scene, "scriptId"), "script-1");
    EXPECT_FALSE(hasField(scene, "color"));
    const Record john = *stored(Collection::Characters, characterEntityId("script-1", "JOHN"));
    EXPECT_EQ(stringField(john, "color"), "amber");
    EXPECT_EQ(stringField(john, "syncStatus"), "pending");
    // A scene without characters stores an empty list, not a missing field.
    apply("script-1", documentOf({"H:INT. EMPTY - DAY"}));
    const Record empty = *stored(Collection::Scenes, sceneEntityId("script-1", 1, "INT. EMPTY - DAY"));
    EXPECT_TRUE(empty["characterIds"].is_array());
    EXPECT_TRUE(empty["characterIds"].empty());
}

TEST_F(ScriptIntegrationTest, ColoursAndDescriptionsSurviveWhileTheIdsStay)
{
    store.setActiveScript("script-1", documentOf(kBase), std::nullopt);
    apply("script-1", documentOf(kBase));
    const QString kitchen = sceneEntityId("script-1", 1, "INT. KITCHEN - DAY");
    const QString street = sceneEntityId("script-1", 2, "EXT. STREET - NIGHT");
    const QString john = characterEntityId("script-1", "JOHN");
    // The user's choices as the scene sidebar and character panel store them.
    scenes.setSceneColor(kitchen, "rose");
    scenes.setSceneColor(street, "teal");
    db->setFields(Collection::Characters, john, Record{{"description", "The barista"}});
    // A fresh run: the editor state has no lists yet, so the stored ones carry the user's choices over.
    store.setScenes({});
    store.setCharacters({});

    // Typing in the body of scene 1 and retitling scene 2.
    apply("script-1", documentOf({"H:INT. KITCHEN - DAY", "A:Smoke.", "C:JOHN", "H:EXT. ROAD - NIGHT"}));
    ASSERT_EQ(store.scenes().size(), 2);
    EXPECT_EQ(store.scenes()[0].color, std::optional<QString>("rose"));
    EXPECT_EQ(store.scenes()[1].color, std::nullopt);
    EXPECT_EQ(store.characters()[0].description, "The barista");
    EXPECT_EQ(stringField(*stored(Collection::Scenes, kitchen), "color"), "rose");
    EXPECT_EQ(stringField(*stored(Collection::Characters, john), "description"), "The barista");
    EXPECT_FALSE(stored(Collection::Scenes, street));

    // The project tree holds the same lists for the script.
    const ScriptNode* node = run.projects.findScript("script-1");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->scenes.size(), 2u);
    EXPECT_EQ(node->scenes[1].title, "EXT. ROAD - NIGHT");
    ASSERT_EQ(node->scenes[0].characters.size(), 1u);
    EXPECT_EQ(node->scenes[0].characters[0].description, "The barista");
    ASSERT_EQ(node->locations.size(), 2u);
    EXPECT_EQ(node->locations[1].name, "ROAD");
}

TEST_F(ScriptIntegrationTest, AResultForAScriptNoLongerOpenLeavesTheOpenScriptsListsAlone)
{
    store.setActiveScript("script-2", documentOf({"H:INT. OFFICE - DAY", "C:ANNA"}), std::nullopt);
    apply("script-2", documentOf({"H:INT. OFFICE - DAY", "C:ANNA"}));
    const QList<SceneEntity> openScenes = store.scenes();

    apply("script-1", documentOf(kBase));
    EXPECT_EQ(store.scenes(), openScenes);
    ASSERT_EQ(store.characters().size(), 1);
    EXPECT_EQ(store.characters()[0].name, "ANNA");
    // The script the result was made for is still brought up to date in the records and the tree.
    EXPECT_EQ(storedIds(Collection::Scenes).size(), 2);
    EXPECT_EQ(run.projects.findScript("script-1")->scenes.size(), 2u);
    EXPECT_EQ(run.projects.findScript("script-2")->scenes.size(), 1u);
}

TEST_F(ScriptIntegrationTest, NotesFollowTheirCommentsToTheirScenes)
{
    Record moved = noteRecord("n1");
    moved["inlineMarkId"] = "c1";
    moved["sceneId"] = "scene-old";
    Record lost = noteRecord("n2");
    lost["inlineMarkId"] = "c-gone";
    lost["sceneId"] = "scene-keep";
    Record before = noteRecord("n3");
    before["inlineMarkId"] = "c0";
    db->upsert(Collection::Notes, moved);
    db->upsert(Collection::Notes, lost);
    db->upsert(Collection::Notes, before);
    store.setActiveScript("script-1", documentOf(kBase), std::nullopt);
    ASSERT_EQ(store.notes().size(), 3u);

    // A comment before the first heading links to no scene.
    apply("script-1", documentOf(QStringList{"A:[c0]Prologue."} + kBase));
    const QString street = sceneEntityId("script-1", 2, "EXT. STREET - NIGHT");
    EXPECT_EQ(stringField(*stored(Collection::Notes, "n1"), "sceneId"), street);
    EXPECT_EQ(stringField(*stored(Collection::Notes, "n1"), "content"), "note"); // saved with all its fields
    EXPECT_EQ(stringField(*stored(Collection::Notes, "n2"), "sceneId"), "scene-keep");
    EXPECT_FALSE(hasField(*stored(Collection::Notes, "n3"), "sceneId"));
    const auto inStore = std::find_if(store.notes().begin(), store.notes().end(),
                                      [](const Record& n) { return recordId(n) == "n1"; });
    EXPECT_EQ(stringField(*inStore, "sceneId"), street);
}

TEST_F(ScriptIntegrationTest, AFailedSaveOfTheListsChangesNoStoredRecord)
{
    apply("script-1", documentOf(kBase));
    const QStringList before = storedIds(Collection::Scenes);
    // A scene title the schema refuses (required text) fails the whole save half-way.
    ScriptEntities bad = calculateEntities(documentOf({"H:INT. NEW - DAY"}), "script-1");
    bad.scenes.append(SceneEntity{QString(), 2, "X", std::nullopt, {}, 1, std::nullopt});
    LogCapture logs;
    EXPECT_FALSE(integration.listSaver().saveLists("script-1", bad).success);
    EXPECT_TRUE(logs.contains("[Script Integration] Error saving entities:"));
    EXPECT_EQ(storedIds(Collection::Scenes), before);
    EXPECT_EQ(storedIds(Collection::Characters).size(), 2);
    // What the failed save wrote before it stopped was rolled back: saving those lists again must
    // write them rather than take them for stored.
    const ScriptEntities good = calculateEntities(documentOf({"H:INT. NEW - DAY"}), "script-1");
    ASSERT_TRUE(integration.listSaver().saveLists("script-1", good).success);
    EXPECT_EQ(storedIds(Collection::Scenes), QStringList{good.scenes[0].id});
}

// The saver keeps the stored lists in memory between derivations; every other way a stored list can
// change must still be seen by the next derivation, which would otherwise skip a needed write or undo
// a user's change with a stale colour or description.
TEST_F(ScriptIntegrationTest, ListsChangedByAnotherWriterAreReadAgain)
{
    const QString text = documentOf(kBase);
    const ScriptEntities derived = calculateEntities(text, "script-1");
    const QString kitchen = derived.scenes[0].id;
    const QString john = derived.characters[0].id;
    std::shared_ptr<Database> other = Database::open(db->path(), scheduler);
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a colour set elsewhere is kept",
         [&] { db->setFields(Collection::Scenes, kitchen, Record{{"color", "red"}}); },
         [&] { EXPECT_EQ(stringField(*stored(Collection::Scenes, kitchen), "color"), "red"); }},
        {"a description set elsewhere is kept",
         [&] { db->setFields(Collection::Characters, john, Record{{"description", "The cook"}}); },
         [&] { EXPECT_EQ(stringField(*stored(Collection::Characters, john), "description"), "The cook"); }},
        {"a record removed elsewhere is written again", [&] { db->remove(Collection::Characters, john); },
         [&] { EXPECT_TRUE(stored(Collection::Characters, john)); }},
        {"a change through another connection to the file is seen",
         [&] { other->setFields(Collection::Scenes, kitchen, Record{{"color", "blue"}}); },
         [&] { EXPECT_EQ(stringField(*stored(Collection::Scenes, kitchen), "color"), "blue"); }},
        {"a record removed in a transaction rolled back stays known", [&] {
             try {
                 db->transaction([&] {
                     db->remove(Collection::Scenes, kitchen);
                     throw std::runtime_error("abandoned");
                 });
             } catch (const std::runtime_error&) {
             }
         },
         [&] { EXPECT_TRUE(stored(Collection::Scenes, kitchen)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply("script-1", text); // the lists are in memory now, for a script that is not open
        c.write();
        apply("script-1", text);
        c.check();
        EXPECT_EQ(storedIds(Collection::Scenes).size(), 2);
    }
}

// The saver skips entities it saved unchanged before; one that went away and came back, or that
// came back different, must still reach the records.
TEST_F(ScriptIntegrationTest, AnEntityGoneAndBackIsStoredAgain)
{
    const QStringList withMary = kBase;
    const QStringList withoutMary = {"H:INT. KITCHEN - DAY", "A:Steam rises.", "C:JOHN", "A:Coffee."};
    const QString mary = characterEntityId("script-1", "MARY");
    const QString street = sceneEntityId("script-1", 2, "EXT. STREET - NIGHT");
    apply("script-1", documentOf(withMary));
    apply("script-1", documentOf(withoutMary));
    EXPECT_FALSE(stored(Collection::Characters, mary));
    EXPECT_FALSE(stored(Collection::Scenes, street));
    apply("script-1", documentOf(withMary));
    EXPECT_TRUE(stored(Collection::Characters, mary));
    ASSERT_TRUE(stored(Collection::Scenes, street));
    EXPECT_EQ(stringField(*stored(Collection::Scenes, street), "excerpt"), "Rain.");

    // Same id, new excerpt, then the old excerpt again: each one is written.
    QStringList changed = withMary;
    changed.last() = "A:Snow.";
    apply("script-1", documentOf(changed));
    EXPECT_EQ(stringField(*stored(Collection::Scenes, street), "excerpt"), "Snow.");
    apply("script-1", documentOf(withMary));
    EXPECT_EQ(stringField(*stored(Collection::Scenes, street), "excerpt"), "Rain.");
    // Nothing left to write when the text is the same again.
    const ScriptEntities same = calculateEntities(documentOf(withMary), "script-1");
    EXPECT_EQ(integration.listSaver().saveLists("script-1", same).written, 0);
}

// The whole chain through a real editor session: write-back, derivation, lists and snapshots.
class IntegratedSessionTest : public ScriptIntegrationTest {
protected:
    void openInEditor(const QString& id, const QString& text)
    {
        session.reset();
        store.setActiveScript(id, text, std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, integration);
        scheduler.advance(100); // loaded, cursor restored
    }

    void type(const QString& text)
    {
        session->document().update({}, [&](QTextCursor& c) {
            c.movePosition(QTextCursor::End);
            c.insertText(text);
        });
    }

    QStringList versionTitles() const
    {
        QStringList titles;
        for (const Record& v : store.scriptVersions())
            titles.append(stringField(v, "title"));
        return titles;
    }

    std::unique_ptr<EditorSession> session;
};

TEST_F(IntegratedSessionTest, ListsFollowTypingAboutTwoAndAHalfSecondsLater)
{
    openInEditor("script-1", documentOf(kBase));
    // Opening derives the lists once.
    EXPECT_TRUE(store.isCalculatingEntities());
    scheduler.advance(500);
    EXPECT_FALSE(store.isCalculatingEntities());
    ASSERT_EQ(store.scenes().size(), 2);

    type(" And more.");
    const qint64 keystroke = scheduler.nowMs();
    scheduler.advance(2000);
    EXPECT_TRUE(store.isSavingScript());
    EXPECT_TRUE(store.isCalculatingEntities());
    const Record script = *stored(Collection::Scripts, "script-1");
    EXPECT_TRUE(stringField(script, "content").contains("And more."));
    scheduler.advance(299);
    EXPECT_TRUE(store.isSavingScript());
    scheduler.advance(1);
    EXPECT_FALSE(store.isSavingScript());
    scheduler.advance(keystroke + 2499 - scheduler.nowMs());
    EXPECT_TRUE(store.isCalculatingEntities());
    scheduler.advance(1);
    EXPECT_FALSE(store.isCalculatingEntities());
    EXPECT_EQ(store.scenes()[1].excerpt, std::optional<QString>("Rain. And more."));

    // At shutdown a derivation still waiting is applied at once.
    type(" Last.");
    scheduler.advance(2000);
    integration.flushDerivation();
    EXPECT_FALSE(store.isCalculatingEntities());
    EXPECT_EQ(store.scenes()[1].excerpt, std::optional<QString>("Rain. And more. Last."));
}

TEST_F(IntegratedSessionTest, TheTrackerSnapshotsTheOpenScriptAndTheScriptBeingLeft)
{
    openInEditor("script-1", documentOf(kBase));
    EXPECT_EQ(integration.tracker().trackedScriptId(), "script-1");
    // The first save that changed five words: "Autosave" one second after the saving indicator went.
    type(" one two three four five");
    scheduler.advance(2300);
    EXPECT_TRUE(versionTitles().isEmpty());
    scheduler.advance(1000);
    EXPECT_EQ(versionTitles(), QStringList{"Autosave"});
    EXPECT_EQ(intField(store.scriptVersions()[0], "sceneCount"), 2);

    // Five more words, then the writer switches scripts before any trigger fired.
    type(" six seven eight nine ten");
    scheduler.advance(2300);
    openInEditor("script-2", documentOf({"H:INT. OFFICE - DAY"}));
    const std::vector<Record> left = integration.versions().listVersions("script-1");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(stringField(left[0], "title"), "Auto-save");
    EXPECT_TRUE(versionTitles().isEmpty()); // the panel now lists the open script's snapshots
    EXPECT_EQ(integration.tracker().trackedScriptId(), "script-2");
    scheduler.advance(60'000);
    EXPECT_EQ(integration.versions().listVersions("script-1").size(), 2u);
}

TEST_F(IntegratedSessionTest, SixWordsAfterARecentSnapshotWaitForTheQuietPeriod)
{
    openInEditor("script-1", documentOf(kBase));
    type(" one two three four five");
    scheduler.advance(3300);
    ASSERT_EQ(versionTitles(), QStringList{"Autosave"});

    // Three words: saved, but no snapshot however long the pause.
    type(" six seven eight");
    scheduler.advance(60'000);
    EXPECT_EQ(store.scriptVersions().size(), 1u);

    // Six words: 2 s write-back wait, 300 ms saving indicator, 5 s quiet period, 1 s snapshot delay.
    type(" a b c d e f");
    const qint64 keystroke = scheduler.nowMs();
    scheduler.advance(8299);
    EXPECT_EQ(store.scriptVersions().size(), 1u);
    scheduler.advance(1);
    EXPECT_EQ(versionTitles(), (QStringList{"Autosave", "Autosave"}));
    EXPECT_EQ(intField(store.scriptVersions()[0], "createdAt"), keystroke + 8300);
}

// Until its text is derived, a script just opened shows the lists stored for it, with the user's
// colours: never the lists of the script open before, also when its text cannot be read.
TEST_F(IntegratedSessionTest, AScriptJustOpenedShowsItsOwnStoredLists)
{
    apply("script-1", documentOf(kBase));
    const QString kitchen = sceneEntityId("script-1", 1, "INT. KITCHEN - DAY");
    scenes.setSceneColor(kitchen, "rose");

    openInEditor("script-2", documentOf({"H:INT. OFFICE - DAY", "C:ANNA"}));
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    ASSERT_EQ(store.scenes().size(), 1);

    struct Case {
        const char* name;
        QString scriptId;
        QString text;
        QStringList titles;
    };
    const Case cases[] = {
        {"a script with stored lists", "script-1", documentOf(kBase), {"INT. KITCHEN - DAY", "EXT. STREET - NIGHT"}},
        {"a script never derived", "script-3", documentOf({"H:INT. ATTIC - DAY"}), {}},
        {"a script whose text cannot be read", "script-1", "{\"broken", {"INT. KITCHEN - DAY", "EXT. STREET - NIGHT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openInEditor("script-2", documentOf({"H:INT. OFFICE - DAY", "C:ANNA"}));
        scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
        openInEditor(c.scriptId, c.text); // 100 ms in: the derivation has not come round
        ASSERT_EQ(session->isReadOnly(), c.text.startsWith(QLatin1String("{\"broken")));
        if (session->isReadOnly())
            scheduler.advance(60'000); // and never does
        QStringList titles;
        for (const SceneEntity& scene : store.scenes())
            titles << scene.title;
        EXPECT_EQ(titles, c.titles);
        EXPECT_TRUE(store.outlines().isEmpty());
        if (!c.titles.isEmpty()) {
            EXPECT_EQ(store.scenes()[0].color, std::optional<QString>("rose"));
            EXPECT_EQ(store.scenes()[1].excerpt, std::optional<QString>("Rain."));
            EXPECT_EQ(store.scenes()[1].characterIds(), QStringList{characterEntityId("script-1", "MARY")});
            EXPECT_EQ(store.characters().size(), 2);
        } else {
            EXPECT_TRUE(store.characters().isEmpty());
        }
    }
}

// The scene sidebar lists each scene's open notes; a resolved note is done with and is not even loaded.
TEST_F(IntegratedSessionTest, ResolvedNotesStayOutOfTheSceneSidebar)
{
    const QString street = sceneEntityId("script-1", 2, "EXT. STREET - NIGHT");
    for (const char* id : {"n-open", "n-done", "n-later"}) {
        Record note = noteRecord(id);
        note["inlineMarkId"] = "c1";
        note["sceneId"] = street;
        note["content"] = std::string(id);
        if (std::string(id) == "n-done")
            note["isResolved"] = true;
        db->upsert(Collection::Notes, note);
    }
    const auto notesShown = [&](SceneSidebar& sidebar) {
        QStringList shown = sidebar.indexOf(street).data(SceneListModel::NotesRole).toStringList();
        shown.sort();
        return shown;
    };
    UIStore ui{{nullptr, [&] { return store.activeScriptId(); }, scheduler, scheduler}};
    openInEditor("script-1", documentOf(kBase));
    SceneSidebar sidebar(store, ui);
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    EXPECT_EQ(notesShown(sidebar), (QStringList{"n-later", "n-open"}));
    ASSERT_EQ(store.notes().size(), 2u);

    // Resolved elsewhere (another device, through sync), then a restart.
    Record later = *stored(Collection::Notes, "n-later");
    later["isResolved"] = true;
    db->upsert(Collection::Notes, later);
    session.reset();
    ProjectsRun again{*this, GUEST_ID};
    ScriptIntegration second{access, content, again.scriptStore, scheduler, [] { return GUEST_ID; }};
    UIStore secondUi{{nullptr, [&] { return again.scriptStore.activeScriptId(); }, scheduler, scheduler}};
    SceneSidebar reopened(again.scriptStore, secondUi);
    again.scriptStore.setActiveScript("script-1", documentOf(kBase), std::nullopt);
    EXPECT_EQ(notesShown(reopened), QStringList{"n-open"}) << "the stored scenes show at once, with open notes";
    EditorSession reopenedSession(again.scriptStore, scheduler, second);
    scheduler.advance(1000);
    EXPECT_EQ(notesShown(reopened), QStringList{"n-open"});
}

// In the running program a save's compression and the derivation's calculation run on worker
// threads. Whatever the timing, the record must end up with the latest words, saves in the order
// they were made, and nothing may be left unwritten when the session goes or the program stops.
class WorkerThreadSessionTest : public IntegratedSessionTest {
protected:
    WorkerThreadSessionTest() { integration.useWorkerThreads(true); }

    QString storedText(const QString& id = QStringLiteral("script-1"))
    {
        return content.contentOf(*stored(Collection::Scripts, id));
    }
    bool storedHas(const QString& words, const QString& id = QStringLiteral("script-1"))
    {
        return storedText(id).contains(words);
    }
};

TEST_F(WorkerThreadSessionTest, SavesReachTheRecordInOrderAndNoneIsLeftBehind)
{
    openInEditor("script-1", documentOf(kBase));
    // Long enough to be compressed.
    QString paste;
    for (int i = 0; i < 400; ++i)
        paste += QStringLiteral(" Word%1 of the long paste.").arg(i);
    type(paste);
    scheduler.advance(2000);
    EXPECT_TRUE(store.isSavingScript());
    EXPECT_FALSE(storedHas("Word399")) << "written only once the compression is back";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedHas("Word399"); }, 10000));
    EXPECT_TRUE(boolField(*stored(Collection::Scripts, "script-1"), "isCompressed"));
    scheduler.advance(300);
    EXPECT_FALSE(store.isSavingScript());
    // The derivation came back through the event loop too.
    scheduler.advance(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isCalculatingEntities(); }, 10000));
    EXPECT_TRUE(store.scenes()[1].excerpt->startsWith("Rain. Word0"));
    // The lists are written on a connection of the worker's own; the shutdown's flush waits for them.
    integration.flushDerivation();
    const std::optional<Record> scene = stored(Collection::Scenes, store.scenes()[1].id);
    ASSERT_TRUE(scene.has_value());
    EXPECT_TRUE(stringField(*scene, "excerpt").startsWith("Rain. Word0"));

    // A save still being prepared is written by a flush (the shutdown's) before it returns.
    type(" Flushed.");
    scheduler.advance(2000);
    EXPECT_TRUE(session->hasPendingWrites());
    session->flushPendingWrites();
    EXPECT_TRUE(storedHas("Flushed."));
    EXPECT_FALSE(session->hasPendingWrites());

    // A save being prepared when a newer one is made: the newer text is what stays.
    type(" Older.");
    scheduler.advance(2000);
    type(" Newer.");
    session->flushPendingWrites();
    EXPECT_TRUE(storedHas("Older. Newer."));
    QCoreApplication::processEvents(); // the late "done" of the first finds nothing to write again
    EXPECT_TRUE(storedHas("Older. Newer."));

    // Two saves being prepared at once, neither flushed: both reach the record through the event loop,
    // the older first, so the newer text is what stays.
    type(" Second.");
    scheduler.advance(2000);
    type(" Third.");
    scheduler.advance(2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->hasPendingWrites(); }, 10000));
    EXPECT_TRUE(storedHas("Newer. Second. Third."));

    // A restore while a save is being prepared: the restored text is what the record keeps.
    const std::optional<Record> snapshot = integration.history().createSnapshot(QStringLiteral("Before the ending"));
    ASSERT_TRUE(snapshot.has_value());
    type(" Ending one.");
    scheduler.advance(2000);
    ASSERT_TRUE(integration.history().restoreVersion(recordId(*snapshot), true));
    EXPECT_FALSE(storedHas("Ending one."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(storedHas("Ending one.")) << "the older save must not land on the restored text";
    EXPECT_TRUE(storedHas("Older. Newer. Second. Third."));

    // Leaving the script while its save is being prepared still writes it.
    type(" Leaving.");
    scheduler.advance(2000);
    openInEditor("script-2", documentOf({"H:INT. OFFICE - DAY"}));
    EXPECT_TRUE(storedHas("Leaving."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(storedHas("Leaving."));
}

} // namespace
