#include "editor/pagination_cache.h"

namespace lumora {

std::vector<PageStart> PaginationCache::pageStarts()
{
    const std::vector<std::optional<PaginationEntry>>& blocks = m_blocks.values();
    std::vector<PaginationEntry> entries;
    entries.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i]) {
            entries.push_back(*blocks[i]);
            entries.back().blockIndex = int(i);
        }
    }
    return paginateEntries(entries);
}

} // namespace lumora
