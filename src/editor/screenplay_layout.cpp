#include "editor/screenplay_layout.h"

#include "common/constants.h"
#include "common/log.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Screenplay Layout");

// Changes touching more blocks than this (loads, pastes, whole-document reformatting) are relaid
// lazily; smaller ones (typing, Enter, Backspace) are relaid at once so the view never shows an
// estimate where the user is working.
constexpr int kEagerLayoutLimit = 64;
constexpr qreal kHuge = 1e9;
// How far above a block its neighbours are laid out when the block is first asked about: more than
// a tall viewport, so that scrolling to a caret far away (Ctrl+End, a search hit) lands on real
// offsets and the first paint there does not push the caret out of view.
constexpr qreal kNeighbourhood = 1600;

// Heights are kept on a 1/64 px grid so that the Fenwick sums stay exact under any sequence of
// updates: a from-scratch relayout gives bit-identical offsets.
double snap(qreal px)
{
    return std::round(px * 64.0) / 64.0;
}

qreal nonNegative(qreal px)
{
    return std::isfinite(px) && px > 0 ? px : 0;
}

bool isOpaque(const QBrush& brush)
{
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
}

} // namespace

ScreenplayLayout::ScreenplayLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document),
      m_columnMaxWidth(EDITOR_COLUMN_MAX_REM * REM_PX),
      m_columnPadding(REM_PX)
{
}

void ScreenplayLayout::setStyleProvider(StyleProvider provider)
{
    m_styleProvider = std::move(provider);
    invalidateAll();
}

void ScreenplayLayout::setColumnMaxWidth(qreal px)
{
    if (!std::isfinite(px) || px <= 0) {
        log::warn(kTag, QStringLiteral("Refused column width %1: it must be a positive number of pixels")
                            .arg(px));
        return;
    }
    m_columnMaxWidth = px;
    invalidateAll();
}

void ScreenplayLayout::setColumnPadding(qreal px)
{
    if (!std::isfinite(px) || px < 0) {
        log::warn(kTag, QStringLiteral("Refused column padding %1: it must be zero or more pixels").arg(px));
        return;
    }
    m_columnPadding = px;
    invalidateAll();
}

void ScreenplayLayout::setDrawsCaret(bool draws)
{
    if (m_drawsCaret == draws)
        return;
    m_drawsCaret = draws;
    Q_EMIT update();
}

void ScreenplayLayout::invalidateAll()
{
    relayoutEverything();
}

void ScreenplayLayout::invalidateBlock(const QTextBlock& block)
{
    invalidateBlocks({block});
}

void ScreenplayLayout::invalidateBlocks(const std::vector<QTextBlock>& blocks)
{
    syncIfNeeded();
    double movedFrom = -1; // the top of the highest block whose height changed: all below it moved
    for (const QTextBlock& block : blocks) {
        if (!block.isValid() || block.document() != document())
            continue;
        const int index = block.blockNumber();
        const double top = blockTop(static_cast<std::size_t>(index));
        bool heightChanged = false;
        if (!moveLaidOutLines(block, index, heightChanged))
            heightChanged = layoutBlock(block, index);
        if (heightChanged) {
            movedFrom = movedFrom < 0 ? top : std::min(movedFrom, top);
        } else {
            Q_EMIT update(QRectF(0, top, kHuge, m_entries[static_cast<std::size_t>(index)].height));
            Q_EMIT updateBlock(block);
        }
    }
    if (movedFrom >= 0) {
        Q_EMIT update(QRectF(0, movedFrom, kHuge, kHuge));
        notifySizeNow();
    }
}

QRectF ScreenplayLayout::blockRect(const QTextBlock& block) const
{
    return blockBoundingRect(block);
}

QRectF ScreenplayLayout::columnRect() const
{
    syncIfNeeded();
    const Column col = column();
    return QRectF(col.left, 0, col.width, m_heights.total());
}

// ---- geometry -------------------------------------------------------------------------------

qreal ScreenplayLayout::pageWidth() const
{
    // textWidth is -1 until a view sets it; lay out for a full column meanwhile.
    const qreal width = document()->textWidth();
    return width > 0 ? width : m_columnMaxWidth;
}

