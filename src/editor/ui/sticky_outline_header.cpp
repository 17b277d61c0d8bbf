/*
 * Shows, in a strip above the editor's viewport, the last outline block that has scrolled past the
 * top, and scrolls back to it on a click. Work is split in two: collect() walks the document and
 * keeps a cursor per outline block, and place() picks from those cursors for the current scroll
 * position. Edits lead to the first after a pause, scrolling to the second at most once per frame.
 * The space for the strip is requested from the owner through the reserveTop callback.
 */
#include "editor/ui/sticky_outline_header.h"

#include "common/constants.h"
#include "editor/document_binding.h"
#include "editor/element_styles.h"
#include "editor/page_view.h"
#include "editor/screenplay_document.h"
#include "editor/screenplay_layout.h"
#include "editor/script_decorations.h"
#include "editor/text_properties.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {
constexpr int kScrollAnimationMs = 300;
constexpr qreal kBarWidth = 2;
}

StickyOutlineHeader::StickyOutlineHeader(QTextEdit* editor, ScreenplayDocument& document,
                                         ScriptDecorations& decorations, Scheduler& scheduler,
                                         std::function<void(int)> reserveTop)
    : QWidget(editor),
      m_editor(editor),
      m_document(document),
      m_decorations(decorations),
      m_scheduler(scheduler),
      m_reserveTop(std::move(reserveTop)),
      m_scroll(new QPropertyAnimation(editor->verticalScrollBar(), "value", this))
{
    setObjectName(QStringLiteral("StickyOutlineHeader"));
    setCursor(Qt::PointingHandCursor);
    m_scroll->setDuration(kScrollAnimationMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    hide();
    // Collecting walks the whole script, so it waits for a pause instead of costing every keystroke;
    // meanwhile the cursors kept from the last walk follow the edits.
    m_listener = document.addUpdateListener([this](const EditorUpdate& u) {
        if (u.documentChanged)
            scheduleCollect();
    });
    connect(&document, &ScreenplayDocument::outlinesVisibleChanged, this, [this](bool visible) {
        if (!visible) {
            // Drops a walk still waiting from an earlier edit; the list is emptied here, and
            // showing outlines again schedules a new walk.
            m_scheduler.cancel(m_collectTimer);
            m_collectTimer = 0;
            m_shown = QTextBlock();
            m_outlines.clear();
            hide();
            reserve(0);
            return;
        }
        scheduleCollect();
    });
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, &StickyOutlineHeader::schedulePlacement);
    editor->viewport()->installEventFilter(this);
    collect();
}

// The timer callbacks and the listener capture this object, so they are withdrawn before it goes.
StickyOutlineHeader::~StickyOutlineHeader()
{
    m_scheduler.cancel(m_collectTimer);
    m_scheduler.cancel(m_placeTimer);
    m_document.removeUpdateListener(m_listener);
    // The editor may show another session's document next: it gets its whole viewport back.
    m_editor->viewport()->removeEventFilter(this);
    reserve(0);
}

// Follows the viewport's width while the strip is shown; its height stays the one last reserved.
bool StickyOutlineHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->viewport() && event->type() == QEvent::Resize && isVisible())
        setGeometry(m_editor->viewport()->x(), m_editor->viewport()->y() - m_reserved, m_editor->viewport()->width(),
                    m_reserved);
    return QWidget::eventFilter(watched, event);
}

// Calls the owner only when the height really changes. m_reserved is stored first, so if the
// callback resizes the viewport, eventFilter already works with the new height.
void StickyOutlineHeader::reserve(int height)
{
    if (height == m_reserved)
        return;
    m_reserved = height;
    if (m_reserveTop)
        m_reserveTop(height);
}

// Each edit cancels the waiting walk and starts the delay again, so a burst of typing ends in a
// single walk.
void StickyOutlineHeader::scheduleCollect()
{
    m_scheduler.cancel(m_collectTimer);
    m_collectTimer = m_scheduler.callAfter(COLLECT_DELAY, [this] {
        m_collectTimer = 0;
        collect();
    });
}

// Walks from first block to last, which leaves the cursors in document order; place() relies on
// that to stop early.
void StickyOutlineHeader::collect()
{
    m_outlines.clear();
    if (m_document.outlinesVisible()) {
        for (QTextBlock b = m_document.textDocument()->firstBlock(); b.isValid(); b = b.next()) {
            if (DocumentBinding::kindOf(b) == Block::Kind::Outline)
                m_outlines.emplace_back(b);
        }
    }
    place();
}

