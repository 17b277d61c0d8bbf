/*
 * Tests the snapshot history of scripts: counting words in a document, creating, listing,
 * restoring, renaming and deleting snapshots, and thinning out old ones. Snapshots come either
 * from the service, which numbers and queues them, or from storedVersion(), whose records go
 * straight into the database. A simulated clock is moved by hand, so creation times and ids are
 * predictable. Creating a snapshot queues a push of its own, so tests that look at the pushes of a
 * later call run clearQueue() first.
 */
#include "storage/version_service.h"

#include "common/log.h"
#include "storage/record_services_fixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace lumora;
using namespace lumora::test;

namespace {

// Both constants are qint64, so a product such as 500 * kDay, which is 43,200,000,000 ms, is
// computed in 64 bits; a 32-bit int would overflow.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
constexpr qint64 kHour = 60LL * 60 * 1000;

// A serialised editor document of one action block per paragraph.
QString documentOf(const QStringList& paragraphs)
{
    Record children = Record::array();
    for (const QString& p : paragraphs) {
        children.push_back(Record{{"type", "action"}, {"children", Record::array({Record{{"type", "text"}, {"text", p}}})}});
    }
    return QString::fromStdString(Record{{"root", Record{{"type", "root"}, {"children", children}}}}.dump());
}

// A long, repetitive document that the content store compresses.
QString largeDocument()
{
    // The 57-character line has just seven different endings, as i % 7 runs from 0 to 6. The 300
    // blocks hold 17,100 characters of text, well above the 5120 bytes that the compression test
    // asks for.
    QStringList paragraphs;
    for (int i = 0; i < 300; ++i)
        paragraphs.append(QStringLiteral("JOHN walks into the room and looks at the window, line %1.").arg(i % 7));
    return documentOf(paragraphs);
}

class VersionServiceTest : public ::testing::Test, public RecordServicesFixture {
protected:
    VersionServiceTest()
    {
        putProject("project-1", "P", true, GUEST_ID);
        putScript("script-1", "One", "project-1");
        putScript("script-2", "Two", "project-1");
        scheduler.advance(1'000'000);
    }

    // Creates a snapshot through the service, then moves the clock on by 1 ms, so that snapshots
    // made in a row differ in createdAt. A test that needs the creation time must read nowMs()
    // before the call. If creation fails, the failure is recorded and an empty object is returned.
    Record create(const QString& scriptId = QStringLiteral("script-1"), std::optional<QString> title = std::nullopt)
    {
        VersionOptions options;
        options.title = std::move(title);
        VersionResult r = versions.createScriptVersion(scriptId, documentOf({"Some text"}), options);
        EXPECT_TRUE(r.success) << r.error.toStdString();
        scheduler.advance(1);
        return r.version.value_or(Record::object());
    }

    // A snapshot written straight into the database, as if synced long ago.
    Record storedVersion(const QString& id, int number, qint64 createdAt, const QString& scriptId = "script-1")
    {
        // This only builds the record. The caller writes it, which bypasses the service's
        // numbering and the sync queue.
        return Record{{"id", id}, {"scriptId", scriptId}, {"versionNumber", number}, {"title", "v"},
                      {"content", documentOf({"x"}).toStdString()}, {"createdAt", createdAt},
                      {"createdBy", "user-1"}, {"isAutoSave", true}, {"syncStatus", "synced"},
                      {"localModifiedAt", 1}};
    }

    // Forgets every queued push, so that a test sees only what it causes.
    void clearQueue()
    {
        // The flush must come first: it brings pushes that are still pending into the SyncQueue
        // collection, where the loop can remove them. Otherwise they would turn up there after the
        // clearing.
        queue.flush();
        for (const Record& item : db->find(Collection::SyncQueue))
            db->remove(Collection::SyncQueue, recordId(item));
    }