ScreenplayLayout::Column ScreenplayLayout::column() const
{
    Column col;
    const qreal page = pageWidth();
    col.width = std::min(page, m_columnMaxWidth);
    col.left = std::floor((page - col.width) / 2);
    const qreal padding = std::min(m_columnPadding, std::max<qreal>(0, (col.width - 1) / 2));
    col.innerLeft = col.left + padding;
    col.innerWidth = std::max<qreal>(1, col.width - 2 * padding);
    return col;
}

BlockStyle ScreenplayLayout::styleFor(const QTextBlock& block) const
{
    BlockStyle style = m_styleProvider ? m_styleProvider(block) : BlockStyle{};
    // A provider's nonsense must not poison the offsets of every block after this one.
    style.maxWidth = nonNegative(style.maxWidth);
    style.topSpace = nonNegative(style.topSpace);
    style.leftInset = nonNegative(style.leftInset);
    style.rightInset = nonNegative(style.rightInset);
    style.bottomSpace = nonNegative(style.bottomSpace);
    if (!std::isfinite(style.lineHeightFactor) || style.lineHeightFactor <= 0)
        style.lineHeightFactor = EDITOR_LINE_HEIGHT;
    style.opacity = std::isfinite(style.opacity) ? std::clamp<qreal>(style.opacity, 0, 1) : 1;
    style.hidden = style.hidden || !block.isVisible();
    return style;
}

void ScreenplayLayout::placeInColumn(BlockEntry& entry, const BlockStyle& style) const
{
    Column col = column();
    entry.dual = style.dualColumn == 1 || style.dualColumn == 2 ? style.dualColumn : 0;
    if (entry.dual != 0) {
        // Two halves with a gap between them, each laid out as a column of its own.
        const qreal gap = std::min<qreal>(2 * REM_PX, col.innerWidth / 8);
        const qreal half = std::max<qreal>(1, std::floor((col.innerWidth - gap) / 2));
        col.innerLeft += entry.dual == 2 ? col.innerWidth - half : 0;
        col.innerWidth = half;
    }
    const qreal width = style.maxWidth > 0 ? std::min(style.maxWidth, col.innerWidth) : col.innerWidth;
    const qreal insets = std::min(style.leftInset + style.rightInset, std::max<qreal>(0, width - 1));
    const qreal left = insets > 0 ? insets * style.leftInset / (style.leftInset + style.rightInset) : 0;
    entry.left = col.innerLeft + std::floor((col.innerWidth - width) / 2) + left;
    entry.width = width - insets;
    entry.leftInset = left;
    entry.rightInset = insets - left;
    entry.topSpace = style.topSpace;
    entry.muted = style.muted;
    entry.opacity = style.opacity;
    entry.hidden = style.hidden;
}

qreal ScreenplayLayout::fontPixelSize(const QFont& font) const
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    qreal dpi = 96;
    if (const QPaintDevice* device = paintDevice())
        dpi = device->logicalDpiY();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return font.pointSizeF() * dpi / 72;
}

qreal ScreenplayLayout::estimateHeight(const QTextBlock& block, BlockEntry& entry) const
{
    const BlockStyle style = styleFor(block);
    placeInColumn(entry, style);
    entry.laidOut = false;
    if (entry.hidden)
        return 0;
    const qreal chars = std::max(0, block.length() - 1);
    const qreal lines = std::max<qreal>(1, std::ceil(chars * m_estimateCharWidth / entry.width));
    return snap(style.topSpace + lines * style.lineHeightFactor * m_estimateFontPx + style.bottomSpace);
}

bool ScreenplayLayout::geometryInputsChanged() const
{
    return document()->textWidth() != m_knownTextWidth || document()->defaultFont() != m_knownFont;
}

void ScreenplayLayout::rememberGeometryInputs() const
{
    m_knownTextWidth = document()->textWidth();
    m_knownFont = document()->defaultFont();
    m_estimateFontPx = fontPixelSize(m_knownFont);
    m_estimateCharWidth = QFontMetricsF(m_knownFont, paintDevice()).averageCharWidth();
}

