/*
 * Packs the collections listed in containerOrder() into one compressed JSON text and reads such a
 * text back. An export reads the lists in one snapshot, then serialises and compresses them. An
 * import first turns the whole text into a list of checked records, and only then opens the one
 * transaction that clears, skips or writes. Refusals and cancels travel as exceptions inside and
 * come out as fields of the result. Both jobs can also run on a connection of their own, opened
 * from a path and given a fixed time.
 */
#include "storage/backup_service.h"

#include "common/error.h"
#include "common/log.h"
#include "kit/work_progress.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/schema_validator.h"
#include "storage/schemas.h"
#include "storage/text_compressor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <array>
#include <string>
#include <vector>

namespace lumora {

namespace {

// Which count of BackupCounts a collection's records go to.
enum class Counted { Projects, Scripts, Versions, Scenes, Characters, Locations, Props, Notes, Preferences, None };

// One row ties a JSON list to its collection, its shape check and its counter, so export, planning
// and writing all work from the same table.
struct DataList {
    const char* key;          // member of the container's `data`
    // A pointer to the shared name, not a copy: its address can be taken even before the name
    // itself has been constructed.
    const QString* collection;
    bool required;            // the shape check insists on the list
    Counted counted;
};

// The order of `data` in the file.
const std::array<DataList, 11>& containerOrder()
{
    static const std::array<DataList, 11> lists = {{
        {"projects", &Collection::Projects, true, Counted::Projects},
        {"scripts", &Collection::Scripts, true, Counted::Scripts},
        {"scriptVersions", &Collection::ScriptVersions, false, Counted::Versions},
        {"scriptMetadata", &Collection::ScriptMetadata, false, Counted::None},
        {"scenes", &Collection::Scenes, true, Counted::Scenes},
        {"outlines", &Collection::Outlines, false, Counted::None},
        {"characters", &Collection::Characters, true, Counted::Characters},
        {"locations", &Collection::Locations, true, Counted::Locations},
        {"props", &Collection::Props, true, Counted::Props},
        {"notes", &Collection::Notes, false, Counted::Notes},
        {"userPreferences", &Collection::UserPreferences, false, Counted::Preferences},
    }};
    return lists;
}

// The order in which an import writes: referenced records before the records that refer to them.
const std::array<const char*, 11> kWriteOrder = {"projects",   "scripts",   "scriptVersions", "scenes",
                                                 "outlines",   "characters", "locations",     "props",
                                                 "notes",      "scriptMetadata", "userPreferences"};

// Compares the text of the keys; a plain == on two char pointers would compare addresses instead.
const DataList& listFor(const char* key)
{
    for (const DataList& list : containerOrder())
        if (std::string(list.key) == key)
            return list;
    return containerOrder()[0]; // unreachable: every key of kWriteOrder is listed
}

// What replace mode clears: the work, not the preferences (nor the sync collections).
const std::array<const QString*, 10> kReplacedCollections = {
    &Collection::Projects,  &Collection::Scripts,    &Collection::ScriptVersions, &Collection::ScriptMetadata,
    &Collection::Scenes,    &Collection::Outlines,   &Collection::Characters,     &Collection::Locations,
    &Collection::Props,     &Collection::Notes};

// Storage bookkeeping a record may carry when it comes from another database engine; never record content.
const std::array<const char*, 4> kEngineFields = {"_rev", "_attachments", "_deleted", "_meta"};

// Deeper JSON than a container can hold (container, data, list, record, array field) is refused while
// parsing, before a forged file can build a huge tree.
constexpr int kMaxJsonDepth = 6;
// Not a std::exception, so the handler for malformed JSON cannot take it; the two cases give
// different messages.
struct TooDeep {};

// Returns the counter inside counts that a record adds to, or null when its collection is not
// counted. Callers must test for null before they increment.
int* slot(BackupCounts& counts, Counted counted)
{
    switch (counted) {
    case Counted::Projects: return &counts.projects;
    case Counted::Scripts: return &counts.scripts;
    case Counted::Versions: return &counts.versions;
    case Counted::Scenes: return &counts.scenes;
    case Counted::Characters: return &counts.characters;
    case Counted::Locations: return &counts.locations;
    case Counted::Props: return &counts.props;
    case Counted::Notes: return &counts.notes;
    case Counted::Preferences: return &counts.userPreferences;
    // Outlines and script metadata are imported like the rest but show up in no count.
    case Counted::None: return nullptr;
    }
    return nullptr;
}

// The skipped counts are logged without preferences, because importBackup does not count a
// preferences record it passes over.
Record countsJson(const BackupCounts& c, bool withPreferences)
{
    Record r = {{"projects", c.projects}, {"scripts", c.scripts},     {"scenes", c.scenes},
                {"characters", c.characters}, {"locations", c.locations}, {"props", c.props},
                {"notes", c.notes},       {"versions", c.versions}};
    if (withPreferences)
        r["userPreferences"] = c.userPreferences;
    return r;
}

// Two decimals, for log lines: 1536 bytes give "1.50".
QString kilobytes(qint64 bytes) { return QString::number(double(bytes) / 1024.0, 'f', 2); }

// The shortest text that still reads back as the same number, so version 2.0 is shown as "2" and
// 2.5 as "2.5".
QString numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// As kilobytes(), one step up: 1572864 bytes give "1.50".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2); }

// A record that has passed the checks, ready to write. The list pointer refers to the static table
// of containerOrder(), so it stays valid after planImport returns.
struct PlannedRecord {
    const DataList* list;
    QString id;
    Record record;
};

// Carries the text shown to the user as a QString. importBackup must catch it ahead of
// std::exception, or the user would see the fixed what() text instead of the reason.
class ImportRefused : public std::exception {
public:
    explicit ImportRefused(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "backup refused"; }

private:
    QString m_message;
};

const QString kInvalidFormat = QStringLiteral("Invalid backup file format");

// Thrown where a job stops because the writer cancelled it; unwinds any open transaction.
struct Cancelled {};

// Without a progress object a job cannot be cancelled, and this does nothing.
void stopIfCancelled(const WorkProgress* progress)
{
    if (progress && progress->isCancelled())
        throw Cancelled{};
}

// The clock of a worker's own connection: the time the interface thread read when the job started.
class FixedClock final : public Clock {
public:
    explicit FixedClock(qint64 ms) : m_ms(ms) {}
    qint64 nowMs() const override { return m_ms; }

private:
    qint64 m_ms;
};

// Every check an import makes before it writes: the records to write in write order, or ImportRefused.
std::vector<PlannedRecord> planImport(const QString& fileText, const BackupLimits& limits, qint64 nowMs,
                                      WorkProgress* progress)
{
    // The size is tested before anything is decoded, so an oversized text costs no decompression.
    if (fileText.size() > limits.maxFileBytes)
        throw ImportRefused(QStringLiteral("Backup file too large (%1MB). Maximum size is %2MB.")
                                .arg(megabytes(fileText.size()), megabytes(limits.maxFileBytes)));

    if (progress)
        progress->beginStage(0);
    // The second limit bounds the decoded text, since a small compressed file can expand to a very
    // large one.
    const QString json = TextCompressor::decompress(fileText, limits.maxDecodedUnits);
    // Comes before the empty test, so a job cancelled during decompression is reported as
    // cancelled and not as a corrupted file.
    stopIfCancelled(progress);
    if (json.isEmpty())
        throw ImportRefused(QStringLiteral("Failed to decompress backup file. The file may be corrupted."));

    Record container;
    try {
        const std::string utf8 = json.toStdString();
        container = Record::parse(utf8, [](int depth, Record::parse_event_t, Record&) {
            // The container itself opens at depth 0, data at 1, a list at 2, a record at 3 and an
            // array field at 4. The throw ends the parse at once instead of after the whole tree
            // is built.
            if (depth > kMaxJsonDepth)
                throw TooDeep{};
            // True keeps the value just parsed; false would drop it from the tree.
            return true;
        });
    } catch (const TooDeep&) {
        throw ImportRefused(kInvalidFormat);
    } catch (const std::exception&) {
        throw ImportRefused(QStringLiteral("Invalid backup file. Please select a valid .lumora backup file."));
    }

    // The checks run from the outside in, and || stops at the first failure, so no member is
    // looked up before its parent is known to be an object.
    if (!container.is_object() || !container.contains("version") || !container["version"].is_number()
        || !container.contains("data") || !container["data"].is_object())
        throw ImportRefused(kInvalidFormat);
    const Record& data = container["data"];
    // Only required lists are insisted on here. An optional list may be missing or null and is
    // passed over further down.
    for (const DataList& list : containerOrder())
        if (list.required && !(data.contains(list.key) && data[list.key].is_array()))
            throw ImportRefused(kInvalidFormat);
    // Read as a double because any JSON number is accepted. A version equal to or below VERSION
    // goes on to the record checks; a higher one is refused.
    const double version = container["version"].get<double>();
    if (version > BackupService::VERSION)
        throw ImportRefused(
            QStringLiteral("Backup version %1 is not supported. Please update the app.").arg(numberText(version)));

    if (progress) {
        // The total is added up first so that the loop below can advance once per record. A list
        // of the wrong type adds nothing here and is refused when its turn comes.
        qint64 total = 0;
        for (const char* key : kWriteOrder)
            if (data.contains(key) && data[key].is_array())
                total += qint64(data[key].size());
        progress->beginStage(total);
    }
    // One bad record refuses the whole file. Since nothing has been written yet, the database is
    // left as it was, even in replace mode.
    std::vector<PlannedRecord> planned;
    for (const char* key : kWriteOrder) {
        const DataList& list = listFor(key);
        // A null list counts as absent. Required lists cannot get here as null, as the shape check
        // above has refused them.
        if (!data.contains(key) || data[key].is_null())
            continue;
        if (!data[key].is_array())
            throw ImportRefused(kInvalidFormat);
        // The schema is looked up once per list and then used for each of its records.
        const CollectionSchema* schema = findCollectionSchema(*list.collection);
        if (!schema)
            throw ImportRefused(QStringLiteral("Unknown collection %1").arg(*list.collection));
        for (const Record& item : data[key]) {
            stopIfCancelled(progress);
            if (progress)
                progress->advance();
            if (!item.is_object())
                throw ImportRefused(kInvalidFormat);
            // Works on a copy, so the parsed container stays unchanged. Nulls and engine fields go
            // before validation, which therefore sees the record exactly as it will be written.
            Record record = withoutNulls(item);
            for (const char* field : kEngineFields)
                record.erase(field);
            // Whatever sync status and time the file carried is overwritten. All records of one
            // import share the same localModifiedAt, the time passed in.
            record["syncStatus"] = SyncStatus::Pending;
            record["localModifiedAt"] = nowMs;
            if (auto problem = validateRecord(*schema, record))
                throw ImportRefused(*problem);
            // Taken only after validation, and before the record is moved into the plan on the
            // next line.
            QString id = recordId(record);
            planned.push_back({&list, std::move(id), std::move(record)});
        }
    }
    return planned;
}

} // namespace

BackupService::BackupService(Database& db, const Clock& clock, ContentStore* content, BackupLimits limits)
    : m_db(db), m_clock(clock), m_content(content), m_limits(limits)
{
}

// UTC with milliseconds: 0 gives "1970-01-01T00:00:00.000Z".
QString BackupService::isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Colons are not allowed in Windows file names, so colons and dots in the time become hyphens: 0
// gives "lumora-backup-1970-01-01T00-00-00-000Z" followed by FILE_EXTENSION.
QString BackupService::fileNameFor(qint64 ms)
{
    QString stamp = isoTime(ms);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return QStringLiteral("lumora-backup-") + stamp + FILE_EXTENSION;
}

Record BackupService::metadataJson(const BackupMetadata& m)
{
    return Record{{"totalProjects", m.totalProjects},   {"totalScripts", m.totalScripts},
                  {"totalScenes", m.totalScenes},       {"totalCharacters", m.totalCharacters},
                  {"totalLocations", m.totalLocations}, {"totalProps", m.totalProps},
                  {"totalNotes", m.totalNotes},         {"totalVersions", m.totalVersions},
                  {"totalScriptMetadata", m.totalScriptMetadata}};
}

// Throws neither Cancelled, Error nor a standard exception to the caller: each ends up in the
// result as cancelled or as an error text. A cancel is noticed between lists and around the
// compression, not in the middle of either.
BackupExportResult BackupService::exportBackup(WorkProgress* progress)
{
    BackupExportResult result;
    try {
        // Read once, so that exportedAt, the file name and exportedAtMs all name the same moment.
        const qint64 now = m_clock.nowMs();
        Record data = Record::object();
        // One snapshot so the lists are one consistent state of the database; a read snapshot, so the
        // editor's saves on the interface thread's connection are not held up while it is read.
        m_db.readSnapshot([&] {
            if (progress) {
                qint64 total = 0;
                // Counted inside the snapshot, so the total fits the records read below.
                for (const DataList& list : containerOrder())
                    total += m_db.count(*list.collection);
                progress->beginStage(total);
            }
            for (const DataList& list : containerOrder()) {
                stopIfCancelled(progress);
                Record records = Record::array();
                for (Record& record : m_db.find(*list.collection))
                    records.push_back(std::move(record));
                // Progress moves by a whole list at a time, since find() hands over a collection
                // in one go.
                if (progress)
                    progress->advance(qint64(records.size()));
                data[list.key] = std::move(records);
            }
        });
        stopIfCancelled(progress);
        if (progress)
            progress->beginStage(0); // one compression of the whole container: not countable

        // The totals must be taken here, before data is moved into the container. Each key read
        // was set by the loop over containerOrder(), so [] does not add an empty member.
        BackupMetadata& m = result.metadata;
        m.totalProjects = int(data["projects"].size());
        m.totalScripts = int(data["scripts"].size());
        m.totalScenes = int(data["scenes"].size());
        m.totalCharacters = int(data["characters"].size());
        m.totalLocations = int(data["locations"].size());
        m.totalProps = int(data["props"].size());
        m.totalNotes = int(data["notes"].size());
        m.totalVersions = int(data["scriptVersions"].size());
        m.totalScriptMetadata = int(data["scriptMetadata"].size());

        Record container = Record::object();
        container["version"] = VERSION;
        container["exportedAt"] = isoTime(now);
        container["appVersion"] = APP_VERSION;
        container["data"] = std::move(data);
        container["metadata"] = metadataJson(m);

        const std::string json = container.dump();
        container = Record(); // the lists are no longer needed; free them before compressing
        result.text = TextCompressor::compress(QString::fromStdString(json));
        stopIfCancelled(progress);
        // Both sizes are UTF-8 bytes, so they can be compared. 2048 bytes packed into 512 give a
        // ratio of 0.25, logged as 25.0%; a lower ratio means better compression.
        const qint64 before = qint64(json.size());
        const qint64 after = qint64(result.text.toUtf8().size());
        result.compressionRatio = before > 0 ? double(after) / double(before) : 0;
        log::info(LOG_TAG, QStringLiteral("Compressed: %1KB → %2KB (%3%)")
                               .arg(kilobytes(before), kilobytes(after),
                                    QString::number(result.compressionRatio * 100.0, 'f', 1)));

        result.filename = fileNameFor(now);
        result.exportedAtMs = now;
        // Set last, so a result counts as successful only when every field above has been filled.
        result.success = true;
    } catch (const Cancelled&) {
        // Drops the totals and text gathered so far, so a cancelled export carries nothing but its
        // flag. The handlers below do the same for failures.
        result = {};
        result.cancelled = true;
        log::info(LOG_TAG, QStringLiteral("Export cancelled"));
        return result;
    } catch (const Error& e) {
        result = {};
        result.error = e.message().isEmpty() ? QStringLiteral("Unknown error") : e.message();
    } catch (const std::exception& e) {
        result = {};
        result.error = *e.what() ? QString::fromUtf8(e.what()) : QStringLiteral("Unknown error");
    }
    if (!result.success)
        log::error(LOG_TAG, QStringLiteral("Export failed: ") + result.error);
    return result;
}

// Exports without a progress object, so this path cannot be cancelled. A failed export is returned
// as it is, already logged.
BackupExportResult BackupService::writeBackupFile(const QString& folder)
{
    BackupExportResult result = exportBackup();
    if (!result.success)
        return result;
    const QString path = QDir(folder).filePath(result.filename);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves no half-written backup under the final name.
    QSaveFile file(path);
    const QByteArray bytes = result.text.toUtf8();
    // The order matters: open, write, then commit, stopping at the first failure. A short write
    // counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString().isEmpty() ? QStringLiteral("Unknown error") : file.errorString();
        // A fresh result, because the one from exportBackup() already says success and holds the
        // full text.
        BackupExportResult failed;
        failed.error = QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        log::error(LOG_TAG, QStringLiteral("Export failed: ") + failed.error);
        return failed;
    }
    // Filled in only after the commit, so a non-empty path means that the file is in place.
    result.filePath = path;
    log::info(LOG_TAG, QStringLiteral("Backup exported successfully: ") + result.filename);
    return result;
}

