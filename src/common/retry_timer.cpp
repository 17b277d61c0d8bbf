/*
 * Keeps at most one attempt waiting, and the last delay used, which is 0 while healthy.
 */
#include "common/retry_timer.h"

#include <algorithm>

namespace lumora {

RetryTimer::RetryTimer(Scheduler& scheduler, std::function<void()> attempt, qint64 firstDelayMs, qint64 maxDelayMs)
    : m_scheduler(scheduler), m_attempt(std::move(attempt)), m_firstDelayMs(firstDelayMs), m_maxDelayMs(maxDelayMs)
{
}

RetryTimer::~RetryTimer()
{
    cancel();
}

void RetryTimer::failed()
{
    if (m_timer != 0)
        return;
    // With 1000 and 30000 the waits are 1000, 2000, 4000, 8000, 16000, then 30000, as 32000 is
    // over the maximum.
    m_delayMs = m_delayMs == 0 ? m_firstDelayMs : std::min(2 * m_delayMs, m_maxDelayMs);
    m_timer = m_scheduler.callAfter(m_delayMs, [this] {
        // Cleared first, or a failed() called from within the attempt would return without
        // scheduling the next.
        m_timer = 0;
        m_attempt();
    });
}

void RetryTimer::succeeded()
{
    cancel();
    m_delayMs = 0;
}

void RetryTimer::cancel()
{
    if (m_timer != 0) {
        m_scheduler.cancel(m_timer);
        m_timer = 0;
    }
}

} // namespace lumora
