#pragma once

#include "app/downloads.h"
#include "kit/background_work.h"
#include "storage/backup_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class LocalSettings;
class Notifier;
class Scheduler;

// The Backup section of the settings: the counts, the last backup and its reminder, the export to
// the Downloads folder and the import of a chosen .lumora file, with their notifications. Widgets
// show its state and call its actions. UI thread only; the dependencies outlive it.
//
// The export and the import run on a worker thread with a database connection of their own; their
// outcome comes back to the interface thread, where the notifications are shown. work() tells the
// widgets when to show the progress and lets the writer cancel: an export then leaves no file, an
// import changes nothing.
class BackupFlow : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        BackupService& backups;
        LocalSettings& settings;
        Notifier& notifier;
        Scheduler& scheduler; // the clock, and the delays of the progress
        Downloads downloads;
        // The "Reload" action of the notice after an import (reloads the interface's stores).
        std::function<void()> reload;
    };

    explicit BackupFlow(Dependencies deps, QObject* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    const BackupMetadata& stats() const { return m_stats; }
    std::optional<qint64> lastBackupMs() const { return m_lastBackupMs; }
    bool isReminderDue() const;
    qint64 nowMs() const;
    bool isExporting() const { return m_exporting; }
    bool isImporting() const { return m_importing; }

    // Reads the counts and the last backup time (when the section opens).
    void load();
    // The export card and the reminder's "Backup now": starts the export; false when one of the two
    // jobs already runs. exportFinished tells how it ended.
    bool exportBackup();
    // The chooser's check: the name must end with ".lumora" exactly (case counts).
    bool acceptFile(const QString& fileName);
    // Starts the import of the file; false when a job already runs. importFinished tells how it ended.
    bool importBackup(const QString& path, BackupImportMode mode);

    // The running export or import, for its progress dialog.
    BackgroundWork& work() { return m_work; }

Q_SIGNALS:
    void changed();
    // ok: the file was written (export) or the backup imported (import); false also when cancelled.
    void exportFinished(bool ok);
    void importFinished(bool ok);

private:
    QString backupText(const char* key) const;
    void setBusy(bool& flag, bool busy);
    void finishExport(const BackupExportResult& result, const DownloadResult& saved);
    void finishImport(const BackupImportResult& result);
    void jobFailed(bool& flag, const char* titleKey, const QString& message);

    Dependencies m_deps;
    bool m_loaded = false;
    bool m_exporting = false;
    bool m_importing = false;
    BackupMetadata m_stats;
    std::optional<qint64> m_lastBackupMs;
    BackgroundWork m_work;
};

} // namespace lumora
