#pragma once

#include "common/scheduler.h"

#include <functional>

namespace lumora {

// Tries an action again after a failure, waiting firstDelayMs after the first failure and twice as long
// after each further one, up to maxDelayMs; a success starts over. The scheduler must outlive it; a
// pending attempt is cancelled when it is destroyed.
class RetryTimer {
public:
    RetryTimer(Scheduler& scheduler, std::function<void()> attempt, qint64 firstDelayMs, qint64 maxDelayMs);
    ~RetryTimer();
    RetryTimer(const RetryTimer&) = delete;
    RetryTimer& operator=(const RetryTimer&) = delete;

    // Schedules the next attempt unless one is waiting already.
    void failed();
    // Back to healthy: no attempt waits and the next failure waits the first delay again.
    void succeeded();
    // Drops the waiting attempt but keeps the delay reached (flushing attempts at once instead).
    void cancel();
    bool isPending() const { return m_timer != 0; }
    // A failure came and no success since.
    bool isFailing() const { return m_delayMs > 0; }
    qint64 currentDelayMs() const { return m_delayMs; }

private:
    Scheduler& m_scheduler;
    std::function<void()> m_attempt;
    qint64 m_firstDelayMs;
    qint64 m_maxDelayMs;
    qint64 m_delayMs = 0;
    TimerId m_timer = 0;
};

} // namespace lumora
