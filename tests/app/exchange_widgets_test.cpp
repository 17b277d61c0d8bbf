/*
 * Checks the more-options menu and the Backup settings page as widgets, without a main window,
 * together with their confirmation dialogs. Each of the two fixtures builds the services under its
 * widget and replaces the widget's questions with callbacks that record what was asked and give a
 * preset answer. A test then triggers an action or clicks a button and looks at the store, the
 * toasts, the labels or the files in a temporary Downloads folder. Backup jobs finish through the
 * event loop and are awaited with signal spies, while delays and ages follow the fixture's manual
 * clock. One disabled test only saves pictures.
 */
#include "app/backup_flow.h"
#include "app/script_exchange.h"
#include "app/ui/backup_settings_page.h"
#include "app/ui/more_options_menu.h"
#include "backup_jobs.h"
#include "editor/script_store.h"
#include "formats/fountain_reader.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"
#include "kit/ui/theme.h"
#include "kit/ui/work_progress_dialog.h"
#include "storage/local_db_fixture.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace lumora {
namespace {

const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

// The menu on a real store and exchange. Members are built in the order they are declared, so the
// store and notifier exist before the exchange that uses them, and the menu comes last and is
// destroyed first. Keep that order when adding members.
class MoreOptionsMenuTest : public ::testing::Test {
protected:
    // The callback returning "Pier" supplies the script title, from which the export tests expect
    // their file names.
    MoreOptionsMenuTest() : exchange({store, notifier, Downloads(downloads.path()), [] { return QStringLiteral("Pier"); }, {}}), menu(exchange)
    {
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind, const QString& text) { toasts << text; });
        // An open script with one scene heading gives the menu something to export and a target
        // for an import.
        store.setActiveScript(QStringLiteral("script-1"), parseFountainText(QStringLiteral("INT. PIER - NIGHT\n")), std::nullopt);
        // Declining is simply not calling run, so with confirm set to false the question is
        // counted and nothing follows.
        menu.setConfirmation([this](QWidget*, const std::function<void()>& run) {
            ++confirmations;
            if (confirm)
                run();
        });
    }

    QTemporaryDir downloads;
    ScriptStore store;
    Notifier notifier;
    ScriptExchange exchange;
    MoreOptionsMenu menu;
    QStringList toasts;
    int confirmations = 0;
    bool confirm = true;
};

// Separators are written as "---" so that the comparison covers where the groups divide as well as
// the order of the entries.
TEST_F(MoreOptionsMenuTest, HoldsTheFiveEntriesInOrder)
{
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
    EXPECT_EQ(texts, QStringList({"Import Fountain (.fountain)", "Import Final Draft (.fdx)", "---", "Export as PDF (.pdf)",
                                  "Export as Fountain (.fountain)", "Export as Final Draft (.fdx)"}));
}

// The chooser hands an existing .fdx to the Fountain entry. The type is checked first: no question
// is asked, one toast explains, and the store gets no import content.
TEST_F(MoreOptionsMenuTest, AWrongFileIsRefusedBeforeAnyConfirmation)
{
    menu.setFileChooser([](QWidget*) { return kFixtures + "short_script.fdx"; });
    menu.action("importFountain")->trigger();
    EXPECT_EQ(confirmations, 0);
    EXPECT_EQ(toasts, QStringList({"Invalid file type. Please select a .fountain file."}));
    EXPECT_FALSE(store.importContent().has_value());
}

// Three attempts in a row. The declined one raises the count to 1 and imports nothing, the
// accepted one raises it to 2 and fills importContent, and the cancelled chooser leaves it at 2
// because there is no file to ask about.
TEST_F(MoreOptionsMenuTest, ImportRunsOnlyAfterConfirmation)
{
    menu.setFileChooser([](QWidget*) { return kFixtures + "short_script.fountain"; });
    confirm = false;
    menu.action("importFountain")->trigger();
    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(store.importContent().has_value());

    confirm = true;
    menu.action("importFountain")->trigger();
    EXPECT_TRUE(store.importContent().has_value());
    EXPECT_EQ(toasts.last(), "Script imported successfully!");

    menu.setFileChooser([](QWidget*) { return QString(); }); // chooser cancelled
    menu.action("importFDX")->trigger();
    EXPECT_EQ(confirmations, 2);
}

