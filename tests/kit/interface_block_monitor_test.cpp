/*
 * Holds up the event loop on purpose and checks what the monitor measures, signals and logs about
 * it. A timer handler sleeps while a monitor is alive, and the test turns the event loop until the
 * monitor has recorded the block. A second test checks which values of an environment variable
 * make a monitor start at all.
 */
#include "kit/interface_block_monitor.h"

#include "common/log.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace lumora;

namespace {

// A timer whose handler holds the interface thread for the given time, as a slow view rebuild would. The
// buffer only gives the timer an owner whose class the report can name.
void blockTheInterfaceFor(std::chrono::milliseconds duration, QBuffer& owner)
{
    auto* timer = new QTimer(&owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [duration] { std::this_thread::sleep_for(duration); });
    // This only queues the sleep. It happens once the caller turns the event loop, so it must be a
    // monitor created earlier that sees it.
    timer->start(0);
}

TEST(InterfaceBlockMonitorTest, ABlockIsMeasuredAndLoggedOnlyOverTheThreshold)
{
    struct Case {
        const char* name;
        int thresholdMs;
        bool logged;
    };
    const Case cases[] = {{"over the threshold", 100, true}, {"under the threshold", 5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(c.thresholdMs));
        QSignalSpy blocked(&monitor, &InterfaceBlockMonitor::blocked);
        QBuffer owner;
        blockTheInterfaceFor(std::chrono::milliseconds(250), owner);

        // The sleep lasts 250 ms and 200 is enough here, which leaves room for coarse timing. Both
        // cases must get this far, as the block is measured whatever the threshold; only the
        // signal and the log line depend on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.longestBlockMs() >= 200; }, 5000));
        EXPECT_EQ(monitor.longestBlockActivity(), QStringLiteral("Timer to QTimer of QBuffer"));
        EXPECT_EQ(blocked.size(), c.logged ? 1 : 0);
        EXPECT_EQ(log.count(QStringLiteral("[Perf] Interface blocked for ")), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(log.contains(QStringLiteral(" ms (mostly Timer to QTimer of QBuffer)")));
        }

        monitor.reset();
        EXPECT_EQ(monitor.longestBlockMs(), 0);
        EXPECT_TRUE(monitor.longestBlockActivity().isEmpty());
    }
}

TEST(InterfaceBlockMonitorTest, StartsFromTheEnvironmentOnlyForAPositiveThreshold)
{
    struct Case {
        const char* value;
        bool starts;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"-5", false}, {"fast", false}, {"50", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            qputenv("LUMORA_BLOCK_LOG_MS", c.value);
        else
            qunsetenv("LUMORA_BLOCK_LOG_MS");
        std::unique_ptr<InterfaceBlockMonitor> monitor(InterfaceBlockMonitor::startFromEnvironment());
        EXPECT_EQ(monitor != nullptr, c.starts);
    }
    // The environment belongs to the whole process, so the last case's 50 would otherwise reach
    // later tests.
    qunsetenv("LUMORA_BLOCK_LOG_MS");
}

} // namespace