    // Base classes are built before members, so access and content exist when the service takes
    // them, and the service is ready when the constructor body runs. It is also destroyed before
    // the fixture.
    VersionService versions{access, content};
};

// Words are counted in string texts reached from root through lists of children. Input that is not
// valid JSON counts as 0.
TEST(VersionWordCount, CountsTextNodesUnderRoot)
{
    struct Case {
        const char* name;
        QString json;
        int words;
    };
    // In the first case "INT. HOUSE - DAY" gives 4, as the lone hyphen counts, and "John waits."
    // gives 2. The escapes decode to a, b, c, d, "e", a backslash and a slash, so 7. A no-break
    // space inside a text keeps a and b one word, but at the ends it is trimmed: without trimming,
    // that case would give 5 instead of 2. In the case of texts outside the nodes, neither meta,
    // nor an array inside children, nor an object in place of the list adds anything.
    const Case cases[] = {
        {"two blocks", documentOf({"INT. HOUSE - DAY", "  John   waits.\n"}), 6},
        {"empty texts", documentOf({"", "   "}), 0},
        {"words across nodes are not glued", documentOf({"end", "start"}), 2},
        {"nested children", R"({"root":{"children":[{"children":[{"children":[{"text":"deep one"}]},{"text":"two"}]}]}})", 3},
        {"no root", R"({"children":[{"text":"a b"}]})", 0},
        {"not JSON", "{root", 0},
        {"empty", "", 0},
        {"escapes decoded", R"({"root":{"children":[{"text":"a\tb\nc\u0020d \"e\" \\ \/"}]}})", 7},
        {"only ASCII white space splits", documentOf({QStringLiteral("a\u00A0b c\u2028d")}), 2},
        {"Unicode white space trimmed at both ends of the whole text",
         documentOf({QStringLiteral("\u2028 \u00A0 one"), QStringLiteral("two \u3000")}), 2},
        {"texts outside the nodes are not counted",
         R"({"root":{"meta":{"text":"not a node"},"children":[{"text":"yes"},[{"text":"no"}],{"children":{"text":"no"}}]}})", 1},
        {"a text that is not a string", R"({"root":{"children":[{"text":12},{"text":"one"}]}})", 1},
        {"cut short", R"({"root":{"children":[{"text":"a b"}]})", 0},
        {"trailing text", R"({"root":{"children":[{"text":"a b"}]}} x)", 0},
        {"bad escape", R"({"root":{"children":[{"text":"a\q"}]}})", 0},
        {"bad number", R"({"root":{"children":[{"text":"a b","n":01}]}})", 0},
        {"other values pass", R"({"root":{"children":[{"text":"a b","n":-1.5e3,"f":false,"t":true,"z":null}]}})", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several malformed cases hold complete words ahead of the error and still expect 0, so a
        // partial count has to be thrown away.
        EXPECT_EQ(countDocumentWords(c.json), c.words);
    }
}

