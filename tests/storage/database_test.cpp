/*
 * Checks Database against a file on disk: writes and their error codes, queries, transactions,
 * snapshots, closing and reopening. Most checks go through the public calls, while a raw
 * SqliteConnection looks at or alters the file behind Database's back where the stored layout
 * matters. The pattern for failures is the same throughout: a refused write throws an Error whose
 * code is compared, and a read that cannot be answered returns nothing and leaves a log line.
 * Tests that alter or dump the file close the database first and open it again afterwards.
 */
#include "local_db_fixture.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/sqlite_connection.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::projectRecord;
using lumora::test::scriptRecord;

namespace {

// Keeps the order of the result, so comparing with a list checks the sorting as well as the
// matching.
QStringList ids(const std::vector<Record>& records)
{
    QStringList out;
    for (const Record& r : records)
        out.append(recordId(r));
    return out;
}

// Gives "none" when nothing was thrown, which differs from the empty code of an Error made with a
// message alone. Exceptions of other types pass through and fail the test.
QString errorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return QStringLiteral("none");
}

class DatabaseTest : public ::testing::Test {
protected:
    // The fixture must be declared before db, because the reference is bound to the database it
    // owns.
    lumora::test::LocalDbFixture f;
    Database& db = *f.db;
};

TEST_F(DatabaseTest, OpensInWalModeWithEveryCollectionAtItsVersion)
{
    // WAL mode is recorded in the file itself, so a second connection reports it too.
    SqliteConnection raw(f.path);
    EXPECT_EQ(std::get<std::string>(*raw.scalar("PRAGMA journal_mode")), "wal");
    EXPECT_EQ(db.storedSchemaVersion(Collection::Projects), 2);
    EXPECT_EQ(db.storedSchemaVersion(Collection::Scripts), 5);
    EXPECT_EQ(db.storedSchemaVersion(Collection::Scenes), 4);
    EXPECT_EQ(db.storedSchemaVersion(Collection::Notes), 3);
    EXPECT_EQ(db.storedSchemaVersion(Collection::SyncQueue), 1);
    EXPECT_EQ(db.storedSchemaVersion(Collection::SyncState), 0);
    EXPECT_EQ(db.storedSchemaVersion(Collection::UserPreferences), 13);
    EXPECT_TRUE(QFileInfo::exists(f.path));
}

TEST_F(DatabaseTest, StoresRecordsWithTheirFieldOrderAndDropsNullFields)
{
    Record script = scriptRecord("script-1");
    // Set before content, yet missing from the expected text below: a null field is not stored at
    // all, rather than stored as null.
    script["isFavorite"] = nullptr;
    script["content"] = "text";
    db.insert(Collection::Scripts, script);

    const auto stored = db.findById(Collection::Scripts, "script-1");
    ASSERT_TRUE(stored);
    // Comparing the text instead of the record also pins the order of the fields.
    EXPECT_EQ(stored->dump(),
              R"({"id":"script-1","title":"Title","projectId":"project-1","syncStatus":"synced","localModifiedAt":1,"content":"text"})");
    EXPECT_FALSE(db.findById(Collection::Scripts, "script-2"));
}

TEST_F(DatabaseTest, InsertOfAnExistingIdIsAConflictAndUpsertReplacesTheWholeRecord)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    EXPECT_EQ(errorCode([&] { db.insert(Collection::Scripts, scriptRecord("script-1")); }), "conflict");

    // Upsert has to work both ways here: script-1 exists and is replaced, script-2 is new and is
    // added, which makes the count 2.
    Record replacement = scriptRecord("script-1");
    replacement["title"] = "New";
    db.upsert(Collection::Scripts, replacement);
    db.upsert(Collection::Scripts, scriptRecord("script-2"));
    EXPECT_EQ(db.findById(Collection::Scripts, "script-1")->at("title"), "New");
    EXPECT_EQ(db.count(Collection::Scripts), 2);
    // Replacing keeps the record's place in insertion order, which breaks ties of a sort.
    EXPECT_EQ(ids(db.find(Collection::Scripts, {}, {{"projectId"}})), (QStringList{"script-1", "script-2"}));
}

