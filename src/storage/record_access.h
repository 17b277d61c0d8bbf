#pragma once

#include "common/clock.h"
#include "storage/database.h"
#include "storage/record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

class Database;
class DocumentWriter;
class SyncQueue;

// What the record services need to read and change records: the database, saveDocument /
// deleteDocument, the sync queue for field updates and the clock. Every member outlives the services.
struct RecordAccess {
    Database& db;
    DocumentWriter& writer;
    SyncQueue& queue;
    const Clock& clock;
};

// The shared mechanics of the record services. Reading helpers never throw; saving helpers throw
// lumora::Error. Log lines carry the "DB Service" tag.
namespace records {

// Throws missingIdMessage when the record has no `id`, else saveDocument on the collection.
void save(RecordAccess& access, const QString& collection, const Record& record, const QString& missingIdMessage);

// Runs read; on any exception logs "<errorMessage> <reason>" and returns fallback.
template <typename T, typename Read>
T readOrLog(const QString& errorMessage, T fallback, Read read);
void logReadError(const QString& errorMessage, const QString& reason);

// A record read from a collection: true when it carries a `deletedAt` above 0 (it is in the trash).
bool isTrashed(const Record& record);

// What a field update queues: the whole stored record, or `id` plus the named fields.
struct QueuedFields {
    std::vector<const char*> fields; // empty = whole record
};

// The atomic read-modify-write of the field updates: change() edits the stored record, then syncStatus
// "pending" and localModifiedAt now are set, and an "update" is queued. False when the record does not
// exist or the write fails (logged as "<errorMessage> <reason>").
bool updateFields(RecordAccess& access, const QString& collection, const QString& id,
                  const std::function<void(Record&)>& change, const QueuedFields& queued,
                  const QString& errorMessage);

// The records of `collection` whose `field` is one of `values`, asked for in slices so that no statement
// binds more values than SQLite allows, concatenated in slice order (each slice sorted by `sort`).
// Leaves out the `omitted` fields. Throws what the database throws.
std::vector<Record> findAmong(const Database& db, const QString& collection, const std::string& field,
                              const QStringList& values, const Sort& sort, const QStringList& omitted = {});

// Database::readFields over the records whose `field` is one of `values`, in slices as findAmong. Throws
// lumora::Error when a slice cannot be read.
void readFieldsAmong(const Database& db, const QString& collection, const std::vector<std::string>& fields,
                     const std::string& field, const QStringList& values, const Sort& sort,
                     const std::function<void(const FieldRow&)>& fn);

// Sets syncStatus "pending" and localModifiedAt now on a record about to be written by hand.
void markPending(Record& record, qint64 now);

template <typename T, typename Read>
T readOrLog(const QString& errorMessage, T fallback, Read read)
{
    try {
        return read();
    } catch (const std::exception& e) {
        logReadError(errorMessage, QString::fromUtf8(e.what()));
    } catch (...) {
        logReadError(errorMessage, QStringLiteral("unknown error"));
    }
    return fallback;
}

} // namespace records

} // namespace lumora
