#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

namespace lumora {

// The saved state of one window. Sizes and positions are physical pixels: width and height the inner
// (client) size, x and y the outer (frame) top-left corner.
struct WindowStateRecord {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = false;
    bool decorated = true;
    bool fullscreen = false;
    friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

// What a window looks like right now, in physical pixels.
struct WindowObservation {
    QSize innerSize;
    QPoint outerPosition;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;
    bool decorated = true;
    bool fullscreen = false;
};

// What restoring a record does to a window, applied in member order.
struct WindowStatePlan {
    bool decorated = true;
    std::optional<QPoint> outerPosition; // physical; unset when the window would be off every monitor
    std::optional<QSize> innerSize;      // physical; unset when the record holds no usable size
    bool maximize = false;
    bool fullscreen = false;
    bool show = false;
};

// The rules of window-state keeping, free of any window so that every case can be driven directly.
namespace window_state {

// A maximised window's x, y is where maximising put it; it reopens over the place it had before.
WindowStatePlan planRestore(const WindowStateRecord& record, const QList<QRect>& monitors);
void recordMove(WindowStateRecord& record, QPoint outerPosition, bool minimized);
void recordResize(WindowStateRecord& record, QSize innerSize, bool maximized, bool minimized);
void recordCloseRequest(WindowStateRecord& record, const WindowObservation& window);
// The record of a window that had none: everything it shows now.
WindowStateRecord recordFromWindow(const WindowObservation& window);

} // namespace window_state

} // namespace lumora