TEST_F(DatabaseTest, InsertManyWritesAllRecordsOrNone)
{
    db.insert(Collection::Scripts, scriptRecord("script-2"));
    // The valid script-1 comes before the conflicting script-2, so it has already been accepted
    // when the conflict shows up and must be taken back.
    EXPECT_EQ(errorCode([&] {
                  db.insertMany(Collection::Scripts, {scriptRecord("script-1"), scriptRecord("script-2")});
              }),
              "conflict");
    // The same for a schema failure: script-3 is fine on its own but must not stay when its
    // neighbour has no title.
    Record invalid = scriptRecord("script-4");
    invalid.erase("title");
    EXPECT_EQ(errorCode([&] { db.insertMany(Collection::Scripts, {scriptRecord("script-3"), invalid}); }),
              "validation");
    // Neither script-1 nor script-3 is left over from the two failed calls.
    EXPECT_EQ(ids(db.find(Collection::Scripts)), (QStringList{"script-2"}));

    db.insertMany(Collection::Scripts, {scriptRecord("script-1"), scriptRecord("script-3")});
    EXPECT_EQ(db.count(Collection::Scripts), 3);
}

TEST_F(DatabaseTest, ModifyAddsAndRemovesFieldsAtomically)
{
    Record script = scriptRecord("script-1");
    script["deletedAt"] = 100;
    db.insert(Collection::Scripts, script);

    // The callback gets a copy of the record and its return value becomes the new one. Setting a
    // field to null there removes it, as it does on insert.
    const auto result = db.modify(Collection::Scripts, "script-1", [](Record r) {
        r["deletedAt"] = nullptr;
        r["isFavorite"] = true;
        return r;
    });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->contains("deletedAt"));
    // The returned record is the stored form with the null already dropped, not the raw value the
    // callback returned.
    EXPECT_EQ(*db.findById(Collection::Scripts, "script-1"), *result);
    EXPECT_TRUE(db.findById(Collection::Scripts, "script-1")->at("isFavorite").get<bool>());

    bool called = false;
    // For an id that does not exist the result is empty and the callback is not run, so a callback
    // cannot be used to create a record.
    EXPECT_FALSE(db.modify(Collection::Scripts, "missing", [&](Record r) {
        called = true;
        return r;
    }));
    EXPECT_FALSE(called);
}

TEST_F(DatabaseTest, RejectedModifyLeavesTheRecordAsItWas)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    const Record before = *db.findById(Collection::Scripts, "script-1");
    struct Case {
        const char* name;
        std::function<Record(Record)> change;
        const char* code;
    };
    // Three of the changes return a record that fails validation. The last throws from inside the
    // callback, and its Error reaches the caller unchanged, with the empty code it was made with.
    const Case cases[] = {
        {"required field removed", [](Record r) { r.erase("title"); return r; }, "validation"},
        {"id changed", [](Record r) { r["id"] = "script-9"; return r; }, "validation"},
        {"wrong type", [](Record r) { r["isFavorite"] = "yes"; return r; }, "validation"},
        {"function throws", [](Record) -> Record { throw Error("stop"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorCode([&] { db.modify(Collection::Scripts, "script-1", c.change); }), c.code);
        // Checked after every case, because the next one starts from the same record and relies on
        // it being untouched.
        EXPECT_EQ(*db.findById(Collection::Scripts, "script-1"), before);
    }
}

TEST_F(DatabaseTest, SetFieldsOverlaysAndRemoveReportsWhetherARecordWent)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    // An overwritten field keeps its place and a new one goes to the end: title stays second
    // although it is given after isFavorite, and isFavorite comes last.
    db.setFields(Collection::Scripts, "script-1", Record{{"isFavorite", true}, {"title", "T2"}});
    EXPECT_EQ(db.findById(Collection::Scripts, "script-1")->dump(),
              R"({"id":"script-1","title":"T2","projectId":"project-1","syncStatus":"synced","localModifiedAt":1,"isFavorite":true})");
    EXPECT_TRUE(db.remove(Collection::Scripts, "script-1"));
    EXPECT_FALSE(db.remove(Collection::Scripts, "script-1"));
}