// Every export asks where, with its own file type and a name in the Downloads folder; a cancel
// writes and says nothing.
TEST_F(MoreOptionsMenuTest, ExportEntriesAskWhereToSave)
{
    struct Asked {
        ExportFormat format;
        QString path;
    };
    std::vector<Asked> asked;
    // Returning nothing stands for a cancelled save dialog. The return type is spelled out because
    // nullopt alone would give the lambda the wrong type.
    menu.setSaveChooser([&](ExportFormat format, const QString& path) -> std::optional<QString> {
        asked.push_back({format, path});
        return std::nullopt;
    });
    for (const char* entry : {"exportPDF", "exportFountain", "exportFDX"})
        menu.action(QString::fromLatin1(entry))->trigger();
    // One question for each entry, in the order triggered. This has to be an ASSERT, since the
    // lines below index the vector.
    ASSERT_EQ(asked.size(), 3u);
    const QDir folder(downloads.path());
    EXPECT_EQ(asked[0].format, ExportFormat::Pdf);
    EXPECT_EQ(asked[0].path, folder.filePath("Pier.pdf"));
    EXPECT_EQ(asked[1].format, ExportFormat::Fountain);
    EXPECT_EQ(asked[1].path, folder.filePath("Pier.fountain"));
    EXPECT_EQ(asked[2].format, ExportFormat::Fdx);
    EXPECT_EQ(asked[2].path, folder.filePath("Pier.fdx"));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty());
}

// While busy, Cancel is disabled too, so an import that has begun can't be dismissed from this
// dialog.
TEST(ImportScriptDialog, BusyStateDisablesBothButtons)
{
    ImportScriptDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Import Script?");
    EXPECT_EQ(dialog.confirmButton()->text(), "Import");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
    dialog.setBusy(true);
    EXPECT_EQ(dialog.confirmButton()->text(), "Importing...");
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
}

// The page on a real backup service and a local database. As above, the order of the members is
// the order of construction: database, folder, settings and notifier first, then the service, the
// flow over it and the page over the flow.
class BackupPageTest : public ::testing::Test {
protected:
    BackupPageTest()
        : settings(local.home.path()), backups(*local.db, local.scheduler),
          flow({backups, settings, notifier, local.scheduler, Downloads(downloads.path()), {}}), page(flow)
    {
        // The single record behind the project count of "1" in the first test. It is saved before
        // any test body runs.
        local.writer.saveDocument("projects", test::projectRecord("project-1"));
        // Keeps the file name and the mode the page proposes, then returns the preset answer.
        page.setImportConfirmation([this](QWidget*, const QString& name, BackupImportMode last) -> std::optional<BackupImportMode> {
            askedName = name;
            lastModes.push_back(last);
            return answer;
        });
        page.resize(720, 900);
        // The page must be shown, because isVisible() is false for a child of a hidden parent and
        // the reminder checks depend on it.
        page.show();
    }

    test::LocalDbFixture local;
    QTemporaryDir downloads;
    LocalSettings settings;
    Notifier notifier;
    BackupService backups;
    BackupFlow flow;
    BackupSettingsPage page;
    QString askedName;
    std::vector<BackupImportMode> lastModes;
    // Empty until a test sets it, which means that the import is declined.
    std::optional<BackupImportMode> answer;
};

