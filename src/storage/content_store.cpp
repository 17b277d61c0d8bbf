/*
 * Compresses script texts on their way to the document writer when that saves enough, and turns
 * stored records back into plain text. A save takes a result computed earlier by a prepareAhead
 * job if one matches its content, and otherwise does the work itself. Two caches keyed by script
 * id hold the stored form and the decompressed text; a decompressed text is used only while the
 * stored form beside it equals the one in the record being read.
 */
#include "storage/content_store.h"

#include "common/constants.h"
#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "storage/document_writer.h"
#include "storage/text_compressor.h"

#include <utility>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Content Manager");

} // namespace

ContentStore::ContentStore(DocumentWriter& writer, const Clock& clock)
    : m_writer(writer), m_stored(STORED_CACHE_BYTES, clock), m_decompressed(DECOMPRESSED_CACHE_BYTES, clock)
{
}

// Both limits are strict: a text exactly at the size threshold stays plain, and so does one whose
// ratio equals the limit. A text of 1000 bytes that compresses to 400 has ratio 0.4 and is kept
// compressed only if that is below the limit. Nothing is logged here; callers pass the result to
// announce.
StoredContent ContentStore::decide(const QString& content)
{
    StoredContent result;
    result.text = content;
    result.originalSize = utf8Length(content);
    result.storedSize = result.originalSize;
    if (result.originalSize > COMPRESSION_THRESHOLD) {
        QString compressed = TextCompressor::compress(content);
        const qint64 compressedSize = utf8Length(compressed);
        const double ratio = double(compressedSize) / double(result.originalSize);
        if (ratio < COMPRESSION_RATIO_THRESHOLD) {
            result.text = std::move(compressed);
            result.isCompressed = true;
            result.storedSize = compressedSize;
        }
    }
    return result;
}

void ContentStore::announce(const StoredContent& stored)
{
    if (stored.isCompressed) {
        log::info(kTag, QStringLiteral("Compressed content: %1 → %2 bytes (%3%)")
                            .arg(stored.originalSize)
                            .arg(stored.storedSize)
                            .arg(100.0 * double(stored.storedSize) / double(stored.originalSize), 0, 'f', 2));
    }
    if (stored.storedSize > CHUNKING_THRESHOLD) {
        log::warn(kTag, QStringLiteral("Content size %1 bytes exceeds chunking threshold. Consider "
                                       "implementing chunk storage.")
                            .arg(stored.storedSize));
    }
}

StoredContent ContentStore::prepare(const QString& content)
{
    StoredContent result = decide(content);
    announce(result);
    return result;
}

std::function<void()> ContentStore::prepareAhead(const QString& content)
{
    auto ahead = std::make_shared<Ahead>();
    ahead->content = content;
    // Beyond a few, the oldest belong to saves that will not come (a writer that gave up on them).
    constexpr size_t kMaxAhead = 8;
    if (m_aheads.size() == kMaxAhead)
        m_aheads.pop_front();
    m_aheads.push_back(ahead);
    // The job holds its own reference and touches no member of the store, so it can still finish
    // after its entry was dropped from m_aheads.
    return [ahead] {
        ahead->stored = decide(ahead->content);
        // The release store pairs with the acquire load in takeAhead: whoever sees true also sees
        // the completed result.
        ahead->done.store(true, std::memory_order_release);
    };
}

std::optional<StoredContent> ContentStore::takeAhead(const QString& content)
{
    for (auto it = m_aheads.rbegin(); it != m_aheads.rend(); ++it) {
        const Ahead& ahead = **it;
        if (ahead.done.load(std::memory_order_acquire) && ahead.content == content) {
            StoredContent stored = ahead.stored;
            // base() points just past the match, so the match and all older entries go while newer
            // ones stay: with A, B, C and a match on B, only C remains. The result is copied out
            // first because this may free it.
            m_aheads.erase(m_aheads.begin(), it.base());
            return stored;
        }
    }
    return std::nullopt;
}

void ContentStore::saveScript(const Record& script)
{
    const QString id = recordId(script);
    if (id.isEmpty())
        throw Error(QStringLiteral("Script ID is required"), QStringLiteral("validation"));
    const QString content = stringField(script, "content");
    if (content.isEmpty()) {
        m_writer.saveDocument(QStringLiteral("scripts"), script);
        return;
    }
    std::optional<StoredContent> ahead = takeAhead(content);
    const StoredContent stored = ahead ? std::move(*ahead) : decide(content);
    announce(stored);
    Record record = script;
    record["content"] = stored.text;
    record["isCompressed"] = stored.isCompressed;
    record["originalSize"] = stored.originalSize;
    record["compressedSize"] = stored.storedSize;
    // Forgetting before the write means that a save that throws leaves no cached text for this id;
    // the caches are refilled only once it has returned.
    invalidate(id);
    m_writer.saveDocument(QStringLiteral("scripts"), record);
    remember(id, stored, content);
}

QString ContentStore::contentOf(const Record& script)
{
    const QString stored = stringField(script, "content");
    if (!boolField(script, "isCompressed"))
        return stored;
    const QString id = recordId(script);
    const ContentCache::Entry* cachedStored = m_stored.peek(id);
    // The two caches evict independently, so a matching stored form does not guarantee a
    // decompressed hit; a miss falls through to decompression.
    if (cachedStored && cachedStored->text == stored) {
        if (std::optional<QString> hit = m_decompressed.get(id)) {
            // Counts as an access, so that the stored form ages together with its decompressed
            // text.
            m_stored.get(id);
            log::info(kTag, QStringLiteral("Cache HIT (decompressed): %1").arg(id));
            return *hit;
        }
    }
    QString text = stored.isEmpty() ? QString() : TextCompressor::decompress(stored);
    // saveScript never compresses an empty text, so an empty result here is treated as a failure.
    if (text.isEmpty()) {
        invalidate(id);
        throw Error(QStringLiteral("Failed to decompress content for script %1").arg(id));
    }
    m_stored.put(id, stored);
    m_decompressed.put(id, text);
    return text;
}

void ContentStore::invalidate(const QString& scriptId)
{
    m_stored.remove(scriptId);
    m_decompressed.remove(scriptId);
}

void ContentStore::clearCaches()
{
    m_stored.clear();
    m_decompressed.clear();
}

void ContentStore::remember(const QString& scriptId, const StoredContent& stored, const QString& original)
{
    m_stored.put(scriptId, stored.text);
    // A plain text needs no second copy, as contentOf returns it straight from the record.
    if (stored.isCompressed)
        m_decompressed.put(scriptId, original);
}

} // namespace lumora