TEST_F(DatabaseTest, FindWithoutLeavesOutTheNamedFieldsAndRefusesAnythingButPlainNames)
{
    db.insert(Collection::Scripts, scriptRecord("script-2"));
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    // The name notThere fits no field and is simply ignored, while the two real ones are left out.
    // The records were inserted as script-2, script-1, so the sort by id has to reorder them.
    const std::vector<Record> found =
        db.findWithout(Collection::Scripts, {"title", "localModifiedAt", "notThere"}, Selector(), Sort{{"id"}});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].dump(), R"({"id":"script-1","projectId":"project-1","syncStatus":"synced"})");
    EXPECT_EQ(recordId(found[1]), "script-2");
    EXPECT_EQ(db.findWithout(Collection::Scripts, {"title"}, Selector().eq("id", "script-2")).size(), 1u);
    // Names reach the SQL text, so nothing but a plain name is taken.
    for (const char* name : {"title')", "a.b", "", "$"})
        EXPECT_THROW(db.findWithout(Collection::Scripts, {name}), std::invalid_argument) << name;
}

TEST_F(DatabaseTest, TransactionRollsBackEveryChangeOnException)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    // The inner transaction finishes normally before the outer one throws. Its removal must still
    // be undone, since an inner part becomes final only together with the outer one.
    EXPECT_THROW(db.transaction([&] {
        db.insert(Collection::Scripts, scriptRecord("script-2"));
        db.transaction([&] { db.remove(Collection::Scripts, "script-1"); });
        throw Error("abort");
    }),
                 Error);
    EXPECT_EQ(ids(db.find(Collection::Scripts)), (QStringList{"script-1"}));

    // A failing inner part rolls back only itself when the outer part catches it.
    db.transaction([&] {
        db.insert(Collection::Scripts, scriptRecord("script-2"));
        try {
            // script-3 is written first, then script-1 conflicts with the existing record. The
            // rollback takes script-3 away but leaves script-2, which the outer part had inserted
            // before.
            db.insertMany(Collection::Scripts, {scriptRecord("script-3"), scriptRecord("script-1")});
        } catch (const Error&) {
        }
    });
    EXPECT_EQ(ids(db.find(Collection::Scripts)), (QStringList{"script-1", "script-2"}));
}

// A backup reads the whole file in one snapshot on a connection of its own while the editor keeps
// saving on the other: the saves must not wait for it, and the snapshot must not see them.
TEST_F(DatabaseTest, AReadSnapshotHoldsNoWriterUpAndSeesOneState)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    // A second Database on the same file stands for the editor. It is opened without a busy wait,
    // so a lock held by the snapshot would make its insert fail at once instead of being hidden by
    // a delay.
    std::shared_ptr<Database> editor = Database::open(f.path, f.scheduler, DatabaseOptions{0});
    int before = 0;
    int during = 0;
    db.readSnapshot([&] {
        before = db.count(Collection::Scripts);
        editor->insert(Collection::Scripts, scriptRecord("script-2")); // no busy wait allowed
        // Still 1, although the editor's insert has finished: the snapshot was fixed by the
        // earlier read. The new record shows up once the snapshot has ended, when the count
        // becomes 2.
        during = db.count(Collection::Scripts);
        db.readSnapshot([&] { EXPECT_EQ(db.count(Collection::Scripts), 1); }); // nested: the same snapshot
    });
    EXPECT_EQ(before, 1);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(db.count(Collection::Scripts), 2);

    // An exception must end the snapshot too. If it stayed open, the insert below would run inside
    // it and the editor would not see the third script.
    EXPECT_THROW(db.readSnapshot([] { throw Error("stop"); }), Error);
    db.insert(Collection::Scripts, scriptRecord("script-3")); // nothing left open
    EXPECT_EQ(editor->count(Collection::Scripts), 3);
}

