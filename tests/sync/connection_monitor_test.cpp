/*
 * Checks how ConnectionMonitor turns health checks into a connection state, and when it checks
 * again. Timeouts, retry delays and the regular interval run on a ManualScheduler, so minutes pass
 * at once, while answers from a real socket still need waitUntil. Log lines serve as the record of
 * what the monitor did.
 */
#include "live_backend.h"

#include "common/log.h"
#include "sync/connection_monitor.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

TEST(ConnectionMonitor, ABackendThatNeverAnswersIsRetriedAfterFiveTenTwentyFortyThenSixtySeconds)
{
    SilentServer silent;
    ManualScheduler clock;
    BackendClient backend(silent.settings(), clock);
    ConnectionMonitor monitor(backend, clock);
    LogCapture log;
    monitor.checkNow();
    clock.advance(HEALTH_CHECK_TIMEOUT_MS);
    EXPECT_TRUE(log.contains("[ConnectionHealth] health-check timed out"));
    EXPECT_EQ(monitor.state(), ConnectionState::Offline);
    // One failed check takes the state through two changes, so both lines are expected after a
    // single timeout.
    EXPECT_TRUE(log.contains("[ConnectionHealth] State changed: unknown -> degraded"));
    EXPECT_TRUE(log.contains("[ConnectionHealth] State changed: degraded -> offline"));

    // The delay doubles from 5 s and is capped: after 40 s would come 80 s, which becomes 60 s.
    // The second 60000 shows that it stays there.
    const qint64 delays[] = {5000, 10000, 20000, 40000, 60000, 60000};
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        SCOPED_TRACE(testing::Message() << "attempt " << i + 1);
        EXPECT_EQ(monitor.failedAttempts(), int(i) + 1);
        EXPECT_TRUE(log.contains(QStringLiteral("[ConnectionHealth] Scheduling reconnection in %1s (attempt %2)")
                                     .arg(delays[i] / 1000).arg(i + 1)));
        // Cleared so that the timeout looked for below can only come from this round's check.
        log.clear();
        // For the first delay this stops at 4999 ms. The next advance adds the missing
        // millisecond, which starts the check, and then the full timeout, which fails it.
        clock.advance(delays[i] - 1);
        EXPECT_FALSE(log.contains("health-check timed out")) << "not checked before its time";
        clock.advance(1 + HEALTH_CHECK_TIMEOUT_MS);
        EXPECT_TRUE(log.contains("health-check timed out"));
    }
}

TEST(ConnectionMonitor, TheStateFollowsTheBackendsAnswer)
{
    struct Case {
        const char* name;
        BackendSettings backend;
        ConnectionState state;
        const char* logLine;
    };
    // The live row can expect exactly 0ms because the elapsed time is taken from the virtual
    // clock, which stands still during the check.
    const Case cases[] = {
        {"live", liveBackend(), ConnectionState::Online, "[ConnectionHealth] Health check passed (0ms) - online"},
        {"refusing", refusingBackend(), ConnectionState::Offline, "[ConnectionHealth] Health check failed:"},
        {"not configured", BackendSettings{}, ConnectionState::Offline, "[ConnectionHealth] Supabase not configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler clock;
        BackendClient backend(c.backend, clock);
        ConnectionMonitor monitor(backend, clock);
        LogCapture log;
        // Empty means no answer yet, which a plain bool could not tell from a failed check.
        std::optional<bool> answered;
        monitor.checkNow([&](bool ok) { answered = ok; });
        ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
        EXPECT_EQ(monitor.state(), c.state);
        EXPECT_EQ(*answered, c.state == ConnectionState::Online);
        EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join('\n').toStdString();
        // The condition groups as (online or not configured) ? 0 : 1. A missing configuration
        // leaves the monitor offline but does not count as a failed attempt.
        EXPECT_EQ(monitor.failedAttempts(), c.state == ConnectionState::Online || !c.backend.isConfigured() ? 0 : 1);
    }
}

TEST(ConnectionMonitor, StartChecksAtOnceAndEveryThirtySecondsUntilStopped)
{
    ManualScheduler clock;
    BackendClient backend(liveBackend(), clock);
    ConnectionMonitor monitor(backend, clock);
    LogCapture log;
    monitor.start();
    // The first check has to finish before the clock moves, so that the second pass can be put
    // down to the interval.
    ASSERT_TRUE(waitUntil([&] { return log.count("Health check passed") == 1; }));
    clock.advance(HEALTH_CHECK_INTERVAL_MS);
    ASSERT_TRUE(waitUntil([&] { return log.count("Health check passed") == 2; }));
    monitor.stop();
    clock.advance(HEALTH_CHECK_INTERVAL_MS * 3);
    // No timer may be left after stop, neither for the next check nor for a timeout.
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
} // namespace lumora::test