void ScreenplayLayout::reestimateAll() const
{
    rememberGeometryInputs();
    const QTextDocument* doc = document();
    const std::size_t count = static_cast<std::size_t>(doc->blockCount());
    // Lines left over from the old geometry would mislead QTextCursor's up/down movement, which
    // trusts any block layout that has lines. Only when the blocks are the same ones can they have
    // lines at all: an edit that changed the block structure also invalidated their layouts.
    const bool sameBlocks = m_entries.size() == count;
    std::vector<double> heights(count, 0.0);
    std::vector<BlockEntry> entries(count);
    std::size_t index = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && index < count; block = block.next(), ++index) {
        if (sameBlocks && m_entries[index].hasLines)
            block.layout()->clearLayout();
        heights[index] = estimateHeight(block, entries[index]);
        entries[index].height = heights[index];
    }
    m_entries = std::move(entries);
    m_heights.assign(std::move(heights));
    settleAllPairs();
}

bool ScreenplayLayout::awaitingChange() const
{
    // Qt 6.4 reports the changes of an edit block only when it ends, so inside one the document can
    // already hold more or fewer blocks than the layout was told about.
    return !m_entries.empty() && m_entries.size() != static_cast<std::size_t>(document()->blockCount()) &&
           !geometryInputsChanged() && m_changePending;
}

void ScreenplayLayout::syncIfNeeded() const
{
    if (m_entries.size() == static_cast<std::size_t>(document()->blockCount()) && !geometryInputsChanged())
        return;
    reestimateAll();
    m_lazyHeightChanged = true;
    scheduleLazyNotification();
}

bool ScreenplayLayout::layoutBlock(const QTextBlock& block, int index) const
{
    const auto slot = static_cast<std::size_t>(index);
    BlockEntry& entry = m_entries[slot];
    const BlockStyle style = styleFor(block);
    placeInColumn(entry, style);
    const QFont font = block.charFormat().font().resolve(document()->defaultFont());
    entry.pitch = snap(style.lineHeightFactor * fontPixelSize(font));

    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(block.textDirection());
    layout->setTextOption(option);

    // Each line sits centred in its pitch, as CSS places text in a line box taller than the font.
    qreal y = entry.hidden ? 0 : style.topSpace;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(entry.width);
        const qreal advance = std::max(entry.pitch, line.height());
        line.setPosition(QPointF(0, y + std::floor((advance - line.height()) / 2)));
        y += advance;
    }
    layout->endLayout();
    entry.textHeight = entry.hidden ? 0 : y - style.topSpace;
    entry.laidOut = true;
    entry.hasLines = true;

    const double height = entry.hidden ? 0.0 : snap(y + style.bottomSpace);
    const bool changed = setHeight(slot, height);
    layout->setPosition(QPointF(entry.left, blockTop(slot)));
    return changed;
}

bool ScreenplayLayout::setHeight(std::size_t slot, double height) const
{
    BlockEntry& entry = m_entries[slot];
    const bool wasPaired = entry.shift != 0 || m_heights.value(slot) != entry.height;
    entry.height = height;
    if (entry.dual == 0 && !wasPaired) {
        const bool changed = height != m_heights.value(slot);
        m_heights.set(slot, height);
        return changed;
    }
    const double before = m_heights.value(slot);
    entry.shift = 0;
    m_heights.set(slot, height);
    // A block that left a pair leaves its old partners to settle as well.
    bool changed = before != height;
    for (std::size_t s : {slot, slot > 0 ? slot - 1 : slot, slot + 1 < m_entries.size() ? slot + 1 : slot})
        changed = settlePair(s) || changed;
    return changed;
}

bool ScreenplayLayout::pairAround(std::size_t slot, std::size_t& first, std::size_t& right, std::size_t& last) const
{
    if (slot >= m_entries.size() || m_entries[slot].dual == 0)
        return false;
    // A pair is a run of left blocks then a run of right ones; a left block after a right one opens the next.
    first = slot;
    while (first > 0 && m_entries[first - 1].dual != 0 && !(m_entries[first - 1].dual == 2 && m_entries[first].dual == 1))
        --first;
    last = slot;
    while (last + 1 < m_entries.size() && m_entries[last + 1].dual != 0
           && !(m_entries[last].dual == 2 && m_entries[last + 1].dual == 1))
        ++last;
    right = first;
    while (right <= last && m_entries[right].dual == 1)
        ++right;
    return right > first && right <= last;
}

