#pragma once

#include <QtGlobal>

#include <atomic>

namespace lumora {

// What a long job on a worker thread has done so far, and whether the writer asked it to stop. The
// worker counts its steps; the interface thread reads them and may cancel. Every member is safe from
// any thread.
class WorkProgress {
public:
    // Starts a stage of `total` steps (0: a stage that cannot be counted, shown as busy).
    void beginStage(qint64 total)
    {
        m_done.store(0);
        m_total.store(total < 0 ? 0 : total);
    }
    void advance(qint64 steps = 1) { m_done.fetch_add(steps); }
    qint64 done() const { return m_done.load(); }
    qint64 total() const { return m_total.load(); }

    // Asks the job to stop at its next safe point. False once the job has passed its point of no
    // return (see passPointOfNoReturn), when the job will finish as if never asked.
    bool cancel()
    {
        int expected = Running;
        return m_state.compare_exchange_strong(expected, Cancelled) || expected == Cancelled;
    }
    bool isCancelled() const { return m_state.load() == Cancelled; }
    // The job's last chance to stop: false when it was cancelled (it must stop, leaving nothing
    // changed); true when it goes on, and from then on a cancel is refused.
    bool passPointOfNoReturn()
    {
        int expected = Running;
        return m_state.compare_exchange_strong(expected, Committed) || expected == Committed;
    }
    // Whether a cancel would still be honoured (the interface hides its Cancel otherwise).
    bool isCancellable() const { return m_state.load() == Running; }

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    enum State { Running, Cancelled, Committed };
    std::atomic<int> m_state{Running};
};

} // namespace lumora
