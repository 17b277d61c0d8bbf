/*
 * Keeps entries in a list ordered by access, with a hash from key to list position, so finding,
 * moving or removing one needs no scan. Adding or removing an entry updates list, index and byte
 * total together. Reads through get move an entry to the back, and put evicts from the front.
 */
#include "storage/content_cache.h"

#include "common/log.h"
#include "common/text.h"

#include <QStringList>

namespace lumora {

ContentCache::ContentCache(qint64 maxBytes, const Clock& clock)
    : m_maxBytes(maxBytes), m_clock(clock)
{
}

std::optional<QString> ContentCache::get(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return std::nullopt;
    List::iterator it = found.value();
    it->lastAccessMs = m_clock.nowMs();
    ++it->accessCount;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    m_entries.splice(m_entries.end(), m_entries, it);
    return it->text;
}

const ContentCache::Entry* ContentCache::peek(const QString& key) const
{
    const auto found = m_index.constFind(key);
    return found == m_index.constEnd() ? nullptr : &*found.value();
}

void ContentCache::put(const QString& key, const QString& text)
{
    remove(key);
    const qint64 size = utf8Length(text);
    if (size > m_maxBytes) {
        log::warn(QStringLiteral("Content Manager"),
                  QStringLiteral("Entry size %1 exceeds max cache size %2").arg(size).arg(m_maxBytes));
        return;
    }
    // Ends at an empty list at the latest, since size is within the capacity. With capacity 100
    // and entries of 40 then 50, adding 30 evicts only the 40 and leaves 80.
    while (!m_entries.empty() && m_totalBytes + size > m_maxBytes)
        evictOldest();
    m_entries.push_back(Entry{key, text, size, m_clock.nowMs(), 0});
    m_index.insert(key, std::prev(m_entries.end()));
    m_totalBytes += size;
}

void ContentCache::remove(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    m_totalBytes -= found.value()->size;
    m_entries.erase(found.value());
    m_index.erase(found);
}

void ContentCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_totalBytes = 0;
}

QStringList ContentCache::keysByAccess() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_entries.size()));
    for (const Entry& e : m_entries)
        keys.append(e.key);
    return keys;
}

void ContentCache::evictOldest()
{
    const Entry& oldest = m_entries.front();
    m_totalBytes -= oldest.size;
    // The key is read from the front node, so the node is popped only afterwards.
    m_index.remove(oldest.key);
    m_entries.pop_front();
}

} // namespace lumora