bool ScreenplayLayout::settlePair(std::size_t slot) const
{
    std::size_t first = 0, right = 0, last = 0;
    if (!pairAround(slot, first, right, last)) {
        // Outside a pair (or a half without its partner) a block is only its own height.
        if (slot >= m_entries.size() || m_entries[slot].shift == 0)
            return false;
        m_entries[slot].shift = 0;
        m_heights.set(slot, m_entries[slot].height);
        return true;
    }
    double leftHeight = 0;
    for (std::size_t k = first; k < right; ++k)
        leftHeight += m_entries[k].height;
    // The right half's text starts level with the left half's, whatever space each has above it.
    const double offset = m_entries[first].topSpace - m_entries[right].topSpace;
    double rightHeight = 0;
    bool changed = false;
    auto put = [&](std::size_t k, double value, double shift) {
        changed = changed || m_heights.value(k) != value || m_entries[k].shift != shift;
        m_heights.set(k, value);
        m_entries[k].shift = shift;
    };
    for (std::size_t k = first; k < right; ++k)
        put(k, m_entries[k].height, 0);
    for (std::size_t k = right; k <= last; ++k) {
        const double shift = snap(offset + rightHeight - leftHeight);
        rightHeight += m_entries[k].height;
        put(k, k == last ? std::max(0.0, snap(offset + rightHeight - leftHeight)) : 0.0, shift);
    }
    return changed;
}

void ScreenplayLayout::settleAllPairs() const
{
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        std::size_t first = 0, right = 0, last = 0;
        if (m_entries[k].dual != 0 && pairAround(k, first, right, last)) {
            settlePair(k);
            k = last;
        }
    }
}

int ScreenplayLayout::pairBlockAt(int index, const QPointF& point) const
{
    std::size_t first = 0, right = 0, last = 0;
    if (!pairAround(std::size_t(index), first, right, last))
        return index;
    const bool inRight = point.x() >= m_entries[right].left - m_entries[right].leftInset - REM_PX;
    const std::size_t from = inRight ? right : first;
    const std::size_t to = inRight ? last : right - 1;
    std::size_t hit = from;
    for (std::size_t k = from; k <= to; ++k) {
        if (blockTop(k) <= point.y())
            hit = k;
    }
    return int(hit);
}

bool ScreenplayLayout::moveLaidOutLines(const QTextBlock& block, int index, bool& heightChanged) const
{
    const auto slot = static_cast<std::size_t>(index);
    BlockEntry& entry = m_entries[slot];
    if (!entry.laidOut || !entry.hasLines || entry.hidden)
        return false;
    const BlockStyle style = styleFor(block);
    BlockEntry placed = entry;
    placeInColumn(placed, style);
    QTextLayout* layout = block.layout();
    if (placed.hidden || placed.left != entry.left || placed.width != entry.width ||
        placed.leftInset != entry.leftInset || placed.rightInset != entry.rightInset ||
        layout->textOption().alignment() != (style.alignment & Qt::AlignHorizontal_Mask))
        return false;
    const QFont font = block.charFormat().font().resolve(document()->defaultFont());
    if (snap(style.lineHeightFactor * fontPixelSize(font)) != entry.pitch)
        return false;
    const qreal dy = style.topSpace - entry.topSpace;
    if (dy != 0) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            line.setPosition(line.position() + QPointF(0, dy));
        }
    }
    placed.laidOut = true;
    placed.hasLines = true;
    entry = placed;
    const double height = snap(style.topSpace + entry.textHeight + style.bottomSpace);
    heightChanged = setHeight(slot, height);
    layout->setPosition(QPointF(entry.left, blockTop(slot)));
    return true;
}