TEST_F(VersionServiceTest, NumbersContinueAfterTheHighestPerScript)
{
    struct Case {
        const char* name;
        std::vector<int> existing; // stored numbers of script-1
        std::vector<int> deleted;
        int next;
    };
    // The next number is the highest stored one plus 1, whatever the count or order: 2, 9, 4 gives
    // 10. Deleting 3 out of 1 to 5 leaves 5 on top and gives 6. Deleting the top one of 1 to 3
    // leaves 2, so the number 3 is used again.
    const Case cases[] = {
        {"no versions", {}, {}, 1},
        {"a run", {1, 2, 3}, {}, 4},
        {"deleting the middle one", {1, 2, 3, 4, 5}, {3}, 6},
        {"deleting the highest one", {1, 2, 3}, {3}, 3},
        {"gaps", {2, 9, 4}, {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Record& v : db->find(Collection::ScriptVersions))
            db->remove(Collection::ScriptVersions, recordId(v));
        // The cases share one database, so the loop above empties it first. Number 50 of the other
        // script must not affect script-1.
        db->upsert(Collection::ScriptVersions, storedVersion("other", 50, 10, "script-2"));
        for (int n : c.existing)
            db->upsert(Collection::ScriptVersions, storedVersion(QStringLiteral("v%1").arg(n), n, 100 + n));
        for (int n : c.deleted)
            ASSERT_TRUE(versions.deleteVersion(QStringLiteral("v%1").arg(n)).success);

        const qint64 now = scheduler.nowMs();
        const Record v = create();
        EXPECT_EQ(intField(v, "versionNumber"), c.next);
        // The id joins script, number and creation time. As a number can return after a delete,
        // the time is what tells two such snapshots apart.
        EXPECT_EQ(recordId(v), QStringLiteral("version-script-1-%1-%2").arg(c.next).arg(now));
    }
}

TEST_F(VersionServiceTest, StoresTheSnapshotRecordWithTitleCountsAndAuthor)
{
    struct Case {
        std::optional<QString> title;
        QString expected;
    };
    // A missing and an empty title both fall back to the number. "Draft" uses up number 3 without
    // showing it, so the next snapshot in this test is number 4.
    const Case cases[] = {{std::nullopt, "Version 1"}, {QString(), "Version 2"}, {QStringLiteral("Draft"), "Draft"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(stringField(create("script-1", c.title), "title"), c.expected);
    }

    LogCapture logs;
    VersionOptions options;
    options.cursorPosition = QStringLiteral("{\"anchor\":3}");
    options.createdBy = GUEST_ID;
    options.isAutoSave = true;
    options.sceneCount = 2;
    options.characterCount = 1;
    options.wordCount = 9;
    const QString doc = documentOf({"Small"});
    const VersionResult r = versions.createScriptVersion("script-1", doc, options);
    ASSERT_TRUE(r.success);
    const Record stored = *db->findById(Collection::ScriptVersions, recordId(*r.version));
    EXPECT_EQ(stringField(stored, "content"), doc);
    // The fallback is true, so a record that lacks the field fails as well. Small text is stored
    // as it is, hence the two equal sizes below, measured in UTF-8 bytes.
    EXPECT_FALSE(boolField(stored, "isCompressed", true));
    EXPECT_EQ(intField(stored, "originalSize"), doc.toUtf8().size());
    EXPECT_EQ(intField(stored, "compressedSize"), doc.toUtf8().size());
    EXPECT_EQ(stringField(stored, "cursorPosition"), options.cursorPosition);
    EXPECT_EQ(stringField(stored, "createdBy"), GUEST_ID);
    EXPECT_TRUE(boolField(stored, "isAutoSave"));
    EXPECT_EQ(intField(stored, "sceneCount"), 2);
    EXPECT_EQ(intField(stored, "characterCount"), 1);
    EXPECT_EQ(intField(stored, "wordCount"), 9);
    // The service was called directly, not through create(), so the clock still shows the creation
    // time.
    EXPECT_EQ(intField(stored, "createdAt"), scheduler.nowMs());
    EXPECT_EQ(stringField(stored, "syncStatus"), "pending");
    EXPECT_TRUE(logs.contains("[DB Service] Created script version 4 for script script-1"));
    EXPECT_EQ(queuedSummary().last(), "create script_versions/" + recordId(stored));

    // Without an author the snapshot still needs one.
    EXPECT_EQ(stringField(create(), "createdBy"), "unknown");
}

TEST_F(VersionServiceTest, LargeContentIsStoredCompressedAndReadBackWhole)
{
    const QString doc = largeDocument();
    ASSERT_GT(doc.toUtf8().size(), 5120);
    const VersionResult r = versions.createScriptVersion("script-1", doc, {});
    ASSERT_TRUE(r.success);
    const Record stored = *db->findById(Collection::ScriptVersions, recordId(*r.version));
    EXPECT_TRUE(boolField(stored, "isCompressed"));
    EXPECT_NE(stringField(stored, "content"), doc);
    EXPECT_EQ(intField(stored, "originalSize"), doc.toUtf8().size());
    EXPECT_EQ(intField(stored, "compressedSize"), stringField(stored, "content").toUtf8().size());
    EXPECT_LT(intField(stored, "compressedSize"), intField(stored, "originalSize"));
    // The content store's caches belong to scripts, not snapshots.
    EXPECT_EQ(content.storedCache().peek("script-1"), nullptr);

    // findById() above gave the stored, compressed form; loadVersion() has to return the original
    // text.
    const std::optional<Record> loaded = versions.loadVersion(recordId(stored));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(stringField(*loaded, "content"), doc);
}

TEST_F(VersionServiceTest, BadInputIsRefusedAndChangesNothing)
{
    LogCapture logs;
    EXPECT_FALSE(versions.createScriptVersion("", documentOf({"a"}), {}).success);
    EXPECT_TRUE(logs.contains("[DB Service] Error creating script version: Script ID is required"));

    struct Case {
        QString scriptId;
        QString content;
    };
    // createSnapshot() refuses a missing script and missing content alike, and logs under its own
    // prefix. The two cases account for the count of 2 below, which does not include the
    // createScriptVersion() error above.
    for (const Case& c : {Case{"", documentOf({"a"})}, Case{"script-1", ""}}) {
        const VersionResult r = versions.createSnapshot(c.scriptId, c.content, {});
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.version);
    }
    EXPECT_EQ(logs.count("[Version Service] Cannot create snapshot: no active script or content"), 2);
    EXPECT_EQ(db->count(Collection::ScriptVersions), 0);
    EXPECT_TRUE(queuedSummary().isEmpty());
}

TEST_F(VersionServiceTest, ManualSnapshotsAreNeverAutomaticAndListNewestFirst)
{
    LogCapture logs;
    VersionOptions options;
    options.title = QStringLiteral("Before the rewrite");
    // Set to true so that the test can see createSnapshot() override it.
    options.isAutoSave = true;
    const VersionResult first = versions.createSnapshot("script-1", documentOf({"one"}), options);
    ASSERT_TRUE(first.success);
    EXPECT_FALSE(boolField(*first.version, "isAutoSave", true));
    EXPECT_TRUE(logs.contains("[Version Service] Created snapshot: Before the rewrite"));

    // createSnapshot() leaves the clock alone, unlike create(), so without this step the first two
    // snapshots would share a createdAt.
    scheduler.advance(10);
    create();
    create("script-2");
    create();
    const std::vector<Record> listed = versions.listVersions("script-1");
    std::vector<qint64> numbers;
    for (const Record& v : listed)
        numbers.push_back(intField(v, "versionNumber"));
    EXPECT_EQ(numbers, (std::vector<qint64>{3, 2, 1}));
    EXPECT_TRUE(versions.listVersions("script-x").empty());
}

TEST_F(VersionServiceTest, RestoreTakesABackupFirstThenWritesTheScript)
{
    const QString old = largeDocument();
    VersionOptions targetOptions;
    targetOptions.title = QStringLiteral("Act one");
    targetOptions.cursorPosition = QStringLiteral("{\"a\":1}");
    const VersionResult target = versions.createScriptVersion("script-1", old, targetOptions);
    ASSERT_TRUE(target.success);
    scheduler.advance(1000);
    const QString current = documentOf({"The newer text"});
    // Saving fills the content store's cache, as the next assertion confirms. Without that,
    // finding the cache empty after the restore would prove nothing.
    content.saveScript(Record{{"id", "script-1"}, {"content", current}});
    ASSERT_NE(content.storedCache().peek("script-1"), nullptr);
    clearQueue();

    LogCapture logs;
    VersionOptions author;
    author.createdBy = GUEST_ID;
    const RestoreResult r = versions.restoreVersion("script-1", recordId(*target.version), current, author);
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.title, "Act one");
    EXPECT_EQ(r.content, old);
    EXPECT_EQ(r.cursorPosition, QStringLiteral("{\"a\":1}"));

    ASSERT_TRUE(r.backup);
    EXPECT_EQ(stringField(*r.backup, "title"), "Autosave");
    EXPECT_FALSE(boolField(*r.backup, "isAutoSave", true));
    EXPECT_EQ(intField(*r.backup, "versionNumber"), 2);
    EXPECT_EQ(stringField(*r.backup, "createdBy"), GUEST_ID);
    EXPECT_EQ(stringField(*versions.loadVersion(recordId(*r.backup)), "content"), current);

    // The backup is queued ahead of the script's update, in the same order as the writes in the
    // log.
    EXPECT_EQ(queuedSummary(), (QStringList{"create script_versions/" + recordId(*r.backup), "update scripts/script-1"}));
    const QStringList lines = logs.lines();
    const auto lineOf = [&](const QString& fragment) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(fragment))
                return i;
        }
        return -1;
    };
    // This check anchors the two that follow. lineOf() answers -1 for a missing line, which is
    // below any index, so a missing backup line could satisfy the first comparison. Once it is
    // known to exist, each later line must have a higher index and therefore exists too.
    EXPECT_GE(lineOf("[Version Service] Creating backup before restore..."), 0);
    EXPECT_LT(lineOf("[Version Service] Creating backup before restore..."), lineOf("[DB Service] Created script version 2"));
    EXPECT_LT(lineOf("[DB Service] Created script version 2"), lineOf("[Version Service] Restored to version: Act one"));
    // A copy left in either cache could hand out the text from before the restore, so both must
    // have dropped the script before it is loaded again.
    EXPECT_EQ(content.storedCache().peek("script-1"), nullptr);
    EXPECT_EQ(content.decompressedCache().peek("script-1"), nullptr);
    EXPECT_EQ(stringField(*scripts.loadScript("script-1"), "content"), old);
    // Restoring the backup brings the text of before back.
    EXPECT_EQ(versions.restoreVersion("script-1", recordId(*r.backup), old, {}, false).content, current);
}

