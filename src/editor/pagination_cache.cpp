#include "editor/pagination_cache.h"

#include <QTextBlock>

#include <algorithm>

namespace lumora {

void PaginationCache::attach(QTextDocument* document)
{
    detach();
    m_document = document;
    if (!document)
        return;
    m_connection = QObject::connect(document, &QTextDocument::contentsChange, document,
                                    [this](int from, int removed, int added) { onContentsChange(from, removed, added); });
    m_measured = 0;
    rebuild();
}

void PaginationCache::detach()
{
    QObject::disconnect(m_connection);
    m_document.clear();
    m_blocks.clear();
}

void PaginationCache::rebuild()
{
    m_blocks.assign(std::size_t(m_document->blockCount()), std::nullopt);
    for (const PaginationEntry& e : paginationEntries(*m_document)) {
        if (e.blockIndex >= 0 && std::size_t(e.blockIndex) < m_blocks.size())
            m_blocks[std::size_t(e.blockIndex)] = e;
    }
    m_measured += qint64(m_blocks.size());
}

void PaginationCache::onContentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed);
    // Qt reports one change per edit block, from `from`, in positions of the document after it: the
    // blocks it spans now replace the blocks it spanned before, whose number differs by the change in
    // the block count.
    const int last = std::max(0, m_document->characterCount() - 1);
    const QTextBlock first = m_document->findBlock(std::clamp(from, 0, last));
    const QTextBlock end = m_document->findBlock(std::clamp(from + added, 0, last));
    const int firstNumber = first.blockNumber();
    const int endNumber = end.blockNumber();
    const int oldEnd = endNumber - (m_document->blockCount() - int(m_blocks.size()));
    if (!first.isValid() || !end.isValid() || endNumber < firstNumber || oldEnd < firstNumber ||
        oldEnd >= int(m_blocks.size())) {
        rebuild(); // a change this cache cannot place: measure everything rather than guess
        return;
    }
    std::vector<std::optional<PaginationEntry>> fresh;
    fresh.reserve(std::size_t(endNumber - firstNumber + 1));
    for (QTextBlock b = first; b.isValid() && b.blockNumber() <= endNumber; b = b.next())
        fresh.push_back(paginationEntry(b));
    m_measured += qint64(fresh.size());
    const auto at = m_blocks.begin() + firstNumber;
    const std::size_t kept = std::min(fresh.size(), std::size_t(oldEnd - firstNumber + 1));
    std::copy_n(fresh.begin(), kept, at);
    if (fresh.size() > kept)
        m_blocks.insert(at + std::ptrdiff_t(kept), fresh.begin() + std::ptrdiff_t(kept), fresh.end());
    else
        m_blocks.erase(at + std::ptrdiff_t(kept), m_blocks.begin() + oldEnd + 1);
}

std::vector<PageStart> PaginationCache::pageStarts() const
{
    if (!m_document)
        return {};
    std::vector<PaginationEntry> entries;
    entries.reserve(m_blocks.size());
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        if (m_blocks[i]) {
            entries.push_back(*m_blocks[i]);
            entries.back().blockIndex = int(i);
        }
    }
    return paginateEntries(entries);
}

} // namespace lumora