TEST_F(BackupPageTest, ShowsCountsAndTheReminderUntilTheFirstExport)
{
    EXPECT_EQ(page.countLabel("projects")->text(), "1");
    EXPECT_EQ(page.countLabel("lastBackup")->text(), "Never");
    EXPECT_TRUE(page.reminder()->isVisible());

    QSignalSpy exported(&flow, &BackupFlow::exportFinished);
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    // Nothing has run the event loop since the click, so these checks see the page while the
    // export is still going: both buttons locked and the text changed.
    EXPECT_FALSE(page.exportButton()->isEnabled());
    EXPECT_FALSE(page.importButton()->isEnabled());
    EXPECT_EQ(page.exportButton()->text(), "Exporting...");
    ASSERT_TRUE(exported.wait(60'000));
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 1);
    // The manual clock was not moved during the export, so the delay before the progress dialog
    // never ran out.
    EXPECT_FALSE(page.findChild<WorkProgressDialog*>()); // a quick export shows no progress
    EXPECT_FALSE(page.reminder()->isVisible());
    EXPECT_EQ(page.countLabel("lastBackup")->text(), "now");
    EXPECT_TRUE(page.exportButton()->isEnabled());
    EXPECT_EQ(page.exportButton()->text(), "Export Backup");

    // 86'400'000 ms is one day, so the clock moves 604'800'000 ms, or seven days. The reminder is
    // back at that age, and load() is called so that the page shows the new age.
    local.scheduler.advance(7LL * 86'400'000);
    flow.load();
    EXPECT_TRUE(page.reminder()->isVisible());
    EXPECT_EQ(page.countLabel("lastBackup")->text(), "7 days ago");
}

// Three clicks on Import: a refused file, an import that runs, and a question that is declined.
// Only the last two reach the confirmation, which is why two modes are recorded.
TEST_F(BackupPageTest, ImportAsksWithTheLastModeAndRefusesOtherFiles)
{
    ASSERT_TRUE(test::exportNow(flow));
    // The export just made is the only file in the folder, so the first entry is the backup.
    const QString file = QDir(downloads.path()).filePath(QDir(downloads.path()).entryList(QDir::Files).value(0));

    page.setFileChooser([](QWidget*) { return QStringLiteral("/tmp/work.LUMORA"); });
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    // No recorded mode means that the file was turned away before the question.
    EXPECT_TRUE(lastModes.empty());

    page.setFileChooser([&](QWidget*) { return file; });
    answer = BackupImportMode::Replace;
    QSignalSpy imported(&flow, &BackupFlow::importFinished);
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    ASSERT_TRUE(imported.wait(60'000));
    // The third click only has to bring up the question again, so it is declined and there is no
    // second import to wait for.
    answer = std::nullopt;
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    ASSERT_EQ(lastModes.size(), 2u);
    EXPECT_EQ(lastModes[0], BackupImportMode::Merge);
    // The first question proposed Merge. Replace was chosen there, and the next question proposes
    // it.
    EXPECT_EQ(lastModes[1], BackupImportMode::Replace);
    EXPECT_EQ(askedName, QFileInfo(file).fileName());
}

// The progress of a long job covers the window until the job ends; its Cancel stops an export
// before any file is written.
TEST_F(BackupPageTest, ALongExportShowsAProgressDialogWhoseCancelLeavesNoFile)
{
    test::addLibrary(*local.db, 300);
    QSignalSpy exported(&flow, &BackupFlow::exportFinished);
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    // The dialog is not made by the click; it needs PROGRESS_DELAY_MS to pass on the manual clock,
    // which the next line does in one step.
    EXPECT_FALSE(page.findChild<WorkProgressDialog*>());
    local.scheduler.advance(BackgroundWork::PROGRESS_DELAY_MS);
    auto* dialog = page.findChild<WorkProgressDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Writing the backup…");
    EXPECT_TRUE(dialog->cancelButton()->isVisible());

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(exported.wait(60'000));
    // A cancelled export still ends with exportFinished, with false as its first argument.
    EXPECT_FALSE(exported.at(0).at(0).toBool());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the dialog goes by deleteLater
    // Until the deferred deletion has run, the closed dialog is still a child of the page and
    // findChild would return it.
    EXPECT_FALSE(page.findChild<WorkProgressDialog*>());
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(page.exportButton()->isEnabled());
    // A cancelled export does not count as a backup, so the age label stays as it was.
    EXPECT_EQ(page.countLabel("lastBackup")->text(), "Never");
}

// Starts in Merge with the warning hidden, then picks Replace by clicking the radio button as a
// user would. The mode, the button text and the warning must all change together.
TEST(BackupImportDialog, ReplaceModeWarnsAndNamesItself)
{
    BackupImportDialog dialog("work.lumora", BackupImportMode::Merge);
    dialog.show();
    EXPECT_EQ(dialog.confirmButton()->text(), "Merge && Import"); // shown with one ampersand, no mnemonic
    EXPECT_FALSE(dialog.warning()->isVisible());
    dialog.findChild<QRadioButton*>("replaceMode")->click();
    EXPECT_EQ(dialog.mode(), BackupImportMode::Replace);
    EXPECT_EQ(dialog.confirmButton()->text(), "Replace && Import");
    EXPECT_TRUE(dialog.warning()->isVisible());
    EXPECT_TRUE(dialog.warning()->text().contains("Replace mode will permanently delete"));
}

// Pictures of the Backup tab and the two confirmations in both themes, for looking at by hand:
// app_tests --gtest_also_run_disabled_tests --gtest_filter='BackupPageTest.DISABLED_*' (LUMORA_GALLERY_DIR).
TEST_F(BackupPageTest, DISABLED_WritesScreenshots)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        // The theme is set on the whole application, not on one widget, so the last line of the
        // test puts Light back for whatever runs afterwards.
        Theme::apply(*qApp, choice);
        const QString name = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        flow.load();
        QTest::qWait(50); // let the relayout after the new texts run before the picture
        page.grab().save(dir + QStringLiteral("/backup-page-%1.png").arg(name));
        // A fixed name keeps the pictures alike from run to run, and Replace is the mode that
        // shows the warning.
        BackupImportDialog dialog(QStringLiteral("lumora-backup-2026-12-21T02-00-00-000Z.lumora"), BackupImportMode::Replace);
        dialog.show();
        dialog.grab().save(dir + QStringLiteral("/backup-dialog-%1.png").arg(name));
        ImportScriptDialog confirm;
        confirm.show();
        confirm.grab().save(dir + QStringLiteral("/import-dialog-%1.png").arg(name));
    }
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
} // namespace lumora
