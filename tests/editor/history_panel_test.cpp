/*
 * Exercises the panel that lists a script's snapshots and creates, restores, renames and deletes
 * them through dialogs. A click goes from the panel to the version history, on to the service and
 * its records, and comes back as rows, a body state and a toast, so the tests check both the
 * widgets and what was stored. Snapshot ages come from the fixture's scheduler, which the tests
 * advance by hand. Failures are provoked by going around the panel: deleting a version directly in
 * the service, or making a script active whose id cannot be stored.
 */
#include "editor/ui/history_panel.h"

#include "editor/script_store.h"
#include "editor/ui/history_dialogs.h"
#include "editor/ui/version_row.h"
#include "editor/version_history.h"
#include "kit/notifier.h"
#include "kit/ui/theme.h"
#include "storage/record_services_fixture.h"
#include "storage/version_service.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr qint64 kMinute = 60 * 1000;

// Serializes a document with a single action paragraph of numbered words: 3 gives "w0 w1 w2". The
// word count thereby serves as a fingerprint that tells which content was saved or restored.
QString documentWithWords(int words)
{
    QStringList list;
    for (int i = 0; i < words; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    const Record block{{"type", "script-paragraph"}, {"scriptType", "action"},
                       {"children", Record::array({Record{{"type", "text"}, {"text", list.join(' ')}}})}};
    return QString::fromStdString(Record{{"root", Record{{"children", Record::array({block})}}}}.dump());
}

struct Toast {
    ToastKind kind;
    QString text;
};

class HistoryPanelTest : public ::testing::Test, public RecordServicesFixture {
protected:
    HistoryPanelTest()
    {
        // The body runs after all members are built, so the notifier and panel already exist here.
        // The project and script records are in place before a version is made for them.
        putProject("project-1", "P", true, GUEST_ID);
        putScript("script-1", "One", "project-1");
        QObject::connect(&notifier, &Notifier::toast,
                         [this](ToastKind kind, const QString& text) { toasts.push_back({kind, text}); });
        panel.resize(340, 720);
        // Shown for real, because the tests ask isVisible of dialogs and of the restoring cover,
        // and a child of a hidden parent is not visible.
        panel.show();
    }

    void open(int words = 40)
    {
        // A negative count stands for a script without content. The script is made active before
        // its versions are loaded.
        store.setActiveScript("script-1", words < 0 ? QString() : documentWithWords(words), std::nullopt);
        history.loadVersions("script-1");
    }

    // Snapshots 37 minutes apart, the newest 42 minutes ago.
    void makeVersions(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Every third snapshot, starting with the first, is automatic. The counts grow with i,
            // so each row can be told apart: for i = 11 they are 21 scenes, 4 + 11 / 2 = 9
            // characters and 1200 + 3850 = 5050 words.
            VersionOptions options;
            options.title = i % 3 == 0 ? QStringLiteral("Autosave") : QStringLiteral("Draft %1").arg(i + 1);
            options.isAutoSave = i % 3 == 0;
            options.sceneCount = 10 + i;
            options.characterCount = 4 + i / 2;
            options.wordCount = 1200 + i * 350;
            service.createScriptVersion("script-1", documentWithWords(10 + i), options);
            scheduler.advance(37 * kMinute);
        }
        // The loop has already added 37 minutes after the newest snapshot; these 5 make it 42.
        scheduler.advance(5 * kMinute);
        history.loadVersions("script-1");
    }

    // Returns the open dialog if it is of type T. A wrong or missing one is recorded as a failure
    // but does not stop the test, so callers can still receive null.
    template <typename T>
    T* dialog()
    {
        auto* d = qobject_cast<T*>(panel.currentDialog());
        EXPECT_NE(d, nullptr);
        return d;
    }

    // Asks the panel afresh on each call, so the answer follows a changed list. An index past the
    // end gives null.
    VersionRow* row(int i) const { return panel.rows().value(i); }
    QString rowText(int i, const char* name) const
    {
        // The row must exist; only a missing label is tolerated and reads as empty text.
        const auto* label = row(i)->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    }
    QString lastToast() const { return toasts.empty() ? QString() : toasts.back().text; }

    // The order is a dependency chain: the history holds on to the service and store, and the
    // panel uses store, history and notifier. Being last, the panel is destroyed first.
    ScriptStore store;
    VersionService service{access, content};
    VersionHistory history{service, store, [] { return GUEST_ID; }};
    Notifier notifier;
    std::vector<Toast> toasts;
    HistoryPanel panel{store, history, notifier, scheduler};
};