TEST_F(VersionServiceTest, RestoreFailuresLeaveTheScriptAlone)
{
    const Record otherScripts = create("script-2");
    const Record own = create();
    const QString text = documentOf({"Current"});
    content.saveScript(Record{{"id", "script-1"}, {"content", text}});
    db->upsert(Collection::ScriptVersions,
               overlay(storedVersion("broken", 9, 5), Record{{"isCompressed", true}, {"content", "\xe9\x80\x80\xe9\x80\x80"}}));
    // script-9 has no script record, so this snapshot can be found but there is no script to
    // restore it into.
    db->upsert(Collection::ScriptVersions, storedVersion("orphan", 1, 5, "script-9"));

    struct Case {
        const char* name;
        QString scriptId;
        QString versionId;
        QString currentContent;
        const char* log;
        int backups;
    };
    // The last column is the number of rows an attempt adds. The missing version costs one,
    // because the current text is backed up before the version is looked up. An empty script id is
    // refused earlier, so nothing is saved even though text was passed. The other three pass no
    // current text, and then no backup is made.
    const Case cases[] = {
        {"no open script", "", recordId(own), text, "[Version Service] Cannot restore: no active script", 0},
        {"missing version, after the backup", "script-1", "version-x", text, "[Version Service] Version not found: version-x", 1},
        {"another script's version", "script-1", recordId(otherScripts), "", "Version not found: ", 0},
        {"undecodable content", "script-1", "broken", "", "Failed to decompress content for version broken", 0},
        {"script record missing", "script-9", "orphan", "", "[Version Service] Error restoring version:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = db->count(Collection::ScriptVersions);
        LogCapture logs;
        const RestoreResult r = versions.restoreVersion(c.scriptId, c.versionId, c.currentContent);
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.content.isEmpty());
        EXPECT_TRUE(logs.contains(c.log)) << logs.lines().join('\n').toStdString();
        EXPECT_EQ(db->count(Collection::ScriptVersions), before + c.backups);
        EXPECT_EQ(stringField(*scripts.loadScript("script-1"), "content"), text);
    }
}

