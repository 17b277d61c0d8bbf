/*
 * Holds the two ways a service changes a record and the bulk reads they share. save checks the id
 * and hands the whole record to the document writer; updateFields edits the stored record inside
 * Database::modify and queues the change itself. The bulk reads cut a long value list into slices
 * and run one query for each.
 */
#include "storage/record_access.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

namespace lumora::records {

namespace {

const QString kTag = QStringLiteral("DB Service");

// An Error gives its own message; any other exception gives what(), read as UTF-8.
QString reasonOf(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

void save(RecordAccess& access, const QString& collection, const Record& record, const QString& missingIdMessage)
{
    // recordId is also empty for an id that is not a string, so a numeric id is refused like a
    // missing one.
    if (recordId(record).isEmpty())
        throw Error(missingIdMessage, QStringLiteral("validation"));
    access.writer.saveDocument(collection, record);
}

void logReadError(const QString& errorMessage, const QString& reason)
{
    log::error(kTag, errorMessage + QLatin1Char(' ') + reason);
}

bool isTrashed(const Record& record)
{
    return intField(record, "deletedAt") > 0;
}

namespace {

constexpr qsizetype kSlice = 500; // far under SQLite's bound on variables in one statement

Record sliceOf(const QStringList& values, qsizetype from)
{
    // Starts as an array, since a default Record is null and the selector needs a list.
    Record slice = Record::array();
    for (const QString& v : values.mid(from, kSlice))
        slice.push_back(v);
    return slice;
}

} // namespace

void readFieldsAmong(const Database& db, const QString& collection, const std::vector<std::string>& fields,
                     const std::string& field, const QStringList& values, const Sort& sort,
                     const std::function<void(const FieldRow&)>& fn)
{
    // 1200 values give slices starting at 0, 500 and 1000, the last holding 200; an empty list
    // runs no query.
    for (qsizetype from = 0; from < values.size(); from += kSlice) {
        // Turns the false result into an exception. Rows of earlier slices have already reached fn
        // by then, so a caller must discard them if it wants all or nothing.
        if (!db.readFields(collection, fields, Selector().in(field, sliceOf(values, from)), sort, fn))
            throw Error(QStringLiteral("%1 could not be read").arg(collection), QStringLiteral("database"));
    }
}

std::vector<Record> findAmong(const Database& db, const QString& collection, const std::string& field,
                              const QStringList& values, const Sort& sort, const QStringList& omitted)
{
    std::vector<Record> found;
    // A value that occurs in two slices brings its records twice, so callers should pass distinct
    // values.
    for (qsizetype from = 0; from < values.size(); from += kSlice) {
        std::vector<Record> part = db.findWithout(collection, omitted, Selector().in(field, sliceOf(values, from)), sort);
        found.insert(found.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return found;
}

void markPending(Record& record, qint64 now)
{
    record["syncStatus"] = SyncStatus::Pending;
    record["localModifiedAt"] = now;
}

bool updateFields(RecordAccess& access, const QString& collection, const QString& id,
                  const std::function<void(Record&)>& change, const QueuedFields& queued,
                  const QString& errorMessage)
{
    try {
        const qint64 now = access.clock.nowMs();
        // The marking comes after change(), so no edit can leave the record with another status.
        // No result means the id does not exist, and then nothing is queued.
        const std::optional<Record> stored = access.db.modify(collection, id, [&](Record record) {
            change(record);
            markPending(record, now);
            return record;
        });
        if (!stored)
            return false;
        Record data = *stored;
        if (!queued.fields.empty()) {
            data = Record::object();
            data["id"] = id;
            // Values come from the record as stored, after the change. A named field it lacks is
            // queued as null, the form overlay reads as a removal.
            for (const char* field : queued.fields)
                data[field] = stored->contains(field) ? (*stored)[field] : Record();
        }
        // Comes after the write, so a change whose write threw is not queued.
        access.queue.queue(collection, id, SyncOperation::Update, std::move(data));
        return true;
    } catch (const std::exception& e) {
        log::error(kTag, errorMessage + QLatin1Char(' ') + reasonOf(e));
        return false;
    }
}

} // namespace lumora::records