TEST_F(HistoryPanelTest, ShowsWhatThereIsToShow)
{
    EXPECT_EQ(panel.bodyState(), "noScript");
    EXPECT_FALSE(panel.createButton()->isVisibleTo(&panel));

    open();
    EXPECT_EQ(panel.bodyState(), "empty");
    // isVisibleTo asks whether the widget would show if the panel did, which leaves the panel's
    // own visibility out of it.
    EXPECT_FALSE(panel.countLabel()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.createButton()->isVisibleTo(&panel));
    EXPECT_EQ(panel.createButton()->toolTip(), "Create snapshot");

    makeVersions(12);
    EXPECT_EQ(panel.bodyState(), "list");
    EXPECT_EQ(panel.countLabel()->text(), "12");
    ASSERT_EQ(panel.rows().size(), 12);
    // Newest first, badge on automatic snapshots only, time relative to the virtual now.
    EXPECT_EQ(row(0)->title(), "Draft 12");
    // Ages grow by 37 minutes per row and are rounded down to whole hours: 42, then 79 for "1 hour
    // ago", and row 3 at 42 + 3 * 37 = 153 for "2 hours ago".
    EXPECT_EQ(rowText(0, "versionTime").toStdString(), "42 minutes ago");
    EXPECT_EQ(rowText(1, "versionTime").toStdString(), "1 hour ago");
    EXPECT_EQ(rowText(3, "versionTime").toStdString(), "2 hours ago");
    EXPECT_EQ(row(0)->findChild<QLabel*>("autoBadge"), nullptr);
    // Row 2 is the snapshot with i = 9, a multiple of three and therefore automatic; row 0 with i
    // = 11 is manual.
    ASSERT_NE(row(2)->findChild<QLabel*>("autoBadge"), nullptr);
    EXPECT_EQ(row(2)->findChild<QLabel*>("autoBadge")->text(), "Auto");
    EXPECT_EQ(row(0)->findChild<QWidget*>("sceneCount")->toolTip(), "21 scenes");
    EXPECT_EQ(row(0)->findChild<QWidget*>("characterCount")->toolTip(), "9 characters");
    EXPECT_EQ(row(0)->findChild<QWidget*>("wordCount")->toolTip(), "5,050 words");

    const QList<QAction*> actions = row(0)->menu()->actions();
    // The separator counts as an action, so Delete has index 3. Other tests trigger the entries by
    // these indices.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Restore");
    EXPECT_EQ(actions[1]->text(), "Rename");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Delete");

    store.setActiveScript(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(panel.bodyState(), "noScript");
}

TEST(RelativeTime, NamesTheDistanceAndFallsBackToTheDate)
{
    // A fixed moment passed in as now, so the results do not depend on the clock.
    const qint64 now = 1'800'000'000'000;
    const struct {
        qint64 agoMs;
        const char* text;
    } cases[] = {
        {0, "just now"},         {59'000, "just now"},        {60'000, "1 minute ago"},
        {59 * kMinute, "59 minutes ago"}, {60 * kMinute, "1 hour ago"}, {23 * 60 * kMinute, "23 hours ago"},
        {24 * 60 * kMinute, "yesterday"}, {6 * 24 * 60 * kMinute, "6 days ago"},
    };
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    for (const auto& c : cases)
        EXPECT_EQ(relativeTimeText(now - c.agoMs, now, locale), c.text) << c.agoMs;
    // Eight days back is given as a date. The expected text is built in local time with the same
    // locale, so it holds in whatever time zone the test runs.
    const qint64 old = now - 8 * 24 * 60 * kMinute;
    EXPECT_EQ(relativeTimeText(old, now, locale),
              locale.toString(QDateTime::fromMSecsSinceEpoch(old).toLocalTime(), QLocale::LongFormat));
}

TEST_F(HistoryPanelTest, CreatingASnapshotThroughItsDialog)
{
    open();
    QTest::mouseClick(panel.findChild<QPushButton*>("emptyCreateButton"), Qt::LeftButton);
    auto* create = dialog<NameDialog>();
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isVisible());
    EXPECT_EQ(create->field()->placeholderText(), "Snapshot name (optional)");
    // The spaces around the name are there to be trimmed; the stored title below has none.
    QTest::keyClicks(create->field(), "  Before the rewrite ");
    QTest::keyClick(create->field(), Qt::Key_Return);
    ASSERT_EQ(store.scriptVersions().size(), 1u);
    EXPECT_EQ(stringField(store.scriptVersions()[0], "title"), "Before the rewrite");
    EXPECT_FALSE(boolField(store.scriptVersions()[0], "isAutoSave"));
    EXPECT_EQ(intField(store.scriptVersions()[0], "wordCount"), 40);
    EXPECT_EQ(lastToast(), "Snapshot created successfully");
    EXPECT_EQ(toasts.back().kind, ToastKind::Success);
    // Success closes the dialog and empties its field, so the next snapshot does not start with
    // the old name.
    EXPECT_FALSE(create->isVisible());
    EXPECT_TRUE(create->field()->text().isEmpty());
    EXPECT_EQ(panel.bodyState(), "list");

    // An empty name gives the default title; the header button opens the same dialog.
    QTest::mouseClick(panel.createButton(), Qt::LeftButton);
    create = dialog<NameDialog>();
    QTest::mouseClick(create->actionButton(), Qt::LeftButton);
    EXPECT_EQ(stringField(store.scriptVersions()[0], "title"), "Version 2");
    EXPECT_EQ(panel.countLabel()->text(), "2");

    // The button is disabled while a snapshot is being made, and reads "Creating..." in the dialog.
    QTest::mouseClick(panel.createButton(), Qt::LeftButton);
    create = dialog<NameDialog>();
    QString buttonDuring;
    bool headerEnabledDuring = true;
    // The snapshot is made within the click, so the busy state is over when mouseClick returns and
    // has to be caught from the signal. Qt calls slots in the order they were connected, so those
    // the panel connected when it was built run before this one.
    QObject::connect(&store, &ScriptStore::isCreatingVersionChanged, [&](bool creating) {
        if (creating) {
            buttonDuring = create->actionButton()->text();
            headerEnabledDuring = panel.createButton()->isEnabled();
        }
    });
    QTest::mouseClick(create->actionButton(), Qt::LeftButton);
    EXPECT_EQ(buttonDuring, "Creating...");
    EXPECT_FALSE(headerEnabledDuring);
    EXPECT_TRUE(panel.createButton()->isEnabled());
}

