#pragma once

#include "editor/fenwick_tree.h"

#include <QAbstractTextDocumentLayout>
#include <QRectF>
#include <QSizeF>
#include <QTextBlock>

#include <functional>
#include <vector>

namespace lumora {

// How one block is shown. Display only: it is asked of the style provider whenever the block is
// laid out and is never written into the document.
struct BlockStyle {
    // 0 takes the whole column; otherwise a sub-column of at most this width, centred in the column.
    qreal maxWidth = 0;
    qreal topSpace = 0;    // px above the block's text
    qreal bottomSpace = 0; // px below it
    // Horizontal alignment inside the (sub-)column; follows the text direction unless AlignAbsolute.
    Qt::Alignment alignment = Qt::AlignLeft;
    // Line pitch = factor x the pixel size of the block's font.
    qreal lineHeightFactor = 1.625;
    // Takes no space and is not drawn; the caret can still be put in it.
    bool hidden = false;
    qreal opacity = 1.0;
    // Inner space between the (sub-)column's edges and the text, px (boxed blocks such as outlines).
    qreal leftInset = 0;
    qreal rightInset = 0;
    // Text without a colour of its own is drawn in the palette's placeholder (muted) colour.
    bool muted = false;
    // Half of a dual pair: 1 the left speech, 2 the right one. The halves share the column side by
    // side; the right one starts level with the left one and the pair is as tall as its taller half.
    int dualColumn = 0;
};

// Where a block was placed, as a block painter gets it (document coordinates).
struct BlockFrame {
    QRectF slot; // the whole page width across, from the top of the space above to the bottom of the space below
    QRectF box;  // the text box widened by the insets, from the top of the first line to the bottom of the last
    QRectF text; // the text box itself
};

// The editor's document layout: a text column of at most columnMaxWidth centred in the document's
// textWidth, blocks stacked with the spacing their BlockStyle asks for.
//
// It scales with the size of the view, not of the document: a block is laid out (with its own
// QTextLayout, so highlighter formats are honoured) only when something needs its geometry, other
// blocks carry an estimated height, and the y offsets live in a Fenwick tree, so a keystroke costs
// O(log n) plus the layout of the edited block and drawing touches only the blocks in the clip.
//
// Lazy layout done while drawing or answering a geometry query can change the document height; that
// is announced from the event loop (documentSizeChanged and a repaint), never from inside a paint.
//
// Install before attaching the document to a view: doc->setDocumentLayout(new ScreenplayLayout(doc)).
// The document owns the layout.
class ScreenplayLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    using StyleProvider = std::function<BlockStyle(const QTextBlock&)>;

    // `document` must not be null; it becomes the parent.
    explicit ScreenplayLayout(QTextDocument* document);

    // Called for each block when it is (re)laid out or its height estimated; an empty provider means
    // the default BlockStyle for every block.
    void setStyleProvider(StyleProvider provider);
    // Width of the text column, centred in the document's textWidth (a non-positive or infinite
    // value is refused and logged).
    void setColumnMaxWidth(qreal px);
    qreal columnMaxWidth() const { return m_columnMaxWidth; }
    // Inner margin left and right inside the column (negative or infinite is refused and logged).
    void setColumnPadding(qreal px);
    qreal columnPadding() const { return m_columnPadding; }
    // The built-in caret can be switched off for views that draw their own.
    void setDrawsCaret(bool draws);
    // Extra opacity asked for each block when it is drawn (focus dimming); empty means 1. Changing
    // what it answers needs only a repaint, never a relayout.
    void setDrawOpacity(std::function<qreal(const QTextBlock&)> opacity) { m_drawOpacity = std::move(opacity); }
    // Paints behind each drawn block's text (boxes, bars, page bands, badges); asked at every paint,
    // so what it draws can change with a repaint alone.
    using BlockPainter = std::function<void(QPainter*, const QTextBlock&, const BlockFrame&)>;
    void setBlockPainter(BlockPainter painter) { m_blockPainter = std::move(painter); }
    // Whether the block was last laid out as half of a dual pair.
    bool isPaired(const QTextBlock& block) const;
    // The frame of a block as it is laid out now (lays it out if needed); empty for an invalid block.
    BlockFrame blockFrame(const QTextBlock& block) const;
    bool drawsCaret() const { return m_drawsCaret; }

    // Empty space below the last block, so the last lines can be scrolled up from the window's edge.
    void setBottomPadding(qreal px);
    qreal bottomPadding() const { return m_bottomPadding; }

    // Brackets an edit block of the document: its changes are reported only when it ends, and
    // geometry asked for meanwhile is answered from what the layout knows instead of relaying everything.
    void setChangePending(bool pending) { m_changePending = pending; }

