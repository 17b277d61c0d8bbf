#include "editor/pagination_cache.h"

#include <algorithm>

namespace lumora {

std::vector<PageStart> PaginationCache::pageStarts()
{
    const std::vector<std::optional<PaginationEntry>>& blocks = m_blocks.values();
    const auto change = m_blocks.takeChange();
    if (!change.any)
        return m_starts;
    // A dual pair pages as one entry made from its blocks: with pairs the walk runs over a joined
    // copy, from the start.
    const bool joinedBefore = m_joined;
    m_joined = holdsDualMarks(blocks);
    if (m_joined) {
        std::vector<std::optional<PaginationEntry>> joined = blocks;
        joinDualPairs(joined, m_layout);
        m_starts = paginateBlocks(joined, m_options.style, m_layout);
        m_walked = blocks.size();
        return m_starts;
    }
    // The industry walk carries a speech and its cue across pages; it always walks the whole script.
    // Starts of a walk over joined pairs are no place to pick up from.
    if (change.all || joinedBefore || m_options.style == PageLayoutStyle::Industry) {
        m_starts = paginateBlocks(blocks, m_options.style, m_layout);
        m_walked = blocks.size();
    } else {
        m_starts = resume(blocks, change);
    }
    return m_starts;
}

namespace {

constexpr int LOOK_BACK_ENTRIES = 3; // more than any element looks ahead

} // namespace

// Elements before the change decide as before, except those that look ahead into it: the walk picks
// up after the last page start before them, and ends at the first page start past the change that
// falls on the same element and page as before, after which nothing differs but the block numbers.
std::vector<PageStart> PaginationCache::resume(const std::vector<std::optional<PaginationEntry>>& blocks,
                                               const BlockCache<std::optional<PaginationEntry>>::Change& change)
{
    std::size_t back = std::min(change.first, blocks.size());
    for (int entries = 0; back > 0 && entries < LOOK_BACK_ENTRIES;) {
        if (blocks[--back])
            ++entries;
    }
    const auto keep = std::lower_bound(m_starts.begin(), m_starts.end(), back,
                                       [](const PageStart& s, std::size_t block) { return std::size_t(s.blockIndex) < block; });
    std::vector<PageStart> starts(m_starts.begin(), keep);
    LumoraWalkState from;
    if (!starts.empty()) {
        const PageStart& last = starts.back();
        from = LumoraWalkState::after(last, *blocks[std::size_t(last.blockIndex)]);
    }
    std::size_t walked = 0;
    std::size_t tail = m_starts.size();
    resumeLumoraWalk(blocks, from, [&](const PageStart& start) {
        walked = std::size_t(start.blockIndex);
        starts.push_back(start);
        if (std::size_t(start.blockIndex) <= change.last)
            return true;
        const int before = int(std::ptrdiff_t(start.blockIndex) - change.delta);
        const auto same = std::lower_bound(m_starts.begin(), m_starts.end(), before,
                                           [](const PageStart& s, int block) { return s.blockIndex < block; });
        if (same == m_starts.end() || same->blockIndex != before || !(same->pageNumber == start.pageNumber
                                                                      && same->isManualBreak == start.isManualBreak
                                                                      && same->firstLine == start.firstLine))
            return true;
        tail = std::size_t(same - m_starts.begin()) + 1;
        return false;
    });
    m_walked = (tail == m_starts.size() ? blocks.size() : walked) - from.block;
    for (std::size_t i = tail; i < m_starts.size(); ++i) {
        PageStart moved = m_starts[i];
        moved.blockIndex = int(std::ptrdiff_t(moved.blockIndex) + change.delta);
        starts.push_back(moved);
    }
    return starts;
}

void PaginationCache::setOptions(const PageLayoutOptions& options)
{
    if (options == m_options)
        return;
    m_options = options;
    m_layout = pageLayoutFor(options);
    if (QTextDocument* document = m_blocks.document())
        m_blocks.attach(document);
}

std::optional<PaginationEntry> PaginationCache::read(const QTextBlock& block) const
{
    return m_options.style == PageLayoutStyle::Industry ? industryPaginationEntry(block, m_layout)
                                                        : paginationEntry(block);
}

} // namespace lumora