void ScreenplayLayout::ensureLaidOut(const QTextBlock& block, int index) const
{
    if (m_entries[static_cast<std::size_t>(index)].laidOut)
        return;
    if (layoutBlock(block, index)) {
        m_lazyHeightChanged = true;
        scheduleLazyNotification();
    }
}

// The block covering y, laid out. Laying a block out replaces its estimate, which can move the
// boundary, so the search repeats until it lands on a block whose height is real.
int ScreenplayLayout::laidOutBlockAt(qreal y) const
{
    const std::size_t last = m_entries.size() - 1;
    for (;;) {
        const std::size_t index = std::min(m_heights.findByOffset(y), last);
        if (m_entries[index].laidOut)
            return static_cast<int>(index);
        ensureLaidOut(document()->findBlockByNumber(static_cast<int>(index)), static_cast<int>(index));
    }
}

void ScreenplayLayout::layoutNeighbourhood(const QTextBlock& block, int index) const
{
    qreal covered = 0;
    QTextBlock above = block;
    for (int i = index; i >= 0 && above.isValid() && covered < kNeighbourhood; --i, above = above.previous()) {
        ensureLaidOut(above, i);
        covered += m_entries[static_cast<std::size_t>(i)].height;
    }
}

QPointF ScreenplayLayout::origin(int index) const
{
    const auto slot = static_cast<std::size_t>(index);
    return QPointF(m_entries[slot].left, blockTop(slot));
}

QRectF ScreenplayLayout::lineSlot(const QTextLine& line, qreal pitch) const
{
    const qreal advance = std::max(pitch, line.height());
    const qreal top = line.y() - std::floor((advance - line.height()) / 2);
    return QRectF(line.x(), top, line.width(), advance);
}

BlockFrame ScreenplayLayout::frameOf(int index) const
{
    const auto slot = static_cast<std::size_t>(index);
    const BlockEntry& entry = m_entries[slot];
    const qreal top = blockTop(slot);
    BlockFrame frame;
    frame.slot = QRectF(0, top, pageWidth(), entry.height);
    frame.text = QRectF(entry.left, top + entry.topSpace, entry.width, entry.textHeight);
    frame.box = frame.text.adjusted(-entry.leftInset, 0, entry.rightInset, 0);
    return frame;
}

bool ScreenplayLayout::isPaired(const QTextBlock& block) const
{
    const int index = block.isValid() && block.document() == document() ? block.blockNumber() : -1;
    return index >= 0 && std::size_t(index) < m_entries.size() && m_entries[std::size_t(index)].dual != 0;
}

BlockFrame ScreenplayLayout::blockFrame(const QTextBlock& block) const
{
    if (!block.isValid() || block.document() != document())
        return {};
    blockBoundingRect(block); // lays it out when its height is still an estimate
    return frameOf(block.blockNumber());
}

// ---- QAbstractTextDocumentLayout --------------------------------------------------------------

QRectF ScreenplayLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid() || block.document() != document())
        return QRectF();
    if (awaitingChange()) {
        // Asked in the middle of an edit (QTextEdit keeps the cursor visible before the editor's edit
        // block closes): answer from the entries as they are, laying out and caching nothing. The
        // change arrives, and is handled incrementally, when the edit block ends.
        const auto slot = std::min(static_cast<std::size_t>(block.blockNumber()), m_entries.size() - 1);
        const BlockEntry& entry = m_entries[slot];
        return QRectF(entry.left, blockTop(slot), entry.width, entry.height);
    }
    syncIfNeeded();
    const int index = block.blockNumber();
    const auto slot = static_cast<std::size_t>(index);
    if (!m_entries[slot].laidOut)
        layoutNeighbourhood(block, index);
    const BlockEntry& entry = m_entries[slot];
    const QRectF rect(entry.left, blockTop(slot), entry.width, entry.height);
    // QTextCursor and input methods read the layout's position; keep it current with the offsets.
    block.layout()->setPosition(rect.topLeft());
    return rect;
}

QRectF ScreenplayLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

QSizeF ScreenplayLayout::documentSize() const
{
    if (!awaitingChange())
        syncIfNeeded();
    return QSizeF(pageWidth(), m_heights.total() + m_bottomPadding);
}

