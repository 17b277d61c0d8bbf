#pragma once

#include "common/scheduler.h"

#include <functional>

namespace lumora {

// Runs an action delayMs after the last trigger(), and, when maxWaitMs is given, no later than maxWaitMs
// after the first trigger since the action last ran, so that triggers without a pause still reach it.
// The scheduler must outlive the debouncer; the pending run is cancelled when the debouncer is destroyed.
class Debouncer {
public:
    Debouncer(Scheduler& scheduler, qint64 delayMs, std::function<void()> action, qint64 maxWaitMs = 0);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void trigger();
    void cancel();
    // Runs the pending action now (if any) instead of waiting for the delay.
    void flush();
    bool isPending() const { return m_timer != 0; }
    qint64 delayMs() const { return m_delayMs; }

private:
    void fire();

    Scheduler& m_scheduler;
    qint64 m_delayMs;
    qint64 m_maxWaitMs;
    std::function<void()> m_action;
    TimerId m_timer = 0;
    qint64 m_firstTriggerMs = 0;
};

} // namespace lumora