TEST_F(VersionServiceTest, DeleteAndRenameReportMissingIdsAndBlankTitles)
{
    const Record v = create();
    clearQueue();

    struct Case {
        const char* name;
        std::function<VersionChangeResult()> run;
        const char* log;
    };
    // A title of two spaces is refused as if it were absent, so the check has to look past white
    // space.
    const Case cases[] = {
        {"delete missing", [&] { return versions.deleteVersion("version-x"); },
         "[DB Service] Error deleting script version: Version not found: version-x"},
        {"rename missing", [&] { return versions.renameVersion("version-x", "New"); },
         "[DB Service] Error updating version title: Version not found: version-x"},
        {"rename blank", [&] { return versions.renameVersion(recordId(v), "  "); },
         "[DB Service] Error updating version title: Version title is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        const VersionChangeResult r = c.run();
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(logs.contains(c.log)) << logs.lines().join('\n').toStdString();
    }
    EXPECT_TRUE(queuedSummary().isEmpty());
    EXPECT_EQ(stringField(*db->findById(Collection::ScriptVersions, recordId(v)), "title"), "Version 1");
}

TEST_F(VersionServiceTest, RenameQueuesTheTitleAndDeleteQueuesTheRemoteDelete)
{
    const Record v = create();
    clearQueue();
    scheduler.advance(500);

    LogCapture logs;
    ASSERT_TRUE(versions.renameVersion(recordId(v), "Table read").success);
    const Record stored = *db->findById(Collection::ScriptVersions, recordId(v));
    EXPECT_EQ(stringField(stored, "title"), "Table read");
    EXPECT_EQ(stringField(stored, "syncStatus"), "pending");
    EXPECT_EQ(intField(stored, "localModifiedAt"), scheduler.nowMs());
    EXPECT_TRUE(logs.contains("[Version Service] Renamed version: " + recordId(v) + " to \"Table read\""));
    std::vector<SyncQueueItem> items = flushedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].operation, SyncOperation::Update);
    ASSERT_TRUE(items[0].data);
    // The push carries just the id and the new title; the content is not sent again.
    EXPECT_EQ(QString::fromStdString(items[0].data->dump()),
              QString::fromStdString(Record{{"id", recordId(v)}, {"title", "Table read"}}.dump()));

    ASSERT_TRUE(versions.deleteVersion(recordId(v)).success);
    EXPECT_FALSE(db->findById(Collection::ScriptVersions, recordId(v)));
    EXPECT_TRUE(logs.contains("[Version Service] Deleted version: " + recordId(v)));
    EXPECT_EQ(queuedSummary().last(), "delete script_versions/" + recordId(v));
}