// One row of the query table. A limit of -1 means no limit, and expected lists the ids in the
// order they must come back.
struct SelectorCase {
    const char* name;
    QString collection;
    Selector selector;
    Sort sort;
    int limit;
    QStringList expected;
};

class DatabaseSelectorTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        // No value leaves deletedAt out of the record, while 0 stores a zero. The queries below
        // tell the two apart: exists matches the zero, greater than 0 matches neither.
        auto script = [](const char* id, const char* project, std::optional<qint64> deletedAt, bool favorite) {
            Record r = scriptRecord(id, project);
            if (deletedAt)
                r["deletedAt"] = *deletedAt;
            if (favorite)
                r["isFavorite"] = true;
            return r;
        };
        // Inserted as c, a, b, d, so that insertion order and id order differ and an unsorted
        // result cannot pass for a sorted one.
        db.insertMany(Collection::Scripts, {script("script-c", "p1", std::nullopt, true), script("script-a", "p1", 0, false),
                                            script("script-b", "p2", 50, false), script("script-d", "p1", 20, true)});
        auto item = [](const char* id, int retries, qint64 createdAt) {
            return Record{{"id", id}, {"collectionName", "scripts"}, {"documentId", "d"}, {"operation", "update"},
                          {"retryCount", retries}, {"createdAt", createdAt}};
        };
        // q3 and q4 share createdAt 20, which gives the sort a tie to break. The retry counts 0,
        // 5, 7 and 2 lie on both sides of 5, with one exactly on it.
        db.insertMany(Collection::SyncQueue, {item("q1", 0, 30), item("q2", 5, 10), item("q3", 7, 20), item("q4", 2, 20)});
        // The three notes cover a missing, a true and a false isResolved, because "not true" has
        // to match the missing one as well.
        auto note = [](const char* id, std::optional<bool> resolved) {
            Record r = lumora::test::noteRecord(id);
            if (resolved)
                r["isResolved"] = *resolved;
            return r;
        };
        db.insertMany(Collection::Notes, {note("n1", std::nullopt), note("n2", true), note("n3", false)});
    }
};