TEST_F(HistoryPanelTest, CreateRefusalsAndFailuresAreToasts)
{
    const struct {
        const char* name;
        bool openScript;
        int words;
        bool breakStorage;
        const char* toast;
    } cases[] = {
        {"no script", false, 0, false, "No script selected"},
        {"empty content", true, -1, false, "Cannot create snapshot of empty script"},
        {"storage refuses", true, 10, true, "Failed to create snapshot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one toast can be demanded: a refusal must not be
        // reported twice.
        toasts.clear();
        if (c.openScript)
            open(c.words);
        else
            store.setActiveScript(std::nullopt, std::nullopt, std::nullopt);
        // A script id longer than the records allow: the snapshot cannot be stored.
        if (c.breakStorage)
            store.setActiveScript(QString(200, QLatin1Char('x')), documentWithWords(10), std::nullopt);
        panel.openCreateDialog();
        auto* create = dialog<NameDialog>();
        QTest::mouseClick(create->actionButton(), Qt::LeftButton);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].text, c.toast);
        EXPECT_EQ(toasts[0].kind, ToastKind::Error);
        EXPECT_TRUE(create->isVisible()); // the dialog stays for another try
    }
}

TEST_F(HistoryPanelTest, RestoringTakesABackupFirstAndCoversThePanel)
{
    open(40);
    // Adds snapshots of 10, 11 and 12 words directly through the service; the editor content stays
    // at 40 words, which is how the backup is recognised later.
    makeVersions(3);
    const QString target = row(2)->versionId(); // the oldest, "Autosave" with 10 words
    row(2)->menu()->actions()[0]->trigger();
    auto* confirm = dialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->windowTitle(), "Restore Version");
    bool coveredDuring = false;
    // The restore also finishes within the click, so the cover can only be seen up while the
    // signal reports the start.
    QObject::connect(&store, &ScriptStore::isRestoringVersionChanged, [&](bool restoring) {
        if (restoring)
            coveredDuring = panel.restoringCover()->isVisible();
    });
    QTest::mouseClick(confirm->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(coveredDuring);
    EXPECT_FALSE(panel.restoringCover()->isVisible());
    EXPECT_EQ(lastToast(), "Restored to \"Autosave\"");
    // The backup of the 40 words comes first in the list, manual and titled "Autosave".
    ASSERT_EQ(store.scriptVersions().size(), 4u);
    EXPECT_EQ(stringField(store.scriptVersions()[0], "title"), "Autosave");
    EXPECT_FALSE(boolField(store.scriptVersions()[0], "isAutoSave"));
    EXPECT_EQ(intField(store.scriptVersions()[0], "wordCount"), 40);
    // The content of the 10 word snapshot has to arrive in both places, the editor content and the
    // import content.
    EXPECT_EQ(countDocumentWords(*store.editorContent()), 10);
    EXPECT_EQ(countDocumentWords(*store.importContent()), 10);

    // Cancel restores nothing; a version gone meanwhile gives the failure toast.
    row(1)->menu()->actions()[0]->trigger();
    QTest::mouseClick(dialog<ConfirmDialog>()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(store.scriptVersions().size(), 4u);
    const QString gone = row(1)->versionId();
    row(1)->menu()->actions()[0]->trigger();
    // Deleted while the confirmation is already open, so the panel still offers a version that the
    // service no longer has.
    service.deleteVersion(gone);
    QTest::mouseClick(dialog<ConfirmDialog>()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), "Failed to restore version");
    EXPECT_EQ(toasts.back().kind, ToastKind::Error);
    Q_UNUSED(target);
}

