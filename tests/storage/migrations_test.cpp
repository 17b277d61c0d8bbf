/*
 * Tests the schema migrations that run while a database is opened. SetUp creates an up-to-date
 * file, storeOld sets one collection back to an earlier version and adds raw rows, and reopen()
 * opens the file again so that the migrations run. The results are read through Database, or
 * through a plain SQLite connection for the quarantine table, where records that cannot be brought
 * to the current schema are kept.
 */
#include "local_db_fixture.h"

#include "common/log.h"
#include "storage/sqlite_connection.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Time of the migrating open, far from the 1 used in SetUp, so a stamp made by a migration is easy
// to recognise. The same number is written out in a JSON text expected below, and the two must
// change together.
constexpr qint64 OPENED_AT = 1'800'000'000'000;

// A database file whose collection holds the given records at an older schema version, as an earlier
// release left it: only id and JSON text, the indexed columns unfilled.
class MigrationTest : public ::testing::Test {
protected:
    // Opening once creates the tables and the version rows that storeOld relies on: its UPDATE
    // would change nothing if the collection had no row in _lumora_meta.
    void SetUp() override
    {
        ManualScheduler earlier(1);
        Database::open(path, earlier)->close();
    }

    // Call it while no Database is open on the file, and before reopen(), since the stored version
    // is what decides which steps run. The raw connection closes on return.
    void storeOld(const QString& collection, int version, const std::vector<Record>& records)
    {
        SqliteConnection raw(path);
        raw.run("UPDATE _lumora_meta SET version = ? WHERE collection = ?", {std::int64_t(version), collection.toStdString()});
        // A table name cannot be a bound parameter in SQL, so it is quoted into the statement,
        // while the id and document are bound.
        for (const Record& r : records)
            raw.run("INSERT INTO " + quoteIdentifier(collection.toStdString()) + " (id, doc) VALUES (?, ?)",
                    {r.at("id").get<std::string>(), r.dump()});
    }

    std::shared_ptr<Database> reopen() { return Database::open(path, clock); }

    lumora::test::TempHome home;
    // Its initialiser uses home, so it must stay declared after it.
    QString path = home.file("lumora.db");
    ManualScheduler clock{OPENED_AT};
};

TEST_F(MigrationTest, PreferencesOfVersionOneGainEveryDefaultUpToThirteen)
{
    storeOld(Collection::UserPreferences, 1,
             {Record{{"id", "prefs-u"}, {"userId", "u"}, {"openProjectIds", Record::array({"p"})},
                     {"syncStatus", "synced"}, {"localModifiedAt", 7}}});
    auto db = reopen();
    const auto prefs = db->findById(Collection::UserPreferences, "prefs-u");
    ASSERT_TRUE(prefs);
    // Comparing text also checks order: stored fields keep their places and defaults are appended.
    // The record stays "synced" with its old localModifiedAt of 7, so gaining defaults does not
    // count as a local edit.
    EXPECT_EQ(prefs->dump(),
              R"({"id":"prefs-u","userId":"u","openProjectIds":["p"],"syncStatus":"synced","localModifiedAt":7,)"
              R"("showMainSidebar":true,"showSceneSidebar":true,"mainSidebarWidth":13,"sceneSidebarWidth":20,)"
              R"("focusModeEnabled":false,"paginationEnabled":false,"showSceneNotes":true,"scrollSyncEnabled":true,)"
              R"("outlineVisible":true,"showOutlinesInSidebar":true,"editorFontSize":16,"lockScriptToolbar":true})");
    EXPECT_EQ(db->storedSchemaVersion(Collection::UserPreferences), 13);
    // The indexed column was filled, so the record is found by its owner.
    EXPECT_EQ(db->count(Collection::UserPreferences, Selector().eq("userId", "u")), 1);
}

TEST_F(MigrationTest, StepsStartAfterTheStoredVersion)
{
    // Version 11 already has lockScriptToolbar chosen by the user; only steps 12 and 13 run, and change nothing.
    const Record prefs{{"id", "prefs-u"}, {"userId", "u"}, {"lockScriptToolbar", false}, {"editorFontSize", 20},
                       {"syncStatus", "synced"}, {"localModifiedAt", 7}};
    storeOld(Collection::UserPreferences, 11, {prefs});
    // The record also lacks showMainSidebar and the other defaults that a version 1 record gains,
    // so equality shows that the earlier steps were skipped and not merely harmless.
    EXPECT_EQ(*reopen()->findById(Collection::UserPreferences, "prefs-u"), prefs);
}

