/*
 * Runs the backup export and import as background jobs and turns their results into state,
 * notifications and signals. Each start method reads what the job needs on the interface thread,
 * then hands the worker a function that does the slow part and returns a second function with the
 * outcome. That second function calls finishExport or finishImport, while a job that breaks off
 * ends in jobFailed. Both jobs share m_work, so one excludes the other, and each ending clears its
 * busy flag before it emits its finished signal.
 */
#include "app/backup_flow.h"

#include "common/scheduler.h"
#include "common/log.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"

#include <QFileInfo>

#include <exception>

namespace lumora {

// The scheduler is taken from m_deps because deps has been moved from by then. This relies on
// m_deps being declared before m_work in the class.
BackupFlow::BackupFlow(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_work(m_deps.scheduler)
{
}

QString BackupFlow::backupText(const char* key) const
{
    return i18n::text(QStringLiteral("toasts.backup"), QString::fromLatin1(key));
}

// The flag is passed by reference so that one method serves both m_exporting and m_importing, and
// no change of either goes without changed().
void BackupFlow::setBusy(bool& flag, bool busy)
{
    flag = busy;
    Q_EMIT changed();
}

bool BackupFlow::isReminderDue() const
{
    return BackupService::isReminderDue(m_lastBackupMs, m_deps.scheduler.nowMs());
}

qint64 BackupFlow::nowMs() const
{
    return m_deps.scheduler.nowMs();
}

void BackupFlow::load()
{
    try {
        // If this or the next read throws, m_loaded keeps its earlier value, so a failed refresh
        // does not undo a load that worked. changed() is emitted either way.
        m_stats = m_deps.backups.getBackupStats();
        m_lastBackupMs = BackupService::parseLastBackup(m_deps.settings.value(BackupService::LAST_BACKUP_KEY));
        m_loaded = true;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Backup"), QStringLiteral("Failed to load backup statistics: ") + QString::fromUtf8(e.what()));
    }
    Q_EMIT changed();
}

bool BackupFlow::exportBackup()
{
    if (m_work.isRunning())
        return false;
    const QString databasePath = m_deps.backups.databasePath();
    const qint64 now = m_deps.scheduler.nowMs();
    // The worker gets copies of the path, the time and the folder, so it does not read m_deps from
    // its own thread.
    const Downloads downloads = m_deps.downloads;
    const bool started = m_work.start(
        [this, databasePath, now, downloads](WorkProgress& progress) -> std::function<void()> {
            BackupExportResult result = BackupService::exportOnOwnConnection(databasePath, now, &progress);
            DownloadResult saved;
            // The file is written whole or not at all; past this point a cancel is refused.
            if (result.success && !progress.passPointOfNoReturn()) {
                // A cancel that came before the point of no return wins even though the export
                // text is ready: the finished result is thrown away, and the save below is skipped
                // because success is false again.
                result = {};
                result.cancelled = true;
            }
            if (result.success) {
                saved = downloads.save(result.filename, result.text.toUtf8());
                // A failed save turns the whole export into a failure, so finishExport neither
                // records a backup time nor shows success for a file that does not exist.
                if (!saved.success) {
                    result.success = false;
                    result.error = saved.error;
                }
            }
            result.text.clear(); // in the file now; not carried back to the interface thread
            return [this, result, saved] { finishExport(result, saved); };
        },
        [this](const QString& message) { jobFailed(m_exporting, "backupExportFailed", message); });
    // The flag is set only for a job that really started; otherwise nothing would come back to
    // clear it.
    if (started)
        setBusy(m_exporting, true);
    return started;
}

void BackupFlow::finishExport(const BackupExportResult& result, const DownloadResult& saved)
{
    bool ok = false;
    if (result.cancelled) {
        m_deps.notifier.show({ToastKind::Info, backupText("exportCancelled"), {}, {}, {}});
    } else if (result.success) {
        log::info(QStringLiteral("Backup Service"), QStringLiteral("Backup exported successfully: ") + result.filename);
        // Only a file that is safely written counts as the last backup.
        m_lastBackupMs = result.exportedAtMs ? result.exportedAtMs : m_deps.scheduler.nowMs();
        m_deps.settings.setValue(BackupService::LAST_BACKUP_KEY, BackupService::lastBackupValue(*m_lastBackupMs));
        m_stats = result.metadata;
        m_loaded = true;
        // The name shown comes from the saved path, not from result.filename, since the save may
        // have added a number: "a.lumora" becomes "a (1).lumora" when the first is taken.
        const QString description = backupText("savedToDownloads") + QString::number(result.metadata.totalProjects)
            + backupText("projects") + QString::number(result.metadata.totalScripts) + backupText("scripts")
            + backupText("toDownloadsFolderAs") + QFileInfo(saved.path).fileName();
        m_deps.notifier.show({ToastKind::Success, backupText("backupExported"), description, {}, {}});
        ok = true;
    } else {
        m_deps.notifier.show({ToastKind::Error, backupText("backupExportFailed"),
                              result.error.isEmpty() ? backupText("unknownError") : result.error, {}, {}});
    }
    // Cleared before the signal, so a listener of exportFinished already sees isExporting() as
    // false and may start the next job.
    setBusy(m_exporting, false);
    Q_EMIT exportFinished(ok);
}

// Ends either job when it reports a message instead of a result. The log gets the message itself;
// the notification shows only a general text.
void BackupFlow::jobFailed(bool& flag, const char* titleKey, const QString& message)
{
    log::error(QStringLiteral("Backup"), QString::fromLatin1(titleKey) + QStringLiteral(": ") + message);
    m_deps.notifier.show({ToastKind::Error, backupText(titleKey), backupText("unexpectedError"), {}, {}});
    // The address of the flag tells which job failed, and so which of the two finished signals is
    // due.
    const bool exporting = &flag == &m_exporting;
    setBusy(flag, false);
    if (exporting)
        Q_EMIT exportFinished(false);
    else
        Q_EMIT importFinished(false);
}

bool BackupFlow::acceptFile(const QString& fileName)
{
    if (fileName.endsWith(BackupService::FILE_EXTENSION))
        return true;
    m_deps.notifier.show({ToastKind::Error, backupText("invalidFileType"),
                          backupText("pleaseSelectFile") + BackupService::FILE_EXTENSION + backupText("backupFile"), {}, {}});
    return false;
}

bool BackupFlow::importBackup(const QString& path, BackupImportMode mode)
{
    if (m_work.isRunning())
        return false;
    const QString databasePath = m_deps.backups.databasePath();
    const qint64 now = m_deps.scheduler.nowMs();
    // The limits are read here, like the path and the time, so the job works with the values that
    // held when it was started.
    const BackupLimits limits = m_deps.backups.limits();
    const bool started = m_work.start(
        [this, databasePath, now, limits, path, mode](WorkProgress& progress) -> std::function<void()> {
            const BackupImportResult result =
                BackupService::importOnOwnConnection(databasePath, now, limits, path, mode, &progress);
            return [this, result] { finishImport(result); };
        },
        [this](const QString& message) { jobFailed(m_importing, "importFailed", message); });
    if (started)
        setBusy(m_importing, true);
    return started;
}

void BackupFlow::finishImport(const BackupImportResult& result)
{
    // Written on the worker's connection: the texts this connection's cache holds for them are stale.
    m_deps.backups.forgetCachedTexts(result.changedScripts);
    bool ok = false;
    if (result.cancelled) {
        m_deps.notifier.show({ToastKind::Info, backupText("importCancelled"), backupText("nothingChanged"), {}, {}});
    } else if (result.success) {
        m_stats = m_deps.backups.getBackupStats();
        const QString description = backupText("imported") + QString::number(result.imported.projects)
            + backupText("projects") + QString::number(result.imported.scripts) + backupText("scripts");
        m_deps.notifier.show({ToastKind::Success, backupText("backupImported"), description, {}, {}});
        // A second notification of its own, because it carries the reload action: views that are
        // already open may still show what they read before the import.
        m_deps.notifier.show({ToastKind::Info, backupText("reloadRecommended"), backupText("reloadPageSeeChanges"),
                              backupText("reload"), m_deps.reload});
        ok = true;
    } else {
        m_deps.notifier.show({ToastKind::Error, backupText("importFailed"),
                              result.error.isEmpty() ? backupText("unknownError") : result.error, {}, {}});
    }
    setBusy(m_importing, false);
    Q_EMIT importFinished(ok);
}

} // namespace lumora
