#pragma once

#include "common/clock.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <map>

class QTimer;

namespace lumora {

using TimerId = quint64;

// Every delay in the program goes through a Scheduler. Callbacks always run on the thread that owns
// the scheduler (the UI thread); a cancelled or already-run id is ignored by cancel().
class Scheduler : public Clock {
public:
    using Task = std::function<void()>;

    // Runs task once, delayMs from now (0 = on the next turn of the event loop). Never returns 0.
    virtual TimerId callAfter(qint64 delayMs, Task task) = 0;
    virtual void cancel(TimerId id) = 0;
    virtual bool isScheduled(TimerId id) const = 0;
};

// Production scheduler: one single-shot QTimer per task, wall-clock time.
class TimerScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit TimerScheduler(QObject* parent = nullptr);
    ~TimerScheduler() override;

    qint64 nowMs() const override;
    TimerId callAfter(qint64 delayMs, Task task) override;
    void cancel(TimerId id) override;
    bool isScheduled(TimerId id) const override;

private:
    SystemClock m_clock;
    TimerId m_nextId = 1;
    QHash<TimerId, QTimer*> m_timers;
};

// Virtual time for tests: nothing runs until advance() moves the clock past a task's due time. Tasks
// due at the same moment run in the order they were scheduled; tasks scheduled by a running task run
// within the same advance() when they fall due inside it.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(qint64 startMs = 1'700'000'000'000);

    qint64 nowMs() const override { return m_now; }
    TimerId callAfter(qint64 delayMs, Task task) override;
    void cancel(TimerId id) override;
    bool isScheduled(TimerId id) const override;

    void advance(qint64 ms);
    // Runs everything due now, including zero-delay tasks scheduled while doing so.
    void runDue() { advance(0); }
    // Advances to the next due task and runs it, or returns false when nothing is scheduled.
    bool runNext();
    int pendingCount() const { return int(m_tasks.size()); }

private:
    struct Key {
        qint64 due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    qint64 m_now;
    TimerId m_nextId = 1;
    std::map<Key, Task> m_tasks;
    QHash<TimerId, qint64> m_dueById;
};

} // namespace lumora