TEST_F(MigrationTest, StepOneAddsTheBookkeepingFieldsWhenAbsent)
{
    storeOld(Collection::Scripts, 0,
             {Record{{"id", "script-1"}, {"title", "T"}, {"projectId", "p"}},
              Record{{"id", "script-2"}, {"title", "T"}, {"projectId", "p"}, {"syncStatus", "synced"},
                     {"localModifiedAt", 5}}});
    auto db = reopen();
    // The missing fields become "pending" and the time of opening. The second script already has
    // both, and its own values must survive.
    EXPECT_EQ(db->findById(Collection::Scripts, "script-1")->dump(),
              R"({"id":"script-1","title":"T","projectId":"p","syncStatus":"pending","localModifiedAt":1800000000000})");
    EXPECT_EQ(db->findById(Collection::Scripts, "script-2")->at("syncStatus"), "synced");
    // This counts through the indexed column, which storeOld left empty, so it also shows that the
    // migration filled it in.
    EXPECT_EQ(db->count(Collection::Scripts, Selector().eq("syncStatus", "pending")), 1);
}

TEST_F(MigrationTest, NotesWithoutAnAnchorDisappearAndOthersLoseTheirObsoleteFields)
{
    Record anchored = lumora::test::noteRecord("note-1");
    anchored["type"] = "comment";
    anchored["targetNodeKey"] = "17";
    // The inline mark id is the note's anchor here. Without it the note is no longer found after
    // the migration.
    Record loose = lumora::test::noteRecord("note-2");
    loose.erase("inlineMarkId");
    storeOld(Collection::Notes, 1, {anchored, loose});

    auto db = reopen();
    EXPECT_FALSE(db->findById(Collection::Notes, "note-2"));
    // The anchored note differed from noteRecord only by type and targetNodeKey, so equality means
    // exactly those two were removed.
    EXPECT_EQ(*db->findById(Collection::Notes, "note-1"), lumora::test::noteRecord("note-1"));
    EXPECT_EQ(db->count(Collection::Notes, Selector().eq("inlineMarkId", "comment-note-1")), 1);
}

TEST_F(MigrationTest, ScenesTakeTheirDocumentOrderFromTheirNumber)
{
    // An empty number leaves the field out entirely, which is different from storing a null.
    auto scene = [](const char* id, std::optional<int> number) {
        Record r{{"id", id}, {"title", "INT. ROOM"}, {"scriptId", "s"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}};
        if (number)
            r["number"] = *number;
        return r;
    };
    Record numbered = scene("scene-1", 4);
    storeOld(Collection::Scenes, 2, {numbered, scene("scene-2", std::nullopt)});
    auto db = reopen();
    EXPECT_EQ(db->findById(Collection::Scenes, "scene-1")->at("documentOrder"), 4);
    // Without a number the scene still breaks the current schema (number is required), so it is kept aside.
    EXPECT_FALSE(db->findById(Collection::Scenes, "scene-2"));
    SqliteConnection raw(path);
    EXPECT_TRUE(raw.scalar("SELECT 1 FROM _lumora_quarantine WHERE collection = 'scenes' AND id = 'scene-2'"));
}

TEST_F(MigrationTest, RecordsThatCannotBeMigratedAreKeptAsideNotLost)
{
    // Three records cover the outcomes: one with a field the schema does not know, one valid, and
    // one whose text is not JSON. Only the valid one stays in the collection, and the bad ones do
    // not stop the database from opening.
    Record unknownField = lumora::test::projectRecord("project-1");
    unknownField["legacyColour"] = "red";
    storeOld(Collection::Projects, 1, {unknownField, lumora::test::projectRecord("project-2")});
    {
        SqliteConnection raw(path);
        // storeOld writes what Record::dump() gives, which is well-formed JSON, so the broken text
        // has to be inserted by hand. The block closes the connection before the database is
        // opened again.
        raw.run("INSERT INTO projects (id, doc) VALUES ('project-3', '{not json')");
    }
    // Must exist before reopen(), because the messages are logged during the opening itself.
    LogCapture log;
    auto db = reopen();
    EXPECT_EQ(db->count(Collection::Projects), 1);
    EXPECT_TRUE(log.contains("[DB] Record projects/project-1 kept aside: Validation failed for projects.legacyColour"));
    EXPECT_TRUE(log.contains("[DB] Record projects/project-3 kept aside:"));
    db->close();
    SqliteConnection raw(path);
    const auto kept = raw.scalar("SELECT doc FROM _lumora_quarantine WHERE id = 'project-1'");
    ASSERT_TRUE(kept);
    EXPECT_EQ(Record::parse(std::get<std::string>(*kept)), unknownField);
    // Text that cannot be parsed is kept exactly as it was, so it can be compared only as a
    // string.
    EXPECT_EQ(std::get<std::string>(*raw.scalar("SELECT doc FROM _lumora_quarantine WHERE id = 'project-3'")), "{not json");
}

} // namespace
