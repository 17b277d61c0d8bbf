/*
 * Runs the backup flow against a temporary database, a temporary downloads folder and a scheduler
 * whose clock the tests move by hand. The fixture seeds one project and one script, records toasts
 * and counts reload requests, so a test can check data, files and messages together. Jobs run in
 * the background: exportNow and importNow start one and wait for its finished signal, while the
 * cancel tests start it themselves to act in the middle. A valid import file comes from an export
 * earlier in the same test, found through onlyDownload.
 */
#include "app/backup_flow.h"
#include "backup_jobs.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"
#include "storage/local_db_fixture.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumora {
namespace {

constexpr qint64 kDay = 86'400'000;

class BackupFlowTest : public ::testing::Test {
protected:
    BackupFlowTest()
        : settings(local.home.path()), backups(*local.db, local.scheduler),
          flow({backups, settings, notifier, local.scheduler, Downloads(downloads.path()), [this] { ++reloads; }})
    {
        QObject::connect(&notifier, &Notifier::detailedToast, [this](const Toast& t) { toasts.push_back(t); });
        local.writer.saveDocument("projects", test::projectRecord("project-1"));
        local.writer.saveDocument("scripts", test::scriptRecord("script-1"));
    }

    // Gives an empty path when the folder holds no file or more than one, so a stray second file
    // is not picked up by chance.
    QString onlyDownload() const
    {
        const QStringList files = QDir(downloads.path()).entryList(QDir::Files);
        return files.size() == 1 ? QDir(downloads.path()).filePath(files[0]) : QString();
    }

    // Declaration order matters: what the flow refers to stands above it, so it is built before
    // the flow and destroyed after it.
    test::LocalDbFixture local;
    QTemporaryDir downloads;
    LocalSettings settings;
    Notifier notifier;
    BackupService backups;
    BackupFlow flow;
    std::vector<Toast> toasts;
    int reloads = 0;
};

TEST_F(BackupFlowTest, ExportSavesToDownloadsRemembersTheTimeAndSaysWhere)
{
    flow.load();
    ASSERT_TRUE(flow.isLoaded());
    EXPECT_EQ(flow.stats().totalProjects, 1);
    EXPECT_FALSE(flow.lastBackupMs().has_value());
    EXPECT_TRUE(flow.isReminderDue());

    ASSERT_TRUE(test::exportNow(flow));
    const QString file = onlyDownload();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.endsWith(".lumora"));
    // Exact equality works because the scheduler's clock stands still while the real event loop
    // waits for the worker.
    EXPECT_EQ(flow.lastBackupMs(), local.scheduler.nowMs());
    EXPECT_EQ(settings.value("lumora_last_backup"), QString::number(local.scheduler.nowMs()));
    EXPECT_FALSE(flow.isReminderDue());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, ToastKind::Success);
    EXPECT_EQ(toasts[0].title, "Backup exported successfully");
    EXPECT_EQ(toasts[0].description,
              "Saved 1 projects, 1 scripts to Downloads folder as " + QFileInfo(file).fileName());
}

TEST_F(BackupFlowTest, TheReminderComesBackExactlySevenDaysAfterTheLastExport)
{
    ASSERT_TRUE(test::exportNow(flow));
    // At 7 * 86,400,000 - 1 = 604,799,999 ms the reminder still rests; one more millisecond
    // reaches the limit, which already counts as due.
    local.scheduler.advance(7 * kDay - 1);
    EXPECT_FALSE(flow.isReminderDue());
    local.scheduler.advance(1);
    EXPECT_TRUE(flow.isReminderDue());

    BackupFlow reopened({backups, settings, notifier, local.scheduler, Downloads(downloads.path()), {}});
    reopened.load();
    EXPECT_TRUE(reopened.lastBackupMs().has_value()); // kept in the local settings
}

TEST_F(BackupFlowTest, OnlyDotLumoraFilesAreAccepted)
{
    EXPECT_TRUE(flow.acceptFile("work.lumora"));
    // The suffix is compared with its case, so capitals are refused. Each refusal raises a toast
    // and the accepted name raises none.
    EXPECT_FALSE(flow.acceptFile("work.LUMORA"));
    EXPECT_FALSE(flow.acceptFile("work.json"));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].title, "Invalid file type");
    EXPECT_EQ(toasts[0].description, "Please select a .lumora backup file");
}

