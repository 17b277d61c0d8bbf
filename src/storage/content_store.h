#pragma once

#include "common/clock.h"
#include "storage/content_cache.h"
#include "storage/record.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class DocumentWriter;

// A script text as it goes into the `content` field: compressed when that pays.
struct StoredContent {
    QString text;
    bool isCompressed = false;
    qint64 originalSize = 0; // UTF-8 bytes of the editor document
    qint64 storedSize = 0;   // UTF-8 bytes of `text`
};

// Writes and reads script texts: compresses large ones on the way in, decompresses them on the way out
// and keeps both forms in memory. A cached decompressed text is used only while the stored text it came
// from is still the one in the record, so a text written past this store (pull, backup import) is never
// answered from the cache. Used on the UI thread; the writer and clock outlive the store.
class ContentStore {
public:
    static constexpr qint64 STORED_CACHE_BYTES = 50 * 1024 * 1024;
    static constexpr qint64 DECOMPRESSED_CACHE_BYTES = 30 * 1024 * 1024;

    ContentStore(DocumentWriter& writer, const Clock& clock);

    // Compresses texts above COMPRESSION_THRESHOLD bytes unless the result keeps at least
    // COMPRESSION_RATIO_THRESHOLD of the size; logs the compression and texts beyond CHUNKING_THRESHOLD.
    static StoredContent prepare(const QString& content);

    // prepare() done ahead for a text about to be saved: the returned work may run on any thread and
    // touches nothing but its own result; once it has run, a saveScript of that same text takes the
    // result instead of compressing again (logging as prepare does). Several may wait at once (a save
    // made while the one before it is still being prepared); a save drops its own and every older one.
    std::function<void()> prepareAhead(const QString& content);

    // Saves a script record (all or some of its fields) through saveDocument. A non-empty `content` is
    // stored as prepare() decides, with isCompressed, originalSize and compressedSize; a record without
    // content, or with an empty one, is saved unchanged. Throws lumora::Error ("Script ID is required",
    // or the save's failure, after which the caches hold nothing for the script).
    void saveScript(const Record& script);

    // The editor document of a stored script record: `content` decompressed when isCompressed, as stored
    // otherwise (empty when the record has none). Throws lumora::Error "Failed to decompress content for
    // script <id>" when the stored text does not decode.
    QString contentOf(const Record& script);

    // Forgets both cached forms of a script's text.
    void invalidate(const QString& scriptId);
    void clearCaches();

    const ContentCache& storedCache() const { return m_stored; }
    const ContentCache& decompressedCache() const { return m_decompressed; }

private:
    struct Ahead {
        QString content;
        StoredContent stored;
        std::atomic<bool> done{false};
    };
    static StoredContent decide(const QString& content);
    static void announce(const StoredContent& stored);
    void remember(const QString& scriptId, const StoredContent& stored, const QString& original);
    std::optional<StoredContent> takeAhead(const QString& content);

    DocumentWriter& m_writer;
    ContentCache m_stored;
    ContentCache m_decompressed;
    std::deque<std::shared_ptr<Ahead>> m_aheads; // oldest first
};

} // namespace lumora
