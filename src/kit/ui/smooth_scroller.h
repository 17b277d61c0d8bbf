#pragma once

#include "common/scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QScrollBar;

namespace lumora {

// Glides a scroll bar to a target over a short time on the given scheduler, so tests can step it on
// virtual time. The target is asked again at every frame, so a layout that settles while the glide
// runs is still met. Whoever else moves the bar meanwhile (the writer's wheel, a key, another scroll)
// wins: the glide gives up instead of pulling the view back. The scheduler must outlive it.
class SmoothScroller : public QObject {
    Q_OBJECT
public:
    static constexpr int DurationMs = 250;
    static constexpr int FrameMs = 16;

    SmoothScroller(QScrollBar& bar, Scheduler& scheduler, QObject* parent = nullptr);
    ~SmoothScroller() override;

    // Starts a glide toward target(), clamped to the bar's range; one already running is replaced.
    void scrollTo(std::function<int()> target);
    void stop();
    bool isRunning() const { return m_frame != 0; }

private:
    void step();

    QPointer<QScrollBar> m_bar;
    Scheduler& m_scheduler;
    std::function<int()> m_target;
    int m_from = 0;
    int m_lastSet = 0;
    qint64 m_startMs = 0;
    TimerId m_frame = 0;
};

} // namespace lumora