TEST_F(BackupFlowTest, ImportReportsCountsAndOffersAReload)
{
    ASSERT_TRUE(test::exportNow(flow));
    const QString file = onlyDownload();
    // The project stays and the script goes, so a merge has just the script to bring back: 0
    // projects, 1 scripts.
    local.writer.deleteDocument("scripts", "script-1");
    toasts.clear();

    ASSERT_TRUE(test::importNow(flow, file, BackupImportMode::Merge));
    EXPECT_EQ(flow.stats().totalScripts, 1);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].title, "Backup imported successfully");
    EXPECT_EQ(toasts[0].description, "Imported 0 projects, 1 scripts");
    EXPECT_EQ(toasts[1].kind, ToastKind::Info);
    EXPECT_EQ(toasts[1].title, "Reload recommended");
    EXPECT_EQ(toasts[1].actionLabel, "Reload");
    ASSERT_TRUE(toasts[1].action);
    toasts[1].action();
    EXPECT_EQ(reloads, 1);
}

TEST_F(BackupFlowTest, AForgedBackupIsRefusedAndChangesNothing)
{
    QTemporaryDir dir;
    const QString forged = test::writeTestFile(dir.filePath("forged.lumora"), "not a backup at all");
    flow.load();
    const BackupMetadata before = flow.stats();

    // importNow also gives false when the job does not start or times out, so the toast below is
    // what pins down the reason.
    EXPECT_FALSE(test::importNow(flow, forged, BackupImportMode::Replace));
    EXPECT_EQ(backups.getBackupStats(), before);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, ToastKind::Error);
    EXPECT_EQ(toasts[0].title, "Import failed");
    EXPECT_EQ(toasts[0].description, "Failed to decompress backup file. The file may be corrupted.");
    EXPECT_FALSE(flow.isImporting());
}

// A job that lasts shows its progress only once the delay has passed, and a cancel leaves no file
// and no new last backup behind.
TEST_F(BackupFlowTest, ALongExportShowsItsProgressLateAndACancelLeavesNoFile)
{
    test::addLibrary(*local.db, 300);
    QSignalSpy shown(&flow.work(), &BackgroundWork::progressShown);
    QSignalSpy finished(&flow, &BackupFlow::exportFinished);
    ASSERT_TRUE(flow.exportBackup());
    EXPECT_TRUE(flow.isExporting());
    EXPECT_FALSE(flow.exportBackup()); // one job at a time
    EXPECT_FALSE(flow.importBackup(QStringLiteral("/tmp/x.lumora"), BackupImportMode::Merge));
    // The delay runs on the manual clock while the worker runs in real time, so the edge can be
    // tested to the millisecond.
    local.scheduler.advance(BackgroundWork::PROGRESS_DELAY_MS - 1);
    EXPECT_EQ(shown.size(), 0);
    local.scheduler.advance(1);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(flow.work().isProgressShown());

    // Cancelling does not replace the finished signal: it still has to be waited for, and it
    // carries false.
    flow.work().cancel();
    ASSERT_TRUE(finished.wait(60'000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(flow.isExporting());
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(settings.value("lumora_last_backup").isEmpty());
    // One toast in all: the two starts refused above raised none.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Backup export cancelled");

    ASSERT_TRUE(test::exportNow(flow)); // and the next one runs
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(BackupFlowTest, ACancelledReplaceImportChangesNothing)
{
    test::addLibrary(*local.db, 300);
    ASSERT_TRUE(test::exportNow(flow));
    const QString file = onlyDownload();
    // Saved after the export, so it is in the database but not in the file. A replace that went
    // through would remove it, so finding it after the cancel shows the data was left alone.
    local.writer.saveDocument("scripts", test::scriptRecord("script-2"));
    flow.load();
    const BackupMetadata before = flow.stats();
    toasts.clear();

    QSignalSpy finished(&flow, &BackupFlow::importFinished);
    ASSERT_TRUE(flow.importBackup(file, BackupImportMode::Replace));
    EXPECT_TRUE(flow.isImporting());
    flow.work().cancel();
    ASSERT_TRUE(finished.wait(60'000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(backups.getBackupStats(), before);
    EXPECT_TRUE(local.db->findById("scripts", "script-2").has_value());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Backup import cancelled");
    EXPECT_EQ(toasts[0].description, "Nothing was changed");

    ASSERT_TRUE(test::importNow(flow, file, BackupImportMode::Replace));
    EXPECT_FALSE(local.db->findById("scripts", "script-2").has_value());
    // The seeded script, 300 from the library and script-2 make 302 before; the file holds 301,
    // which is what a completed replace leaves.
    EXPECT_EQ(flow.stats().totalScripts, before.totalScripts - 1);
}

} // namespace
} // namespace lumora
