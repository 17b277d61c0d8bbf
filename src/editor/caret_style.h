#pragma once

#include <QColor>
#include <QRectF>

#include <cmath>

namespace lumora {

// The editor's own caret: a 2 px bar with a vertical gradient, blinking with a 0.5 s period (fully
// shown at the start and end of each period, gone at its middle).
//
// Within a period the caret holds still most of the time and only changes between its two states: shown
// for the first HoldMs, fading out over FadeMs, gone for the middle, fading in, shown again for the last
// HoldMs. A still caret needs no frames, so the view only wakes for the frames of each fade. Each wake of
// an idle editor costs the interface thread a repaint (about 0.6 ms); the fades are drawn with one frame
// each, a plain blink, because three frames a fade tripled what an open, idle script cost the battery.
struct CaretStyle {
    static constexpr qreal Width = 2;
    static constexpr int BlinkPeriodMs = 500;
    static constexpr int HoldMs = 100;
    static constexpr int FadeMs = 100;
    static constexpr int FadeFrames = 1;
    static QColor topColor() { return QColor(0x39, 0xC4, 0xFF); }
    static QColor bottomColor() { return QColor(0x39, 0xA6, 0xFF); }

    // Opacity msSinceReset after the caret last moved (a move restarts the blink fully shown).
    static qreal blinkOpacity(qint64 msSinceReset)
    {
        const qint64 t = msSinceReset % BlinkPeriodMs;
        const qint64 fadeOutStart = HoldMs;
        const qint64 fadeInStart = BlinkPeriodMs - HoldMs - FadeMs;
        if (t < fadeOutStart || t >= BlinkPeriodMs - HoldMs)
            return 1;
        if (t < fadeOutStart + FadeMs)
            return 1 - ease(qreal(t - fadeOutStart) / FadeMs);
        if (t < fadeInStart)
            return 0;
        return ease(qreal(t - fadeInStart) / FadeMs);
    }

    // How long after msSinceReset the caret looks different again: the next frame of a fade, or, while
    // it holds still, the first frame of the next fade. Always at least 1.
    static qint64 msToNextFrame(qint64 msSinceReset)
    {
        const qint64 t = msSinceReset % BlinkPeriodMs;
        const qint64 fadeStarts[] = {HoldMs, BlinkPeriodMs - HoldMs - FadeMs, BlinkPeriodMs + HoldMs};
        for (qint64 start : fadeStarts) {
            for (int frame = 1; frame <= FadeFrames; ++frame) {
                const qint64 at = start + (qint64(FadeMs) * frame + FadeFrames - 1) / FadeFrames;
                if (at > t)
                    return at - t;
            }
        }
        return 1; // not reached: the last fade start lies beyond the period
    }

    // The bar for a cursor whose text line is lineRect. An empty element gives no line to measure, so
    // the bar is 1.2 times the font size (20 px when that is unknown), centred on the line.
    static QRectF bar(const QRectF& lineRect, bool emptyElement, qreal fontPx)
    {
        qreal height = lineRect.height();
        if (emptyElement)
            height = fontPx > 0 ? 1.2 * fontPx : 20;
        const qreal top = lineRect.center().y() - height / 2;
        return QRectF(lineRect.left(), top, Width, height);
    }

private:
    // Slow at both ends, as the continuous blink it replaces was.
    static qreal ease(qreal x) { return (1 - std::cos(M_PI * x)) / 2; }
};

} // namespace lumora
