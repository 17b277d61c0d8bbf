/*
 * Implements delayed calls twice: with Qt timers in real time, and with a map ordered by due time
 * in virtual time. Both count ids up from 1, which leaves 0 free to mean "no timer". Both forget
 * an id before its task runs, so a task may schedule again, and cancelling its own id does
 * nothing.
 */
#include "common/scheduler.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace lumora {

TimerScheduler::TimerScheduler(QObject* parent) : QObject(parent) {}

TimerScheduler::~TimerScheduler()
{
    qDeleteAll(m_timers);
}

qint64 TimerScheduler::nowMs() const
{
    return m_clock.nowMs();
}

TimerId TimerScheduler::callAfter(qint64 delayMs, Task task)
{
    const TimerId id = m_nextId++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
        // The timer is still emitting timeout here, so its deletion is left to the event loop.
        if (QTimer* t = m_timers.take(id))
            t->deleteLater();
        task();
    });
    m_timers.insert(id, timer);
    // QTimer takes an int, so a longer delay is cut to about 24.8 days.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void TimerScheduler::cancel(TimerId id)
{
    if (QTimer* t = m_timers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}

bool TimerScheduler::isScheduled(TimerId id) const
{
    return m_timers.contains(id);
}

ManualScheduler::ManualScheduler(qint64 startMs) : m_now(startMs) {}

TimerId ManualScheduler::callAfter(qint64 delayMs, Task task)
{
    const TimerId id = m_nextId++;
    const qint64 due = m_now + qMax<qint64>(0, delayMs);
    m_tasks.emplace(Key{due, id}, std::move(task));
    m_dueById.insert(id, due);
    return id;
}

void ManualScheduler::cancel(TimerId id)
{
    auto it = m_dueById.find(id);
    if (it == m_dueById.end())
        return;
    m_tasks.erase(Key{it.value(), id});
    m_dueById.erase(it);
}

bool ManualScheduler::isScheduled(TimerId id) const
{
    return m_dueById.contains(id);
}

void ManualScheduler::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    while (!m_tasks.empty() && m_tasks.begin()->first.due <= target) {
        auto node = m_tasks.extract(m_tasks.begin());
        m_dueById.remove(node.key().id);
        // The clock stands at the task's due time while it runs. From 100, advance(50) runs a task
        // due at 120 with the clock at 120; a call it schedules 10 later is due at 130 and still
        // runs in this loop.
        m_now = qMax(m_now, node.key().due);
        node.mapped()();
    }
    m_now = target;
}

bool ManualScheduler::runNext()
{
    if (m_tasks.empty())
        return false;
    // Other tasks due at the same moment run too.
    advance(m_tasks.begin()->first.due - m_now);
    return true;
}

} // namespace lumora
