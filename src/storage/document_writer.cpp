/*
 * Saves and deletes records of synced collections locally, then queues each change for syncing. A
 * save first tries to modify the stored record and inserts when there is none; conflicts and a
 * busy database are retried within one shared limit. The queue is reached only after the local
 * write has succeeded, and a failure to queue is logged without undoing that write or reaching the
 * caller.
 */
#include "storage/document_writer.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/schema_validator.h"
#include "storage/schemas.h"

#include <chrono>
#include <thread>

namespace lumora {

namespace {

const QString ServiceTag = QStringLiteral("DB Service");
constexpr int MAX_SAVE_RETRIES = 3;
constexpr int SAVE_RETRY_STEP_MS = 10;

void requireSynced(const QString& collection)
{
    const CollectionSchema* schema = findCollectionSchema(collection);
    if (!schema)
        throw Error(QStringLiteral("Unknown collection: %1").arg(collection), QStringLiteral("unknown-collection"));
    if (!schema->synced)
        throw Error(QStringLiteral("%1 is not a synced collection").arg(collection), QStringLiteral("unknown-collection"));
}

// Stamps a record as changed locally. It runs last on both the update and the insert path, so its
// two values replace whatever the caller's record held in those fields.
Record pending(Record record, qint64 now)
{
    record["syncStatus"] = SyncStatus::Pending;
    record["localModifiedAt"] = now;
    return record;
}

} // namespace

DocumentWriter::DocumentWriter(Database& db, SyncQueue& queue, const Clock& clock, std::function<void(int)> pause)
    : m_db(db), m_queue(queue), m_clock(clock), m_pause(std::move(pause))
{
    if (!m_pause)
        m_pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

// One pass of steps 1-3: overlay on the stored record, or insert. Returns whether the record existed.
bool DocumentWriter::trySave(const QString& collection, const Record& record, Record& queued)
{
    const QString id = recordId(record);
    const qint64 now = m_clock.nowMs();
    // The overlay is done inside modify(), on the record as stored at that moment. An empty result
    // means there was nothing to modify, and the insert below takes over.
    std::optional<Record> stored =
        m_db.modify(collection, id, [&](Record current) { return pending(overlay(std::move(current), record), now); });
    if (stored) {
        queued = std::move(*stored);
        return true;
    }
    if (m_beforeInsert)
        m_beforeInsert();
    Record fresh = pending(withoutNulls(record), now);
    // A record with this id may have appeared since modify() looked; saveDocument() handles the
    // resulting conflict by running the whole pass again.
    m_db.insert(collection, fresh);
    queued = std::move(fresh);
    return false;
}

void DocumentWriter::saveDocument(const QString& collection, const Record& record)
{
    const QString id = recordId(record);
    int attempt = 0;
    bool retriedAsUpdate = false;
    bool existed = false;
    Record queued;
    while (true) {
        try {
            // Checked inside the try block so that a refused collection or an empty id is logged
            // like any other failed save; neither error code is retried.
            requireSynced(collection);
            if (id.isEmpty())
                throw Error(QStringLiteral("Validation failed for %1.id: required field missing").arg(collection),
                            QStringLiteral("validation"));
            existed = trySave(collection, record, queued);
            break;
        } catch (const Error& e) {
            // No pause is needed here: the record that caused the conflict now exists, so the next
            // pass can modify it.
            if (e.code() == QLatin1String("conflict") && attempt < MAX_SAVE_RETRIES) {
                log::info(ServiceTag,
                          QStringLiteral("Conflict on insert for %1/%2, retrying as update").arg(collection, id));
                ++attempt;
                retriedAsUpdate = true;
                continue;
            }
            if (e.code() == QLatin1String("busy") && attempt < MAX_SAVE_RETRIES) {
                ++attempt;
                log::info(ServiceTag, QStringLiteral("Conflict for %1/%2, retrying (attempt %3)").arg(collection, id).arg(attempt));
                // The pause grows with the attempt: three busy answers in a row wait 10, 20 and 30
                // ms, and a fourth is thrown. Conflicts use up the same counter, so a busy answer
                // after one conflict waits 20 ms.
                m_pause(SAVE_RETRY_STEP_MS * attempt);
                continue;
            }
            log::error(ServiceTag, QStringLiteral("Error saving to %1: %2").arg(collection, e.message()));
            throw;
        }
    }
    // A save that met a conflict goes out as an update, since another writer had already created
    // the record.
    queuePush(collection, id, existed || retriedAsUpdate ? SyncOperation::Update : SyncOperation::Create,
              std::move(queued));
}

void DocumentWriter::deleteDocument(const QString& collection, const QString& id)
{
    bool removed = false;
    try {
        requireSynced(collection);
        removed = m_db.remove(collection, id);
    } catch (const Error& e) {
        log::error(ServiceTag, QStringLiteral("Error deleting from %1: %2").arg(collection, e.message()));
        throw;
    }
    // Nothing was stored under this id, so there is no deletion to pass on.
    if (!removed)
        return;
    log::info(ServiceTag, QStringLiteral("Deleted %1/%2").arg(collection, id));
    queuePush(collection, id, SyncOperation::Delete, std::nullopt);
}

void DocumentWriter::queuePush(const QString& collection, const QString& id, SyncOperation operation,
                               std::optional<Record> data)
{
    // The local change is already made, so a queue failure must not look like a failed save or
    // delete.
    try {
        m_queue.queue(collection, id, operation, std::move(data));
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        log::error(ServiceTag, QStringLiteral("Failed to add %1/%2 to sync queue: %3")
                                   .arg(collection, id, error ? error->message() : QString::fromUtf8(e.what())));
    }
}

} // namespace lumora
