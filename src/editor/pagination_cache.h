#pragma once

#include "editor/pagination.h"

#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>

#include <optional>
#include <vector>

namespace lumora {

// What each block of a live document counts for in the pagination walk, kept in step with its edits:
// a change measures only the blocks it touched, so a run after a keystroke does not read the whole
// text again. pageStarts() is always what paginate() gives for the document as it is now.
class PaginationCache {
public:
    PaginationCache() = default;
    ~PaginationCache() { detach(); }
    PaginationCache(const PaginationCache&) = delete;
    PaginationCache& operator=(const PaginationCache&) = delete;

    // Measures every block of the document and follows its changes until detach() or another attach().
    // The document must have its layout: Qt 6.4 reports no contentsChange for a document without one.
    // The document may be destroyed first; the cache then holds nothing.
    void attach(QTextDocument* document);
    void detach();
    bool isAttached() const { return !m_document.isNull(); }

    std::vector<PageStart> pageStarts() const;

    // How many blocks were measured since attach(): the whole document once, then what edits touched.
    qint64 measuredBlocks() const { return m_measured; }

private:
    void rebuild();
    void onContentsChange(int from, int removed, int added);

    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_connection;
    std::vector<std::optional<PaginationEntry>> m_blocks; // by block number; blockIndex is not kept up to date
    qint64 m_measured = 0;
};

} // namespace lumora
