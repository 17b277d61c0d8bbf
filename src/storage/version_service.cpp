/*
 * Stores numbered snapshots of a script's document, lists and loads them, writes one back into the
 * script, and thins out old ones. New snapshots all pass through createScriptVersion, which
 * compresses the content where useful and records that in `isCompressed`; loadVersion reads the
 * flag to undo it. A restore first saves the current text as a snapshot, then overwrites the
 * script and drops its cached content. Pruning relies on the newest-first order of listVersions to
 * decide which snapshot of a day or week survives.
 */
#include "storage/version_service.h"

#include "common/constants.h"
#include "common/error.h"
#include "common/log.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/text_compressor.h"

#include <QDateTime>

#include <set>

namespace lumora {

namespace {

const QString kVersionTag = QStringLiteral("Version Service");
const QString kDbTag = QStringLiteral("DB Service");
// The LL suffix makes the product 64 bits wide, and the retention spans built from it too: 365
// days are 31,536,000,000 ms, more than a 32-bit int holds.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

QString reasonOf(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

// The version number settles the order of snapshots created in the same millisecond. Pruning and
// VersionTracker::open both count on the newest coming first.
Sort newestFirst()
{
    return Sort{{"createdAt", true}, {"versionNumber", true}};
}

QString utcDate(const QDateTime& moment)
{
    return moment.toUTC().date().toString(Qt::ISODate);
}

// The week of a moment is named by the Sunday on or before it in local time, keeping the local time of
// day, written as the UTC date of that shifted moment.
QString weekKey(qint64 createdAt)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(createdAt, Qt::LocalTime);
    // Qt numbers the days from Monday 1 to Sunday 7, so the remainder is the distance back to
    // Sunday: 0 for a Sunday, 3 for a Wednesday. Wednesday the 15th thus goes back to Sunday the
    // 12th.
    const int daysSinceSunday = local.date().dayOfWeek() % 7;
    return utcDate(local.addDays(-daysSinceSunday));
}

} // namespace

VersionService::VersionService(RecordAccess access, ContentStore& content) : m_access(access), m_content(content) {}

int VersionService::nextVersionNumber(const QString& scriptId) const
{
    return records::readOrLog(QStringLiteral("Error getting next version number:"), 1, [&] {
        // Only the highest number counts, so gaps are not filled but a deleted top number is used
        // again. With versions 1, 2 and 3, deleting 2 makes the next one 4, while deleting 3 makes
        // it 3.
        const std::optional<Record> highest = m_access.db.findOne(
            Collection::ScriptVersions, Selector().eq("scriptId", scriptId), Sort{{"versionNumber", true}});
        return highest ? int(intField(*highest, "versionNumber")) + 1 : 1;
    });
}

VersionResult VersionService::createScriptVersion(const QString& scriptId, const QString& content,
                                                  const VersionOptions& options)
{
    VersionResult result;
    try {
        // Thrown inside the try, so a missing id is logged and reported in the same way as a
        // storage failure.
        if (scriptId.isEmpty())
            throw Error(QStringLiteral("Script ID is required"), QStringLiteral("validation"));
        const int number = nextVersionNumber(scriptId);
        const qint64 now = m_access.clock.nowMs();
        // The text and its `isCompressed` flag come from the same call and must be stored
        // together, since loadVersion trusts the flag alone.
        const StoredContent stored = ContentStore::prepare(content);

        Record record = Record::object();
        // The time is part of the id because a number can come back after a delete.
        record["id"] = QStringLiteral("version-%1-%2-%3").arg(scriptId).arg(number).arg(now);
        record["scriptId"] = scriptId;
        record["versionNumber"] = number;
        record["title"] = options.title && !options.title->isEmpty() ? *options.title
                                                                     : QStringLiteral("Version %1").arg(number);
        record["content"] = stored.text;
        // Options that were not given leave no key in the record, so an unknown count stays
        // distinct from a count of 0.
        if (options.cursorPosition)
            record["cursorPosition"] = *options.cursorPosition;
        record["createdAt"] = now;
        record["createdBy"] = options.createdBy.isEmpty() ? QStringLiteral("unknown") : options.createdBy;
        record["isAutoSave"] = options.isAutoSave;
        record["isCompressed"] = stored.isCompressed;
        record["originalSize"] = stored.originalSize;
        record["compressedSize"] = stored.storedSize;
        if (options.sceneCount)
            record["sceneCount"] = *options.sceneCount;
        if (options.characterCount)
            record["characterCount"] = *options.characterCount;
        if (options.wordCount)
            record["wordCount"] = *options.wordCount;

        m_access.writer.saveDocument(Collection::ScriptVersions, record);
        log::info(kDbTag, QStringLiteral("Created script version %1 for script %2").arg(number).arg(scriptId));
        result.success = true;
        // Read back so the caller gets the record as stored; the one built here takes its place if
        // the lookup finds nothing.
        result.version = m_access.db.findById(Collection::ScriptVersions, recordId(record)).value_or(record);
    } catch (const std::exception& e) {
        result.error = reasonOf(e);
        log::error(kDbTag, QStringLiteral("Error creating script version: ") + result.error);
    }
    return result;
}

VersionResult VersionService::createSnapshot(const QString& scriptId, const QString& content, VersionOptions options)
{
    // Stricter than createScriptVersion, which refuses a missing script id but accepts empty
    // content.
    if (scriptId.isEmpty() || content.isEmpty()) {
        log::warn(kVersionTag, QStringLiteral("Cannot create snapshot: no active script or content"));
        return {false, QStringLiteral("No active script or content"), std::nullopt};
    }
    // `options` was passed by value, so this does not alter the caller's settings.
    options.isAutoSave = false;
    VersionResult result = createScriptVersion(scriptId, content, options);
    if (result.success) {
        log::info(kVersionTag, QStringLiteral("Created snapshot: ") + stringField(*result.version, "title"));
    } else {
        log::error(kVersionTag, QStringLiteral("Error creating snapshot: ") + result.error);
    }
    return result;
}

std::vector<Record> VersionService::listVersions(const QString& scriptId) const
{
    return m_access.db.find(Collection::ScriptVersions, Selector().eq("scriptId", scriptId), newestFirst());
}

std::optional<Record> VersionService::loadVersion(const QString& versionId) const
{
    std::optional<Record> version = m_access.db.findById(Collection::ScriptVersions, versionId);
    if (!version || !boolField(*version, "isCompressed"))
        return version;
    // The text and the flag are replaced in the returned copy only; the stored record stays
    // compressed. Clearing the flag keeps a caller from decompressing the text twice.
    const QString stored = stringField(*version, "content");
    const QString text = TextCompressor::decompress(stored);
    // An empty result from non-empty input is taken as a failed decode. If the stored string is
    // itself empty, the document counts as empty and is returned.
    if (text.isEmpty() && !stored.isEmpty()) {
        log::error(kVersionTag, QStringLiteral("Failed to decompress content for version ") + versionId);
        return std::nullopt;
    }
    (*version)["content"] = text;
    (*version)["isCompressed"] = false;
    return version;
}

RestoreResult VersionService::restoreVersion(const QString& scriptId, const QString& versionId,
                                             const QString& currentContent, const VersionOptions& backupOptions,
                                             bool createBackup)
{
    RestoreResult result;
    if (scriptId.isEmpty()) {
        log::warn(kVersionTag, QStringLiteral("Cannot restore: no active script"));
        result.error = QStringLiteral("No active script");
        return result;
    }
    try {
        // With nothing in the editor the backup is skipped, not attempted: createSnapshot refuses
        // empty content, and that refusal would stop the restore.
        if (createBackup && !currentContent.isEmpty()) {
            log::info(kVersionTag, QStringLiteral("Creating backup before restore..."));
            // Only the title is replaced; the caller's cursor position, author and counts go into
            // the backup.
            VersionOptions options = backupOptions;
            options.title = QStringLiteral("Autosave");
            VersionResult backup = createSnapshot(scriptId, currentContent, options);
            // Leaves through the catch below, before the script record has been touched.
            if (!backup.success)
                throw Error(QStringLiteral("Backup before restore failed: ") + backup.error);
            // Stays in the result even if a later step fails, so the caller still learns that a
            // new version exists.
            result.backup = std::move(backup.version);
        }

        // The raw record is checked first because loadVersion returns nothing both for an absent
        // version and for one that does not decode, and the two need different messages. A version
        // of another script is answered like a missing one.
        const std::optional<Record> raw = m_access.db.findById(Collection::ScriptVersions, versionId);
        if (!raw || stringField(*raw, "scriptId") != scriptId) {
            log::warn(kVersionTag, QStringLiteral("Version not found: ") + versionId);
            result.error = QStringLiteral("Version not found: ") + versionId;
            return result;
        }
        const std::optional<Record> version = loadVersion(versionId);
        if (!version) {
            result.error = QStringLiteral("Failed to decompress content for version ") + versionId;
            return result;
        }

        result.title = stringField(*version, "title");
        result.content = stringField(*version, "content");
        result.cursorPosition = optionalString(*version, "cursorPosition");
        // The title and cursor position are not written to the script; they reach the caller
        // through the result.
        Record script{{"id", scriptId}, {"content", result.content}};
        m_content.saveScript(script);
        // The record now holds the restored text; nothing cached from before may answer for it.
        m_content.invalidate(scriptId);
        log::info(kVersionTag, QStringLiteral("Restored to version: ") + result.title);
        result.success = true;
    } catch (const std::exception& e) {
        result.error = reasonOf(e);
        // These were filled in before the save, so they are emptied to keep the caller from
        // loading text that may not have been stored.
        result.content.clear();
        result.cursorPosition.reset();
        log::error(kVersionTag, QStringLiteral("Error restoring version: ") + result.error);
    }
    return result;
}

VersionChangeResult VersionService::deleteVersion(const QString& versionId)
{
    try {
        // Checked first, so an unknown id is reported as an error and no remote delete is queued
        // for it.
        if (!m_access.db.findById(Collection::ScriptVersions, versionId))
            throw Error(QStringLiteral("Version not found: ") + versionId, QStringLiteral("not-found"));
        m_access.writer.deleteDocument(Collection::ScriptVersions, versionId);
        log::info(kVersionTag, QStringLiteral("Deleted version: ") + versionId);
        return {true, {}};
    } catch (const std::exception& e) {
        const QString reason = reasonOf(e);
        log::error(kDbTag, QStringLiteral("Error deleting script version: ") + reason);
        return {false, reason};
    }
}

VersionChangeResult VersionService::renameVersion(const QString& versionId, const QString& title)
{
    const QString errorMessage = QStringLiteral("Error updating version title:");
    // Trimming is for the check only: a title with blanks around it is stored as given.
    if (title.trimmed().isEmpty()) {
        log::error(kDbTag, errorMessage + QStringLiteral(" Version title is required"));
        return {false, QStringLiteral("Version title is required")};
    }
    // updateFields answers only true or false, so this lookup is what gives a missing version its
    // own message.
    if (!m_access.db.findById(Collection::ScriptVersions, versionId)) {
        const QString reason = QStringLiteral("Version not found: ") + versionId;
        log::error(kDbTag, errorMessage + QLatin1Char(' ') + reason);
        return {false, reason};
    }
    // The queued fields are limited to the title, so a rename does not push the document content
    // again.
    const bool updated = records::updateFields(
        m_access, Collection::ScriptVersions, versionId, [&](Record& record) { record["title"] = title; },
        records::QueuedFields{{"title"}}, errorMessage);
    if (!updated)
        return {false, QStringLiteral("Could not update the version title")};
    log::info(kVersionTag, QStringLiteral("Renamed version: %1 to \"%2\"").arg(versionId, title));
    return {true, {}};
}

PruneResult VersionService::pruneVersions(const QString& scriptId)
{
    PruneResult result;
    try {
        const std::vector<Record> all = listVersions(scriptId);
        if (all.size() > size_t(MAX_VERSIONS_PER_SCRIPT)) {
            const qint64 now = m_access.clock.nowMs();
            const qint64 dailyCutoff = now - DAILY_RETENTION_DAYS * kDayMs;
            const qint64 weeklyCutoff = now - WEEKLY_RETENTION_DAYS * kDayMs;
            std::set<QString> days;
            std::set<QString> weeks;
            // The newest MAX_VERSIONS_PER_SCRIPT are skipped without entering their days in the
            // sets. A day they already cover can therefore keep one more of the older snapshots.
            for (size_t i = MAX_VERSIONS_PER_SCRIPT; i < all.size(); ++i) {
                const qint64 createdAt = intField(all[i], "createdAt");
                bool keep = false;
                if (createdAt > dailyCutoff) {
                    // insert() reports true only for a key not seen before, and the list runs
                    // newest first. Of snapshots at 18:00, 12:00 and 09:00 UTC on one day, the one
                    // from 18:00 stays.
                    keep = days.insert(utcDate(QDateTime::fromMSecsSinceEpoch(createdAt, Qt::UTC))).second;
                } else if (createdAt > weeklyCutoff) {
                    // An age of exactly DAILY_RETENTION_DAYS already falls here. Weeks have their
                    // own set, so a week across the cutoff can keep daily snapshots and a weekly
                    // one. At WEEKLY_RETENTION_DAYS or older, `keep` remains false.
                    keep = weeks.insert(weekKey(createdAt)).second;
                }
                if (!keep)
                    result.removedIds.append(recordId(all[i]));
            }
            if (!result.removedIds.isEmpty()) {
                log::info(kVersionTag, QStringLiteral("Pruning %1 old versions for script %2")
                                           .arg(result.removedIds.size())
                                           .arg(scriptId));
                // Goes straight to the database and not through the writer, which would queue
                // remote deletes.
                m_access.db.removeMany(Collection::ScriptVersions, result.removedIds);
            }
        }
        result.success = true;
    } catch (const std::exception& e) {
        result.error = reasonOf(e);
        // The ids were collected before the removal, so after a failure none may be reported as
        // removed.
        result.removedIds.clear();
        log::error(kVersionTag, QStringLiteral("Error pruning versions: ") + result.error);
    }
    return result;
}

} // namespace lumora