void ScreenplayLayout::setBottomPadding(qreal px)
{
    if (!std::isfinite(px) || px < 0 || px == m_bottomPadding)
        return;
    m_bottomPadding = px;
    notifySizeNow();
}

int ScreenplayLayout::pageCount() const
{
    return 1;
}

int ScreenplayLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    syncIfNeeded();
    if (accuracy == Qt::ExactHit && (point.y() < 0 || point.y() >= m_heights.total()))
        return -1;
    const int index = pairBlockAt(laidOutBlockAt(point.y()), point);
    const QTextBlock block = document()->findBlockByNumber(index);
    ensureLaidOut(block, index);
    const BlockEntry& entry = m_entries[static_cast<std::size_t>(index)];
    const QPointF topLeft = origin(index);
    QTextLayout* layout = block.layout();
    layout->setPosition(topLeft);
    const QPointF local = point - topLeft;

    QTextLine hit;
    for (int i = 0; i < layout->lineCount(); ++i) {
        hit = layout->lineAt(i);
        if (local.y() < lineSlot(hit, entry.pitch).bottom())
            break;
    }
    if (!hit.isValid())
        return accuracy == Qt::ExactHit ? -1 : block.position();
    if (accuracy == Qt::ExactHit) {
        const QRectF text = hit.naturalTextRect();
        if (!lineSlot(hit, entry.pitch).contains(local) || local.x() < text.left() || local.x() > text.right())
            return -1;
    }
    return block.position() + hit.xToCursor(local.x());
}

void ScreenplayLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    const QTextDocument* doc = document();
    const int oldCount = static_cast<int>(m_entries.size());
    if (oldCount == 0 || geometryInputsChanged()) {
        relayoutEverything();
        return;
    }
    // The change is one contiguous range: blocks before it keep their numbers, blocks after it
    // shift by the change in block count, and the blocks it touches are replaced.
    QTextBlock firstBlock = doc->findBlock(std::max(0, from));
    if (!firstBlock.isValid())
        firstBlock = doc->lastBlock();
    QTextBlock lastBlock = doc->findBlock(std::max(0, from) + charsAdded);
    if (!lastBlock.isValid())
        lastBlock = doc->lastBlock();
    const int first = firstBlock.blockNumber();
    const int last = std::max(first, lastBlock.blockNumber());
    const int delta = doc->blockCount() - oldCount;
    const int oldLast = last - delta;
    if (oldLast < first || oldLast >= oldCount) {
        relayoutEverything();
        return;
    }

    const auto begin = static_cast<std::size_t>(first);
    const double top = m_heights.prefixSum(begin);
    const double oldSpan = m_heights.prefixSum(static_cast<std::size_t>(oldLast) + 1) - top;
    if (delta > 0) {
        m_entries.insert(m_entries.begin() + first + 1, static_cast<std::size_t>(delta), BlockEntry{});
        m_heights.insert(begin + 1, static_cast<std::size_t>(delta), 0.0);
    } else if (delta < 0) {
        m_entries.erase(m_entries.begin() + first + 1, m_entries.begin() + first + 1 - delta);
        m_heights.erase(begin + 1, static_cast<std::size_t>(-delta));
    }

    const int touched = last - first + 1;
    const bool eager = touched <= kEagerLayoutLimit;
    QTextBlock block = firstBlock;
    for (int index = first; index <= last && block.isValid(); ++index, block = block.next()) {
        const auto slot = static_cast<std::size_t>(index);
        if (eager) {
            layoutBlock(block, index);
        } else if (index > first && index <= first + delta) {
            setHeight(slot, estimateHeight(block, m_entries[slot]));
        } else {
            // Surviving blocks keep their old height as the estimate: most large changes
            // (rehighlighting, reformatting) leave heights as they were.
            m_entries[slot].laidOut = false;
        }
    }

    const double newSpan = m_heights.prefixSum(static_cast<std::size_t>(last) + 1) - top;
    if (newSpan != oldSpan) {
        Q_EMIT update(QRectF(0, top, kHuge, kHuge));
        notifySizeNow();
        return;
    }
    Q_EMIT update(QRectF(0, top, kHuge, newSpan));
    if (eager) {
        block = firstBlock;
        for (int index = first; index <= last && block.isValid(); ++index, block = block.next())
            Q_EMIT updateBlock(block);
    }
}