TEST_F(HistoryPanelTest, DeletingAndRenaming)
{
    open();
    makeVersions(3);
    // The id is read before the deletion, since row(0) is another version afterwards.
    const QString first = row(0)->versionId();
    row(0)->menu()->actions()[3]->trigger();
    auto* confirm = dialog<ConfirmDialog>();
    EXPECT_EQ(confirm->windowTitle(), "Delete Version");
    EXPECT_EQ(confirm->actionButton()->property("variant").toString(), "destructive");
    QTest::mouseClick(confirm->actionButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), "Version deleted");
    EXPECT_EQ(panel.rows().size(), 2);
    EXPECT_FALSE(stored(Collection::ScriptVersions, first));

    // Rename: prefilled, Save disabled while the name is blank, Enter renames.
    row(0)->menu()->actions()[1]->trigger();
    auto* rename = dialog<NameDialog>();
    EXPECT_EQ(rename->field()->text(), row(0)->title());
    rename->field()->setText("   ");
    EXPECT_FALSE(rename->actionButton()->isEnabled());
    QTest::keyClick(rename->field(), Qt::Key_Return);
    // Enter on a blank name must do nothing, just like the disabled button: the latest toast is
    // still the one from the deletion.
    EXPECT_TRUE(toasts.empty() || lastToast() == "Version deleted");
    rename->field()->setText(" Act two done ");
    QTest::keyClick(rename->field(), Qt::Key_Return);
    EXPECT_EQ(lastToast(), "Version renamed");
    // The new name, again trimmed, has to reach both the row on screen and the stored record.
    EXPECT_EQ(row(0)->title(), "Act two done");
    EXPECT_EQ(stringField(*stored(Collection::ScriptVersions, row(0)->versionId()), "title"), "Act two done");

    // Both fail on a version removed behind the panel's back.
    const QString gone = row(1)->versionId();
    // Goes straight to the service, so the panel is not the one deleting. The dialogs are then
    // opened by id, without the row's menu.
    service.deleteVersion(gone);
    panel.openRenameDialog(gone);
    dialog<NameDialog>()->field()->setText("X");
    QTest::mouseClick(dialog<NameDialog>()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), "Failed to rename version");
    // A failed rename leaves the dialog open with its text, so the user can try again or cancel.
    EXPECT_TRUE(panel.currentDialog()->isVisible());
    panel.openDeleteDialog(gone);
    QTest::mouseClick(dialog<ConfirmDialog>()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), "Failed to delete version");
}

// Pictures of the panel in both themes, for a person to look at, like the other galleries:
// editor_tests --gtest_also_run_disabled_tests --gtest_filter='HistoryPanelTest.DISABLED_*'
// (pictures go to LUMORA_GALLERY_DIR, default /tmp).
TEST_F(HistoryPanelTest, DISABLED_WritesScreenshots)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    // Creates the directory with any missing parents, since saving a picture does not create it.
    QDir().mkpath(dir);
    open();
    makeVersions(12);
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        // The theme is set on the application as a whole and not on one panel, so it also reaches
        // the fixture's own panel.
        Theme::apply(*qApp, choice);
        // Built after the theme is applied, as the frame builds its panels.
        HistoryPanel shown{store, history, notifier, scheduler};
        shown.resize(340, 760);
        shown.show();
        shown.grab().save(dir + QStringLiteral("/history_panel_%1.png").arg(QLatin1String(name)));
        shown.resize(220, 760); // a quarter of a narrow content column
        shown.grab().save(dir + QStringLiteral("/history_panel_narrow_%1.png").arg(QLatin1String(name)));
        shown.resize(340, 760);
        // The rename dialog takes the newest version; the list is not empty, as twelve snapshots
        // were made above.
        shown.openRenameDialog(shown.rows().first()->versionId());
        shown.currentDialog()->grab().save(dir + QStringLiteral("/history_rename_%1.png").arg(QLatin1String(name)));
    }
    // The theme would outlast this test within the same process, so Light is put in place for
    // whatever runs next.
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