class VersionPruningTest : public VersionServiceTest {
protected:
    // 200 snapshots within the last hour before now, which thinning never touches.
    void putRecentVersions(qint64 now)
    {
        // Snapshot i lies 3,600 - i seconds before now, so they run from a full hour back to 3,401
        // seconds back. Numbers start at 1000, clear of those that the tests give to older
        // snapshots.
        std::vector<Record> recent;
        for (int i = 0; i < 200; ++i)
            recent.push_back(storedVersion(QStringLiteral("recent-%1").arg(i), 1000 + i, now - kHour + i * 1000));
        db->insertMany(Collection::ScriptVersions, recent);
    }

    // Limited to script-1, so a snapshot of another script does not show up. Returning a set makes
    // comparisons independent of the order in which the database answers.
    std::set<QString> storedIds() const
    {
        std::set<QString> ids;
        for (const Record& v : db->find(Collection::ScriptVersions, Selector().eq("scriptId", "script-1")))
            ids.insert(recordId(v));
        return ids;
    }
};

TEST_F(VersionPruningTest, KeepsDailyForAMonthWeeklyForAYearAndNothingOlder)
{
    // Sunday 2026-12-20, 12:30 UTC. The older snapshots sit at noon UTC, so the local calendar day is the
    // UTC one in any zone within eleven hours of UTC.
    const qint64 now = QDateTime(QDate(2026, 12, 20), QTime(12, 30), Qt::UTC).toMSecsSinceEpoch();
    scheduler.advance(now - scheduler.nowMs());
    putRecentVersions(now);
    std::vector<Record> older;
    // Two snapshots for each of 400 days make 800. With the 200 recent ones, script-1 has 1000.
    for (int d = 1; d <= 400; ++d) {
        const qint64 noon = QDateTime(QDate(2026, 12, 20).addDays(-d), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        older.push_back(storedVersion(QStringLiteral("day-%1").arg(d), d, noon));
        // A second one earlier the same day never survives: the newer of the day or week wins.
        older.push_back(storedVersion(QStringLiteral("early-%1").arg(d), 500 + d, noon - 2 * kHour));
    }
    db->insertMany(Collection::ScriptVersions, older);
    db->upsert(Collection::ScriptVersions, storedVersion("other-script", 1, 5, "script-2"));

    std::set<QString> expected;
    for (int i = 0; i < 200; ++i)
        expected.insert(QStringLiteral("recent-%1").arg(i));
    for (int d = 1; d <= 29; ++d) // younger than 30 days: one a day
        expected.insert(QStringLiteral("day-%1").arg(d));
    // From 30 days on, one a week: weeks run Sunday to Saturday, and now is a Sunday, so day d lies in
    // week ceil(d / 7) back. Day 29 (daily) shares week 5 with day 30; day 365 is past the year.
    expected.insert(QStringLiteral("day-30"));
    // The newest day in week w is 7 * (w - 1) + 1, which is day 36 for week 6 and day 358 for week
    // 52. These 47 weeks and day-30 make 48, so 277 snapshots survive and 723 go.
    for (int week = 6; week <= 52; ++week)
        expected.insert(QStringLiteral("day-%1").arg(7 * (week - 1) + 1));
    ASSERT_EQ(expected.size(), 200u + 29 + 48);

    LogCapture logs;
    const PruneResult r = versions.pruneVersions("script-1");
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(storedIds(), expected);
    EXPECT_EQ(r.removedIds.size(), 1000 - 277);
    EXPECT_TRUE(logs.contains("[Version Service] Pruning 723 old versions for script script-1"));
    EXPECT_TRUE(db->findById(Collection::ScriptVersions, "other-script"));
    // Thinning is local: the backend keeps its copies.
    EXPECT_TRUE(queuedSummary().isEmpty());

    // A second pass finds nothing more to drop.
    LogCapture again;
    // Each survivor from the older days is already the single pick of its day or week, so pruning
    // again must change nothing.
    EXPECT_TRUE(versions.pruneVersions("script-1").removedIds.isEmpty());
    EXPECT_FALSE(again.contains("Pruning"));
}

TEST_F(VersionPruningTest, KeepsOneOfTenSnapshotsFromTheSameDayThreeWeeksAgo)
{
    // Jumps 500 days ahead, so that even the oldest snapshot, 59 days before now, lies after the
    // time at which the test began.
    const qint64 now = scheduler.nowMs() + 500 * kDay;
    scheduler.advance(now - scheduler.nowMs());
    putRecentVersions(now);
    std::vector<Record> older;
    // The ten are one minute apart: same-day-0 lies 21 days and 10 minutes back, same-day-9 21
    // days and 1 minute.
    for (int i = 0; i < 10; ++i) // newest is same-day-9
        older.push_back(storedVersion(QStringLiteral("same-day-%1").arg(i), 100 + i,
                                      now - 21 * kDay - 10 * 60'000 + i * 60'000));
    for (int i = 0; i < 20; ++i) // one a day, 40 days ago and older: thinned to weekly
        older.push_back(storedVersion(QStringLiteral("old-%1").arg(i), 1 + i, now - (40 + i) * kDay));
    db->insertMany(Collection::ScriptVersions, older);
    ASSERT_EQ(db->count(Collection::ScriptVersions), 230);

    ASSERT_TRUE(versions.pruneVersions("script-1").success);
    const std::set<QString> ids = storedIds();
    int sameDay = 0;
    for (const QString& id : ids)
        sameDay += id.startsWith("same-day-");
    EXPECT_EQ(sameDay, 1);
    EXPECT_TRUE(ids.count("same-day-9"));
    int oldKept = 0;
    for (const QString& id : ids)
        oldKept += id.startsWith("old-");
    // Twenty consecutive days touch three or four calendar weeks, depending on the weekday they
    // start on. The bounds leave room for both.
    EXPECT_GE(oldKept, 2);
    EXPECT_LE(oldKept, 4);
}

TEST_F(VersionPruningTest, LeavesTwoHundredAlone)
{
    putRecentVersions(scheduler.nowMs());
    // This one belongs to script-2, so script-1 stays at exactly 200 although the collection holds
    // 201.
    db->upsert(Collection::ScriptVersions, storedVersion("older", 1, scheduler.nowMs() - 2 * kDay, "script-2"));
    LogCapture logs;
    const PruneResult r = versions.pruneVersions("script-1");
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.removedIds.isEmpty());
    EXPECT_EQ(db->count(Collection::ScriptVersions), 201);
    EXPECT_FALSE(logs.contains("Pruning"));
}

} // namespace
