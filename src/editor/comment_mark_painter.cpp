/*
 * Paints comment marks behind a block's text at a strength that moves linearly between 0 and 1
 * when commenting mode is switched. The strength is worked out from the scheduler's clock whenever
 * it is asked for; the timer only requests repaints until the transition time has passed.
 * setEnabled() starts a transition, tick() keeps the repaints coming, and paint() multiplies each
 * run's opacity by the current strength.
 */
#include "editor/comment_mark_painter.h"

#include "editor/comment_marks.h"
#include "editor/scene_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace lumora {

CommentMarkPainter::CommentMarkPainter(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler) {}

CommentMarkPainter::~CommentMarkPainter()
{
    // The pending callback captures this, so it must not fire after destruction.
    m_scheduler.cancel(m_tick);
}

void CommentMarkPainter::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Read before m_enabled changes, because strength() depends on it. Switching off 50 ms into a
    // fade-in from 0 stores 50 / 200 = 0.25, and the fade-out starts from there without a jump.
    m_from = strength();
    m_enabled = enabled;
    m_transitionStart = m_scheduler.nowMs();
    // A tick still pending from an earlier switch is reused, so two chains never run side by side.
    if (!m_scheduler.isScheduled(m_tick))
        m_tick = m_scheduler.callAfter(FrameMs, [this] { tick(); });
    if (!enabled)
        m_hovered.clear();
    Q_EMIT repaintNeeded();
}

void CommentMarkPainter::tick()
{
    Q_EMIT repaintNeeded();
    // The repaint comes before this test, so the last tick, at or after the end, still draws the
    // final strength.
    if (m_scheduler.nowMs() - m_transitionStart < TransitionMs)
        m_tick = m_scheduler.callAfter(FrameMs, [this] { tick(); });
}

qreal CommentMarkPainter::strength() const
{
    const qreal target = m_enabled ? 1 : 0;
    if (m_transitionStart < 0)
        return target;
    const qreal t = std::clamp<qreal>(qreal(m_scheduler.nowMs() - m_transitionStart) / TransitionMs, 0, 1);
    return m_from + (target - m_from) * t;
}

void CommentMarkPainter::setHovered(const QString& commentId)
{
    if (m_hovered == commentId)
        return;
    m_hovered = commentId;
    Q_EMIT repaintNeeded();
}

void CommentMarkPainter::setHighlightedBlock(int blockNumber, const QColor& background)
{
    if (m_highlightBlock == blockNumber && m_highlightColor == background)
        return;
    m_highlightBlock = blockNumber;
    m_highlightColor = background;
    Q_EMIT repaintNeeded();
}

QColor CommentMarkPainter::markColor(const QString& colorName, bool hovered) const
{
    QColor c = SceneColors::tint(colorName, m_dark);
    if (!hovered)
        return c;
    // Brightness 95 %: every channel scaled, the opacity kept.
    return QColor::fromRgbF(c.redF() * 0.95f, c.greenF() * 0.95f, c.blueF() * 0.95f, c.alphaF());
}

void CommentMarkPainter::paint(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const
{
    // Drawn before the strength test, so the highlight shows even with the marks faded out.
    if (block.blockNumber() == m_highlightBlock && m_highlightColor.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_highlightColor);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->drawRoundedRect(frame.box.adjusted(-4, -2, 4, 2), 4, 4);
    }
    const qreal shown = strength();
    if (shown <= 0)
        return;
    const QList<CommentRun> runs = CommentMarks::runsIn(block);
    if (runs.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const CommentRun& run : runs) {
        QColor c = markColor(run.color, run.commentId == m_hovered);
        c.setAlphaF(float(c.alphaF() * shown));
        painter->setBrush(c);
        for (const QRectF& r : CommentMarks::runRects(block, run))
            painter->drawRoundedRect(r.adjusted(-1, 0, 1, 0), Radius, Radius);
    }
}

} // namespace lumora
