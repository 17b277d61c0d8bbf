#pragma once

#include "kit/work_progress.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace lumora {

class Scheduler;

// Runs one long job at a time on a worker thread of its own and hands its outcome back to the
// interface thread. The progress is announced only once the job has lasted PROGRESS_DELAY_MS, so a
// quick job never flashes a dialog; from then on it is announced every POLL_MS while it runs.
// Live on the interface thread (the scheduler's). Destroying it cancels a running job and waits for it.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 PROGRESS_DELAY_MS = 300;
    static constexpr qint64 POLL_MS = 100;

    // The job runs on the worker thread and must touch nothing of the interface thread (its own
    // database connection, plain data captured before). What it returns runs afterwards on the
    // interface thread; an exception it throws is handed to `failed` there instead.
    using Job = std::function<std::function<void()>(WorkProgress& progress)>;
    using Failure = std::function<void(const QString& message)>;

    explicit BackgroundWork(Scheduler& scheduler, QObject* parent = nullptr);
    ~BackgroundWork() override;

    // False (and nothing started) while another job runs.
    bool start(Job job, Failure failed);
    bool isRunning() const { return m_progress != nullptr; }
    // Whether the running job has lasted long enough for its progress to be shown.
    bool isProgressShown() const { return m_shown; }
    // The running job's progress; null when none runs.
    const WorkProgress* progress() const { return m_progress.get(); }
    void cancel();
    // Blocks until the running job has finished on its thread (its outcome is still delivered later,
    // by the event loop). For shutdown and tests.
    void waitForWorker();

Q_SIGNALS:
    // The job has lasted PROGRESS_DELAY_MS: show its progress now.
    void progressShown();
    // done of total steps of the current stage (total 0: not countable), while the progress is shown.
    void progressed(qint64 done, qint64 total, bool cancellable);
    // The job has ended and its progress is no longer shown; its outcome is handed over right after,
    // in the same turn of the event loop (so the outcome may open a dialog of its own).
    void finished();

private:
    void poll();
    void finish(const std::function<void()>& outcome);

    Scheduler& m_scheduler;
    QThreadPool m_pool;
    std::shared_ptr<WorkProgress> m_progress;
    quint64 m_timer = 0;
    bool m_shown = false;
};

} // namespace lumora
