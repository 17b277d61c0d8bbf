/*
 * Keeps at most one call waiting in the scheduler; a non-zero m_timer is both its id and the sign
 * that the action is pending.
 */
#include "common/debouncer.h"

#include <algorithm>

namespace lumora {

Debouncer::Debouncer(Scheduler& scheduler, qint64 delayMs, std::function<void()> action, qint64 maxWaitMs)
    : m_scheduler(scheduler), m_delayMs(delayMs), m_maxWaitMs(maxWaitMs), m_action(std::move(action))
{
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::trigger()
{
    const qint64 now = m_scheduler.nowMs();
    if (m_timer == 0)
        m_firstTriggerMs = now;
    else
        m_scheduler.cancel(m_timer);
    qint64 delay = m_delayMs;
    // With 2000 for both times, triggers at 0 and 1500 give min(2000, 0 + 2000 - 1500) = 500, so
    // the action still runs at 2000.
    if (m_maxWaitMs > 0)
        delay = std::max<qint64>(0, std::min(delay, m_firstTriggerMs + m_maxWaitMs - now));
    m_timer = m_scheduler.callAfter(delay, [this] { fire(); });
}

void Debouncer::cancel()
{
    if (m_timer != 0) {
        m_scheduler.cancel(m_timer);
        m_timer = 0;
    }
}

void Debouncer::flush()
{
    if (m_timer != 0) {
        cancel();
        m_action();
    }
}

void Debouncer::fire()
{
    // Cleared before the action, so that a trigger() made inside it starts a new wait.
    m_timer = 0;
    m_action();
}

} // namespace lumora
