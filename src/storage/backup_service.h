#pragma once

#include "common/clock.h"
#include "storage/record.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

class ContentStore;
class Database;
class WorkProgress;

// The counts of a backup container, in the order they are written.
struct BackupMetadata {
    int totalProjects = 0;
    int totalScripts = 0;
    int totalScenes = 0;
    int totalCharacters = 0;
    int totalLocations = 0;
    int totalProps = 0;
    int totalNotes = 0;
    int totalVersions = 0;
    int totalScriptMetadata = 0;

    bool operator==(const BackupMetadata&) const = default;
};

struct BackupExportResult {
    bool success = false;
    QString error;
    QString filename;       // "lumora-backup-<stamp>.lumora"
    QString filePath;       // where writeBackupFile put it; empty for exportBackup
    QString text;           // the file's content: compressed container and the closing space
    BackupMetadata metadata;
    double compressionRatio = 0; // compressed / uncompressed, both as UTF-8 bytes
    // The export time: the value the caller stores under LAST_BACKUP_KEY (as lastBackupValue()) once
    // the file is safely kept.
    qint64 exportedAtMs = 0;
    bool cancelled = false; // stopped on request; error is empty then
};

struct BackupCounts {
    int projects = 0;
    int scripts = 0;
    int scenes = 0;
    int characters = 0;
    int locations = 0;
    int props = 0;
    int notes = 0;
    int versions = 0;
    int userPreferences = 0; // imported only; never counted as skipped

    bool operator==(const BackupCounts&) const = default;
};

struct BackupImportResult {
    bool success = false;
    QString error;
    BackupCounts imported;
    BackupCounts skipped;
    bool cancelled = false;     // stopped on request before anything was written; error is empty then
    QStringList changedScripts; // scripts whose stored text the import replaced or deleted
};

enum class BackupImportMode { Merge, Replace };

struct BackupLimits {
    // Larger files are refused before they are decoded.
    qint64 maxFileBytes = qint64(512) * 1024 * 1024;
    // Bound on the decoded container, in UTF-16 units.
    qsizetype maxDecodedUnits = qsizetype(1) << 30;
};

// Writes every record of the user's work into one compressed backup text and reads such a text back,
// merging it into the database or replacing the work with it. A backup that fails any check is refused
// as a whole before anything is written, and the writes of an import happen in one transaction, so a
// refused or failed import leaves the database exactly as it was.
class BackupService {
public:
    static constexpr int VERSION = 2;
    static constexpr int REMINDER_DAYS = 7;
    static constexpr qint64 DAY_MS = 86'400'000;
    static inline const QString FILE_EXTENSION = QStringLiteral(".lumora");
    static inline const QString APP_VERSION = QStringLiteral("1.0.9");
    static inline const QString LAST_BACKUP_KEY = QStringLiteral("lumora_last_backup");
    static inline const QString LOG_TAG = QStringLiteral("Backup Service");

    // content, when given, has the cached texts of every script an import changes forgotten.
    BackupService(Database& db, const Clock& clock, ContentStore* content = nullptr, BackupLimits limits = {});

    // "lumora-backup-" + the ISO-8601 UTC time with milliseconds, ":" and "." turned into "-", + ".lumora".
    static QString fileNameFor(qint64 ms);
    // The ISO-8601 UTC text with milliseconds ("2025-03-01T09:15:30.250Z").
    static QString isoTime(qint64 ms);

    // Builds the backup text of the whole database; nothing is written anywhere. With progress, counts
    // the records read and stops (cancelled, no text) when asked to before the text is complete.
    BackupExportResult exportBackup(WorkProgress* progress = nullptr);
    // exportBackup(), then the text saved as UTF-8 under its file name in folder (atomically).
    BackupExportResult writeBackupFile(const QString& folder);

    // Restores a backup text (the content of a .lumora file). With progress, counts the records checked
    // and then written; a cancel up to the commit rolls everything back (cancelled, nothing changed).
    BackupImportResult importBackup(const QString& fileText, BackupImportMode mode = BackupImportMode::Merge,
                                    WorkProgress* progress = nullptr);
    // Reads the file as UTF-8 text (refusing one above the size limit), counting the bytes read, and
    // imports it.
    BackupImportResult importBackupFile(const QString& path, BackupImportMode mode = BackupImportMode::Merge,
                                        WorkProgress* progress = nullptr);

    // The same export and file import for a worker thread: on a connection of their own to the
    // database file at databasePath, with the time fixed at nowMs, so nothing of the interface thread
    // is touched (not its connection, not its clock). The content cache is not told; pass the result's
    // changedScripts to forgetCachedTexts() on the interface thread.
    static BackupExportResult exportOnOwnConnection(const QString& databasePath, qint64 nowMs, WorkProgress* progress);
    static BackupImportResult importOnOwnConnection(const QString& databasePath, qint64 nowMs, const BackupLimits& limits,
                                                    const QString& path, BackupImportMode mode, WorkProgress* progress);

    QString databasePath() const;
    const BackupLimits& limits() const { return m_limits; }
    // Forgets the cached texts of these scripts (after an import that ran on another connection).
    void forgetCachedTexts(const QStringList& scriptIds);

    // The current counts of the collections a backup holds.
    BackupMetadata getBackupStats() const;

    // The stored text of LAST_BACKUP_KEY for an export time, and back (nothing for a missing or
    // malformed value).
    static QString lastBackupValue(qint64 ms) { return QString::number(ms); }
    static std::optional<qint64> parseLastBackup(const QString& stored);
    // Whether to remind: no backup yet, or at least REMINDER_DAYS whole days since the last one.
    static bool isReminderDue(std::optional<qint64> lastBackupMs, qint64 nowMs);

    static Record metadataJson(const BackupMetadata& metadata);

private:
    Database& m_db;
    const Clock& m_clock;
    ContentStore* m_content;
    BackupLimits m_limits;
};

} // namespace lumora
