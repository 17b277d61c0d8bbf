#pragma once

#include "analysis/script_statistics.h"
#include "common/scheduler.h"

#include <QObject>

#include <future>
#include <optional>

namespace lumora {

class ScriptStore;

// The statistics of the open script, kept current while someone watches them. A change of the stored
// text or of the derived lists is taken only once the derivation that follows a written text has
// settled, so one write-back costs one computation, not one per list; the text is only written a while
// after the last keystroke, so typing costs nothing here.
//
// Reading a feature-length script's text costs more than a frame, so with calculateInBackground() on the
// computation runs on the global thread pool and only the result reaches the interface thread. The
// store and the scheduler must outlive the feed; destroying it waits for a computation still running.
class StatisticsFeed : public QObject {
    Q_OBJECT
public:
    StatisticsFeed(ScriptStore& store, Scheduler& scheduler, QObject* parent = nullptr);
    ~StatisticsFeed() override;

    // Off by default: computations run on the interface thread when their turn comes.
    void calculateInBackground(bool on) { m_background = on; }

    // The figures of the last computation; those of an empty script before the first.
    const ScriptStatistics& statistics() const { return m_statistics; }
    // A computation is waiting for its turn or running.
    bool isPending() const { return m_timer != 0 || m_running.valid() || m_waitingForLists; }

    // Computes from what the store holds now, on this thread, before returning.
    void refreshNow();

Q_SIGNALS:
    void statisticsChanged();

private:
    void inputChanged();
    void scheduleRun();
    void run();
    void deliver(const ScriptStatistics& statistics, quint64 generation);

    ScriptStore& m_store;
    Scheduler& m_scheduler;
    ScriptStatistics m_statistics;
    TimerId m_timer = 0;
    bool m_waitingForLists = false;
    bool m_background = false;
    bool m_rerun = false;             // inputs changed while a computation ran
    quint64 m_generation = 0;         // results of older inputs are dropped
    std::future<void> m_running;
};

} // namespace lumora
