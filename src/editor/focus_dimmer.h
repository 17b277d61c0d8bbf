#pragma once

#include "common/scheduler.h"

#include <QHash>
#include <QObject>

class QTextBlock;

namespace lumora {

class ScreenplayDocument;

// Focus mode: every script element and legacy paragraph but the one holding the cursor is dimmed to
// 40 %; outline blocks never are. Each change of a block's opacity fades over 200 ms (ease in-out).
// The view asks opacityOf() while drawing and repaints on repaintNeeded().
class FocusDimmer : public QObject {
    Q_OBJECT
public:
    static constexpr qreal DimmedOpacity = 0.4;
    static constexpr int FadeMs = 200;
    static constexpr int FrameMs = 16;

    // Both must outlive the dimmer.
    FocusDimmer(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent = nullptr);
    ~FocusDimmer() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    qreal opacityOf(const QTextBlock& block) const;
    // Block number of the element shown at full opacity, or -1 when the cursor is outside every
    // script element (everything dimmed).
    int activeBlock() const { return m_active; }
    // Recomputes the active element; at most once per frame however often it is asked.
    void scheduleRecompute();

Q_SIGNALS:
    void repaintNeeded();

private:
    struct Fade {
        qreal from;
        qreal to;
        qint64 start;
    };
    void recompute();
    void startFade(int blockNumber, qreal from, qreal to);
    qreal targetOf(int blockNumber) const;
    qreal fadeValue(const Fade& fade) const;
    void tick();

    ScreenplayDocument& m_document;
    Scheduler& m_scheduler;
    bool m_enabled = false;
    int m_active = -1;
    int m_listener = 0;
    QHash<int, Fade> m_fades;      // blocks whose opacity is still moving
    std::optional<Fade> m_allFade; // entering focus mode: every block but the active one dims together
    TimerId m_recomputeTimer = 0;
    TimerId m_tickTimer = 0;
};

} // namespace lumora
