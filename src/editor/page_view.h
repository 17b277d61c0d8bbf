#pragma once

#include "common/scheduler.h"
#include "editor/pagination.h"
#include "editor/pagination_cache.h"
#include "editor/screenplay_layout.h"

#include <QHash>
#include <QObject>

#include <vector>

class QTextDocument;

namespace lumora {

class ScreenplayDocument;
struct EditorUpdate;

// A page separator as drawn: its page number, its top in document coordinates, and whether a manual
// break started the page.
struct PageSeparator {
    int pageNumber = 2;
    qreal topOffset = 0;
    bool isManualBreak = false;
    bool operator==(const PageSeparator&) const = default;
};

// The on-screen page view and the scene number badges of one live document. Pagination runs on the
// line-count model (no layout measurement), coalesced to at most one per frame; each element that
// starts a page gets the page gap above it. Headings are numbered 300 ms after the last change.
// Marks follow their blocks through edits (they are keyed by the block's identity, not its number),
// so an edit above a mark never shows it on the wrong block while the next run is pending.
class PageView : public QObject {
    Q_OBJECT
public:
    static constexpr qreal PAGE_GAP = 80;         // px of band above an element that starts a page
    static constexpr qreal PAGE_INNER_SPACE = 8;  // px between the band and the element's text
    static constexpr qint64 FRAME_MS = 16;        // one displayed frame
    static constexpr qint64 SCENE_NUMBER_DELAY = 300;

    // Both must outlive this object.
    PageView(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent = nullptr);
    ~PageView() override;

    // On: a run after two frames. Off: every mark and gap is removed at once.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The page layout the separators follow; a change paginates again on the next frame.
    void setLayoutOptions(const PageLayoutOptions& options);
    const PageLayoutOptions& layoutOptions() const { return m_pages.options(); }

    // A run on the next frame (one already scheduled is replaced): window resizes call this.
    void scheduleRun(int frames = 1);

    // What the last run found; empty while off. A page the industry layout starts inside an element
    // (a split speech or action) is listed but opens no gap: the view cannot part a block.
    const std::vector<PageStart>& pageStarts() const { return m_starts; }
    // The page the block starts, or nullptr.
    const PageStart* pageStartOf(const QTextBlock& block) const;
    // The heading's scene number (1-based), 0 for a block without a badge.
    int sceneNumberOf(const QTextBlock& block) const;
    // The separators at the current layout's geometry.
    std::vector<PageSeparator> separators() const;
    // How many pagination runs were made (runs are coalesced per frame).
    int runCount() const { return m_runCount; }

    // Room kept above the first block for a widget shown there (the title page), px.
    void setTopInset(qreal px);
    qreal topInset() const { return m_topInset; }

    // The element style with the page gap applied; what the layout asks for each block.
    BlockStyle styleFor(const QTextBlock& block) const;

Q_SIGNALS:
    void repaintNeeded();

private:
    void attach(QTextDocument* doc);
    void onUpdate(const EditorUpdate& update);
    void run();
    void clearMarks();
    void forgetBlockNumbers();
    // The current number of the block the last run knew as number `then`; -1 when an edit since
    // touched it.
    int numberNow(int then) const;
    void numberScenes();
    ScreenplayLayout* layout() const;

    ScreenplayDocument& m_document;
    Scheduler& m_scheduler;
    bool m_enabled = false;
    int m_listener = 0;
    TimerId m_runTimer = 0;
    TimerId m_sceneTimer = 0;
    int m_runCount = 0;
    qreal m_topInset = 0;
    PaginationCache m_pages; // attached while on
    std::vector<PageStart> m_starts;
    // The identities of the blocks the last run marked, by their number then, in number order.
    std::vector<std::pair<int, int>> m_markedIdentities;
    // What the edits since the last run left as it was: the blocks before m_sameHead, and the last
    // m_sameTail blocks, which moved by the change in the number of blocks. A run looks up only the
    // blocks of its marks in between, so a key in a long script costs what it changed.
    int m_runBlockCount = 0;
    int m_sameHead = 0;
    int m_sameTail = 0;
    QMetaObject::Connection m_contentsConnection;
    QHash<int, PageStart> m_pageMarks; // block identity -> page start
    QHash<int, int> m_sceneNumbers;    // block identity -> scene number
};

} // namespace lumora
