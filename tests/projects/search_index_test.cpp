/*
 * Checks that the texts derived for searching keep in step with the stored scripts, and that a
 * search over them answers as a search reading every content does. The first tests write, change
 * or remove a script, through the content store or directly in the database, and look at both the
 * index row and the search results. The agreement test builds a random library and compares
 * service.search() with service.searchContents() after each stage of changes. Its stages build on
 * one another, so their order matters.
 */
#include "search_fixture.h"

#include "storage/backup_service.h"
#include "storage/sqlite_connection.h"
#include "storage/version_service.h"

#include <gtest/gtest.h>

#include <random>

namespace lumora::test {
namespace {

using Elements = std::vector<FixtureElement>;

class SearchIndexTest : public ::testing::Test, public SearchFixture {
protected:
    // Looks at the row itself. A search still finds a text whose row was dropped, so its results
    // alone would not show that the row is gone.
    bool indexed(const QString& id) { return index.texts().indexedIds().contains(id); }
};

TEST_F(SearchIndexTest, RowsFollowEveryWriteOfTheContentAndOnlyThose)
{
    script("script-a", "Alpha", {{"action", "old words"}});
    ASSERT_EQ(find("old words").size(), 1u);
    ASSERT_TRUE(indexed("script-a"));

    // Bookkeeping and renames leave the row; a write of the text past the content store (a pull) drops it.
    db->setFields(Collection::Scripts, "script-a", Record{{"syncStatus", "synced"}, {"title", "Renamed"}});
    EXPECT_TRUE(indexed("script-a"));
    // The row outlived the rename, yet the result carries the new title, so the title must not
    // come from what was derived earlier.
    EXPECT_EQ(find("old words")[0].scriptTitle, "Renamed");
    db->setFields(Collection::Scripts, "script-a", Record{{"content", documentOf({{"action", "new words"}})}});
    // This has to come before the searches below, which must find the new text although no row is
    // there at this point.
    EXPECT_FALSE(indexed("script-a"));
    EXPECT_TRUE(find("old words").empty());
    EXPECT_EQ(find("new words").size(), 1u);

    db->remove(Collection::Scripts, "script-a");
    EXPECT_FALSE(indexed("script-a"));
    putScript("script-a", "Back", "project-1"); // the same id again, without text
    EXPECT_TRUE(find("new words").empty());
}

TEST_F(SearchIndexTest, RowOfAContentThatChangedWhileDerivingIsNotKept)
{
    script("script-a", "Alpha", {{"action", "first"}});
    // Keeps the stored form of the first text, as a slow derivation would hold it while the script
    // is being edited.
    const std::optional<QString> stale = stringField(*db->findById(Collection::Scripts, "script-a"), "content");
    setText("script-a", {{"action", "second"}});
    // store() is told which content the row was derived from and refuses when the script now holds
    // another. Otherwise "first" would be found in a script that says "second".
    EXPECT_FALSE(index.texts().store("script-a", stale, {"first", "first", "5"}));
    EXPECT_FALSE(indexed("script-a"));
    EXPECT_TRUE(find("first").empty());
}

TEST_F(SearchIndexTest, OldDatabaseGetsItsRowsOnFirstUse)
{
    script("script-a", "Alpha", {{"action", "kept in an old file"}});
    script("script-b", "Beta", {{"action", "another old one"}});
    // Emptying the rows puts the database in the state of a file from before the index.
    index.texts().clear();
    // The return value counts the rows made: 2 for the two scripts, then 0 because nothing is left
    // to derive.
    EXPECT_EQ(index.refreshAll(), 2);
    EXPECT_EQ(index.refreshAll(), 0);
    EXPECT_EQ(find("old").size(), 2u);
}

TEST_F(SearchIndexTest, ListsMissingFromAnOlderFileAreFilledWhenItOpens)
{
    script("script-a", "Alpha", {{"action", "an old lamp"}});
    note("n1", "script-a", "old lamp note");
    db->withConnection([](SqliteConnection& c) {
        c.exec("DROP TABLE _lumora_search_scripts; DROP TABLE _lumora_search_notes; DROP TABLE _lumora_search_texts; "
               "DROP TABLE _lumora_search_index");
    });
    // The file is closed before it is opened again. From here on the test works through again,
    // reopened and search, as the fixture's own database is closed.
    db->close();
    const std::shared_ptr<Database> again = Database::open(path, scheduler);
    SearchIndex reopened(*again);
    const SearchService search(*again, reopened);
    EXPECT_EQ(ids(search.search({"old lamp", GUEST_ID, 30, {}})), QStringList({"script-script-a-3", "note-n1"}));
}

// A library written, edited, trashed, restored and imported in every way the program writes texts: the
// search over the derived texts answers exactly as a search reading every stored content.
class SearchAgreementTest : public SearchIndexTest {
protected:
    // A fixed seed gives the same library on each run, so a failure can be repeated. The numbers
    // are reduced with % because the standard distributions may differ between library
    // implementations.
    std::mt19937 random{20261221};
    // Some words change under case conversion: "İ" can grow to two characters, "ß" corresponds to
    // "SS", and the capital sigma has two small forms.
    const QStringList words = {"harbour", "lantern", "storm", "keeper", "radio", "İzmir", "straße", "ΟΔΟΣ",
                               "the", "rain", "and", "bell", "tide", "mara"};