void StickyOutlineHeader::schedulePlacement()
{
    if (m_placeTimer)
        return; // at most once per frame
    // A nonzero id marks a pending placement. It is cleared before place() runs, so later
    // scrolling can schedule the next one.
    m_placeTimer = m_scheduler.callAfter(PageView::FRAME_MS, [this] {
        m_placeTimer = 0;
        place();
    });
}

void StickyOutlineHeader::place()
{
    auto* layout = qobject_cast<ScreenplayLayout*>(m_document.textDocument()->documentLayout());
    QTextBlock found;
    if (layout && m_document.outlinesVisible()) {
        const qreal top = m_editor->verticalScrollBar()->value();
        for (const QTextCursor& c : m_outlines) {
            // A removed block's cursor lands in a neighbour, which need not be an outline.
            const QTextBlock b = c.block();
            if (DocumentBinding::kindOf(b) != Block::Kind::Outline)
                continue;
            // With outlines at 0, 400 and 900 and the view scrolled to 500, the loop keeps the one
            // at 400 and stops at 900. An outline exactly at the top edge does not count, as it is
            // still in view itself.
            if (layout->blockFrame(b).box.top() >= top)
                break;
            found = b;
        }
    }
    m_shown = found;
    // The strip stays while the script has outlines, so the text does not jump each time the writer
    // scrolls past the first one.
    if (!m_document.outlinesVisible() || m_outlines.empty()) {
        hide();
        reserve(0);
        return;
    }
    // One editor line plus 8 pixels, rounded up. This needs a document font sized in pixels, since
    // Qt reports a pixelSize of -1 for one set in points.
    const int height = int(std::ceil(EDITOR_LINE_HEIGHT * m_document.textDocument()->defaultFont().pixelSize())) + 8;
    // Reserved before the geometry is set, because making room may move the viewport whose
    // position is read next.
    reserve(height);
    const QWidget* viewport = m_editor->viewport();
    setGeometry(viewport->x(), viewport->y() - height, viewport->width(), height);
    show();
    raise();
    update();
}

// Without a shown outline or a screenplay layout this is the current position, so scrolling there
// moves nothing. Otherwise it stops a margin above the block, but never below 0.
int StickyOutlineHeader::scrollTarget() const
{
    auto* layout = qobject_cast<ScreenplayLayout*>(m_document.textDocument()->documentLayout());
    if (!m_shown.isValid() || !layout)
        return m_editor->verticalScrollBar()->value();
    return std::max(0, int(layout->blockFrame(m_shown).box.top()) - SCROLL_MARGIN);
}

void StickyOutlineHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_shown.isValid())
        return QWidget::mousePressEvent(event);
    // A click during a running scroll starts again from where the view is now, not from the old
    // start.
    m_scroll->stop();
    m_scroll->setStartValue(m_editor->verticalScrollBar()->value());
    m_scroll->setEndValue(scrollTarget());
    m_scroll->start();
    event->accept();
}

void StickyOutlineHeader::paintEvent(QPaintEvent*)
{
    auto* layout = qobject_cast<ScreenplayLayout*>(m_document.textDocument()->documentLayout());
    QPainter p(this);
    const DecorationPalette& colours = m_decorations.blocks().palette();
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(QPen(colours.border, 1));
    // The half pixel centres the 1px pen on the bottom pixel row, keeping the line sharp.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    // With no outline scrolled past yet, the strip is just background and border.
    if (!m_shown.isValid() || !layout)
        return;
    // The column is in document coordinates, so the horizontal scroll offset is taken off to line
    // the box up with the text below.
    const QRectF column = layout->columnRect().translated(-m_editor->horizontalScrollBar()->value(), 0);
    const qreal padding = layout->columnPadding();
    const QRectF box(column.left() + padding, 2, column.width() - 2 * padding, height() - 4);
    p.fillRect(box, colours.panel);
    p.fillRect(QRectF(box.left(), box.top(), kBarWidth, box.height()), m_decorations.blocks().outlineBarColor(m_shown));
    const int level = m_shown.blockFormat().intProperty(TextProperty::OutlineLevel);
    // The text is indented by the block's outline level, on top of a fixed inset that is also kept
    // free on the right.
    const qreal inset = REM_PX + ElementStyles::outlineInset(level);
    p.setFont(m_document.textDocument()->defaultFont());
    p.setPen(colours.mutedText);
    p.drawText(box.adjusted(inset, 0, -REM_PX, 0), Qt::AlignVCenter | Qt::AlignLeft,
               DocumentBinding::readBlock(m_shown).text());
}

} // namespace lumora
