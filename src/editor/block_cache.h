#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace lumora {

// A value read from each block of a live document, kept in step with its edits: a change marks the
// blocks it touched, and values() reads those again and only those. The document must have its layout
// (Qt 6.4 reports no contentsChange for a document without one); it may be destroyed first, the cache
// then holds nothing. UI thread only, like the document.
template <typename T>
class BlockCache {
public:
    using Read = std::function<T(const QTextBlock&)>;

    explicit BlockCache(Read read) : m_read(std::move(read)) {}
    ~BlockCache() { detach(); }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Every block counts as changed until the first values().
    void attach(QTextDocument* document)
    {
        detach();
        m_document = document;
        if (!document)
            return;
        m_connection = QObject::connect(document, &QTextDocument::contentsChange, document,
                                        [this](int from, int removed, int added) { onChange(from, removed, added); });
        markAll();
    }

    void detach()
    {
        QObject::disconnect(m_connection);
        m_document.clear();
        m_values.clear();
        m_fresh.clear();
        m_stale = 0;
        m_change = {true, true};
    }

    bool isAttached() const { return !m_document.isNull(); }
    QTextDocument* document() const { return m_document.data(); }

    // By block number; empty when detached.
    const std::vector<T>& values()
    {
        if (!m_document)
            detach(); // the document is gone: so are its values
        else if (m_stale > 0)
            refresh();
        return m_values;
    }

    // How many blocks were read since attach().
    qint64 readBlocks() const { return m_reads; }

    // The blocks edits touched since the last takeChange(), in today's block numbers: [first, last],
    // the block count having changed by `delta`; blocks after `last` were block (n - delta) before.
    // `all` when the cache cannot say (attached, detached, or a change it could not place).
    struct Change {
        bool any = false;
        bool all = false;
        std::size_t first = 0;
        std::size_t last = 0;
        std::ptrdiff_t delta = 0;
    };
    Change takeChange() { return std::exchange(m_change, Change{}); }

private:
    void markAll()
    {
        const auto count = std::size_t(m_document->blockCount());
        m_values.assign(count, T{});
        m_fresh.assign(count, false);
        m_stale = count;
        m_change = {true, true};
    }

    void onChange(int from, int removed, int added)
    {
        Q_UNUSED(removed);
        // Qt reports one change per edit block, from `from`, in positions of the document after it: the
        // blocks it spans now take the place of the blocks it spanned before, whose number differs by
        // the change in the block count.
        const int last = std::max(0, m_document->characterCount() - 1);
        const int first = m_document->findBlock(std::clamp(from, 0, last)).blockNumber();
        const int end = m_document->findBlock(std::clamp(from + added, 0, last)).blockNumber();
        const int oldEnd = end - (m_document->blockCount() - int(m_values.size()));
        if (first < 0 || end < first || oldEnd < first || oldEnd >= int(m_values.size())) {
            markAll(); // a change this cache cannot place: read everything again rather than guess
            return;
        }
        // The blocks both spans have in common are marked in place, so an edit inside one block (most
        // keystrokes) moves nothing; only a change in the block count inserts or erases.
        const auto at = std::size_t(first);
        const auto oldCount = std::size_t(oldEnd - first + 1);
        const auto newCount = std::size_t(end - first + 1);
        noteChange(at, oldCount, newCount);
        const std::size_t common = std::min(oldCount, newCount);
        for (std::size_t i = at; i < at + common; ++i) {
            if (m_fresh[i]) {
                m_fresh[i] = false;
                ++m_stale;
            }
        }
        if (newCount > oldCount) {
            const auto where = std::ptrdiff_t(at + common);
            m_values.insert(m_values.begin() + where, newCount - oldCount, T{});
            m_fresh.insert(m_fresh.begin() + where, newCount - oldCount, false);
            m_stale += newCount - oldCount;
        } else if (oldCount > newCount) {
            const auto from = std::ptrdiff_t(at + common);
            const auto to = std::ptrdiff_t(at + oldCount);
            m_stale -= std::size_t(std::count(m_fresh.begin() + from, m_fresh.begin() + to, false));
            m_values.erase(m_values.begin() + from, m_values.begin() + to);
            m_fresh.erase(m_fresh.begin() + from, m_fresh.begin() + to);
        }
    }

    void noteChange(std::size_t at, std::size_t oldCount, std::size_t newCount)
    {
        const std::size_t last = at + newCount - 1;
        const auto delta = std::ptrdiff_t(newCount) - std::ptrdiff_t(oldCount);
        if (!m_change.any) {
            m_change = {true, false, at, last, delta};
            return;
        }
        // An earlier change's end moves with the blocks this one inserted or removed before it.
        std::size_t earlier = m_change.last;
        if (earlier >= at + oldCount)
            earlier = std::size_t(std::ptrdiff_t(earlier) + delta);
        else if (earlier >= at)
            earlier = last;
        m_change.first = std::min(m_change.first, at);
        m_change.last = std::max(earlier, last);
        m_change.delta += delta;
    }

    void refresh()
    {
        QTextBlock block;
        for (std::size_t i = 0; i < m_fresh.size() && m_stale > 0; ++i) {
            if (m_fresh[i])
                continue;
            // Consecutive stale blocks are walked to, not looked up one by one.
            block = block.isValid() && block.blockNumber() + 1 == int(i) ? block.next()
                                                                          : m_document->findBlockByNumber(int(i));
            m_values[i] = m_read(block);
            m_fresh[i] = true;
            --m_stale;
            ++m_reads;
        }
    }

    Read m_read;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_connection;
    std::vector<T> m_values;
    std::vector<bool> m_fresh;
    std::size_t m_stale = 0;
    qint64 m_reads = 0;
    Change m_change{true, true};
};

} // namespace lumora
