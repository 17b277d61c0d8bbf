#pragma once

#include "common/scheduler.h"

#include <QObject>

namespace lumora {

// The caret's blink over time: CaretStyle's shape, driven by one single-shot wake at a time, and only
// while the caret can be seen. An idle, focused editor thus wakes for the frames of each fade and not
// in between, and one without focus, in an inactive window or with a range selected wakes never.
class CaretBlink : public QObject {
    Q_OBJECT
public:
    // The scheduler must outlive the blink.
    explicit CaretBlink(Scheduler& scheduler, QObject* parent = nullptr);
    ~CaretBlink() override;

    // Whether the caret is on screen at all; wakes are scheduled only while it is. Turning it on starts
    // the blink fully shown.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // The caret moved: fully shown again, and the blink starts over from there.
    void restart();
    // The opacity to draw the caret with now (1 while not shown, so a caret drawn anyway is solid).
    qreal opacity() const;
    // Whether a wake is waiting; false whenever the caret is not shown.
    bool isTicking() const { return m_wake != 0; }

Q_SIGNALS:
    // The caret looks different: repaint it.
    void repaintNeeded();

private:
    void scheduleNext();
    void stop();

    Scheduler& m_scheduler;
    bool m_shown = false;
    qint64 m_startMs = 0;
    TimerId m_wake = 0;
};

} // namespace lumora
