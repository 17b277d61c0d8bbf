#pragma once

#include "app/downloads.h"
#include "storage/backup_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class Clock;
class LocalSettings;
class Notifier;

// The Backup section of the settings: the counts, the last backup and its reminder, the export to
// the Downloads folder and the import of a chosen .lumora file, with their notifications. Widgets
// show its state and call its actions. UI thread only; the dependencies outlive it.
class BackupFlow : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        BackupService& backups;
        LocalSettings& settings;
        Notifier& notifier;
        const Clock& clock;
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
    // The export card and the reminder's "Backup now".
    bool exportBackup();
    // The chooser's check: the name must end with ".lumora" exactly (case counts).
    bool acceptFile(const QString& fileName);
    bool importBackup(const QString& path, BackupImportMode mode);

Q_SIGNALS:
    void changed();

private:
    QString backupText(const char* key) const;
    void setBusy(bool& flag, bool busy);

    Dependencies m_deps;
    bool m_loaded = false;
    bool m_exporting = false;
    bool m_importing = false;
    BackupMetadata m_stats;
    std::optional<qint64> m_lastBackupMs;
};

} // namespace lumora