BackupImportResult BackupService::importBackupFile(const QString& path, BackupImportMode mode, WorkProgress* progress)
{
    BackupImportResult result;
    QFile file(path);
    // Zero for a file that does not exist, which then passes the size test and fails at open()
    // with the system's reason.
    const qint64 size = QFileInfo(path).size();
    if (size > m_limits.maxFileBytes) {
        result.error = QStringLiteral("Backup file too large (%1MB). Maximum size is %2MB.")
                           .arg(megabytes(size), megabytes(m_limits.maxFileBytes));
    } else if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    } else {
        QByteArray bytes;
        bytes.reserve(size);
        if (progress)
            progress->beginStage(size);
        // Read in slices so the bytes read can be shown and a cancel is noticed on the way.
        constexpr qint64 kSlice = 1024 * 1024;
        // The size is tested again while reading, because the file may grow after the first check.
        // Reading stops at most one slice beyond the limit.
        while (!file.atEnd() && bytes.size() <= m_limits.maxFileBytes) {
            if (progress && progress->isCancelled()) {
                result.cancelled = true;
                log::info(LOG_TAG, QStringLiteral("Import cancelled"));
                return result;
            }
            const QByteArray slice = file.read(kSlice);
            // A failed read returns nothing and need not set atEnd(), so without this break the
            // loop could run forever.
            if (slice.isEmpty())
                break;
            bytes += slice;
            if (progress)
                progress->advance(slice.size());
        }
        // Tells a complete read from one broken off by an error; a partial text must not reach
        // importBackup(), which logs its own outcome.
        if (file.error() == QFileDevice::NoError)
            return importBackup(QString::fromUtf8(bytes), mode, progress);
        result.error = QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    }
    // Reached only by the failures found here: too large, not opened, or not fully read.
    log::error(LOG_TAG, QStringLiteral("Import failed: ") + result.error);
    return result;
}

