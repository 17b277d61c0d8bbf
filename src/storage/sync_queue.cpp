#include "storage/sync_queue.h"

#include "common/error.h"
#include "common/log.h"

#include <QRandomGenerator>

#include <unordered_map>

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
    if (collection == Collection::UserPreferences && data && m_anonymousUserId) {
        const QString anonymous = m_anonymousUserId();
        if (!anonymous.isEmpty() && stringField(*data, "userId") == anonymous) {
            log::info(SyncTag, QStringLiteral("Skipping sync for anonymous user preferences: %1").arg(documentId));
            return;
        }
    }
    m_buffer.push_back(makeItem(collection, documentId, operation, std::move(data)));
    if (int(m_buffer.size()) >= SYNC_MAX_BATCH_SIZE)
        flush();
    else if (!flushScheduled())
        m_flushTimer = m_scheduler.callAfter(SYNC_BATCH_FLUSH_DELAY, [this] {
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
    items.swap(m_buffer);
    std::vector<Record> records;
    records.reserve(items.size());
    for (const SyncQueueItem& item : items)
        records.push_back(item.toRecord());
    try {
        m_db.insertMany(Collection::SyncQueue, records);
    } catch (const std::exception& e) {
        log::error(SyncTag, QStringLiteral("Error bulk inserting sync items: %1").arg(messageOf(e)));
        writeOneByOne(records);
    }
    afterWrite();
}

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

std::vector<SyncQueueItem> SyncQueue::storedItems() const
{
    std::vector<SyncQueueItem> items;
    for (const Record& record : m_db.find(Collection::SyncQueue, {}, {{"createdAt", false}})) {
        if (auto item = SyncQueueItem::fromRecord(record))
            items.push_back(std::move(*item));
    }
    return items;
}

int SyncQueue::compact()
{
    const std::vector<SyncQueueItem> items = storedItems();
    // Items come oldest first, so the last one seen for a document is its newest.
    std::unordered_map<QString, std::size_t> newest;
    for (std::size_t i = 0; i < items.size(); ++i)
        newest[items[i].collectionName + QChar(0x1f) + items[i].documentId] = i;
    int removed = 0;
    try {
        m_db.transaction([&] {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (newest[items[i].collectionName + QChar(0x1f) + items[i].documentId] == i)
                    continue;
                try {
                    if (m_db.remove(Collection::SyncQueue, items[i].id))
                        ++removed;
                } catch (const std::exception& e) {
                    log::warn(SyncTag, QStringLiteral("Failed to remove redundant item %1: %2").arg(items[i].id, messageOf(e)));
                }
            }
        });
    } catch (const std::exception& e) {
        log::error(SyncTag, QStringLiteral("Error compacting sync queue: %1").arg(messageOf(e)));
        return 0;
    }
    const int before = int(items.size());
    log::info(SyncTag, QStringLiteral("Queue compaction: removed %1 redundant items (%2 → %3)")
                           .arg(removed)
                           .arg(before)
                           .arg(before - removed));
    return removed;
}

} // namespace lumora
