/*
 * Checks the storage schemas from two sides. A table of records, each starting valid and given one
 * change, goes straight to validateRecord(), and the exact message is compared, so a reworded
 * message fails here too. The registry is then walked for the order of the collections and for the
 * fields they index. The last test goes through the database of LocalDbFixture, to show that its
 * write methods apply the same rules and leave stored data alone when they refuse.
 */
#include "local_db_fixture.h"

#include "common/error.h"
#include "storage/schema_validator.h"
#include "storage/schemas.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// One row of the table. The change gets a freshly built valid record by reference and should break
// a single rule, because only one message is compared. The name is shown when a row fails.
struct ValidationCase {
    const char* name;
    QString collection;
    std::function<void(Record&)> change;
    const char* message; // empty: valid
};

// Gives the smallest starting point the cases need, so that whatever message appears comes from
// the change. A collection without a branch here falls through to a record with nothing but the id
// "main", which is meant for sync_state. Add a branch before adding cases for a collection that
// requires more.
Record validRecord(const QString& collection)
{
    if (collection == Collection::Scripts)
        return lumora::test::scriptRecord("script-1");
    if (collection == Collection::Notes)
        return lumora::test::noteRecord("note-1");
    if (collection == Collection::Projects)
        return lumora::test::projectRecord("project-1");
    if (collection == Collection::ScriptVersions)
        return Record{{"id", "version-1"}, {"scriptId", "script-1"}, {"versionNumber", 1}, {"title", "V"},
                      {"content", "{}"}, {"createdAt", 1}, {"createdBy", "unknown"}, {"isAutoSave", false},
                      {"syncStatus", "pending"}, {"localModifiedAt", 1}};
    if (collection == Collection::Outlines)
        return Record{{"id", "outline-1"}, {"level", 2}, {"title", "Act"}, {"documentOrder", 0},
                      {"scriptId", "script-1"}, {"syncStatus", "pending"}, {"localModifiedAt", 1}};
    if (collection == Collection::SyncQueue)
        return Record{{"id", "q"}, {"collectionName", "scripts"}, {"documentId", "d"}, {"operation", "update"},
                      {"retryCount", 0}, {"createdAt", 1}};
    if (collection == Collection::UserPreferences)
        return Record{{"id", "prefs-u"}, {"userId", "u"}, {"syncStatus", "pending"}, {"localModifiedAt", 1}};
    return Record{{"id", "main"}};
}

TEST(SchemaValidatorTest, EachConstraintRejectsTheWriteNamingTheField)
{
    // One character over the limit of 100 for ids, while left(100) of it lands exactly on the
    // limit. The lambdas that use it capture by reference, so it has to outlive the table.
    const QString longId(101, QLatin1Char('x'));
    // Limits are tried right at the edge: level 4 against a maximum of 3, retryCount 11 against
    // 10, and 10000000000000 against 9999999999999. Integers are judged by value and not by how
    // they are stored, so 2.0 passes and 1.5 does not. Twenty "é" take 40 bytes in UTF-8 and still
    // fit a limit of 20 characters.
    const ValidationCase cases[] = {
        {"a valid record", Collection::Scripts, [](Record&) {}, ""},
        {"unknown field", Collection::Scripts, [](Record& r) { r["colour"] = "red"; },
         "Validation failed for scripts.colour: unknown field"},
        {"required field missing", Collection::Scripts, [](Record& r) { r.erase("title"); },
         "Validation failed for scripts.title: required field missing"},
        {"bookkeeping required", Collection::Projects, [](Record& r) { r.erase("localModifiedAt"); },
         "Validation failed for projects.localModifiedAt: required field missing"},
        {"string expected", Collection::Scripts, [](Record& r) { r["title"] = 7; },
         "Validation failed for scripts.title: expected a string"},
        {"boolean expected", Collection::Projects, [](Record& r) { r["isPrivate"] = 1; },
         "Validation failed for projects.isPrivate: expected a boolean"},
        {"array of strings expected", Collection::Scripts, [](Record& r) { r["sceneIds"] = Record::array({"a", 2}); },
         "Validation failed for scripts.sceneIds: expected an array of strings"},
        {"object expected", Collection::SyncQueue, [](Record& r) { r["data"] = "x"; },
         "Validation failed for sync_queue.data: expected an object"},
        {"integer expected", Collection::ScriptVersions, [](Record& r) { r["versionNumber"] = 1.5; },
         "Validation failed for script_versions.versionNumber: expected an integer"},
        {"integral float accepted", Collection::ScriptVersions, [](Record& r) { r["versionNumber"] = 2.0; }, ""},
        {"below the range", Collection::ScriptVersions, [](Record& r) { r["versionNumber"] = 0; },
         "Validation failed for script_versions.versionNumber: must be at least 1"},
        {"above the range", Collection::Outlines, [](Record& r) { r["level"] = 4; },
         "Validation failed for outlines.level: must be at most 3"},
        {"timestamp range", Collection::Scripts, [](Record& r) { r["localModifiedAt"] = 10000000000000LL; },
         "Validation failed for scripts.localModifiedAt: must be at most 9999999999999"},
        {"negative size", Collection::Scripts, [](Record& r) { r["originalSize"] = -1; },
         "Validation failed for scripts.originalSize: must be at least 0"},
        {"fractional width accepted", Collection::UserPreferences, [](Record& r) { r["mainSidebarWidth"] = 13.5; }, ""},
        {"font size range", Collection::UserPreferences, [](Record& r) { r["editorFontSize"] = 33; },
         "Validation failed for user_preferences.editorFontSize: must be at most 32"},
        {"retry count range", Collection::SyncQueue, [](Record& r) { r["retryCount"] = 11; },
         "Validation failed for sync_queue.retryCount: must be at most 10"},
        {"id too long", Collection::Scripts, [&](Record& r) { r["id"] = longId; },
         "Validation failed for scripts.id: longer than 100 characters"},
        {"100 characters accepted", Collection::Scripts, [&](Record& r) { r["projectId"] = longId.left(100); }, ""},
        {"length counts characters, not bytes", Collection::Notes,
         [](Record& r) { r["color"] = QString(20, QChar(0x00e9)); }, ""},
        {"note colour length", Collection::Notes, [](Record& r) { r["color"] = QString(21, QLatin1Char('a')); },
         "Validation failed for notes.color: longer than 20 characters"},
        {"enumeration", Collection::Scripts, [](Record& r) { r["syncStatus"] = "done"; },
         "Validation failed for scripts.syncStatus: must be one of pending, synced, conflict, error"},
        {"queue operation", Collection::SyncQueue, [](Record& r) { r["operation"] = "upsert"; },
         "Validation failed for sync_queue.operation: must be one of create, update, delete"},
        {"sync state has no bookkeeping", Collection::SyncState, [](Record& r) { r["syncStatus"] = "pending"; },
         "Validation failed for sync_state.syncStatus: unknown field"},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record record = validRecord(c.collection);
        c.change(record);
        // The schema pointer is used unchecked, so a case must name a registered collection.
        const auto result = validateRecord(*findCollectionSchema(c.collection), record);
        // No result means the record is valid. value_or() turns that into an empty string, which
        // matches the empty message of the accepting rows.
        EXPECT_EQ(result.value_or(QString()).toStdString(), std::string(c.message));
    }
}

