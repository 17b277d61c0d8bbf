/*
 * Checks what configuration and saved-state plans do to real QMainWindow objects, and how a window
 * looked up by its object name is raised again. Tests that depend on activation show their windows
 * first and then wait for the application's focus window to change, because activation arrives
 * through the event queue. Each test builds its own windows on the stack, so no window outlives
 * its test.
 */
#include "shell/app_config.h"
#include "shell/ui/shell_window.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Activation goes through the platform's event queue; wait for it with a deadline.
bool waitForFocusWindow(QWidget* widget, int timeoutMs = 3000)
{
    // The spy is here to run the event loop: wait() returns on a focus change or at its timeout,
    // and the loop condition then decides, so focus moving to some other window does not end the
    // wait.
    QSignalSpy spy(qGuiApp, &QGuiApplication::focusWindowChanged);
    const QDeadlineTimer deadline(timeoutMs);
    while (QGuiApplication::focusWindow() != widget->windowHandle()) {
        if (deadline.hasExpired())
            return false;
        // The remaining time can reach 0 after the expiry check above, so at least 1 ms is waited
        // and the next round sees the expiry.
        spy.wait(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

TEST(ShellWindow, ConfigurationGivesTheMainWindowItsLabelTitleAndSize)
{
    QMainWindow window;
    applyWindowConfig(&window, makeAppConfig().windows.front());
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Lumora");
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
}

// A widget shown for the first time imposes its own geometry on its native window, so a plan has to
// reach the widget: applied to the QWindow alone, the size would be lost.
TEST(ShellWindow, APlanAppliedBeforeTheFirstShowSurvivesIt)
{
    QMainWindow window;
    window.resize(1200, 800);
    WindowStatePlan plan;
    plan.outerPosition = QPoint(60, 50);
    plan.innerSize = QSize(700, 500);
    plan.show = true;
    applyWindowStatePlan(&window, plan);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(700, 500));
    EXPECT_EQ(window.windowHandle()->size(), QSize(700, 500));
    EXPECT_EQ(window.pos(), QPoint(60, 50));

    // The same plan is used again, so its 700 x 500 size must survive underneath the maximised
    // state as the normal geometry.
    QMainWindow maximised;
    plan.maximize = true;
    plan.decorated = false;
    applyWindowStatePlan(&maximised, plan);
    EXPECT_TRUE(maximised.isMaximized());
    EXPECT_TRUE(maximised.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(maximised.normalGeometry().size(), QSize(700, 500));
}

TEST(ShellWindow, ASecondLaunchBringsTheMainWindowToTheFront)
{
    QMainWindow main;
    main.setObjectName(QStringLiteral("main"));
    QMainWindow other;
    other.setObjectName(QStringLiteral("other"));
    main.show();
    other.show();
    other.activateWindow();
    // The other window must really hold the focus first, or the later check on main could pass
    // without anything being raised.
    ASSERT_TRUE(waitForFocusWindow(&other));

    EXPECT_FALSE(bringWindowToFront(QStringLiteral("absent")));
    EXPECT_TRUE(bringWindowToFront(QStringLiteral("main")));
    EXPECT_TRUE(waitForFocusWindow(&main));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.windowState(), Qt::WindowNoState) << "focusing changes nothing else";
}

TEST(ShellWindow, ASecondLaunchBringsBackAMinimisedWindowInTheStateItHadBefore)
{
    struct Case {
        const char* name;
        Qt::WindowStates before;
    };
    for (const Case c : {Case{"normal", Qt::WindowNoState}, Case{"maximised", Qt::WindowMaximized}}) {
        QMainWindow main;
        main.setObjectName(QStringLiteral("main"));
        main.setWindowState(c.before);
        main.show();
        // Minimized is added to the current state rather than replacing it, so a maximised window
        // keeps its Maximized bit while minimised, and that bit can be checked after the restore.
        main.setWindowState(main.windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(main.isMinimized()) << c.name;

        EXPECT_TRUE(bringWindowToFront(QStringLiteral("main")));
        EXPECT_FALSE(main.isMinimized()) << c.name;
        EXPECT_EQ(main.isMaximized(), c.before.testFlag(Qt::WindowMaximized)) << c.name;
        EXPECT_TRUE(main.isVisible()) << c.name;
        EXPECT_TRUE(waitForFocusWindow(&main)) << c.name;
    }
}

} // namespace
