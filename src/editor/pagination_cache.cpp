#include "editor/pagination_cache.h"

namespace lumora {

std::vector<PageStart> PaginationCache::pageStarts()
{
    return paginateBlocks(m_blocks.values(), m_options.style, m_layout);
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
