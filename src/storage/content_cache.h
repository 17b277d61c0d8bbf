#pragma once

#include "common/clock.h"

#include <QHash>
#include <QString>

#include <list>
#include <optional>

namespace lumora {

// A bounded in-memory map from script id to text. Sizes are the UTF-8 byte lengths of the texts; when a
// new entry does not fit, the least recently accessed entries go first. The clock must outlive the cache.
class ContentCache {
public:
    struct Entry {
        QString key;
        QString text;
        qint64 size = 0;
        qint64 lastAccessMs = 0;
        qint64 accessCount = 0;
    };

    ContentCache(qint64 maxBytes, const Clock& clock);

    // The text under key, counting as an access; nothing when absent.
    std::optional<QString> get(const QString& key);
    // Looks without counting as an access.
    const Entry* peek(const QString& key) const;
    // Replaces any entry of the same key, then evicts until the text fits. A text larger than the whole
    // capacity is not stored (and the old entry of that key is gone all the same).
    void put(const QString& key, const QString& text);
    void remove(const QString& key);
    void clear();

    bool contains(const QString& key) const { return m_index.contains(key); }
    int count() const { return int(m_index.size()); }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    // Keys from the least to the most recently accessed (the eviction order).
    QStringList keysByAccess() const;

private:
    using List = std::list<Entry>;
    void evictOldest();

    qint64 m_maxBytes;
    const Clock& m_clock;
    qint64 m_totalBytes = 0;
    List m_entries; // front = least recently accessed
    QHash<QString, List::iterator> m_index;
};

} // namespace lumora