// Merge keeps stored records and adds the new ones; replace clears the work first. With scripts A
// and B in the file and A already stored, merge skips A and writes B, so imported.scripts and
// skipped.scripts are both 1. Replace removes A first and writes both, so imported.scripts is 2.
BackupImportResult BackupService::importBackup(const QString& fileText, BackupImportMode mode, WorkProgress* progress)
{
    BackupImportResult result;
    QSet<QString> changedScripts;
    try {
        // Planning stays outside the transaction, so decompressing and checking a large file holds
        // no transaction open.
        const std::vector<PlannedRecord> planned = planImport(fileText, m_limits, m_clock.nowMs(), progress);

        BackupCounts imported;
        BackupCounts skipped;
        m_db.transaction([&] {
            // Reset inside the body, so the counts and ids describe this run of it alone.
            imported = {};
            skipped = {};
            changedScripts.clear();
            if (progress)
                progress->beginStage(qint64(planned.size()));
            if (mode == BackupImportMode::Replace) {
                for (const QString* collection : kReplacedCollections) {
                    QStringList ids;
                    for (const Record& record : m_db.find(*collection))
                        ids.push_back(recordId(record));
                    // Removed scripts count as changed as well, even when the file does not bring
                    // them back, because their cached text is out of date.
                    if (*collection == Collection::Scripts)
                        for (const QString& id : ids)
                            changedScripts.insert(id);
                    m_db.removeMany(*collection, ids);
                }
            }
            for (const PlannedRecord& p : planned) {
                // A cancel here throws inside the transaction, which then rolls every write back.
                stopIfCancelled(progress);
                if (progress)
                    progress->advance();
                const QString& collection = *p.list->collection;
                const bool preferences = p.list->counted == Counted::Preferences;
                const bool exists = m_db.count(collection, Selector().eq("id", p.id)) > 0;
                // A stored preferences record is kept in both modes. For other collections only
                // merge keeps what is there.
                if (exists && (preferences || mode == BackupImportMode::Merge)) {
                    // Skipped preferences get a null slot on purpose, so they leave no trace in
                    // the counts.
                    if (int* s = preferences ? nullptr : slot(skipped, p.list->counted))
                        ++*s;
                    continue;
                }
                m_db.upsert(collection, p.record);
                if (collection == Collection::Scripts)
                    changedScripts.insert(p.id);
                if (int* s = slot(imported, p.list->counted))
                    ++*s;
            }
            // The last moment for a cancel, with every record written but the transaction still
            // open. A false answer is taken as a cancel, and the throw undoes the writes.
            if (progress && !progress->passPointOfNoReturn())
                throw Cancelled{};
        });
        // Reached only after transaction() has returned, so the counts in the result belong to
        // work that was kept.
        result.success = true;
        result.imported = imported;
        result.skipped = skipped;
    } catch (const Cancelled&) {
        result.cancelled = true;
        // Nothing was kept, so no script changed and no cached text needs dropping. The handlers
        // below clear the set for the same reason.
        changedScripts.clear();
    } catch (const ImportRefused& e) {
        result.error = e.message();
        changedScripts.clear();
    } catch (const Error& e) {
        result.error = e.message().isEmpty() ? QStringLiteral("Unknown error") : e.message();
        changedScripts.clear();
    } catch (const std::exception& e) {
        result.error = *e.what() ? QString::fromUtf8(e.what()) : QStringLiteral("Unknown error");
        changedScripts.clear();
    }

    // The set has removed duplicates, such as a script both cleared and written again by a
    // replace. The order of the ids is unspecified.
    result.changedScripts = QStringList(changedScripts.begin(), changedScripts.end());
    forgetCachedTexts(result.changedScripts);

    if (result.cancelled) {
        log::info(LOG_TAG, QStringLiteral("Import cancelled"));
        return result;
    }
    if (!result.success) {
        result.imported = {};
        result.skipped = {};
        log::error(LOG_TAG, QStringLiteral("Import failed: ") + result.error);
        return result;
    }
    const Record counts = {{"imported", countsJson(result.imported, true)},
                           {"skipped", countsJson(result.skipped, false)}};
    log::info(LOG_TAG, QStringLiteral("Import completed: ") + QString::fromStdString(counts.dump()));
    return result;
}