TEST(SchemaValidatorTest, EveryIndexedFieldIsRequiredAndTheCollectionsAreRegisteredInOrder)
{
    QStringList names;
    for (const CollectionSchema& schema : collectionSchemas()) {
        names.append(schema.name);
        for (const std::string& index : schema.indexes) {
            SCOPED_TRACE(schema.name.toStdString() + "." + index);
            // Has to be an ASSERT, as the next line dereferences the field, and an index on a
            // field the schema does not define would give a null here.
            ASSERT_TRUE(schema.field(index));
            EXPECT_TRUE(schema.field(index)->required);
        }
    }
    // The comparison goes element by element, so a new collection must be entered at its
    // registered position and not just appended. The count of synced collections below is two less
    // than the thirteen names and may need changing as well.
    EXPECT_EQ(names, (QStringList{"projects", "scripts", "script_versions", "script_metadata", "scenes", "outlines",
                                  "characters", "locations", "props", "notes", "sync_queue", "sync_state",
                                  "user_preferences"}));
    EXPECT_EQ(syncedCollectionNames().size(), 11);
}

TEST(SchemaValidatorTest, ARejectedWriteChangesNothingAndNamesTheField)
{
    lumora::test::LocalDbFixture f;
    f.db->insert(Collection::Scripts, lumora::test::scriptRecord("script-1"));
    Record bad = lumora::test::scriptRecord("script-1");
    bad["isFavorite"] = "yes";
    // Three ways to write the same bad value: a whole record over an existing one, a single field,
    // and a batch. The batch puts the good script-2 first, so it also shows that a failure on a
    // later record takes back, or never makes, the earlier insert.
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { f.db->upsert(Collection::Scripts, bad); },
             [&] { f.db->setFields(Collection::Scripts, "script-1", Record{{"isFavorite", "yes"}}); },
             [&] { f.db->insertMany(Collection::Scripts, {lumora::test::scriptRecord("script-2"), bad}); }}) {
        try {
            write();
            // Reached only when the write did not throw. It records the failure without throwing,
            // so the remaining writes are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), "validation");
            EXPECT_EQ(e.message(), "Validation failed for scripts.isFavorite: expected a boolean");
        }
    }
    // Compares the whole record and not just isFavorite, so a partly applied write would show. The
    // count of 1 proves that script-2 was not left behind by the batch.
    EXPECT_EQ(*f.db->findById(Collection::Scripts, "script-1"), lumora::test::scriptRecord("script-1"));
    EXPECT_EQ(f.db->count(Collection::Scripts), 1);
}

} // namespace