TEST_F(DatabaseSelectorTest, SelectorsSortsAndLimits)
{
    // Without a sort the results come in insertion order, even for "in", where the order of the
    // given ids does not count. Sorting deletedAt downwards gives b (50), d (20), a (0) and then
    // c, which has none. With two keys, p2 comes before p1, and the ids ascend within each
    // project.
    const SelectorCase cases[] = {
        {"everything", Collection::Scripts, {}, {}, -1, {"script-c", "script-a", "script-b", "script-d"}},
        {"equality on an indexed field", Collection::Scripts, Selector().eq("projectId", "p1"), {}, -1,
         {"script-c", "script-a", "script-d"}},
        {"equality on the id", Collection::Scripts, Selector().eq("id", "script-b"), {}, -1, {"script-b"}},
        {"greater than on a timestamp skips missing and zero", Collection::Scripts, Selector().gt("deletedAt", 0), {}, -1,
         {"script-b", "script-d"}},
        {"two conditions", Collection::Scripts, Selector().eq("projectId", "p1").gt("deletedAt", 0), {}, -1, {"script-d"}},
        {"equality on a boolean", Collection::Scripts, Selector().eq("isFavorite", true), {}, -1, {"script-c", "script-d"}},
        {"not equal on a boolean matches missing", Collection::Notes, Selector().ne("isResolved", true), {}, -1, {"n1", "n3"}},
        {"less than on retryCount", Collection::SyncQueue, Selector().lt("retryCount", 5), {}, -1, {"q1", "q4"}},
        {"greater or equal on retryCount", Collection::SyncQueue, Selector().gte("retryCount", 5), {}, -1, {"q2", "q3"}},
        {"less or equal", Collection::SyncQueue, Selector().lte("createdAt", 20), {}, -1, {"q2", "q3", "q4"}},
        {"in", Collection::Scripts, Selector().in("id", Record::array({"script-d", "script-a", "nope"})), {}, -1,
         {"script-a", "script-d"}},
        {"in nothing", Collection::Scripts, Selector().in("id", Record::array()), {}, -1, {}},
        {"exists", Collection::Scripts, Selector().exists("deletedAt"), {}, -1, {"script-a", "script-b", "script-d"}},
        {"does not exist", Collection::Scripts, Selector().exists("deletedAt", false), {}, -1, {"script-c"}},
        {"ascending sort", Collection::Scripts, {}, {{"id"}}, -1, {"script-a", "script-b", "script-c", "script-d"}},
        {"descending sort with limit", Collection::Scripts, {}, {{"id", true}}, 2, {"script-d", "script-c"}},
        {"ties keep insertion order", Collection::SyncQueue, {}, {{"createdAt"}}, -1, {"q2", "q3", "q4", "q1"}},
        {"sort by a field that is not indexed", Collection::Scripts, {}, {{"deletedAt", true}}, -1,
         {"script-b", "script-d", "script-a", "script-c"}},
        {"two sort keys", Collection::Scripts, {}, {{"projectId", true}, {"id"}}, -1,
         {"script-b", "script-a", "script-c", "script-d"}},
        {"limit zero", Collection::Scripts, {}, {}, 0, {}},
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(db.find(c.collection, c.selector, c.sort, c.limit)), c.expected);
        // count takes no limit, so it can be compared only where find had none: the case limited
        // to 2 returns two ids, but its selector matches four records.
        if (c.limit < 0) {
            EXPECT_EQ(db.count(c.collection, c.selector), c.expected.size());
        }
    }
}

