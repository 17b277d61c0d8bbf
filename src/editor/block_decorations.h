#pragma once

#include "editor/screenplay_layout.h"
#include "editor/script_entities.h"

#include <QColor>
#include <QHash>

class QPainter;

namespace lumora {

class PageView;

// Colours the decorations take from the view's theme.
struct DecorationPalette {
    QColor border;
    QColor mutedText;
    QColor panel;
    bool dark = false;
};

// What the editor draws around blocks besides their text: the box and coloured bar of outline blocks,
// the page band above an element that starts a page, and the scene number badge of every heading.
// Painted at every paint from the current marks and records, so none of them needs a relayout.
class BlockDecorations {
public:
    // `pages` must outlive this object; nullptr draws no bands and no badges.
    explicit BlockDecorations(const PageView* pages) : m_pages(pages) {}

    void setPalette(const DecorationPalette& palette) { m_palette = palette; }
    const DecorationPalette& palette() const { return m_palette; }
    // The derived outline records: a block's bar takes the colour of the record with its level and title.
    void setOutlines(const QList<OutlineEntity>& outlines);
    QColor outlineBarColor(const QTextBlock& block) const;

    // Suits ScreenplayLayout::setBlockPainter.
    void paint(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const;

    // Where a heading's badge is drawn (document coordinates); empty without a badge.
    QRectF badgeRect(const QTextBlock& block, const BlockFrame& frame) const;

private:
    void paintOutline(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const;
    void paintPageBand(QPainter* painter, const QRectF& band, int pageNumber, bool manual) const;
    void paintBadge(QPainter* painter, const QTextBlock& block, const BlockFrame& frame, int number) const;

    const PageView* m_pages;
    DecorationPalette m_palette;
    QHash<QString, std::optional<QString>> m_outlineColors; // "level:title" -> colour
};

} // namespace lumora
