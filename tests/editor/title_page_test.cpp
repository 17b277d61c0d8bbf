#include "editor/title_page_controller.h"

#include "common/log.h"
#include "editor/script_store.h"
#include "storage/local_db_fixture.h"
#include "storage/record_access.h"
#include "storage/script_metadata_service.h"
#include "storage/sqlite_connection.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A real database whose writes fail at once while another connection holds the lock.
class TitlePageEditing : public ::testing::Test {
protected:
    test::LocalDbFixture f{DatabaseOptions{0}};
    RecordAccess access{*f.db, f.writer, f.queue, f.scheduler};
    ScriptMetadataService metadata{access};
    ScriptStore store;
    TitlePageController controller{store, metadata, f.scheduler};
    LogCapture log;

    void open(const QString& scriptId, const std::optional<ScriptTitlePage>& page)
    {
        store.setActiveScript(scriptId, QString(), std::nullopt);
        store.setTitlePage(page);
    }
    std::optional<Record> stored(const QString& scriptId) { return metadata.getMetadata(scriptId); }
    int saves() const { return log.count(QStringLiteral("[TitlePagePlugin] Saved metadata to database")); }
};

TEST_F(TitlePageEditing, OpeningNeverWritesAndTheDefaultsComeFromTheScript)
{
    ScriptTitlePage page;
    page.title = QStringLiteral("Night Train");
    open(QStringLiteral("s1"), page);
    f.scheduler.advance(2000);
    EXPECT_FALSE(stored(QStringLiteral("s1")));

    store.clearTitlePage();
    controller.ensureTitlePage();
    EXPECT_EQ(store.titlePage(), ScriptTitlePage::untitled()) << "an open script with no title page";
    f.scheduler.advance(2000);
    EXPECT_FALSE(stored(QStringLiteral("s1"))) << "the default is not a change";
    EXPECT_EQ(saves(), 0);
}

TEST_F(TitlePageEditing, KeystrokesWithinTheDelayWriteOnce)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    for (const char* typed : {"A", "An", "Ann"}) {
        controller.editField(QStringLiteral("author"), QString::fromLatin1(typed));
        EXPECT_EQ(store.titlePage()->author, QString::fromLatin1(typed)) << "the store changes at once";
        f.scheduler.advance(200);
    }
    EXPECT_EQ(saves(), 0);
    f.scheduler.advance(TitlePageController::SAVE_DELAY);
    EXPECT_EQ(saves(), 1);
    const std::optional<Record> record = stored(QStringLiteral("s1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(stringField(*record, "id"), "metadata-s1");
    EXPECT_EQ(stringField(*record, "author"), "Ann");
    EXPECT_EQ(stringField(*record, "title"), "UNTITLED");
    EXPECT_EQ(stringField(*record, "basedOn"), "") << "absent fields are written as empty strings";
    EXPECT_EQ(record->value("syncStatus", std::string()), "pending") << "marked for sync";
    f.scheduler.advance(5000);
    EXPECT_EQ(saves(), 1);
}

TEST_F(TitlePageEditing, AContactOfTwoLinesIsStoredWithALineFeed)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    controller.editField(QStringLiteral("contactInfo"), QStringLiteral("ann@example.org\n555 0100"));
    f.scheduler.advance(TitlePageController::SAVE_DELAY);
    ASSERT_TRUE(stored(QStringLiteral("s1")));
    EXPECT_EQ(stringField(*stored(QStringLiteral("s1")), "contactInfo"), "ann@example.org\n555 0100");
}

TEST_F(TitlePageEditing, AFailedWriteIsRetriedWithTheNextChange)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    auto blocker = std::make_unique<SqliteConnection>(f.path);
    blocker->exec("BEGIN IMMEDIATE");
    controller.editField(QStringLiteral("title"), QStringLiteral("Draft"));
    f.scheduler.advance(TitlePageController::SAVE_DELAY);
    EXPECT_TRUE(log.contains(QStringLiteral("[TitlePagePlugin] Failed to save metadata:")));
    EXPECT_TRUE(controller.hasUnsavedChange());
    blocker->exec("COMMIT");
    blocker.reset();

    f.scheduler.advance(5000);
    EXPECT_FALSE(stored(QStringLiteral("s1"))) << "no retry on a timer of its own";
    controller.editField(QStringLiteral("draftDate"), QStringLiteral("May 2026"));
    f.scheduler.advance(TitlePageController::SAVE_DELAY);
    ASSERT_TRUE(stored(QStringLiteral("s1")));
    EXPECT_EQ(stringField(*stored(QStringLiteral("s1")), "title"), "Draft");
    EXPECT_FALSE(controller.hasUnsavedChange());
}

TEST_F(TitlePageEditing, SwitchingScriptsWritesThePendingChangeForTheScriptItWasTypedIn)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    controller.editField(QStringLiteral("copyright"), QStringLiteral("(c) Ann"));
    open(QStringLiteral("s2"), ScriptTitlePage::untitled());
    ASSERT_TRUE(stored(QStringLiteral("s1")));
    EXPECT_EQ(stringField(*stored(QStringLiteral("s1")), "copyright"), "(c) Ann");
    f.scheduler.advance(2000);
    EXPECT_FALSE(stored(QStringLiteral("s2")));

    store.setActiveScript(std::nullopt, std::nullopt, std::nullopt);
    store.clearTitlePage();
    controller.editField(QStringLiteral("title"), QStringLiteral("x"));
    EXPECT_FALSE(store.titlePage()) << "edits are ignored while no script is open";
}

} // namespace
