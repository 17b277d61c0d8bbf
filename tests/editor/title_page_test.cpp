/*
 * Checks that title page edits reach the store at once and the database later, first without
 * widgets and then through the panel in a real editor. An edit goes through the controller into
 * the store, waits on a manual scheduler, and is then written by the metadata service under the
 * script's id. The tests therefore edit, advance the clock, and look at the record and the log. A
 * script has to be open before an edit counts, and opening another one forces the waiting edit out
 * first.
 */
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
    // Declared first because access, metadata and controller below are built from its parts;
    // members are destroyed in reverse order, so the database goes last.
    test::LocalDbFixture f{DatabaseOptions{0}};
    RecordAccess access{*f.db, f.writer, f.queue, f.scheduler};
    ScriptMetadataService metadata{access};
    ScriptStore store;
    TitlePageController controller{store, metadata, f.scheduler};
    LogCapture log;

    // Mimics opening a script: the id becomes active first, then the page is put straight into the
    // store. It does not pass through the controller's editField, so it must not count as an edit.
    void open(const QString& scriptId, const std::optional<ScriptTitlePage>& page)
    {
        store.setActiveScript(scriptId, QString(), std::nullopt);
        store.setTitlePage(page);
    }
    std::optional<Record> stored(const QString& scriptId) { return metadata.getMetadata(scriptId); }
    // Counts log lines instead of reading the record, because a second write of the same values
    // would leave the record looking the same.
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
    // The store has no page now while s1 stays open, so ensureTitlePage has to fill in the default
    // itself, and no record may come of it.
    controller.ensureTitlePage();
    EXPECT_EQ(store.titlePage(), ScriptTitlePage::untitled()) << "an open script with no title page";
    f.scheduler.advance(2000);
    EXPECT_FALSE(stored(QStringLiteral("s1"))) << "the default is not a change";
    EXPECT_EQ(saves(), 0);
}

TEST_F(TitlePageEditing, KeystrokesWithinTheDelayWriteOnce)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    // The edits fall at 0, 200 and 400 ms, and the clock stands at 600 ms after the loop with
    // nothing saved, so the three values end up in one write holding the last one, Ann.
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
    // Five more seconds show that no second save was left waiting.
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

TEST_F(TitlePageEditing, AFailedWriteIsShownAndRetriedOnItsOwnUntilItSucceeds)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    // BEGIN IMMEDIATE takes SQLite's write lock without changing anything, so the controller's
    // write fails for as long as this connection keeps its transaction open.
    auto blocker = std::make_unique<SqliteConnection>(f.path);
    blocker->exec("BEGIN IMMEDIATE");
    controller.editField(QStringLiteral("title"), QStringLiteral("Draft"));
    f.scheduler.advance(TitlePageController::SAVE_DELAY);
    EXPECT_TRUE(log.contains(QStringLiteral("[TitlePagePlugin] Failed to save metadata:")));
    EXPECT_TRUE(controller.hasUnsavedChange());
    EXPECT_TRUE(store.writeHealth().isFailing());
    blocker->exec("COMMIT");
    blocker.reset();

    // The failure came at the end of the earlier advance, so the retry is due 1000 ms after it:
    // nothing at 999, the record at 1000. The lock has to be released before this point, or the
    // retry would fail too.
    f.scheduler.advance(999);
    EXPECT_FALSE(stored(QStringLiteral("s1")));
    f.scheduler.advance(1);
    ASSERT_TRUE(stored(QStringLiteral("s1"))) << "retried 1 s after the failure, with no new keystroke";
    EXPECT_EQ(stringField(*stored(QStringLiteral("s1")), "title"), "Draft");
    EXPECT_FALSE(controller.hasUnsavedChange());
    EXPECT_FALSE(store.writeHealth().isFailing());
}

TEST_F(TitlePageEditing, SwitchingScriptsWritesThePendingChangeForTheScriptItWasTypedIn)
{
    open(QStringLiteral("s1"), ScriptTitlePage::untitled());
    controller.editField(QStringLiteral("copyright"), QStringLiteral("(c) Ann"));
    // No time has passed since the edit, so the record for s1 can only come from the switch
    // itself. It must carry the old id although the store is moving on to s2.
    open(QStringLiteral("s2"), ScriptTitlePage::untitled());
    ASSERT_TRUE(stored(QStringLiteral("s1")));
    EXPECT_EQ(stringField(*stored(QStringLiteral("s1")), "copyright"), "(c) Ann");
    f.scheduler.advance(2000);
    EXPECT_FALSE(stored(QStringLiteral("s2")));

    // Expands the page first, so that the check below proves a reset on opening and not just a
    // value that was never changed.
    store.setTitlePageCollapsed(false);
    open(QStringLiteral("s3"), ScriptTitlePage::untitled());
    EXPECT_TRUE(store.isTitlePageCollapsed()) << "an opened script starts collapsed";

    store.setActiveScript(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(store.titlePage()) << "no script, no title page";
    controller.editField(QStringLiteral("title"), QStringLiteral("x"));
    EXPECT_FALSE(store.titlePage()) << "edits are ignored while no script is open";
}

} // namespace