// Does nothing without a content store, as on a worker's own connection. The ids still reach the
// caller in changedScripts.
void BackupService::forgetCachedTexts(const QStringList& scriptIds)
{
    if (m_content)
        for (const QString& id : scriptIds)
            m_content->invalidate(id);
}

QString BackupService::databasePath() const
{
    return m_db.path();
}

namespace {

// The worker's own connection, or nothing with the reason logged under the operation's name.
std::shared_ptr<Database> openOwnConnection(const QString& databasePath, const Clock& clock, const char* operation,
                                            QString& error)
{
    // Turns only an Error into a null pointer with its message; other exceptions pass on to the
    // caller.
    try {
        return Database::open(databasePath, clock);
    } catch (const Error& e) {
        error = e.message();
        log::error(BackupService::LOG_TAG, QString::fromLatin1(operation) + QStringLiteral(" failed: ") + error);
        return nullptr;
    }
}

} // namespace

BackupExportResult BackupService::exportOnOwnConnection(const QString& databasePath, qint64 nowMs, WorkProgress* progress)
{
    // Declared before the connection and therefore destroyed after it, so the clock stays valid
    // for as long as the connection is open.
    FixedClock clock(nowMs);
    BackupExportResult failed;
    const std::shared_ptr<Database> db = openOwnConnection(databasePath, clock, "Export", failed.error);
    // When the connection could not be opened, failed already holds the reason and success keeps
    // its default.
    return db ? BackupService(*db, clock).exportBackup(progress) : failed;
}

