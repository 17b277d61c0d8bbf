#pragma once

#include <QColor>
#include <QRectF>

#include <cmath>

namespace lumora {

// The editor's own caret: a 2 px bar with a vertical gradient, blinking with a 0.5 s period (fully
// shown at the start and end of each period, gone at its middle).
struct CaretStyle {
    static constexpr qreal Width = 2;
    static constexpr int BlinkPeriodMs = 500;
    static QColor topColor() { return QColor(0x39, 0xC4, 0xFF); }
    static QColor bottomColor() { return QColor(0x39, 0xA6, 0xFF); }

    // Opacity msSinceReset after the caret last moved (a move restarts the blink fully shown).
    static qreal blinkOpacity(qint64 msSinceReset)
    {
        const qreal phase = qreal(msSinceReset % BlinkPeriodMs) / BlinkPeriodMs;
        return (std::cos(2 * M_PI * phase) + 1) / 2;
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
};

} // namespace lumora
