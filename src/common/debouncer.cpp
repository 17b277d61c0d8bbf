#include "common/debouncer.h"

namespace lumora {

Debouncer::Debouncer(Scheduler& scheduler, qint64 delayMs, std::function<void()> action)
    : m_scheduler(scheduler), m_delayMs(delayMs), m_action(std::move(action))
{
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::trigger()
{
    cancel();
    m_timer = m_scheduler.callAfter(m_delayMs, [this] { fire(); });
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
    m_timer = 0;
    m_action();
}

} // namespace lumora