BackupImportResult BackupService::importOnOwnConnection(const QString& databasePath, qint64 nowMs,
                                                        const BackupLimits& limits, const QString& path,
                                                        BackupImportMode mode, WorkProgress* progress)
{
    FixedClock clock(nowMs);
    // Used only when opening fails; it then carries the message and no counts.
    BackupImportResult failed;
    const std::shared_ptr<Database> db = openOwnConnection(databasePath, clock, "Import", failed.error);
    // The content store is null here, so whoever holds cached texts must drop those named in
    // changedScripts. The limits are handed on and apply to both the file and its decoded text.
    return db ? BackupService(*db, clock, nullptr, limits).importBackupFile(path, mode, progress) : failed;
}

// Gives the same totals as the metadata of an export, but by counting, without loading a record.
BackupMetadata BackupService::getBackupStats() const
{
    BackupMetadata m;
    m.totalProjects = m_db.count(Collection::Projects);
    m.totalScripts = m_db.count(Collection::Scripts);
    m.totalScenes = m_db.count(Collection::Scenes);
    m.totalCharacters = m_db.count(Collection::Characters);
    m.totalLocations = m_db.count(Collection::Locations);
    m.totalProps = m_db.count(Collection::Props);
    m.totalNotes = m_db.count(Collection::Notes);
    m.totalVersions = m_db.count(Collection::ScriptVersions);
    m.totalScriptMetadata = m_db.count(Collection::ScriptMetadata);
    return m;
}

// Reads a stored time in milliseconds, ignoring spaces around it. Text that is empty, not a whole
// number, too large for 64 bits or negative gives nothing, which isReminderDue() treats as no
// backup yet.
std::optional<qint64> BackupService::parseLastBackup(const QString& stored)
{
    bool ok = false;
    const qint64 ms = stored.trimmed().toLongLong(&ok);
    if (!ok || ms < 0)
        return std::nullopt;
    return ms;
}

bool BackupService::isReminderDue(std::optional<qint64> lastBackupMs, qint64 nowMs)
{
    if (!lastBackupMs)
        return true;
    // The limit is inclusive: exactly REMINDER_DAYS after the last backup is due, one millisecond
    // less is not. The cast makes the product 64-bit, since 25 days of 86400000 ms already exceed
    // a 32-bit int. A last backup later than nowMs gives a negative difference, so no reminder is
    // due.
    return nowMs - *lastBackupMs >= qint64(REMINDER_DAYS) * DAY_MS;
}

} // namespace lumora
