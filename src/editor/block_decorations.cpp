/*
 * Draws what surrounds a script's text blocks: a rounded panel with a coloured bar for an outline
 * heading, a band with the page number above a block that starts a page, and a small framed scene
 * number to the left of the text. paint() handles one block at a time and asks the page view which
 * page and scene marks apply; without a page view it draws outlines only. Bar colours are looked
 * up in a map that setOutlines() rebuilds, so it must run before painting for the records' colours
 * to show.
 */
#include "editor/block_decorations.h"

#include "common/constants.h"
#include "common/text.h"
#include "editor/document_binding.h"
#include "editor/outline_rules.h"
#include "editor/page_view.h"
#include "editor/scene_colors.h"
#include "editor/script_fonts.h"
#include "editor/text_properties.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>

namespace lumora {

namespace {

constexpr qreal kBadgeScale = 0.6;
constexpr qreal kBadgeGap = 4 * REM_PX; // between the badge's right edge and the heading's text box
constexpr qreal kBarWidth = 2;
constexpr qreal kBandRulePadding = 24;

// The level is all digits, so the first colon ends it and a title with colons of its own cannot
// produce another entry's key.
QString outlineKey(int level, const QString& title)
{
    return QString::number(level) + u':' + title;
}

// Scales the alpha the colour already has: 0.5 applied to a half-transparent colour gives 0.25.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

qreal pixelSize(const QFont& font)
{
    // A font sized in points reports a pixel size of -1; it is converted at 96 dpi, so 12 pt gives
    // 16 px.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

} // namespace

void BlockDecorations::setOutlines(const QList<OutlineEntity>& outlines)
{
    m_outlineColors.clear();
    for (const OutlineEntity& o : outlines) {
        const QString key = outlineKey(o.level, o.title);
        // Among outlines with the same level and title, the first one's colour wins.
        if (!m_outlineColors.contains(key))
            m_outlineColors.insert(key, o.color);
    }
}

QColor BlockDecorations::outlineBarColor(const QTextBlock& block) const
{
    // A block without the property reads as 0 and is treated as level 1.
    const int level = std::clamp(block.blockFormat().intProperty(TextProperty::OutlineLevel), 1, 3);
    // Trimmed as extraction trims the title it derives the record from, or the two would not meet.
    const QString title = ecmaTrimmed(OutlineRules::displayTitle(DocumentBinding::readBlock(block).text(), level));
    return SceneColors::outlineBar(m_outlineColors.value(outlineKey(level, title), std::nullopt));
}

void BlockDecorations::paint(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const
{
    // The caret's fade repaints a few pixels a dozen times a second: what lies outside them is not
    // drawn (a pixel of slack for antialiased edges).
    const bool clipped = painter->hasClipping();
    const QRectF clip = clipped ? painter->clipBoundingRect().adjusted(-1, -1, 1, 1) : QRectF();
    auto shows = [&](const QRectF& r) { return !clipped || r.intersects(clip); };
    // Tests the box with the same 2 px above and below that paintOutline() adds, so no edge is
    // missed.
    if (DocumentBinding::kindOf(block) == Block::Kind::Outline && shows(frame.box.adjusted(0, -2, 0, 2)))
        paintOutline(painter, block, frame);
    if (!m_pages)
        return;
    if (const PageStart* start = m_pages->pageStartOf(block)) {
        // Going up from the text, the new page's inner space comes first and the gap between the
        // pages next; the band fills that gap.
        const QRectF band(frame.slot.left(), frame.text.top() - PageView::PAGE_INNER_SPACE - PageView::PAGE_GAP,
                          frame.slot.width(), PageView::PAGE_GAP);
        if (shows(band))
            paintPageBand(painter, band, start->pageNumber, start->isManualBreak);
    }
    // A number of 0 means no badge. It is tested first, so fonts are measured only for numbered
    // blocks.
    if (const int number = m_pages->sceneNumberOf(block); number && shows(badgeRect(block, frame)))
        paintBadge(painter, block, frame, number);
}

void BlockDecorations::paintOutline(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const
{
    const QRectF box = frame.box.adjusted(0, -2, 0, 2);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    painter->fillPath(path, m_palette.panel);
    painter->fillRect(QRectF(box.left(), box.top(), kBarWidth, box.height()), outlineBarColor(block));
}

void BlockDecorations::paintPageBand(QPainter* painter, const QRectF& band, int pageNumber, bool manual) const
{
    QFont numberFont = ScriptFonts::scriptFont(11);
    numberFont.setWeight(QFont::Medium);
    QFont markFont = ScriptFonts::scriptFont(9);
    const QString number = QString::number(pageNumber);
    const QString mark = QStringLiteral("\u2913");
    const QFontMetricsF numberMetrics(numberFont);
    const QFontMetricsF markMetrics(markFont);
    const qreal gap = 6;
    // The mark and its gap count towards the label's width, so mark and number are centred as one;
    // without a manual break the number is centred alone.
    const qreal markWidth = manual ? markMetrics.horizontalAdvance(mark) + gap : 0;
    const qreal labelWidth = markWidth + numberMetrics.horizontalAdvance(number);
    const qreal centreY = band.center().y();
    const qreal labelLeft = band.center().x() - labelWidth / 2;

    const QColor rule = withAlpha(m_palette.border, m_palette.dark ? 0.3 : 0.8);
    // A 1 px line is sharp when its centre lies in the middle of a pixel row: a centre of 100.3
    // becomes 100.5, which covers row 100.
    const qreal ruleY = std::floor(centreY) + 0.5;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(rule, 1));
    painter->drawLine(QPointF(band.left() + kBandRulePadding, ruleY), QPointF(labelLeft - 12, ruleY));
    painter->drawLine(QPointF(labelLeft + labelWidth + 12, ruleY), QPointF(band.right() - kBandRulePadding, ruleY));

    painter->setRenderHint(QPainter::TextAntialiasing);
    if (manual) {
        painter->setFont(markFont);
        painter->setPen(withAlpha(m_palette.mutedText, 0.5));
        // drawText() takes the baseline, so half the capital height below the centre line centres
        // the glyph on the rule.
        painter->drawText(QPointF(labelLeft, centreY + markMetrics.capHeight() / 2), mark);
    }
    painter->setFont(numberFont);
    painter->setPen(withAlpha(m_palette.mutedText, 0.6));
    painter->drawText(QPointF(labelLeft + markWidth, centreY + numberMetrics.capHeight() / 2), number);
}

// The one source of the badge's place, for both the clip test in paint() and the drawing; an empty
// rectangle means the block has no badge.
QRectF BlockDecorations::badgeRect(const QTextBlock& block, const BlockFrame& frame) const
{
    const int number = m_pages ? m_pages->sceneNumberOf(block) : 0;
    if (number == 0)
        return {};
    // Whatever the block's own format leaves unset comes from the document's default font.
    const QFont font = block.charFormat().font().resolve(block.document()->defaultFont());
    const qreal fontPx = pixelSize(font);
    const qreal pitch = EDITOR_LINE_HEIGHT * fontPx;
    QFont small = font;
    small.setPixelSize(std::max(1, qRound(fontPx * kBadgeScale)));
    small.setWeight(QFont::Normal);
    const qreal textWidth = QFontMetricsF(small).horizontalAdvance(QString::number(number));
    // The badge is laid out at the heading's size (1 px x 8 px inner space, 1 px border) and scaled
    // to 60 % about its right-centre point.
    const bool startsPage = m_pages->pageStartOf(block) != nullptr;
    // For a heading that opens a page, the badge is placed 8 px below the top of the page's inner
    // space instead of 2 px above the text.
    const qreal headingTop = startsPage ? frame.text.top() - PageView::PAGE_INNER_SPACE : frame.text.top();
    const qreal top = startsPage ? headingTop + 8 : headingTop - 2;
    // With a 16 px font the pitch is 1.625 * 16 = 26 and the full height 30. For a text top of 100
    // in mid-page, top is 98 and the centre 113; the scaled height of 18 then spans 104 to 122.
    const qreal fullHeight = pitch + 2 + 2;
    const qreal centreY = top + fullHeight / 2;
    const qreal right = frame.text.left() - kBadgeGap;
    // The number was already measured in the small font, so only the inner space and border are
    // scaled here.
    const qreal width = textWidth + kBadgeScale * (16 + 2);
    const qreal height = kBadgeScale * fullHeight;
    return QRectF(right - width, centreY - height / 2, width, height);
}

void BlockDecorations::paintBadge(QPainter* painter, const QTextBlock& block, const BlockFrame& frame, int number) const
{
    const QRectF rect = badgeRect(block, frame);
    if (rect.isEmpty())
        return;
    const QFont font = block.charFormat().font().resolve(block.document()->defaultFont());
    QFont small = font;
    // The size and weight must match those in badgeRect(), or the number no longer fits the frame
    // measured for it.
    small.setPixelSize(std::max(1, qRound(pixelSize(font) * kBadgeScale)));
    small.setWeight(QFont::Normal);
    small.setBold(false);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_palette.border, 1));
    painter->setBrush(Qt::NoBrush);
    // Drawn half a pixel inwards, so the 1 px pen stays within the rectangle that was tested
    // against the clip.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6 * kBadgeScale, 6 * kBadgeScale);
    painter->setFont(small);
    painter->setPen(withAlpha(m_palette.mutedText, 0.7));
    // 9 is the 8 px inner space plus the 1 px border, 5.4 px when scaled. The width holds the
    // number and twice that, so the space on the left comes out equal.
    painter->drawText(rect.adjusted(0, 0, -kBadgeScale * 9, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
}

} // namespace lumora