TEST_F(DatabaseSelectorTest, InvalidSelectorsMatchNothingAndAreLogged)
{
    // These must come back empty rather than ignore the bad condition, which would return the
    // whole collection. Types are not converted: the text "true" is no match for a boolean field,
    // nor "0" for a number.
    const struct {
        const char* name;
        Selector selector;
        Sort sort;
    } cases[] = {
        {"unknown field", Selector().eq("colour", "red"), {}},
        {"value of the wrong type", Selector().eq("isFavorite", "true"), {}},
        {"string against a number", Selector().gt("deletedAt", "0"), {}},
        {"array field compared", Selector().eq("sceneIds", "s1"), {}},
        {"sort by unknown field", {}, {{"colour"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_TRUE(db.find(Collection::Scripts, c.selector, c.sort).empty());
        EXPECT_TRUE(log.contains("[DB] Invalid query on scripts:"));
    }
}

TEST_F(DatabaseSelectorTest, IndexedFieldsAreSearchedThroughTheirIndex)
{
    // The fragments are matched against the text of SQLite's query plan.
    // sqlite_autoindex_scripts_1 is the name SQLite itself gives to the index behind a key
    // constraint. The scenes case stops at the prefix and so accepts whichever index of that table
    // the planner picks. The last case is the counterpart: a field without an index has to show a
    // scan.
    const struct {
        const char* name;
        QString collection;
        Selector selector;
        Sort sort;
        const char* planFragment;
    } cases[] = {
        {"script by project", Collection::Scripts, Selector().eq("projectId", "p1"), {}, "USING INDEX scripts_projectId"},
        {"record by id", Collection::Scripts, Selector().eq("id", "x"), {}, "USING INDEX sqlite_autoindex_scripts_1"},
        {"queue by retry count", Collection::SyncQueue, Selector().lt("retryCount", 5), {},
         "USING INDEX sync_queue_retryCount (retryCount<?)"},
        {"scenes by script", Collection::Scenes, Selector().eq("scriptId", "s"), {{"documentOrder"}}, "USING INDEX scenes_"},
        {"notes by mark", Collection::Notes, Selector().eq("inlineMarkId", "m"), {}, "USING INDEX notes_inlineMarkId"},
        {"preferences by user", Collection::UserPreferences, Selector().eq("userId", "u"), {},
         "USING INDEX user_preferences_userId"},
        {"pending records", Collection::Outlines, Selector().eq("syncStatus", "pending"), {}, "USING INDEX outlines_syncStatus"},
        {"a field without index scans", Collection::Scripts, Selector().eq("title", "T"), {}, "SCAN scripts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList plan = db.queryPlan(c.collection, c.selector, c.sort);
        // The plan may have several steps, so the fragment is looked for in all of them joined
        // together.
        EXPECT_TRUE(plan.join('\n').contains(QString::fromLatin1(c.planFragment))) << plan.join('\n').toStdString();
    }
}

TEST_F(DatabaseTest, UnknownCollectionsAreRefusedForWritesAndEmptyForReads)
{
    // A write to an unknown collection throws, because the caller would otherwise lose data
    // without noticing. Reads below only log and return nothing.
    EXPECT_EQ(errorCode([&] { db.insert("films", Record{{"id", "x"}}); }), "unknown-collection");
    LogCapture log;
    EXPECT_TRUE(db.find("films").empty());
    EXPECT_FALSE(db.findById("films", "x"));
    EXPECT_EQ(db.count("films"), 0);
    EXPECT_TRUE(log.contains("[DB] find on unknown collection films"));
}

TEST_F(DatabaseTest, AfterCloseWritesThrowAndReadsReturnNothing)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    db.close();
    // Closing twice is allowed and the second call has no effect.
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(errorCode([&] { db.insert(Collection::Scripts, scriptRecord("script-2")); }), "closed");
    EXPECT_EQ(errorCode([&] { db.remove(Collection::Scripts, "script-1"); }), "closed");
    LogCapture log;
    // The record is in the file, but a closed database answers as if it were missing. The log line
    // is what tells the two situations apart.
    EXPECT_FALSE(db.findById(Collection::Scripts, "script-1"));
    EXPECT_TRUE(log.contains("database is closed"));

    // Opening the file again brings the record back, so closing lost nothing that was written
    // before.
    auto reopened = Database::open(f.path, f.scheduler);
    EXPECT_TRUE(reopened->findById(Collection::Scripts, "script-1"));
}

// Every table's rows, as text, to compare a file before and after an opening.
QStringList dumpAll(const QString& path)
{
    SqliteConnection raw(path);
    QStringList out;
    // The LIKE expression yields 1 or 0 for each table and tells the loop below how the rows can
    // be ordered.
    SqliteStatement& tables = raw.prepare("SELECT name, sql LIKE '%WITHOUT ROWID%' FROM sqlite_master "
                                          "WHERE type = 'table' ORDER BY name");
    std::vector<std::pair<std::string, bool>> names;
    // The names are collected first, so the listing is finished and reset before the tables
    // themselves are read.
    while (tables.step())
        names.emplace_back(tables.columnText(0), tables.columnInt(1) != 0);
    tables.reset();
    // The fixed row order matters: two dumps are compared line by line, and SQLite promises no
    // order without ORDER BY.
    for (const auto& [name, withoutRowid] : names) {
        // The full-text index keeps some of its tables without rowids.
        SqliteStatement& rows =
            raw.prepare("SELECT * FROM " + quoteIdentifier(name) + (withoutRowid ? " ORDER BY 1" : " ORDER BY rowid"));
        while (rows.step()) {
            // A line is the table name followed by the column values, all separated by "|".
            QString line = QString::fromStdString(name);
            for (int i = 0; i < rows.columnCount(); ++i)
                line += '|' + QString::fromStdString(rows.columnText(i));
            out.append(line);
        }
        rows.reset();
    }
    // The definitions are added as well, so a column or index created by an opening shows up even
    // when no row changes.
    SqliteStatement& schema = raw.prepare("SELECT sql FROM sqlite_master ORDER BY name");
    while (schema.step())
        out.append(QString::fromStdString(schema.columnText(0)));
    return out;
}

TEST_F(DatabaseTest, ADatabaseWrittenByThisVersionOpensUnchanged)
{
    db.insert(Collection::Scripts, scriptRecord("script-1"));
    db.insert(Collection::UserPreferences, Record{{"id", "prefs-u"}, {"userId", "u"}, {"syncStatus", "pending"},
                                                  {"localModifiedAt", 3}});
    db.close();
    const QStringList before = dumpAll(f.path);
    // Moves the clock on by a minute, so that a time stamped into the file by the second opening
    // would differ from the first and show in the dump.
    f.scheduler.advance(60'000);
    auto reopened = Database::open(f.path, f.scheduler);
    reopened->close();
    EXPECT_EQ(dumpAll(f.path), before);
}

TEST_F(DatabaseTest, AFileWithoutTheListingColumnsGainsThemFilledFromItsRecords)
{
    // The scene has no excerpt, so one of the refilled columns has nothing to take its value from
    // and must end up null.
    db.insert(Collection::Scenes, Record{{"id", "scene-1"}, {"number", 3}, {"title", "INT. MILL - NIGHT"},
                                         {"characterIds", {"char-a", "char-b"}}, {"documentOrder", 2},
                                         {"scriptId", "script-1"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    db.close();
    {
        // The layout this program wrote before the listing columns: only the indexed fields had one.
        SqliteConnection raw(f.path);
        // Only the columns go. The record is kept whole beside them, which is what the reopening
        // fills them from and what findById reads at the end.
        for (const char* column : {"number", "title", "excerpt", "characterIds"})
            raw.exec(std::string("ALTER TABLE scenes DROP COLUMN ") + column);
    }
    auto reopened = Database::open(f.path, f.scheduler);
    QStringList seen;
    // The row's indexes follow the list of names asked for, so 0 is id and 4 is characterIds. An
    // array field comes back as its JSON text.
    ASSERT_TRUE(reopened->readFields(Collection::Scenes, {"id", "number", "title", "excerpt", "characterIds"}, {}, {},
                                     [&](const FieldRow& row) {
                                         seen << row.text(0) << QString::number(row.number(1)) << row.text(2)
                                              << (row.isNull(3) ? QStringLiteral("none") : row.text(3)) << row.text(4);
                                     }));
    EXPECT_EQ(seen, (QStringList{"scene-1", "3", "INT. MILL - NIGHT", "none", "[\"char-a\",\"char-b\"]"}));
    EXPECT_EQ(stringField(*reopened->findById(Collection::Scenes, "scene-1"), "title"), "INT. MILL - NIGHT");
}

TEST_F(DatabaseTest, AFileFromANewerSchemaIsRefusedAndLeftAlone)
{
    db.close();
    {
        SqliteConnection raw(f.path);
        // This build stores scripts at version 5, so 6 is the smallest number that counts as
        // newer.
        raw.run("UPDATE _lumora_meta SET version = 6 WHERE collection = 'scripts'");
    }
    const QStringList before = dumpAll(f.path);
    try {
        Database::open(f.path, f.scheduler);
        // FAIL returns from the test instead of throwing, so the catch below sees only what the
        // opening threw.
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("newer version")) << e.message().toStdString();
    }
    // The refusal must come before anything is written, or the newer program would find its file
    // altered.
    EXPECT_EQ(dumpAll(f.path), before);
}

TEST(DatabaseOpenTest, AFileThatIsNoDatabaseFailsToOpen)
{
    lumora::test::TempHome home;
    const QString path = home.file("garbage.db");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An SQLite file starts with a fixed header text, which a block of "x" bytes does not have.
    file.write(QByteArray(4096, 'x'));
    file.close();
    ManualScheduler scheduler;
    EXPECT_THROW(Database::open(path, scheduler), Error);
    // SQLite creates a missing file but not the folders above it, so this path must fail as well.
    EXPECT_THROW(Database::open(home.file("missing-folder/x/lumora.db"), scheduler), Error);
}

} // namespace
