/*
 * Applies configuration and saved state to a top-level widget before it is shown, and later finds
 * that widget again to raise it. applyWindowConfig() stores the label as the object name, which is
 * what bringWindowToFront() searches for. Both apply functions set size and position before the
 * window states, so the geometry describes the window when it is neither maximised nor full
 * screen.
 */
#include "shell/ui/shell_window.h"

#include "shell/window_state_keeper.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace lumora {

void applyWindowConfig(QWidget* window, const WindowConfig& config)
{
    window->setObjectName(config.label);
    window->setWindowTitle(config.title);
    window->setWindowFlags(windowFlagsFor(config));
    window->setAttribute(Qt::WA_TranslucentBackground, config.transparent);
    const QSize size(config.width, config.height);
    if (config.resizable) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
    if (config.minSize)
        window->setMinimumSize(*config.minSize);
    if (config.maxSize)
        window->setMaximumSize(*config.maxSize);
    // An explicit position wins over centring. As an example of centring, a size of 800x600 in an
    // available area of 1920x1040 at the origin lands at x = 960 - 400 = 560 and y = 520 - 300 =
    // 220.
    if (config.position) {
        window->move(*config.position);
    } else if (config.center) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen->availableGeometry()));
    }
    Qt::WindowStates states = window->windowState();
    states.setFlag(Qt::WindowMaximized, config.maximized);
    states.setFlag(Qt::WindowFullScreen, config.fullscreen);
    window->setWindowState(states);
}

void applyWindowStatePlan(QWidget* window, const WindowStatePlan& plan)
{
    const LogicalPlacement placement = logicalPlacement(plan);
    // Changing a window flag recreates the native window; only do it when the frame really differs.
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint) == plan.decorated)
        window->setWindowFlag(Qt::FramelessWindowHint, !plan.decorated);
    if (placement.framePosition)
        window->move(*placement.framePosition);
    if (placement.size)
        window->resize(*placement.size);
    // Starts from the states already set: maximize can only add its flag, so a maximised state
    // from the configuration survives a false value, while fullscreen is set or cleared either
    // way.
    Qt::WindowStates states = window->windowState();
    if (plan.maximize)
        states |= Qt::WindowMaximized;
    states.setFlag(Qt::WindowFullScreen, plan.fullscreen);
    window->setWindowState(states);
    if (plan.show)
        window->setVisible(true);
}

bool bringWindowToFront(const QString& label)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isWindow() || window->objectName() != label)
            continue;
        // A minimised window comes back in the state it had before (maximised stays maximised); a
        // raise alone leaves it in the task bar.
        if (window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        if (!window->isVisible())
            window->show();
        window->raise();
        window->activateWindow();
        // The native window may not have been created yet, in which case the widget calls above
        // have to do.
        if (QWindow* handle = window->windowHandle())
            handle->requestActivate();
        return true;
    }
    return false;
}

} // namespace lumora
