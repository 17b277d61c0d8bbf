/*
 * Turns elapsed scheduler time into caret repaints: each wake emits repaintNeeded() and books the
 * next one, while opacity() is worked out from m_startMs whenever it is asked for.
 */
#include "editor/caret_blink.h"

#include "editor/caret_style.h"

namespace lumora {

CaretBlink::CaretBlink(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler)
{
    m_startMs = m_scheduler.nowMs();
}

CaretBlink::~CaretBlink()
{
    stop();
}

void CaretBlink::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        restart();
    else
        stop();
}

void CaretBlink::restart()
{
    m_startMs = m_scheduler.nowMs();
    if (m_shown)
        scheduleNext();
}

qreal CaretBlink::opacity() const
{
    return m_shown ? CaretStyle::blinkOpacity(m_scheduler.nowMs() - m_startMs) : 1.0;
}

void CaretBlink::scheduleNext()
{
    stop();
    // At 450 ms after the start the next change falls at 700, so the wake comes 250 ms later.
    const qint64 delay = CaretStyle::msToNextFrame(m_scheduler.nowMs() - m_startMs);
    m_wake = m_scheduler.callAfter(delay, [this] {
        // Cleared before rescheduling, so stop() does not cancel an id that has already fired.
        m_wake = 0;
        Q_EMIT repaintNeeded();
        scheduleNext();
    });
}

void CaretBlink::stop()
{
    if (m_wake)
        m_scheduler.cancel(m_wake);
    m_wake = 0;
}

} // namespace lumora
