/*
 * Keeps a window's saved state up to date and turns it into a restore plan, working on plain
 * values without touching a window. The record functions take in moves, resizes and the close
 * request, and planRestore() reads the result against the current monitors. They share one rule:
 * the size and position of a maximised or minimised window must not replace those to go back to,
 * which is why the previous position is kept as well.
 */
#include "shell/window_state.h"

#include <algorithm>
#include <limits>

namespace lumora::window_state {

namespace {

bool usableSize(QSize size)
{
    return size.width() > 0 && size.height() > 0;
}

} // namespace

WindowStatePlan planRestore(const WindowStateRecord& record, const QList<QRect>& monitors)
{
    WindowStatePlan plan;
    plan.decorated = record.decorated;
    // The record's sizes are unsigned 32-bit and QSize holds int, so a side of 0 or above
    // 2147483647 leaves innerSize unset.
    constexpr auto intMax = std::uint32_t(std::numeric_limits<int>::max());
    if (record.width > 0 && record.height > 0 && record.width <= intMax && record.height <= intMax)
        plan.innerSize = QSize(int(record.width), int(record.height));
    // Maximising can itself move the window: from (300, 200) to (0, 0), recordMove() puts (300,
    // 200) into prev_x and prev_y, and that is the place restored here.
    const QPoint position = record.maximized ? QPoint(record.prev_x, record.prev_y) : QPoint(record.x, record.y);
    // Without a usable size only the corner point is tested. On a single 1920x1080 monitor at the
    // origin, an 800x600 window saved at (1900, 100) still overlaps and keeps its position; at
    // (2000, 100) it does not, and outerPosition stays unset.
    const QRect saved(position, plan.innerSize.value_or(QSize(1, 1)));
    if (std::any_of(monitors.begin(), monitors.end(), [&](const QRect& m) { return m.intersects(saved); }))
        plan.outerPosition = position;
    plan.maximize = record.maximized;
    plan.fullscreen = record.fullscreen;
    plan.show = record.visible;
    return plan;
}

void recordMove(WindowStateRecord& record, QPoint outerPosition, bool minimized)
{
    // Platforms repeat move events without a change (around maximising, for one); those must not wipe
    // out the place the window had before.
    if (minimized || (outerPosition.x() == record.x && outerPosition.y() == record.y))
        return;
    record.prev_x = record.x;
    record.prev_y = record.y;
    record.x = std::int32_t(outerPosition.x());
    record.y = std::int32_t(outerPosition.y());
}

void recordResize(WindowStateRecord& record, QSize innerSize, bool maximized, bool minimized)
{
    if (maximized || minimized || !usableSize(innerSize))
        return;
    record.width = std::uint32_t(innerSize.width());
    record.height = std::uint32_t(innerSize.height());
}

void recordCloseRequest(WindowStateRecord& record, const WindowObservation& window)
{
    record.maximized = window.maximized;
    record.visible = window.visible;
    record.decorated = window.decorated;
    record.fullscreen = window.fullscreen;
    // The flags are recorded in any case, but here the last ordinary size and position stay as
    // they are.
    if (window.maximized || window.minimized)
        return;
    recordResize(record, window.innerSize, false, false);
    record.x = std::int32_t(window.outerPosition.x());
    record.y = std::int32_t(window.outerPosition.y());
}

WindowStateRecord recordFromWindow(const WindowObservation& window)
{
    WindowStateRecord record;
    recordResize(record, window.innerSize, false, false);
    // Both positions start out equal, so planRestore() has a place to use even if the window is
    // maximised before it ever moves.
    record.x = record.prev_x = std::int32_t(window.outerPosition.x());
    record.y = record.prev_y = std::int32_t(window.outerPosition.y());
    record.maximized = window.maximized;
    record.visible = window.visible;
    record.decorated = window.decorated;
    record.fullscreen = window.fullscreen;
    return record;
}

} // namespace lumora::window_state
