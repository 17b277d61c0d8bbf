/*
 * Tests what the record services store, list, change and delete, and which sync items follow.
 * Tests seed rows directly, call a service, then check its answer, the stored record and often the
 * queue. Two styles of failure are covered: saves throw an Error for a record without an id, while
 * field updates and note deletion answer false and log the reason. Time stands still unless a test
 * advances it, so timestamps can be compared exactly.
 */
#include "common/error.h"
#include "common/log.h"
#include "storage/record_services_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

// Inheriting from both lets test bodies use the services by name, and lets *this be passed where a
// RecordServicesFixture is expected.
class RecordServicesTest : public ::testing::Test, public RecordServicesFixture {};

// Works for the summary types of scripts, scenes and entities alike, as it needs nothing but an id
// member. The order is kept.
template <typename Summary>
QStringList summaryIds(const std::vector<Summary>& summaries)
{
    QStringList ids;
    for (const Summary& s : summaries)
        ids.append(s.id);
    return ids;
}

TEST_F(RecordServicesTest, EverySaveRefusesARecordWithoutIdAndWritesNothing)
{
    // The services have different types and method names, so each case wraps its call in a
    // function that receives the fixture.
    struct Case {
        const char* message;
        std::function<void(RecordServicesFixture&, const Record&)> save;
    };
    const Case cases[] = {
        {"Project ID is required", [](auto& f, const Record& r) { f.projects.saveProject(r); }},
        {"Script ID is required", [](auto& f, const Record& r) { f.scripts.saveScript(r); }},
        {"Scene ID is required", [](auto& f, const Record& r) { f.scenes.saveScene(r); }},
        {"Outline ID is required", [](auto& f, const Record& r) { f.scenes.saveOutline(r); }},
        {"Character ID is required", [](auto& f, const Record& r) { f.characters.save(r); }},
        {"Location ID is required", [](auto& f, const Record& r) { f.locations.save(r); }},
        {"Prop ID is required", [](auto& f, const Record& r) { f.props.save(r); }},
        {"Note ID is required", [](auto& f, const Record& r) { f.notes.saveNote(r); }},
        {"Metadata ID is required", [](auto& f, const Record& r) { f.metadata.saveMetadata(r); }},
        {"Preferences ID is required", [](auto& f, const Record& r) { f.preferences.savePreferences(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A missing id and an empty one must be refused with the same message.
        for (const Record& record : {Record{{"name", "x"}}, Record{{"id", ""}, {"name", "x"}}}) {
            try {
                c.save(*this, record);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
    // Checked once after all twenty calls, ten cases with two records each, so a single queued
    // item from any of them fails the test.
    EXPECT_TRUE(queuedSummary().isEmpty());
}

TEST_F(RecordServicesTest, SavesGoThroughSaveDocument)
{
    projects.saveProject(projectRecord("project-1"));
    // Names only the changed field. The owner checked below survives because the save is merged
    // into the stored record.
    projects.saveProject(Record{{"id", "project-1"}, {"name", "Renamed"}});
    // The new variable hides the member function of the same name from its own initialiser
    // onwards, so the call needs this->.
    const Record stored = *this->stored(Collection::Projects, "project-1");
    EXPECT_EQ(stringField(stored, "name"), "Renamed");
    EXPECT_EQ(stringField(stored, "userId"), "user-1");
    EXPECT_EQ(stringField(stored, "syncStatus"), "pending");
    EXPECT_EQ(intField(stored, "localModifiedAt"), scheduler.nowMs());
    // Two saves of one record stay two separate items, and the second is an update because the
    // record exists by then.
    EXPECT_EQ(queuedSummary(), (QStringList{"create projects/project-1", "update projects/project-1"}));
}

TEST_F(RecordServicesTest, ProjectListsFollowOwnerAndTrash)
{
    // Added out of id order, so the sorted lists below cannot come from insertion order.
    putProject("project-b", "B", true, "user-2");
    putProject("project-a", "A", false, "user-2");
    putProject("project-c", "C", true, "user-1");
    putProject("project-t", "T", true, "user-2", 500);
    putProject("project-g", "G", true, GUEST_ID);

    EXPECT_EQ(idsOf(projects.listProjects("user-2")), (QStringList{"project-a", "project-b"}));
    // The guest sees every local project, by owner then id.
    EXPECT_EQ(idsOf(projects.listProjects(GUEST_ID)),
              (QStringList{"project-g", "project-c", "project-a", "project-b"}));
    EXPECT_EQ(idsOf(projects.listTrashedProjects("user-2")), QStringList{"project-t"});
    EXPECT_TRUE(projects.listTrashedProjects("user-1").empty());
    // The guest also sees other owners' trash, whereas user-1 above gets nothing.
    EXPECT_EQ(idsOf(projects.listTrashedProjects(GUEST_ID)), QStringList{"project-t"});
    EXPECT_EQ(stringField(*projects.getProject("project-c"), "name"), "C");
    EXPECT_FALSE(projects.getProject("project-x"));
}

TEST_F(RecordServicesTest, ScriptListsFollowProjectAndTrash)
{
    putScript("script-2", "Two", "project-1");
    putScript("script-1", "One", "project-1", 900);
    putScript("script-3", "Three", "project-1");
    putScript("script-4", "Four", "project-2", 800);

    EXPECT_EQ(idsOf(scripts.listScripts("project-1")), (QStringList{"script-2", "script-3"}));
    // This list includes the trashed script-1, which listScripts leaves out. The trash list below
    // spans projects, so script-4 of project-2 appears in it.
    EXPECT_EQ(idsOf(scripts.listAllScripts("project-1")), (QStringList{"script-1", "script-2", "script-3"}));
    EXPECT_EQ(idsOf(scripts.listTrashedScripts()), (QStringList{"script-1", "script-4"}));
    EXPECT_EQ(stringField(*scripts.loadTrashedScript("script-4"), "title"), "Four");

    // The listing of several projects at once leaves the texts out, not the rest.
    putScript("script-5", "Five", "project-2");
    // putScript has no parameter for the text, so the record is read back, extended and stored
    // again.
    Record withText = *db->findById(Collection::Scripts, "script-5");
    withText["content"] = "{\"type\":\"doc\"}";
    db->upsert(Collection::Scripts, withText);
    scripts.setFavorite("script-5", true);
    // Trashed scripts are left out and the unknown project-x simply adds nothing, which leaves
    // three summaries: script-2 at the front without the favourite flag and script-5 at the back
    // with it.
    const std::vector<ScriptSummary> summaries = scripts.listScriptSummaries({"project-1", "project-2", "project-x"});
    EXPECT_EQ(summaryIds(summaries), (QStringList{"script-2", "script-3", "script-5"}));
    EXPECT_EQ(summaries.back().title, "Five");
    EXPECT_EQ(summaries.back().projectId, "project-2");
    EXPECT_TRUE(summaries.back().isFavorite);
    EXPECT_FALSE(summaries.front().isFavorite);
    EXPECT_TRUE(scripts.listScriptSummaries({}).empty());

    LogCapture logs;
    // A script that exists but is not in the trash gives an empty result and a log line, not an
    // error.
    EXPECT_FALSE(scripts.loadTrashedScript("script-2"));
    EXPECT_TRUE(logs.contains("Script script-2 is not in trash"));
    EXPECT_FALSE(scripts.loadScript("script-x"));
}

TEST_F(RecordServicesTest, ScriptRecordsComeInTheirOrders)
{
    // The later scene is stored first, so the expected order has to come from documentOrder.
    putScene("scene-late", "script-1", 30);
    putScene("scene-early", "script-1", 2);
    putScene("scene-other", "script-2", 1);
    db->upsert(Collection::Outlines, Record{{"id", "outline-b"}, {"level", 1}, {"title", "Act"}, {"documentOrder", 9},
                                            {"scriptId", "script-1"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    db->upsert(Collection::Outlines, Record{{"id", "outline-a"}, {"level", 2}, {"title", "Seq"}, {"documentOrder", 3},
                                            {"scriptId", "script-1"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    putEntity(Collection::Characters, "char-z", "ZED", "script-1");
    putEntity(Collection::Characters, "char-a", "ANN", "script-1");
    putEntity(Collection::Locations, "loc-1", "Kitchen", "script-1");
    putEntity(Collection::Props, "prop-1", "Kettle", "script-2");

    Record older = noteRecord("note-old");
    older["createdAt"] = 10;
    Record newer = noteRecord("note-new");
    newer["createdAt"] = 20;
    // Resolved notes are left out of the list. A note counts as open both when isResolved is false
    // and when the field is absent, as in the older and newer notes.
    Record resolved = noteRecord("note-done");
    resolved["isResolved"] = true;
    Record open = noteRecord("note-open");
    open["createdAt"] = 15;
    open["isResolved"] = false;
    for (const Record& n : {older, newer, resolved, open})
        db->upsert(Collection::Notes, n);

    EXPECT_EQ(idsOf(scenes.listScenes("script-1")), (QStringList{"scene-early", "scene-late"}));
    EXPECT_EQ(idsOf(scenes.listOutlines("script-1")), (QStringList{"outline-a", "outline-b"}));
    EXPECT_EQ(idsOf(characters.list("script-1")), (QStringList{"char-a", "char-z"}));
    EXPECT_EQ(idsOf(locations.list("script-1")), QStringList{"loc-1"});
    EXPECT_TRUE(props.list("script-1").empty());
    // Newest first by createdAt: 20, 15, 10.
    EXPECT_EQ(idsOf(notes.listNotes("script-1")), (QStringList{"note-new", "note-open", "note-old"}));

    // Many scripts at once: each script's records together, in their order.
    EXPECT_EQ(summaryIds(scenes.listScenesOfScripts({"script-2", "script-1"})),
              (QStringList{"scene-early", "scene-late", "scene-other"}));
    EXPECT_EQ(summaryIds(characters.listOfScripts({"script-1", "script-x"})), (QStringList{"char-a", "char-z"}));
    EXPECT_EQ(summaryIds(props.listOfScripts({"script-1", "script-2"})), QStringList{"prop-1"});
}

TEST_F(RecordServicesTest, SummariesOfManyScriptsCarryTheFieldsAListingShows)
{
    // The character ids are deliberately not in alphabetical order: the summary must return them
    // as stored, without sorting.
    putScene("scene-1", "script-1", 4, {"char-b", "char-a"});
    putScene("scene-2", "script-1", 5);
    // Written out in full because putEntity sets neither a description nor a colour.
    db->upsert(Collection::Characters, Record{{"id", "char-a"}, {"name", "Ann"}, {"description", "The lead"},
                                              {"color", "rose"}, {"scriptId", "script-1"}, {"syncStatus", "synced"},
                                              {"localModifiedAt", 1}});
    const std::vector<SceneSummary> found = scenes.listScenesOfScripts({"script-1"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].scriptId, "script-1");
    EXPECT_EQ(found[0].documentOrder, 4);
    EXPECT_EQ(found[0].number, 5);
    EXPECT_EQ(found[0].title, "INT. ROOM scene-1");
    EXPECT_EQ(found[0].characterIds, (QStringList{"char-b", "char-a"}));
    EXPECT_TRUE(found[1].characterIds.isEmpty()) << "a scene without the list";
    EXPECT_TRUE(found[1].excerpt.isEmpty());
    const std::vector<EntitySummary> cast = characters.listOfScripts({"script-1"});
    ASSERT_EQ(cast.size(), 1u);
    EXPECT_EQ(cast[0].name, "Ann");
    EXPECT_EQ(cast[0].description, "The lead");
    EXPECT_EQ(cast[0].color, "rose");

    // A field the collection does not have is refused, and logged, rather than read as empty.
    LogCapture logs;
    // Counts calls of the row callback. It has to stay 0: an unknown field refuses the whole read
    // before any row is handed over, although the collection holds two scenes.
    int rows = 0;
    EXPECT_FALSE(db->readFields(Collection::Scenes, {"id", "nonsense"}, {}, {}, [&](const FieldRow&) { ++rows; }));
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(logs.contains("unknown field nonsense"));
}

TEST_F(RecordServicesTest, ListsOfManyScriptsAreReadInSlicesAndMissNone)
{
    // More scripts than one statement may name: the reads are split, and every record still comes.
    QStringList scriptIds;
    std::vector<Record> many;
    for (int i = 0; i < 1234; ++i) {
        // Padding to four digits makes text order match number order: script-0002 comes before
        // script-0010, whereas script-10 would come before script-2. The comparison by position
        // below depends on this.
        const QString id = QStringLiteral("script-%1").arg(i, 4, 10, QLatin1Char('0'));
        scriptIds.append(id);
        many.push_back(Record{{"id", QStringLiteral("scene-%1").arg(i)}, {"number", 1}, {"title", "INT. ROOM"},
                              {"documentOrder", 0}, {"scriptId", id}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    }
    db->insertMany(Collection::Scenes, many);
    const std::vector<SceneSummary> found = scenes.listScenesOfScripts(scriptIds);
    // An assertion and not an expectation, because the loop indexes scriptIds by the size of the
    // result and extra rows would run past its end.
    ASSERT_EQ(found.size(), std::size_t(1234));
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].scriptId, scriptIds[qsizetype(i)]);
}

TEST_F(RecordServicesTest, MetadataAndPreferencesAreFoundByScriptAndUser)
{
    // Neither record has sync fields, since the save adds them. The lookups below go by scriptId
    // and userId, not by the record's own id, and give an empty result when nothing matches.
    metadata.saveMetadata(Record{{"id", "metadata-script-1"}, {"scriptId", "script-1"}, {"title", "T"},
                                 {"author", "A"}, {"writtenBy", "W"}});
    preferences.savePreferences(Record{{"id", "prefs-user-1"}, {"userId", "user-1"}, {"uiOrder", "{}"}});
    EXPECT_EQ(stringField(*metadata.getMetadata("script-1"), "author"), "A");
    EXPECT_FALSE(metadata.getMetadata("script-2"));
    EXPECT_EQ(stringField(*preferences.loadPreferences("user-1"), "uiOrder"), "{}");
    EXPECT_FALSE(preferences.loadPreferences("user-2"));
}

TEST_F(RecordServicesTest, FieldUpdatesMarkPendingAndQueueTheRecordOrTheChangedFields)
{
    putScript("script-1", "One", "project-1");
    putScene("scene-1", "script-1", 0);
    // Sets a colour without queueing anything, so that clearing it further down has something to
    // remove.
    db->setFields(Collection::Scenes, "scene-1", Record{{"color", "red"}});
    db->upsert(Collection::Notes, noteRecord("note-1"));
    // Moves the clock away from the time of seeding, so that now can only come from the updates
    // that follow.
    scheduler.advance(1000);
    const qint64 now = scheduler.nowMs();

    ASSERT_TRUE(scripts.setFavorite("script-1", true));
    // An empty colour removes the field and does not store an empty string, as the hasField check
    // below shows.
    ASSERT_TRUE(scenes.setSceneColor("scene-1", ""));
    ASSERT_TRUE(notes.setContent("note-1", "Fix this"));

    const Record script = *stored(Collection::Scripts, "script-1");
    EXPECT_TRUE(boolField(script, "isFavorite"));
    EXPECT_EQ(stringField(script, "syncStatus"), "pending");
    EXPECT_EQ(intField(script, "localModifiedAt"), now);
    EXPECT_FALSE(hasField(*stored(Collection::Scenes, "scene-1"), "color"));
    const Record note = *stored(Collection::Notes, "note-1");
    EXPECT_EQ(stringField(note, "content"), "Fix this");
    EXPECT_EQ(intField(note, "updatedAt"), now);

    // The items come in the order of the three calls: script, scene, note.
    const std::vector<SyncQueueItem> items = flushedItems();
    ASSERT_EQ(items.size(), 3u);
    for (const SyncQueueItem& item : items)
        EXPECT_EQ(item.operation, SyncOperation::Update);
    EXPECT_EQ(stringField(*items[0].data, "title"), "One"); // whole record
    // The note's item holds just the id and the changed fields, without syncStatus or
    // localModifiedAt, while the script's item above carries unchanged fields such as the title
    // too.
    EXPECT_EQ(*items[2].data, (Record{{"id", "note-1"}, {"content", "Fix this"}, {"updatedAt", now}}));
}

TEST_F(RecordServicesTest, FieldUpdatesAnswerFalseForMissingRecordsAndFailedWrites)
{
    // Updating a record that does not exist answers false and queues nothing.
    EXPECT_FALSE(scripts.setFavorite("script-x", true));
    EXPECT_FALSE(scenes.setOutlineColor("outline-x", "blue"));
    EXPECT_FALSE(notes.setColor("note-x", "blue"));
    EXPECT_TRUE(notes.deleteNote("note-x")); // nothing to delete is no failure
    EXPECT_TRUE(queuedSummary().isEmpty());

    putScript("script-1", "One", "project-1");
    putScene("scene-1", "script-1", 0);
    // Created before both kinds of failure, the refused value and the closed database, so one
    // capture serves all the log checks below.
    LogCapture logs;
    // A colour name longer than the schema allows is refused by the database.
    db->upsert(Collection::Notes, noteRecord("note-1"));
    EXPECT_FALSE(notes.setColor("note-1", QString(40, 'x')));
    EXPECT_TRUE(logs.contains("[DB Service] Error updating note color: Validation failed for notes.color"))
        << logs.lines().join('\n').toStdString();
    // A refused update leaves the stored colour as it was.
    EXPECT_EQ(stringField(*stored(Collection::Notes, "note-1"), "color"), "amber");

    // From here on each call fails in the database itself. The services turn that into false plus
    // a log line, so no exception reaches the caller.
    db->close();
    EXPECT_FALSE(scripts.setFavorite("script-1", true));
    EXPECT_TRUE(logs.contains("[DB Service] Error toggling script favorite:"));
    EXPECT_FALSE(scenes.setSceneColor("scene-1", "red"));
    EXPECT_TRUE(logs.contains("[DB Service] Error updating scene color:"));
    // Unlike deleting a missing note, which answers true, a delete that could not be carried out
    // answers false.
    EXPECT_FALSE(notes.deleteNote("note-1"));
    EXPECT_TRUE(logs.contains("[DB Service] Error deleting note:"));
}

TEST_F(RecordServicesTest, DeletingANoteQueuesARemoteDelete)
{
    // Stored directly, so nothing is queued for the note beforehand and the delete is the only
    // item expected.
    db->upsert(Collection::Notes, noteRecord("note-1"));
    ASSERT_TRUE(notes.deleteNote("note-1"));
    EXPECT_FALSE(stored(Collection::Notes, "note-1"));
    EXPECT_EQ(queuedSummary(), QStringList{"delete notes/note-1"});
}

} // namespace
