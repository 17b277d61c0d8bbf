/*
 * Checks exporting a database to compressed text and importing it back, using two fixture
 * databases: records put into the source travel as one container text and are read back from the
 * target. Small builders make records and hand-written containers, and the encoder turns such a
 * container into text the importer takes, so malformed input can be tested beside real exports. A
 * hash over the stored records shows whether a refused or cancelled import touched the database.
 * Time comes from each fixture's scheduler or is passed in, which makes file names and
 * modification stamps exact.
 */
#include "local_db_fixture.h"

#include "common/log.h"
#include "kit/work_progress.h"
#include "storage/backup_service.h"
#include "storage/content_store.h"
#include "storage/schemas.h"
#include "storage/text_compressor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace lumora {
namespace {

using test::LocalDbFixture;

// Lays the members of extra over base, with extra winning where both have a key. Because base is
// taken by value, the caller's record stays as it was and the result can be nested straight into
// an insert.
Record fields(Record base, const Record& extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

// Gives a record the two bookkeeping fields with values an import would not write: an import sets
// "pending" and its own time, so "synced" and 1 reveal a record that was left alone.
Record synced(Record r)
{
    r["syncStatus"] = "synced";
    r["localModifiedAt"] = 1;
    return r;
}

// A screenplay-like text large enough for the content store to keep it compressed.
QString longScreenplay()
{
    QString text;
    // The size is counted in UTF-16 units, so the loop ends with the first block that reaches
    // 40,000. Numbers run from 0 to 16 and repeat, which gives the compressor much to fold, while
    // the accents, the dash and the emoji (a surrogate pair) carry non-ASCII text through the
    // whole path.
    for (int i = 0; text.size() < 40'000; ++i)
        text += QStringLiteral("INT. HOUSE - NIGHT %1\nJANE walks in. \u00e9t\u00e9 \u2014 \U0001F3AC\n").arg(i % 17);
    return text;
}

// One record of every collection a backup holds, and one sync queue item that it must not hold.
void populate(Database& db)
{
    // The amounts inserted here are what the tests expect as counts: two projects, two scripts and
    // one of each other kind. A change here must be followed in the expected lists, such as {2, 2,
    // 1, 1, 1, 1, 1, 1, 1}.
    db.insert(Collection::Projects, test::projectRecord("project-1"));
    db.insert(Collection::Projects, fields(test::projectRecord("project-2"), {{"isPrivate", false}, {"deletedAt", 9}}));
    db.insert(Collection::Scripts, fields(test::scriptRecord("script-1"), {{"content", "{\"root\":1}"}, {"isFavorite", true}}));
    // script-2 is stored in the compressed form the content store produces, next to script-1 with
    // plain content, so a backup has to carry both forms.
    const StoredContent stored = ContentStore::prepare(longScreenplay());
    // The record below sets isCompressed to true by hand; this check makes sure the prepared text
    // really is in that form, since otherwise the flag and the content would disagree.
    EXPECT_TRUE(stored.isCompressed);
    db.insert(Collection::Scripts, fields(test::scriptRecord("script-2"),
                                          {{"content", stored.text}, {"isCompressed", true},
                                           {"originalSize", stored.originalSize}, {"compressedSize", stored.storedSize}}));
    db.insert(Collection::ScriptVersions,
              synced({{"id", "version-script-1-1-5"}, {"scriptId", "script-1"}, {"versionNumber", 1}, {"title", "T"},
                      {"content", "{}"}, {"createdAt", 5}, {"createdBy", "user-1"}, {"isAutoSave", false}}));
    db.insert(Collection::ScriptMetadata, synced({{"id", "metadata-script-1"}, {"scriptId", "script-1"}, {"title", "T"},
                                                  {"author", "A"}, {"writtenBy", "W"}, {"draftDate", "today"}}));
    db.insert(Collection::Scenes, synced({{"id", "scene-1"}, {"number", 1}, {"title", "INT. HOUSE"}, {"documentOrder", 0},
                                          {"scriptId", "script-1"}, {"characterIds", {"char-1"}}}));
    db.insert(Collection::Outlines, synced({{"id", "outline-1"}, {"level", 1}, {"title", "Act"}, {"documentOrder", 1},
                                            {"scriptId", "script-1"}}));
    db.insert(Collection::Characters, synced({{"id", "char-1"}, {"name", "JANE"}, {"scriptId", "script-1"}}));
    db.insert(Collection::Locations, synced({{"id", "loc-1"}, {"name", "HOUSE"}, {"scriptId", "script-1"}}));
    db.insert(Collection::Props, synced({{"id", "prop-1"}, {"name", "Lamp"}, {"scriptId", "script-1"}}));
    db.insert(Collection::Notes, test::noteRecord("note-1"));
    db.insert(Collection::UserPreferences,
              synced({{"id", "prefs-user-1"}, {"userId", "user-1"}, {"editorFontSize", 20}}));
    db.insert(Collection::SyncQueue, {{"id", "q-1"}, {"collectionName", "projects"}, {"documentId", "project-1"},
                                      {"operation", "create"}, {"retryCount", 0}, {"createdAt", 3}});
}

// Every record of every collection, in id order: equal digests mean an untouched database.
QByteArray digest(const Database& db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Goes through the whole schema list, including collections that are not synced, so a stray
    // change to the sync queue shows up too.
    for (const CollectionSchema& schema : collectionSchemas()) {
        std::vector<Record> records = db.find(schema.name);
        // Sorting by id makes the hash independent of the order in which find returns the records.
        std::sort(records.begin(), records.end(),
                  [](const Record& a, const Record& b) { return recordId(a) < recordId(b); });
        // Hashing the collection name first ties the records to their collection, so a record that
        // moved from one collection to another changes the digest.
        hash.addData(schema.name.toUtf8());
        for (const Record& r : records)
            hash.addData(QByteArray::fromStdString(r.dump()));
    }
    return hash.result().toHex();
}

// Serialises and compresses in the form importBackup reads, which lets a test write a container by
// hand, including ones an export would not produce.
QString encode(const Record& container) { return TextCompressor::compress(QString::fromStdString(container.dump())); }

// Holds the six lists a container cannot do without. Versions, title pages, outlines, notes and
// preferences are left out, and an import accepts that; dropping one of these six, as the "missing
// props" case does, gets the container refused.
Record minimalData()
{
    return Record{{"projects", Record::array()}, {"scripts", Record::array()}, {"scenes", Record::array()},
                  {"characters", Record::array()}, {"locations", Record::array()}, {"props", Record::array()}};
}

// The version is a Record rather than an int so that cases can pass "2", 2.5 or 3. No metadata
// member is written, so the imports that succeed with this container show that it is not required.
Record containerWith(Record data, Record version = 2)
{
    return Record{{"version", version}, {"exportedAt", "2025-03-01T09:15:30.250Z"}, {"appVersion", "1.0.9"},
                  {"data", std::move(data)}};
}

// Returns the keys in iteration order, so comparing the result with a list checks the order of the
// members as well as their names.
std::vector<std::string> keysOf(const Record& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

class BackupServiceTest : public ::testing::Test {
protected:
    static constexpr qint64 kNow = 1'740'820'530'250; // 2025-03-01T09:15:30.250Z

    // Both clocks start at the same instant, so an export's time and file name are known
    // beforehand. A test that must tell import time from export time moves one of them on.
    BackupServiceTest()
    {
        setTime(target, kNow);
        setTime(source, kNow);
    }
    // The scheduler moves by a distance, not to a time, so the difference from its present time is
    // passed. From kNow, asking for kNow + 1000 advances it by 1000 ms.
    static void setTime(LocalDbFixture& f, qint64 ms) { f.scheduler.advance(ms - f.scheduler.nowMs()); }

    // Builds a new service for the call, without a content store; the export reads straight from
    // the source database and takes its time from the source scheduler.
    BackupExportResult exportSource()
    {
        BackupService service(*source.db, source.scheduler);
        return service.exportBackup();
    }

    // Two separate databases, so whatever a test finds in the target came through the backup or
    // was put there by the test itself.
    LocalDbFixture source;
    LocalDbFixture target;
};

TEST_F(BackupServiceTest, RoundTripRestoresEveryRecordIntoAnEmptyDatabase)
{
    populate(*source.db);
    LogCapture logs;
    const BackupExportResult exported = exportSource();
    ASSERT_TRUE(exported.success) << exported.error.toStdString();
    // Outlines and preferences have no total in the metadata, so although populate adds one of
    // each, neither shows up in these nine numbers.
    EXPECT_EQ(exported.metadata, (BackupMetadata{2, 2, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(exported.exportedAtMs, kNow);
    EXPECT_EQ(exported.filename, "lumora-backup-2025-03-01T09-15-30-250Z.lumora");
    // Both sizes as UTF-8 bytes (the coded units above 127 take two or three bytes each).
    EXPECT_DOUBLE_EQ(exported.compressionRatio,
                     double(exported.text.toUtf8().size())
                         / double(TextCompressor::decompress(exported.text).toUtf8().size()));
    // The pattern is anchored at both ends and must match exactly one line, which fixes the
    // format: sizes with two decimals, the percentage with one, and a single such message for an
    // export.
    EXPECT_TRUE(logs.lines().filter(QRegularExpression(
                    R"(^\[Backup Service\] Compressed: \d+\.\d\dKB → \d+\.\d\dKB \(\d+\.\d%\)$)")).size() == 1)
        << logs.lines().join('\n').toStdString();

    // The target runs one second ahead, so a modification time of kNow + 1000 can only be the time
    // of the import and not that of the export.
    setTime(target, kNow + 1000);
    BackupService restore(*target.db, target.scheduler);
    const BackupImportResult imported = restore.importBackup(exported.text);
    ASSERT_TRUE(imported.success) << imported.error.toStdString();
    EXPECT_EQ(imported.imported, (BackupCounts{2, 2, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(imported.skipped, BackupCounts{});
    EXPECT_TRUE(logs.contains(R"([Backup Service] Import completed: {"imported":{"projects":2,"scripts":2,)"));

    // Field for field, apart from the two bookkeeping fields an import sets.
    for (const CollectionSchema& schema : collectionSchemas()) {
        // Collections that are not synced are passed over because they differ on purpose: the
        // source has the queue item q-1, and the target must have none.
        if (!schema.synced)
            continue;
        for (const Record& original : source.db->find(schema.name)) {
            const auto restored = target.db->findById(schema.name, recordId(original));
            ASSERT_TRUE(restored) << schema.name.toStdString() << " " << recordId(original).toStdString();
            EXPECT_EQ((*restored)["syncStatus"], "pending");
            EXPECT_EQ((*restored)["localModifiedAt"], kNow + 1000);
            Record expected = original;
            expected["syncStatus"] = "pending";
            expected["localModifiedAt"] = kNow + 1000;
            // Laying the restored record over the expected one keeps the expected member order, so
            // the comparison looks at values and also fails on an extra field. A field missing
            // from the restored record would go unseen here, which is why the sizes are compared
            // next.
            EXPECT_EQ(fields(expected, *restored), expected) << schema.name.toStdString();
            EXPECT_EQ(restored->size(), original.size());
        }
    }
    // The stats are counted afresh from the target, so this compares what is really stored there
    // with the totals the export reported.
    EXPECT_EQ(restore.getBackupStats(), exported.metadata);
    // Imported records are marked pending, not queued; the sync collections never travel.
    EXPECT_EQ(target.db->count(Collection::SyncQueue), 0);

    // The compressed script comes back still compressed, and still decodes to the screenplay.
    ContentStore content(target.writer, target.scheduler);
    const auto script = target.db->findById(Collection::Scripts, "script-2");
    ASSERT_TRUE(script);
    EXPECT_TRUE(boolField(*script, "isCompressed"));
    EXPECT_EQ(content.contentOf(*script), longScreenplay());
}

TEST_F(BackupServiceTest, ContainerKeepsItsMemberOrderAndEndsWithOneSpace)
{
    populate(*source.db);
    const BackupExportResult exported = exportSource();
    ASSERT_TRUE(exported.success);
    // Must be an ASSERT: calling back() on an empty string is not allowed, so the test has to stop
    // here.
    ASSERT_FALSE(exported.text.isEmpty());
    EXPECT_EQ(exported.text.back(), QChar(u' '));
    // The bounds span 32,768 values, which is 15 bits shifted up by 32 (32 + 32,767 = 32,799).
    // Such units are neither control characters nor surrogates, which begin at 55,296, so the text
    // survives the conversion to UTF-8 when it is written to a file. The last unit was checked
    // above.
    for (qsizetype i = 0; i + 1 < exported.text.size(); ++i)
        ASSERT_TRUE(exported.text[i].unicode() >= 32 && exported.text[i].unicode() <= 32799) << i;

    const Record container = Record::parse(TextCompressor::decompress(exported.text).toStdString());
    EXPECT_EQ(keysOf(container), (std::vector<std::string>{"version", "exportedAt", "appVersion", "data", "metadata"}));
    EXPECT_EQ(container["version"], 2);
    EXPECT_EQ(container["exportedAt"], "2025-03-01T09:15:30.250Z");
    EXPECT_EQ(container["appVersion"], "1.0.9");
    EXPECT_EQ(keysOf(container["data"]),
              (std::vector<std::string>{"projects", "scripts", "scriptVersions", "scriptMetadata", "scenes", "outlines",
                                        "characters", "locations", "props", "notes", "userPreferences"}));
    EXPECT_EQ(keysOf(container["metadata"]),
              (std::vector<std::string>{"totalProjects", "totalScripts", "totalScenes", "totalCharacters",
                                        "totalLocations", "totalProps", "totalNotes", "totalVersions",
                                        "totalScriptMetadata"}));
    EXPECT_EQ(container["metadata"], BackupService::metadataJson(exported.metadata));
    // Records are written as stored: same members in the same order.
    EXPECT_EQ(container["data"]["projects"][0], *source.db->findById(Collection::Projects, "project-1"));
    // Parsing and dumping again gives the same number of bytes, so the export writes compact JSON
    // without extra white space. The decoded text is converted to UTF-8 first because dump()
    // counts bytes, not UTF-16 units.
    EXPECT_EQ(container.dump().size(), TextCompressor::decompress(exported.text).toUtf8().size());
}

TEST_F(BackupServiceTest, FileNameStampAndReminder)
{
    // The colons and the dot of the ISO time become hyphens, so 00:00:00.000Z turns into
    // 00-00-00-000Z.
    EXPECT_EQ(BackupService::fileNameFor(0), "lumora-backup-1970-01-01T00-00-00-000Z.lumora");
    EXPECT_EQ(BackupService::isoTime(kNow), "2025-03-01T09:15:30.250Z");

    EXPECT_EQ(BackupService::parseLastBackup(BackupService::lastBackupValue(kNow)), kNow);
    EXPECT_EQ(BackupService::parseLastBackup(""), std::nullopt);
    // A value that cannot be read gives no time at all, and the reminder check below treats having
    // no time as due, so a damaged setting leads to a reminder rather than to silence.
    EXPECT_EQ(BackupService::parseLastBackup("soon"), std::nullopt);
    EXPECT_TRUE(BackupService::isReminderDue(std::nullopt, kNow));
    // 604,800,000 ms is seven days (7 × 24 × 3,600 × 1,000). The limit itself counts as due: one
    // millisecond earlier there is no reminder, at exactly seven days there is.
    EXPECT_FALSE(BackupService::isReminderDue(kNow, kNow + 604'800'000 - 1));
    EXPECT_TRUE(BackupService::isReminderDue(kNow, kNow + 604'800'000));
}

// Every refused backup names its fault and leaves the database byte for byte as it was, in both modes.
TEST_F(BackupServiceTest, RefusedBackupsChangeNothing)
{
    const Record project = test::projectRecord("project-new");
    // Takes the smallest valid data and sets one list in it, so a case built this way differs from
    // a valid container in that list alone.
    auto withList = [](const char* key, Record list) {
        Record data = minimalData();
        data[key] = std::move(list);
        return containerWith(data);
    };
    Record nested = Record::array();
    // Starts from an empty array and wraps it fifty times, which gives 51 levels.
    for (int i = 0; i < 50; ++i)
        nested = Record::array({nested});
    Record missingProps = minimalData();
    missingProps.erase("props");
    // The project and the script are valid, and the fault sits in the note's colour. An import
    // that wrote records while still checking would leave project-new behind, and the digest would
    // show it.
    Record validThenBroken = minimalData();
    validThenBroken["projects"] = Record::array({project});
    validThenBroken["scripts"] = Record::array({test::scriptRecord("script-new")});
    validThenBroken["notes"] = Record::array({fields(test::noteRecord("note-new"), {{"color", 42}})});

    struct Case {
        const char* name;
        QString text;
        QString error; // the message starts with this
    };
    // The cases follow the stages a text passes: decoding, JSON parsing, the shape of the
    // container, the version, then the fields of the records. Several sit right at a limit: an id
    // of 101 characters where 100 are allowed, and version 2.5, which already counts as newer than
    // 2. A null name is reported as a failure of that field.
    const std::vector<Case> cases = {
        {"empty file", QString(), "Failed to decompress backup file. The file may be corrupted."},
        {"not compressed text", QStringLiteral("\u9000\u9001 plain text"), "Failed to decompress backup file. The file may be corrupted."},
        {"truncated stream", encode(containerWith(minimalData())).left(10), "Failed to decompress backup file. The file may be corrupted."},
        {"not JSON", TextCompressor::compress("{\"version\": 2, \"data\": "), "Invalid backup file. Please select a valid .lumora backup file."},
        {"not an object", encode(Record::array({1, 2})), "Invalid backup file format"},
        {"version as text", encode(containerWith(minimalData(), "2")), "Invalid backup file format"},
        {"no version", encode(Record{{"data", minimalData()}}), "Invalid backup file format"},
        {"data not an object", encode(containerWith(Record::array())), "Invalid backup file format"},
        {"missing props", encode(containerWith(missingProps)), "Invalid backup file format"},
        {"projects not a list", encode(withList("projects", Record::object())), "Invalid backup file format"},
        {"notes not a list", encode(withList("notes", "note-1")), "Invalid backup file format"},
        {"record not an object", encode(withList("scenes", Record::array({"scene-1"}))), "Invalid backup file format"},
        {"deeply nested", encode(withList("outlines", nested)), "Invalid backup file format"},
        {"newer version", encode(containerWith(minimalData(), 3)), "Backup version 3 is not supported. Please update the app."},
        {"fractional newer version", encode(containerWith(minimalData(), 2.5)), "Backup version 2.5 is not supported. Please update the app."},
        {"missing required field", encode(withList("projects", Record::array({fields(project, {{"name", nullptr}})}))),
         "Validation failed for projects.name"},
        {"wrong field type", encode(withList("projects", Record::array({fields(project, {{"isPrivate", "yes"}})}))),
         "Validation failed for projects.isPrivate"},
        {"id over 100 characters",
         encode(withList("scripts", Record::array({test::scriptRecord(QString(101, QLatin1Char('s')))}))),
         "Validation failed for scripts.id"},
        {"id not a string", encode(withList("characters", Record::array({{{"id", 7}, {"name", "X"}, {"scriptId", "s"}}}))),
         "Validation failed for characters.id"},
        {"unknown field", encode(withList("props", Record::array({{{"id", "p"}, {"name", "X"}, {"scriptId", "s"}, {"evil", true}}}))),
         "Validation failed for props.evil"},
        {"valid records before a broken one", encode(containerWith(validThenBroken)), "Validation failed for notes.color"},
    };

    // The target is filled first so that replace mode has something to lose; on an empty database
    // a wrongly timed clearing would leave no mark.
    populate(*target.db);
    const QByteArray before = digest(*target.db);
    // One service handles the whole table in both modes, so a refusal must not leave anything in
    // it that alters the next import.
    BackupService service(*target.db, target.scheduler);
    for (const BackupImportMode mode : {BackupImportMode::Merge, BackupImportMode::Replace}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == BackupImportMode::Merge ? " (merge)" : " (replace)"));
            // A new capture for each case keeps a message logged by an earlier case from
            // satisfying the check below.
            LogCapture logs;
            const BackupImportResult result = service.importBackup(c.text, mode);
            EXPECT_FALSE(result.success);
            EXPECT_TRUE(result.error.startsWith(c.error)) << result.error.toStdString();
            EXPECT_EQ(result.imported, BackupCounts{});
            EXPECT_TRUE(logs.contains("[Backup Service] Import failed: " + c.error)) << logs.lines().join('\n').toStdString();
            EXPECT_EQ(digest(*target.db), before);
        }
    }
}

TEST_F(BackupServiceTest, OversizedBackupsAreRefusedBeforeDecoding)
{
    populate(*source.db);
    const BackupExportResult exported = exportSource();
    populate(*target.db);
    const QByteArray before = digest(*target.db);

    // The first limit is for the size of the file, the second for the size after decoding. The
    // second is set to 1 GiB here, so the refusal can only come from the 100 of the first.
    BackupService smallFiles(*target.db, target.scheduler, nullptr, {100, qsizetype(1) << 30});
    BackupImportResult result = smallFiles.importBackup(exported.text, BackupImportMode::Replace);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error.startsWith("Backup file too large (")) << result.error.toStdString();

    const QString path = target.home.file("big.lumora");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exported.text.toUtf8());
    // Closing writes out the buffered bytes, so the import that opens the same path sees the full
    // size.
    file.close();
    result = smallFiles.importBackupFile(path, BackupImportMode::Replace);
    EXPECT_TRUE(result.error.startsWith("Backup file too large (")) << result.error.toStdString();

    // A small file that decodes to more than the bound is as good as corrupt.
    BackupService smallDecode(*target.db, target.scheduler, nullptr, {qint64(1) << 30, 1000});
    result = smallDecode.importBackup(exported.text, BackupImportMode::Replace);
    EXPECT_EQ(result.error, "Failed to decompress backup file. The file may be corrupted.");
    // One digest covers the three refusals above, all made in replace mode, where clearing the
    // data too early would show.
    EXPECT_EQ(digest(*target.db), before);
}

TEST_F(BackupServiceTest, MergeKeepsExistingRecordsAndSkipsThemOnTheSecondRun)
{
    populate(*source.db);
    const BackupExportResult exported = exportSource();
    // Shares its id with a project in the backup but has another name, which tells afterwards
    // which of the two records survived.
    target.db->insert(Collection::Projects, fields(test::projectRecord("project-1"), {{"name", "Mine"}}));

    BackupService service(*target.db, target.scheduler);
    BackupImportResult first = service.importBackup(exported.text);
    ASSERT_TRUE(first.success) << first.error.toStdString();
    // Of the two projects in the backup, project-1 already exists and is skipped while project-2
    // is added, hence 1 imported and 1 skipped. The other collections were empty, so their records
    // go in.
    EXPECT_EQ(first.imported, (BackupCounts{1, 2, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(first.skipped, (BackupCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto mine = target.db->findById(Collection::Projects, "project-1");
    EXPECT_EQ((*mine)["name"], "Mine");
    // A skipped record keeps its sync state as well; marking it pending would announce a change
    // that did not happen.
    EXPECT_EQ((*mine)["syncStatus"], "synced");

    // Outlines and title pages are never counted; preferences are never counted as skipped.
    BackupImportResult second = service.importBackup(exported.text);
    ASSERT_TRUE(second.success);
    EXPECT_EQ(second.imported, BackupCounts{});
    // The ninth position belongs to the preferences. They exist by now and are not imported again,
    // yet the position stays 0.
    EXPECT_EQ(second.skipped, (BackupCounts{2, 2, 1, 1, 1, 1, 1, 1, 0}));
}

TEST_F(BackupServiceTest, ReplaceClearsTheWorkButKeepsPreferencesAndTheSyncQueue)
{
    populate(*source.db);
    source.db->insert(Collection::UserPreferences, synced({{"id", "prefs-user-2"}, {"userId", "user-2"}}));
    const BackupExportResult exported = exportSource();

    target.db->insert(Collection::Projects, fields(test::projectRecord("project-1"), {{"name", "Mine"}}));
    target.db->insert(Collection::Projects, test::projectRecord("project-only-here"));
    target.db->insert(Collection::Scenes, synced({{"id", "scene-only-here"}, {"number", 1}, {"title", "X"},
                                                  {"documentOrder", 0}, {"scriptId", "script-9"}}));
    // Same id as the preferences in the backup but font size 12 instead of 20, so an overwrite
    // would be noticed.
    const Record myPrefs = synced({{"id", "prefs-user-1"}, {"userId", "user-1"}, {"editorFontSize", 12}});
    target.db->insert(Collection::UserPreferences, myPrefs);
    // This queue item refers to a scene that the replace deletes; the item must still be there
    // afterwards.
    target.db->insert(Collection::SyncQueue, {{"id", "q-9"}, {"collectionName", "scenes"}, {"documentId", "scene-only-here"},
                                              {"operation", "update"}, {"retryCount", 0}, {"createdAt", 3}});

    ContentStore content(target.writer, target.scheduler);
    target.db->insert(Collection::Scripts, test::scriptRecord("script-only-here"));
    // The added "mine" makes this text differ from the one in the backup, so a cached copy that
    // outlived the import would be caught by the last check of the test.
    content.saveScript(fields(test::scriptRecord("script-2"), {{"content", longScreenplay() + "mine"}}));
    // Called for its side effect: reading the content puts the decompressed text into the cache.
    content.contentOf(*target.db->findById(Collection::Scripts, "script-2"));
    content.saveScript(fields(test::scriptRecord("script-only-here"), {{"content", longScreenplay()}}));
    // Both asserts make sure the caches are filled before the import. Without them, the later
    // checks that the entries are gone could pass without proving anything.
    ASSERT_TRUE(content.decompressedCache().contains("script-2"));
    ASSERT_TRUE(content.storedCache().contains("script-only-here"));
    // The service is given the content store so that the import can drop the texts cached there
    // for scripts it replaces or deletes.
    BackupService service(*target.db, target.scheduler, &content);
    const BackupImportResult result = service.importBackup(exported.text, BackupImportMode::Replace);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    // The backup holds two preference records, but the count is 1: prefs-user-2 is added, while
    // prefs-user-1 exists, is kept and is not counted as skipped either.
    EXPECT_EQ(result.imported, (BackupCounts{2, 2, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(result.skipped, BackupCounts{});

    EXPECT_FALSE(target.db->findById(Collection::Projects, "project-only-here"));
    EXPECT_FALSE(target.db->findById(Collection::Scenes, "scene-only-here"));
    EXPECT_EQ((*target.db->findById(Collection::Projects, "project-1"))["name"], "Project");
    EXPECT_EQ(*target.db->findById(Collection::UserPreferences, "prefs-user-1"), myPrefs);
    EXPECT_TRUE(target.db->findById(Collection::UserPreferences, "prefs-user-2"));
    EXPECT_EQ(target.db->count(Collection::SyncQueue), 1);
    EXPECT_EQ(service.getBackupStats(), exported.metadata);
    // The texts the import replaced or deleted are no longer cached.
    for (const char* id : {"script-2", "script-only-here"}) {
        EXPECT_FALSE(content.storedCache().contains(id)) << id;
        EXPECT_FALSE(content.decompressedCache().contains(id)) << id;
    }
    EXPECT_EQ(content.contentOf(*target.db->findById(Collection::Scripts, "script-2")), longScreenplay());
}

TEST_F(BackupServiceTest, OptionalListsMayBeMissingAndDuplicatesCountOnce)
{
    Record data = minimalData();
    // The target is empty, so the second project-a can only clash with the first one from the same
    // backup: one is imported, the other skipped.
    data["projects"] = Record::array({test::projectRecord("project-a"), test::projectRecord("project-a")});
    // These two members are dropped and the record is accepted, whereas an unknown field such as
    // "evil" in the table of refused backups makes the whole import fail.
    data["scripts"] = Record::array({fields(test::scriptRecord("script-a"), {{"_rev", "1-abc"}, {"_meta", {{"lwt", 1}}}})});
    BackupService service(*target.db, target.scheduler);
    // Version 1 is passed on purpose: containers older than the version an export writes are still
    // accepted.
    const BackupImportResult result = service.importBackup(encode(containerWith(data, 1)));
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.imported, (BackupCounts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(result.skipped, (BackupCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Another engine's bookkeeping is not record content.
    EXPECT_FALSE(target.db->findById(Collection::Scripts, "script-a")->contains("_rev"));
}

TEST_F(BackupServiceTest, BackupFileRoundTripThroughDisk)
{
    populate(*source.db);
    BackupService service(*source.db, source.scheduler);
    LogCapture logs;
    // The method gets a folder and adds the file name itself, made from the scheduler's time;
    // filePath in the result is what the import below opens.
    const BackupExportResult written = service.writeBackupFile(source.home.path());
    ASSERT_TRUE(written.success) << written.error.toStdString();
    EXPECT_EQ(written.filePath, source.home.file("lumora-backup-2025-03-01T09-15-30-250Z.lumora"));
    EXPECT_TRUE(logs.contains("[Backup Service] Backup exported successfully: lumora-backup-2025-03-01T09-15-30-250Z.lumora"));

    BackupService restore(*target.db, target.scheduler);
    const BackupImportResult result = restore.importBackupFile(written.filePath);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(restore.getBackupStats(), written.metadata);

    // A folder that does not exist is not created. The failure comes back in the result and in the
    // log, and the same service has already completed one export.
    const BackupExportResult failed = service.writeBackupFile(source.home.file("no/such/folder"));
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(logs.contains("[Backup Service] Export failed: "));
    EXPECT_FALSE(restore.importBackupFile(source.home.file("missing.lumora")).success);
}

// The worker's path: its own connection to the same file and a fixed time; what it reports is
// counted, and what the writer cancelled left no trace.
TEST_F(BackupServiceTest, OnItsOwnConnectionTheWorkIsCountedAndACancelChangesNothing)
{
    populate(*source.db);
    WorkProgress exporting;
    const BackupExportResult exported = BackupService::exportOnOwnConnection(source.path, kNow, &exporting);
    ASSERT_TRUE(exported.success) << exported.error.toStdString();
    // Both exports use kNow as their time, so the stamp inside the container agrees and the texts
    // can be compared as a whole.
    EXPECT_EQ(exported.text, exportSource().text);
    const QString file = source.home.file("work.lumora");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(exported.text.toUtf8());
    out.close();

    // script-2 gets another title here so that the final import visibly changes an existing
    // script, while script-1 is new to the target.
    target.db->insert(Collection::Scripts, fields(test::scriptRecord("script-2"), {{"title", "Mine"}}));
    const QByteArray before = digest(*target.db);
    for (const BackupImportMode mode : {BackupImportMode::Merge, BackupImportMode::Replace}) {
        WorkProgress cancelled;
        // The cancel comes before the work starts and is accepted, so the import finds it already
        // set. The outcome is neither success nor an error: cancelled is true and the error text
        // stays empty, and a caller has to check for that separately.
        EXPECT_TRUE(cancelled.cancel());
        const BackupImportResult result =
            BackupService::importOnOwnConnection(target.path, kNow, {}, file, mode, &cancelled);
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(digest(*target.db), before);
    }
    WorkProgress cancelledExport;
    cancelledExport.cancel();
    const BackupExportResult none = BackupService::exportOnOwnConnection(source.path, kNow, &cancelledExport);
    EXPECT_TRUE(none.cancelled);
    // A cancelled export hands back no partial text that could be mistaken for a backup.
    EXPECT_TRUE(none.text.isEmpty());

    // A new progress object is needed, since the ones above have been cancelled.
    WorkProgress importing;
    const BackupImportResult restored =
        BackupService::importOnOwnConnection(target.path, kNow, {}, file, BackupImportMode::Replace, &importing);
    ASSERT_TRUE(restored.success) << restored.error.toStdString();
    EXPECT_EQ(importing.total(), importing.done()); // the last stage, the writes, ran to its end
    EXPECT_FALSE(importing.cancel()); // past the commit a cancel is refused
    QStringList changed = restored.changedScripts;
    // Sorted before comparing, so the test does not depend on the order in which the import lists
    // the scripts. The list names the overwritten script-2 as well as the new script-1.
    changed.sort();
    EXPECT_EQ(changed, QStringList({"script-1", "script-2"}));
    EXPECT_EQ(target.db->findById(Collection::Scripts, "script-2")->value("title", ""), "Title");
    // Written by another connection: this handle reads it at once.
    EXPECT_EQ(BackupService(*target.db, target.scheduler).getBackupStats(), exported.metadata);
}

} // namespace
} // namespace lumora
