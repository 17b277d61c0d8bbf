/*
 * Moves a job onto a one-thread pool and brings its result back through a queued call. start()
 * shares one progress object between the worker, which is handed it, and the interface thread,
 * which reads it in poll() and cancels through it. That object also marks the running state:
 * finish() clears it, so a new job is accepted only once the event loop has delivered the end of
 * the previous one.
 */
#include "kit/background_work.h"

#include "common/log.h"
#include "common/scheduler.h"

#include <exception>

namespace lumora {

BackgroundWork::BackgroundWork(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler)
{
    m_pool.setMaxThreadCount(1);
    // A backup container is one JSON tree held in full; the default 512 KiB stack of a pool thread
    // leaves little room for the parser's recursion.
    m_pool.setStackSize(8 * 1024 * 1024);
}

BackgroundWork::~BackgroundWork()
{
    if (m_progress)
        m_progress->cancel();
    // An end still queued at this point is discarded with the object, so neither finished() nor
    // the outcome follows.
    m_pool.waitForDone();
    if (m_timer)
        m_scheduler.cancel(m_timer);
}

bool BackgroundWork::start(Job job, Failure failed)
{
    if (m_progress)
        return false;
    auto progress = std::make_shared<WorkProgress>();
    m_progress = progress;
    m_shown = false;
    m_timer = m_scheduler.callAfter(PROGRESS_DELAY_MS, [this] {
        m_timer = 0;
        if (!m_progress)
            return;
        m_shown = true;
        Q_EMIT progressShown();
        poll();
    });
    m_pool.start([this, progress, job = std::move(job), failed = std::move(failed)] {
        std::function<void()> outcome;
        try {
            outcome = job(*progress);
        } catch (const std::exception& e) {
            // Copied here because `e` is gone by the time the outcome runs.
            const QString message = QString::fromUtf8(e.what());
            outcome = [failed, message] { failed(message); };
        } catch (...) {
            outcome = [failed] { failed(QString()); };
        }
        // Queued to the interface thread; `this` outlives the worker (the destructor waits for it).
        QMetaObject::invokeMethod(this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundWork::poll()
{
    if (!m_progress)
        return;
    Q_EMIT progressed(m_progress->done(), m_progress->total(), m_progress->isCancellable());
    m_timer = m_scheduler.callAfter(POLL_MS, [this] {
        m_timer = 0;
        poll();
    });
}

void BackgroundWork::finish(const std::function<void()>& outcome)
{
    if (m_timer) {
        m_scheduler.cancel(m_timer);
        m_timer = 0;
    }
    // Cleared before the signal and the outcome, so that either may call start() again.
    m_progress.reset();
    m_shown = false;
    Q_EMIT finished();
    if (outcome)
        outcome();
}

void BackgroundWork::cancel()
{
    if (m_progress)
        m_progress->cancel();
}

void BackgroundWork::waitForWorker()
{
    m_pool.waitForDone();
}

} // namespace lumora
