#include "kit/ui/smooth_scroller.h"

#include <QEasingCurve>
#include <QScrollBar>

#include <algorithm>

namespace lumora {

SmoothScroller::SmoothScroller(QScrollBar& bar, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_bar(&bar), m_scheduler(scheduler)
{
}

SmoothScroller::~SmoothScroller()
{
    m_scheduler.cancel(m_frame);
}

void SmoothScroller::scrollTo(std::function<int()> target)
{
    stop();
    if (!m_bar || !target)
        return;
    m_target = std::move(target);
    m_from = m_lastSet = m_bar->value();
    m_startMs = m_scheduler.nowMs();
    m_frame = m_scheduler.callAfter(0, [this] { step(); });
}

void SmoothScroller::stop()
{
    m_scheduler.cancel(m_frame);
    m_frame = 0;
}

void SmoothScroller::step()
{
    m_frame = 0;
    if (!m_bar || m_bar->value() != m_lastSet)
        return; // moved by someone else since the last frame
    const int target = std::clamp(m_target(), m_bar->minimum(), m_bar->maximum());
    const qreal t = std::clamp<qreal>(qreal(m_scheduler.nowMs() - m_startMs) / DurationMs, 0, 1);
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    m_lastSet = t >= 1 ? target : m_from + qRound((target - m_from) * easeOut.valueForProgress(t));
    m_bar->setValue(m_lastSet);
    // The bar may refuse a value outside a range that shrank meanwhile; what it took is what counts.
    m_lastSet = m_bar->value();
    if (t < 1)
        m_frame = m_scheduler.callAfter(FrameMs, [this] { step(); });
}

} // namespace lumora
