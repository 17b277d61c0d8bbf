#pragma once

#include "editor/block_cache.h"
#include "editor/pagination.h"

#include <optional>
#include <vector>

namespace lumora {

// What each block of a live document counts for in the pagination walk, kept in step with its edits:
// a change measures only the blocks it touched, so a run after a keystroke does not read the whole
// text again. pageStarts() is always what paginate() gives for the document as it is now.
class PaginationCache {
public:
    // Follows the document's changes until detach() or another attach() (see BlockCache).
    void attach(QTextDocument* document) { m_blocks.attach(document); }
    void detach() { m_blocks.detach(); }

    // How many blocks the last pageStarts() walked: after an edit in the Lumora layout, from a page or
    // so before the edit to where the page starts fall as they fell before.
    std::size_t walkedBlocks() const { return m_walked; }
    bool isAttached() const { return m_blocks.isAttached(); }

    std::vector<PageStart> pageStarts();

    // The layout the page starts follow; a change measures every block again.
    void setOptions(const PageLayoutOptions& options);
    const PageLayoutOptions& options() const { return m_options; }

    // How many blocks were measured since attach(): the whole document once, then what edits touched.
    qint64 measuredBlocks() const { return m_blocks.readBlocks(); }

private:
    std::optional<PaginationEntry> read(const QTextBlock& block) const;
    std::vector<PageStart> resume(const std::vector<std::optional<PaginationEntry>>& blocks,
                                  const BlockCache<std::optional<PaginationEntry>>::Change& change);

    std::vector<PageStart> m_starts; // the last result, what resume() starts from
    std::size_t m_walked = 0;
    bool m_joined = false; // the last walk joined dual pairs

    PageLayoutOptions m_options;
    PageLayout m_layout = pageLayoutFor({});
    BlockCache<std::optional<PaginationEntry>> m_blocks{[this](const QTextBlock& b) { return read(b); }};
};

} // namespace lumora
