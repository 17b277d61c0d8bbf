#include "app/backup_flow.h"

#include "common/clock.h"
#include "common/log.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"

#include <QFileInfo>

#include <exception>

namespace lumora {

BackupFlow::BackupFlow(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

QString BackupFlow::backupText(const char* key) const
{
    return i18n::text(QStringLiteral("toasts.backup"), QString::fromLatin1(key));
}

void BackupFlow::setBusy(bool& flag, bool busy)
{
    flag = busy;
    Q_EMIT changed();
}

bool BackupFlow::isReminderDue() const
{
    return BackupService::isReminderDue(m_lastBackupMs, m_deps.clock.nowMs());
}

qint64 BackupFlow::nowMs() const
{
    return m_deps.clock.nowMs();
}

void BackupFlow::load()
{
    try {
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
    if (m_exporting)
        return false;
    setBusy(m_exporting, true);
    bool ok = false;
    try {
        BackupExportResult result = m_deps.backups.exportBackup();
        DownloadResult saved;
        if (result.success) {
            saved = m_deps.downloads.save(result.filename, result.text.toUtf8());
            if (!saved.success) {
                result.success = false;
                result.error = saved.error;
            }
        }
        if (result.success) {
            log::info(QStringLiteral("Backup Service"), QStringLiteral("Backup exported successfully: ") + result.filename);
            // Only a file that is safely written counts as the last backup.
            m_lastBackupMs = result.exportedAtMs ? result.exportedAtMs : m_deps.clock.nowMs();
            m_deps.settings.setValue(BackupService::LAST_BACKUP_KEY, BackupService::lastBackupValue(*m_lastBackupMs));
            m_stats = result.metadata;
            m_loaded = true;
            const QString description = backupText("savedToDownloads") + QString::number(result.metadata.totalProjects)
                + backupText("projects") + QString::number(result.metadata.totalScripts) + backupText("scripts")
                + backupText("toDownloadsFolderAs") + QFileInfo(saved.path).fileName();
            m_deps.notifier.show({ToastKind::Success, backupText("backupExported"), description, {}, {}});
            ok = true;
        } else {
            m_deps.notifier.show({ToastKind::Error, backupText("backupExportFailed"),
                                  result.error.isEmpty() ? backupText("unknownError") : result.error, {}, {}});
        }
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Backup"), QStringLiteral("Backup export failed: ") + QString::fromUtf8(e.what()));
        m_deps.notifier.show({ToastKind::Error, backupText("backupExportFailed"), backupText("unexpectedError"), {}, {}});
    }
    setBusy(m_exporting, false);
    return ok;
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
    if (m_importing)
        return false;
    setBusy(m_importing, true);
    bool ok = false;
    try {
        const BackupImportResult result = m_deps.backups.importBackupFile(path, mode);
        if (result.success) {
            m_stats = m_deps.backups.getBackupStats();
            const QString description = backupText("imported") + QString::number(result.imported.projects)
                + backupText("projects") + QString::number(result.imported.scripts) + backupText("scripts");
            m_deps.notifier.show({ToastKind::Success, backupText("backupImported"), description, {}, {}});
            m_deps.notifier.show({ToastKind::Info, backupText("reloadRecommended"), backupText("reloadPageSeeChanges"),
                                  backupText("reload"), m_deps.reload});
            ok = true;
        } else {
            m_deps.notifier.show({ToastKind::Error, backupText("importFailed"),
                                  result.error.isEmpty() ? backupText("unknownError") : result.error, {}, {}});
        }
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Backup"), QStringLiteral("Backup import failed: ") + QString::fromUtf8(e.what()));
        m_deps.notifier.show({ToastKind::Error, backupText("importFailed"), backupText("unexpectedError"), {}, {}});
    }
    setBusy(m_importing, false);
    return ok;
}

} // namespace lumora