void ScreenplayLayout::relayoutEverything()
{
    reestimateAll();
    notifySizeNow();
    Q_EMIT update();
}

// ---- notifications ---------------------------------------------------------------------------

void ScreenplayLayout::notifySizeNow()
{
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    Q_EMIT documentSizeChanged(size);
}

// Const queries and draw() may replace estimates by real heights. Telling the view at once would
// resize its scroll range from inside a paint event or a geometry query, so the news waits for the
// event loop: one size notification and one full repaint, because every block below a changed one
// moved.
void ScreenplayLayout::scheduleLazyNotification() const
{
    if (m_notificationPending)
        return;
    m_notificationPending = true;
    auto* self = const_cast<ScreenplayLayout*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_notificationPending = false;
            const bool moved = self->m_lazyHeightChanged;
            self->m_lazyHeightChanged = false;
            self->notifySizeNow();
            if (moved)
                Q_EMIT self->update();
        },
        Qt::QueuedConnection);
}

// ---- painting --------------------------------------------------------------------------------

void ScreenplayLayout::draw(QPainter* painter, const PaintContext& context)
{
    syncIfNeeded();
    const double total = m_heights.total();
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, pageWidth(), total);
    QTextBlock preeditBlock;
    if (clip.top() < total && clip.bottom() > 0) {
        int index = laidOutBlockAt(std::max<qreal>(0, clip.top()));
        // A pair's blocks overlap in y: start at its first one so that no half is missed.
        while (index > 0 && m_entries[static_cast<std::size_t>(index)].dual != 0
               && m_entries[static_cast<std::size_t>(index) - 1].dual != 0)
            --index;
        qreal y = m_heights.prefixSum(static_cast<std::size_t>(index));
        for (QTextBlock block = document()->findBlockByNumber(index);
             block.isValid() && (y < clip.bottom() || m_entries[static_cast<std::size_t>(index)].dual == 2);
             block = block.next(), ++index) {
            ensureLaidOut(block, index);
            const auto slot = static_cast<std::size_t>(index);
            const double height = m_entries[slot].height;
            if (!m_entries[slot].hidden && height > 0)
                drawBlock(painter, context, block, index, QPointF(m_entries[slot].left, blockTop(slot)));
            if (context.cursorPosition < -1 && !block.layout()->preeditAreaText().isEmpty())
                preeditBlock = block;
            y = m_heights.prefixSum(slot + 1);
        }
    }
    if (m_drawsCaret)
        drawCaret(painter, context, preeditBlock);
}

void ScreenplayLayout::drawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block,
                                 int index, const QPointF& topLeft) const
{
    const BlockEntry& entry = m_entries[static_cast<std::size_t>(index)];
    QTextLayout* layout = block.layout();
    layout->setPosition(topLeft);
    if (m_blockPainter) {
        painter->save();
        m_blockPainter(painter, block, frameOf(index));
        painter->restore();
    }
    painter->save();
    const qreal extra = m_drawOpacity ? std::clamp<qreal>(m_drawOpacity(block), 0, 1) : 1;
    painter->setOpacity(painter->opacity() * entry.opacity * extra);
    const QList<QTextLayout::FormatRange> ranges = paintSelections(painter, context, block, entry, topLeft);
    painter->setPen(context.palette.color(entry.muted ? QPalette::PlaceholderText : QPalette::Text));
    layout->draw(painter, QPointF(), ranges, context.clip);
    painter->restore();
}