#include "editor/screenplay_layout.h"
#include "editor/ui/title_page_panel.h"

#include "editor_flow_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Puts the panel into a real editor backed by a real database. The controller here waits on the
// scheduler inherited from EditorFlow, not on f.scheduler, so a save is triggered by advancing the
// inherited one.
class TitlePagePanelFlow : public test::EditorFlow {
protected:
    test::LocalDbFixture f{DatabaseOptions{0}};
    RecordAccess access{*f.db, f.writer, f.queue, f.scheduler};
    ScriptMetadataService metadata{access};
    TitlePageController controller{store, metadata, scheduler};
    TitlePagePanel* panel = nullptr;
    LogCapture log;

    void SetUp() override
    {
        // The script is loaded before the panel is built and brings no title page, so the tests
        // start from the default one.
        load({"action:|Night."});
        panel = new TitlePagePanel(store, controller);
        editor.setHeaderWidget(panel);
    }
};

TEST_F(TitlePagePanelFlow, ShowsTheTitlePageAboveTheTextAndTypesIntoTheStore)
{
    EXPECT_EQ(store.titlePage(), ScriptTitlePage::untitled()) << "an open script without a title page";
    EXPECT_FALSE(panel->isExpanded());
    EXPECT_GE(editor.screenplayLayout()->blockFrame(editor.document()->firstBlock()).text.top(), panel->height())
        << "the first line starts under the panel";

    panel->setExpanded(true);
    // The casts also check the kind of widget: author is a one-line field, while contactInfo is a
    // multi-line one in which Return adds a line feed.
    auto* author = qobject_cast<QLineEdit*>(panel->field(QStringLiteral("author")));
    ASSERT_TRUE(author);
    QTest::keyClicks(author, QStringLiteral("Ann"));
    EXPECT_EQ(store.titlePage()->author, QStringLiteral("Ann"));
    EXPECT_EQ(doc().serialize().contains(QStringLiteral("Ann")), false) << "keys in a field never reach the script";
    // Three key presses with no clock step between them end in a single save.
    scheduler.advance(TitlePageController::SAVE_DELAY);
    EXPECT_EQ(log.count(QStringLiteral("[TitlePagePlugin] Saved metadata to database")), 1);

    auto* contact = qobject_cast<QPlainTextEdit*>(panel->field(QStringLiteral("contactInfo")));
    ASSERT_TRUE(contact);
    QTest::keyClicks(contact, QStringLiteral("a@b.org"));
    QTest::keyClick(contact, Qt::Key_Return);
    QTest::keyClicks(contact, QStringLiteral("555"));
    EXPECT_EQ(store.titlePage()->contactInfo, QStringLiteral("a@b.org\n555"));
}

TEST_F(TitlePagePanelFlow, EscapeCollapsesFromTheEditorButNotFromAField)
{
    panel->setExpanded(true);
    // Both kinds of field are tried because they are different Qt widgets, each with key handling
    // of its own.
    QTest::keyClick(panel->field(QStringLiteral("author")), Qt::Key_Escape);
    EXPECT_TRUE(panel->isExpanded()) << "Escape inside a field";
    QTest::keyClick(panel->field(QStringLiteral("contactInfo")), Qt::Key_Escape);
    EXPECT_TRUE(panel->isExpanded());
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(panel->isExpanded()) << "Escape while typing in the editor";
    EXPECT_TRUE(store.isTitlePageCollapsed());
}

TEST_F(TitlePagePanelFlow, TheToggleRowAndDownExpand)
{
    // From collapsed, Space expands, Return collapses and Down expands again. The accessible name
    // tells what the next press will do, not the current state, so it has to change with each
    // toggle.
    QWidget* toggle = panel->toggleRow();
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Expand title page"));
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(panel->isExpanded());
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Collapse title page"));
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_FALSE(panel->isExpanded());
    QTest::keyClick(toggle, Qt::Key_Down);
    EXPECT_TRUE(panel->isExpanded()) << "Down on the toggle toggles";
    panel->setExpanded(false);
    // This key goes to the panel itself and not to its toggle row, so it covers a separate path to
    // the same result.
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_TRUE(panel->isExpanded()) << "Down anywhere in the collapsed panel expands";
}

} // namespace
