/*
 * Gathers document changes in memory and writes them in batches to a database collection, then
 * asks a trigger for a push. queue() fills the buffer; flush() empties it when the batch is full,
 * when the timer fires or on destruction, and afterWrite() compacts a queue grown too long.
 * Compaction keeps the newest item of each document and works from m_summary, a list of the stored
 * items' ids, keys and times. That list counts only while the collection's stamp equals the
 * recorded one, so code here that writes the collection must update and restamp it or drop it.
 */
#include "storage/sync_queue.h"

#include "common/error.h"
#include "common/log.h"

#include <QRandomGenerator>

#include <QHash>

namespace lumora {

namespace {

const QString SyncTag = QStringLiteral("Sync");

QString randomBase36(int length)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]));
    return out;
}

// The separator keeps pairs apart that would otherwise join to the same text, such as "ab" with
// "c" and "a" with "bc".
QString keyOf(const QString& collection, const QString& documentId)
{
    return collection + QChar(0x1f) + documentId;
}

QString messageOf(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

SyncQueue::SyncQueue(Database& db, Scheduler& scheduler, std::function<QString()> anonymousUserId, SyncTrigger* trigger)
    : m_db(db), m_scheduler(scheduler), m_anonymousUserId(std::move(anonymousUserId)), m_trigger(trigger)
{
}

// The timer is cancelled first because its callback captures this. The final flush() can reach the
// trigger through afterWrite(), so database, scheduler and trigger must all outlive the queue.
SyncQueue::~SyncQueue()
{
    if (m_flushTimer)
        m_scheduler.cancel(m_flushTimer);
    m_flushTimer = 0;
    if (!m_buffer.empty() && m_db.isOpen())
        flush();
}

bool SyncQueue::flushScheduled() const
{
    return m_flushTimer != 0 && m_scheduler.isScheduled(m_flushTimer);
}

SyncQueueItem SyncQueue::makeItem(const QString& collection, const QString& documentId, SyncOperation operation,
                                  std::optional<Record> data) const
{
    SyncQueueItem item;
    item.createdAt = m_scheduler.nowMs();
    // Changes of one document with an equal createdAt share the first three parts; the five random
    // characters, one of 36^5 (about 60 million) combinations, tell them apart.
    item.id = QStringLiteral("%1-%2-%3-%4").arg(collection, documentId).arg(item.createdAt).arg(randomBase36(5));
    item.collectionName = collection;
    item.documentId = documentId;
    item.operation = operation;
    item.data = std::move(data);
    return item;
}

void SyncQueue::queue(const QString& collection, const QString& documentId, SyncOperation operation,
                      std::optional<Record> data)
{
    // A change without data has no userId to compare and is queued like any other.
    if (collection == Collection::UserPreferences && data && m_anonymousUserId) {
        const QString anonymous = m_anonymousUserId();
        if (!anonymous.isEmpty() && stringField(*data, "userId") == anonymous) {
            log::info(SyncTag, QStringLiteral("Skipping sync for anonymous user preferences: %1").arg(documentId));
            return;
        }
    }
    m_buffer.push_back(makeItem(collection, documentId, operation, std::move(data)));
    // The first buffered item starts the timer and later ones do not restart it, so a steady
    // stream of changes cannot keep putting off the write.
    if (int(m_buffer.size()) >= SYNC_MAX_BATCH_SIZE)
        flush();
    else if (!flushScheduled())
        m_flushTimer = m_scheduler.callAfter(SYNC_BATCH_FLUSH_DELAY, [this] {
            // This timer has just fired, so its id is forgotten before flush() would try to cancel
            // it.
            m_flushTimer = 0;
            flush();
        });
}

void SyncQueue::flush()
{
    if (m_flushTimer)
        m_scheduler.cancel(m_flushTimer);
    m_flushTimer = 0;
    if (m_buffer.empty())
        return;
    std::vector<SyncQueueItem> items;
    // The buffer is emptied before the database is touched, so whatever queue() adds during the
    // write starts a new batch.
    items.swap(m_buffer);
    std::vector<Record> records;
    records.reserve(items.size());
    for (const SyncQueueItem& item : items)
        records.push_back(item.toRecord());
    // Has to be asked before the insert, which changes the collection and with it the stamp.
    const bool inStep = summaryHolds();
    try {
        m_db.insertMany(Collection::SyncQueue, records);
        if (inStep) {
            for (const SyncQueueItem& item : items)
                m_summary->push_back({item.id, keyOf(item.collectionName, item.documentId), item.createdAt});
            stampSummary();
        }
    } catch (const std::exception& e) {
        log::error(SyncTag, QStringLiteral("Error bulk inserting sync items: %1").arg(messageOf(e)));
        // It is not known which records the retry will store, so the summary is dropped and the
        // next compaction reads the collection again.
        m_summary.reset();
        writeOneByOne(records);
    }
    afterWrite();
}

// Retries a failed batch record by record, so that one bad record does not hold back the others.
// An error coded "conflict" is passed over without a log line.
void SyncQueue::writeOneByOne(const std::vector<Record>& records)
{
    for (const Record& record : records) {
        try {
            m_db.insert(Collection::SyncQueue, record);
        } catch (const Error& e) {
            if (e.code() != QLatin1String("conflict"))
                log::warn(SyncTag, QStringLiteral("Failed to insert sync item %1: %2").arg(recordId(record), e.message()));
        } catch (const std::exception& e) {
            log::warn(SyncTag, QStringLiteral("Failed to insert sync item %1: %2").arg(recordId(record), messageOf(e)));
        }
    }
}

void SyncQueue::afterWrite()
{
    // Compaction comes before the push request, so that superseded items are gone by the time a
    // push is asked for.
    const int size = m_db.count(Collection::SyncQueue);
    if (size > SYNC_QUEUE_COMPACTION_THRESHOLD) {
        log::info(SyncTag, QStringLiteral("Queue size %1 exceeds threshold (%2), triggering compaction")
                               .arg(size)
                               .arg(SYNC_QUEUE_COMPACTION_THRESHOLD));
        compact();
    }
    if (m_trigger && !m_trigger->connectionOffline())
        m_trigger->requestPush();
}

void SyncQueue::storedElsewhere()
{
    if (m_trigger && !m_trigger->connectionOffline())
        m_trigger->requestPush();
}

// Leaves out records that fromRecord() cannot read, and does not see items still in the buffer.
std::vector<SyncQueueItem> SyncQueue::storedItems() const
{
    std::vector<SyncQueueItem> items;
    for (const Record& record : m_db.find(Collection::SyncQueue, {}, {{"createdAt", false}})) {
        if (auto item = SyncQueueItem::fromRecord(record))
            items.push_back(std::move(*item));
    }
    return items;
}

void SyncQueue::stampSummary()
{
    m_summaryStamp = m_db.stamp(Collection::SyncQueue);
}

bool SyncQueue::summaryHolds() const
{
    if (!m_summary)
        return false;
    const CollectionStamp now = m_db.stamp(Collection::SyncQueue);
    // A negative otherConnections never counts as a match, even when both stamps carry it.
    return now.otherConnections >= 0 && now == m_summaryStamp;
}

const std::vector<SyncQueue::StoredItem>& SyncQueue::storedSummary()
{
    if (summaryHolds())
        return *m_summary;
    m_summary.reset();
    std::vector<StoredItem> summary;
    // Stamped before reading: a write in between makes the next compaction read again.
    stampSummary();
    // The data field is left out of the read, since compaction needs only id, key and time.
    const std::vector<Record> records =
        m_db.findWithout(Collection::SyncQueue, {QStringLiteral("data")}, {}, {{"createdAt", false}});
    summary.reserve(records.size());
    for (const Record& record : records) {
        if (const auto item = SyncQueueItem::fromRecord(record))
            summary.push_back({item->id, keyOf(item->collectionName, item->documentId), item->createdAt});
    }
    m_summary = std::move(summary);
    return *m_summary;
}

int SyncQueue::compact()
{
    // A copy, because the entries are moved from further down while m_summary may be dropped or
    // replaced.
    std::vector<StoredItem> items = storedSummary();
    // Of each document's items the newest stays: the largest createdAt, of equal ones the last stored.
    QHash<QString, std::size_t> newest;
    newest.reserve(qsizetype(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With createdAt 10, 30, 30 at positions 0, 1, 2 for one document, the entry goes from 0
        // to 1 and, through >=, on to 2; positions 0 and 1 are then removed.
        auto it = newest.find(items[i].key);
        if (it == newest.end())
            newest.insert(items[i].key, i);
        else if (items[i].createdAt >= items[*it].createdAt)
            *it = i;
    }
    int removed = 0;
    std::vector<bool> gone(items.size(), false);
    try {
        m_db.transaction([&] {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (newest.value(items[i].key) == i)
                    continue;
                // A failed removal is logged and its item keeps gone at false, so it stays in the
                // summary and the next compaction tries it again.
                try {
                    if (m_db.remove(Collection::SyncQueue, items[i].id)) {
                        ++removed;
                        gone[i] = true;
                    }
                } catch (const std::exception& e) {
                    log::warn(SyncTag, QStringLiteral("Failed to remove redundant item %1: %2").arg(items[i].id, messageOf(e)));
                }
            }
        });
    } catch (const std::exception& e) {
        // With the transaction failed, gone and removed no longer tell what is stored, so the
        // summary is dropped and 0 reported.
        m_summary.reset();
        log::error(SyncTag, QStringLiteral("Error compacting sync queue: %1").arg(messageOf(e)));
        return 0;
    }
    const int before = int(items.size());
    if (m_summary) {
        std::vector<StoredItem> kept;
        kept.reserve(items.size() - std::size_t(removed));
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!gone[i])
                kept.push_back(std::move(items[i]));
        }
        m_summary = std::move(kept);
        // The removals above changed the stamp; without a new one the next use would read the
        // whole collection again.
        stampSummary();
    }
    log::info(SyncTag, QStringLiteral("Queue compaction: removed %1 redundant items (%2 → %3)")
                           .arg(removed)
                           .arg(before)
                           .arg(before - removed));
    return removed;
}

} // namespace lumora