// Paints selection backgrounds over the whole line pitch (QTextLayout would paint only the font's
// height, leaving stripes between lines) and returns what QTextLayout still has to draw: the
// selected text in its own colours.
QList<QTextLayout::FormatRange> ScreenplayLayout::paintSelections(QPainter* painter, const PaintContext& context,
                                                                  const QTextBlock& block,
                                                                  const BlockEntry& entry,
                                                                  const QPointF& topLeft) const
{
    QList<QTextLayout::FormatRange> ranges;
    const int blockStart = block.position();
    const int blockLength = block.length();
    const QTextLayout* layout = block.layout();
    for (const Selection& selection : context.selections) {
        int start = selection.cursor.selectionStart() - blockStart;
        int end = selection.cursor.selectionEnd() - blockStart;
        const bool fullWidth = selection.format.hasProperty(QTextFormat::FullWidthSelection);
        if (start < blockLength && end > 0 && end > start) {
            start = std::max(start, 0);
            end = std::min(end, blockLength);
        } else if (!selection.cursor.hasSelection() && fullWidth && block.contains(selection.cursor.position())) {
            // A full-width selection without a selection marks the line the cursor is on.
            const QTextLine line = layout->lineForTextPosition(selection.cursor.position() - blockStart);
            start = line.textStart();
            end = start + line.textLength();
            if (end == blockLength - 1)
                ++end;
        } else {
            continue;
        }
        const QBrush background = selection.format.background();
        if (background.style() != Qt::NoBrush)
            paintSelectionBackground(painter, *layout, entry, topLeft, start, end, background, fullWidth);

        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format = selection.format;
        range.format.clearProperty(QTextFormat::FullWidthSelection);
        // An opaque background may be painted again under the text to cover the first pass of
        // glyphs; a translucent one would visibly double up.
        if (!isOpaque(background))
            range.format.clearBackground();
        if (!range.format.properties().isEmpty())
            ranges.append(range);
    }
    return ranges;
}

void ScreenplayLayout::paintSelectionBackground(QPainter* painter, const QTextLayout& layout,
                                                const BlockEntry& entry, const QPointF& topLeft, int start,
                                                int end, const QBrush& brush, bool fullWidth) const
{
    const Column col = column();
    const int lineCount = layout.lineCount();
    for (int i = 0; i < lineCount; ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool lastLine = i == lineCount - 1;
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        const bool coversText = start < lineEnd && end > lineStart;
        const bool coversSeparator = lastLine && start <= lineEnd && end > lineEnd;
        if (!coversText && !coversSeparator)
            continue;
        qreal x1 = line.cursorToX(std::max(start, lineStart));
        qreal x2 = line.cursorToX(std::min(end, lineEnd));
        if (x2 < x1)
            std::swap(x1, x2);
        if (coversSeparator)
            x2 += entry.pitch / 4; // the paragraph separator, as QTextLayout shows it
        const QRectF slot = lineSlot(line, entry.pitch).translated(topLeft);
        QRectF rect(topLeft.x() + x1, slot.top(), x2 - x1, slot.height());
        if (fullWidth) {
            if (start <= lineStart)
                rect.setLeft(col.left);
            if (lastLine ? end > lineEnd : end >= lineEnd)
                rect.setRight(col.left + col.width);
        }
        painter->fillRect(rect, brush);
    }
}

void ScreenplayLayout::drawCaret(QPainter* painter, const PaintContext& context,
                                 const QTextBlock& preeditBlock) const
{
    if (context.cursorPosition == -1)
        return;
    int width = 1;
    bool ok = false;
    const int configured = property("cursorWidth").toInt(&ok);
    if (ok)
        width = configured;

    QTextBlock block;
    int positionInBlock = 0;
    if (context.cursorPosition < -1) {
        // QWidgetTextControl encodes a caret inside input-method preedit text as -(offset + 2),
        // relative to the preedit area of the block being composed in.
        if (!preeditBlock.isValid())
            return;
        block = preeditBlock;
        positionInBlock = block.layout()->preeditAreaPosition() - (context.cursorPosition + 2);
    } else {
        block = document()->findBlock(context.cursorPosition);
        if (!block.isValid())
            return;
        positionInBlock = context.cursorPosition - block.position();
    }
    const int index = block.blockNumber();
    ensureLaidOut(block, index);
    block.layout()->setPosition(origin(index));
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    block.layout()->drawCursor(painter, QPointF(), positionInBlock, width);
    painter->restore();
}

} // namespace lumora