    // Fonts or styles changed: every block's height becomes an estimate again and is relaid lazily.
    void invalidateAll();
    // Relays one block now, e.g. when its spacing depends on a neighbour that changed.
    void invalidateBlock(const QTextBlock& block);
    // Relays several blocks now, telling the view of the new size once for all of them: a page run
    // moves hundreds of gaps, and every size notice re-measures the view's scroll range.
    void invalidateBlocks(const std::vector<QTextBlock>& blocks);

    // The block's slot: x and width of the (sub-)column its text is laid out in, y from the top of
    // the space above it to the bottom of the space below it. Lays the block out if needed. Empty for
    // an invalid block or one of another document.
    QRectF blockRect(const QTextBlock& block) const;
    // The text column including its padding, full document height.
    QRectF columnRect() const;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct BlockEntry {
        qreal left = 0;
        qreal width = 0;
        qreal pitch = 0;
        qreal opacity = 1;
        qreal topSpace = 0;
        qreal textHeight = 0;
        qreal leftInset = 0;
        qreal rightInset = 0;
        bool muted = false;
        bool hidden = false;
        bool laidOut = false; // false: the height is an estimate and the lines may be stale
        bool hasLines = false;
        // The block's own height. The tree holds it too, except inside a dual pair, where the right
        // half's blocks hold what the pair adds below its left half and are drawn `shift` higher.
        qreal height = 0;
        qreal shift = 0;
        int dual = 0; // BlockStyle::dualColumn
    };

    struct Column {
        qreal left = 0;
        qreal width = 0;
        qreal innerLeft = 0;
        qreal innerWidth = 0;
    };

    qreal pageWidth() const;
    Column column() const;
    BlockStyle styleFor(const QTextBlock& block) const;
    void placeInColumn(BlockEntry& entry, const BlockStyle& style) const;
    qreal fontPixelSize(const QFont& font) const;
    qreal estimateHeight(const QTextBlock& block, BlockEntry& entry) const;
    // Where a block's slot begins: its offset in the tree, moved up when it is in a right half.
    double blockTop(std::size_t slot) const { return m_heights.prefixSum(slot) + m_entries[slot].shift; }
    // Records a block's height; inside a dual pair, settles the pair. True when any offset moved.
    bool setHeight(std::size_t slot, double height) const;
    // The pair holding slot, as [first, last] with the right half from `right`; false outside one.
    bool pairAround(std::size_t slot, std::size_t& first, std::size_t& right, std::size_t& last) const;
    bool settlePair(std::size_t slot) const;
    void settleAllPairs() const;
    // Inside a pair, the block of the half under x whose slot holds y; index itself elsewhere.
    int pairBlockAt(int index, const QPointF& point) const;

    bool geometryInputsChanged() const;
    void rememberGeometryInputs() const;
    void reestimateAll() const;
    void syncIfNeeded() const;
    bool awaitingChange() const;
    bool layoutBlock(const QTextBlock& block, int index) const;
    // Like layoutBlock for a laid-out block whose style changed only in the space above it: the lines
    // keep their breaks and move. False, having changed nothing, when more than that changed.
    bool moveLaidOutLines(const QTextBlock& block, int index, bool& heightChanged) const;
    void ensureLaidOut(const QTextBlock& block, int index) const;
    void layoutNeighbourhood(const QTextBlock& block, int index) const;
    int laidOutBlockAt(qreal y) const;
    QPointF origin(int index) const;

    void drawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block, int index,
                   const QPointF& topLeft) const;
    QList<QTextLayout::FormatRange> paintSelections(QPainter* painter, const PaintContext& context,
                                                    const QTextBlock& block, const BlockEntry& entry,
                                                    const QPointF& topLeft) const;
    void paintSelectionBackground(QPainter* painter, const QTextLayout& layout, const BlockEntry& entry,
                                  const QPointF& topLeft, int start, int end, const QBrush& brush,
                                  bool fullWidth) const;
    void drawCaret(QPainter* painter, const PaintContext& context, const QTextBlock& preeditBlock) const;
    void relayoutEverything();
    QRectF lineSlot(const QTextLine& line, qreal pitch) const;
    BlockFrame frameOf(int index) const;

    void notifySizeNow();
    void scheduleLazyNotification() const;

    StyleProvider m_styleProvider;
    std::function<qreal(const QTextBlock&)> m_drawOpacity;
    BlockPainter m_blockPainter;
    qreal m_columnMaxWidth;
    qreal m_columnPadding;
    bool m_drawsCaret = true;

    // Caches of derived geometry, kept consistent by const queries too.
    mutable std::vector<BlockEntry> m_entries;
    mutable FenwickTree<double> m_heights;
    mutable qreal m_knownTextWidth = -2;
    mutable QFont m_knownFont;
    mutable qreal m_estimateFontPx = 0;
    mutable qreal m_estimateCharWidth = 0;
    mutable bool m_lazyHeightChanged = false;
    mutable bool m_notificationPending = false;
    QSizeF m_reportedSize;
    bool m_changePending = false;
    qreal m_bottomPadding = 0;
};

} // namespace lumora