    QString sentence(int length)
    {
        QStringList out;
        for (int i = 0; i < length; ++i)
            out.push_back(words[int(random() % unsigned(words.size()))]);
        return out.join(' ');
    }

    Elements randomScript()
    {
        static const QStringList types = {"heading", "action", "character", "dialogue", "parenthetical",
                                          "transition", "outline"};
        Elements elements;
        // Gives 3 to 62 elements, each with 1 to 12 words.
        const int count = 3 + int(random() % 60u);
        for (int i = 0; i < count; ++i)
            elements.push_back({types[int(random() % unsigned(types.size()))], sentence(1 + int(random() % 12u))});
        return elements;
    }

    void expectAgreement(const char* stage)
    {
        // The queries include parts of words ("ra" in "rain"), a match across a space ("e b" in
        // "the bell"), a line break, other spellings of the special words, and "zz", which no word
        // contains.
        for (const QString& query : QStringList{"harbour", "the", "storm keeper", "İzmir", "izmir", "STRASSE", "straße",
                                     "οδος", "ra", "and the", "zz", "e b", "mara\nthe"}) {
            for (const QString& active : {QString(), QStringLiteral("script-3")}) {
                // The small limit cuts long lists short, so both searches must agree on which
                // seven results come first, and in which order.
                for (int limit : {30, 7}) {
                    const SearchQuery q{query, GUEST_ID, limit, active};
                    // A failed ASSERT leaves this helper but not the test, which goes on to its
                    // next stage. The message therefore names the stage and the query.
                    ASSERT_EQ(service.search(q), service.searchContents(q)) << stage << " / " << query.toStdString();
                }
            }
        }
    }
};

TEST_F(SearchAgreementTest, FastSearchAnswersAsReadingEveryContent)
{
    TrashService& trashService = trash;
    VersionService versions(access, content);
    // Script i goes to project i % 4, ten scripts each. Each script has three notes, the last of
    // them resolved.
    for (int i = 0; i < 40; ++i) {
        script(QStringLiteral("script-%1").arg(i), QStringLiteral("Script %1").arg(i), randomScript(),
               QStringLiteral("project-%1").arg(i % 4));
        for (int n = 0; n < 3; ++n)
            note(QStringLiteral("n%1-%2").arg(i).arg(n), QStringLiteral("script-%1").arg(i), sentence(6), n == 2);
    }
    expectAgreement("written");

    for (int i = 0; i < 40; i += 3)
        setText(QStringLiteral("script-%1").arg(i), randomScript());
    ASSERT_TRUE(versions.createSnapshot("script-5", documentOf({{"action", "snapshot text harbour"}}), {}).success);
    trashService.softDeleteScript("script-7");
    // Project-2 holds scripts 2, 6, 10 and so on. Script-7 belongs to project-3, so the two
    // trashings do not overlap.
    trashService.softDeleteProject("project-2");
    expectAgreement("edited and trashed");

    const std::vector<Record> snapshots = versions.listVersions("script-5");
    ASSERT_FALSE(snapshots.empty());
    ASSERT_TRUE(versions.restoreVersion("script-5", recordId(snapshots.front()), QString(), {}, false).success);
    ASSERT_TRUE(trashService.restoreScript("script-7", GUEST_ID).success);
    trashService.restoreProject("project-2");
    trashService.permanentlyDeleteScript("script-9");
    expectAgreement("restored and deleted");

    // A backup of this state, then more edits, then the backup imported on a connection of its own.
    BackupService backups(*db, scheduler, &content);
    // The backup is held as text in memory from here on, so the edits below are not part of it.
    const BackupExportResult exported = backups.exportBackup();
    ASSERT_TRUE(exported.success);
    // Rewrites the odd-numbered scripts except script-9, which was permanently deleted above.
    for (int i = 1; i < 40; i += 2)
        if (i != 9)
            setText(QStringLiteral("script-%1").arg(i), randomScript());
    script("script-new", "New", {{"action", "harbour after the backup"}}, "project-1");
    expectAgreement("edited after the backup");
    const QString file = home.file(QStringLiteral("library.lumora"));
    {
        // The inner block ends the file object's life, which flushes and closes the file before
        // the import reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(exported.text.toUtf8());
    }
    const BackupImportResult imported = BackupService::importOnOwnConnection(
        path, scheduler.nowMs(), {}, file, BackupImportMode::Replace, nullptr);
    ASSERT_TRUE(imported.success) << imported.error.toStdString();
    // The import wrote through another connection, past this content store, so texts cached before
    // it must be dropped ahead of the comparison.
    content.clearCaches();
    expectAgreement("backup imported");
}

} // namespace
} // namespace lumora::test
