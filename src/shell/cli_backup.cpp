/*
 * Exports, imports or counts the data in the app's database from the command line.
 * runBackupCommand checks the whole argument list before it opens anything, then lends one
 * BackupService to exportTo or importFrom, or prints the stats itself. Results go to out and
 * failures to err, with exit status 1 for a failed operation and 64 for bad usage.
 */
#include "shell/cli_backup.h"

#include "common/clock.h"
#include "common/error.h"
#include "common/paths.h"
#include "shell/cli_database.h"
#include "kit/local_settings.h"
#include "storage/backup_service.h"
#include "storage/database.h"
#include "storage/database_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace lumora {

namespace {

constexpr int kUsage = 64;
constexpr int kFailed = 1;

QString countsLine(const BackupCounts& c)
{
    // Each arg() fills the lowest marker left, so the calls must keep the order of the words:
    // projects first, versions last.
    return QStringLiteral("%1 projects, %2 scripts, %3 scenes, %4 characters, %5 locations, %6 props, %7 notes, "
                          "%8 versions")
        .arg(c.projects).arg(c.scripts).arg(c.scenes).arg(c.characters).arg(c.locations).arg(c.props)
        .arg(c.notes).arg(c.versions);
}

int exportTo(BackupService& backups, const QString& target, const Clock& clock, QTextStream& out, QTextStream& err)
{
    const BackupExportResult result = backups.exportBackup();
    if (!result.success) {
        err << "lumora-cli: backup failed: " << result.error << "\n";
        return kFailed;
    }
    // A folder (or nothing) gets the stamped name, as the app's Backup tab would write it.
    QString path = target.isEmpty() ? result.filename : target;
    // With target /tmp the file becomes /tmp/ plus the stamped name; with no target the bare name
    // lands in the current folder.
    if (QFileInfo(path).isDir())
        path = QDir(path).filePath(result.filename);
    QSaveFile file(path);
    const QByteArray bytes = result.text.toUtf8();
    // QSaveFile replaces the target only at commit(), so a failed or short write leaves an earlier
    // backup there as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        err << "lumora-cli: cannot write " << path << ": " << file.errorString() << "\n";
        return kFailed;
    }
    // Recorded only after the commit, so a failed export does not count as the last backup. An
    // export time of zero falls back to the clock.
    LocalSettings(userDataDir()).setValue(BackupService::LAST_BACKUP_KEY,
                                          BackupService::lastBackupValue(result.exportedAtMs ? result.exportedAtMs
                                                                                             : clock.nowMs()));
    out << path << "\n";
    return 0;
}

int importFrom(BackupService& backups, const QString& path, BackupImportMode mode, QTextStream& out, QTextStream& err)
{
    const BackupImportResult result = backups.importBackupFile(path, mode);
    if (!result.success) {
        err << "lumora-cli: " << path << ": " << result.error << "\n";
        return kFailed;
    }
    out << "imported: " << countsLine(result.imported) << ", " << result.imported.userPreferences << " preferences\n";
    out << "skipped: " << countsLine(result.skipped) << "\n";
    return 0;
}

int usage(QTextStream& err)
{
    err << "usage: lumora-cli backup export [FILE|FOLDER]\n"
           "       lumora-cli backup import FILE [--replace]\n"
           "       lumora-cli backup stats\n";
    return kUsage;
}

} // namespace

int runBackupCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString verb = args.value(0);
    const bool isExport = verb == QLatin1String("export") && args.size() <= 2;
    const bool isStats = verb == QLatin1String("stats") && args.size() == 1;
    // The flag counts only in third place: import --replace FILE leaves this false and, having
    // three arguments, ends in the usage text instead of a merge.
    const bool replace = args.size() == 3 && args[2] == QLatin1String("--replace");
    const bool isImport = verb == QLatin1String("import") && (args.size() == 2 || replace);
    if (!isExport && !isStats && !isImport)
        return usage(err);

    SystemClock clock;
    DatabaseProvider provider(clock);
    std::shared_ptr<Database> db = openAppDatabase(provider, err);
    if (!db)
        return kFailed;
    BackupService backups(*db, clock);
    int status = 0;
    if (isStats) {
        out << QString::fromStdString(BackupService::metadataJson(backups.getBackupStats()).dump(2)) << "\n";
    } else if (isExport) {
        status = exportTo(backups, args.value(1), clock, out, err);
    } else {
        status = importFrom(backups, args[1], replace ? BackupImportMode::Replace : BackupImportMode::Merge, out, err);
    }
    // backups was built on this database, so nothing may use it after this line.
    db.reset();
    provider.close();
    return status;
}

} // namespace lumora
