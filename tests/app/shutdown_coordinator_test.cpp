/*
 * Runs the shutdown coordinator on a manual clock with handlers that report at once, report later,
 * throw or stay silent. The table gives the handlers of each case with the expected end time and
 * log lines, and one parameterised test turns them into registered callbacks. Separate tests cover
 * overlapping shutdowns and changes to the set of handlers. All times are virtual, so the 5000 ms
 * limit costs no real waiting.
 */
#include "app/shutdown_coordinator.h"

#include "common/error.h"
#include "common/log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumora;

namespace {

// How one handler behaves once the shutdown starts it.
struct Behaviour {
    enum Kind { ReportAfter, Throw, Never } kind = ReportAfter;
    qint64 afterMs = 0; // ReportAfter: 0 reports before the handler returns
    bool ok = true;
    QString error;
};

Behaviour reportsAfter(qint64 ms, bool ok = true, QString error = {}) { return {Behaviour::ReportAfter, ms, ok, std::move(error)}; }
// The text becomes the message of the thrown Error and is expected again in the failure line of
// the log.
Behaviour throws(QString error) { return {Behaviour::Throw, 0, false, std::move(error)}; }
Behaviour never() { return {Behaviour::Never, 0, true, {}}; }

// One row of the table. The expected values come from the slowest report or from the limit,
// whichever is earlier.
struct ShutdownCase {
    // Becomes part of the generated test name, so it must be unique and use only letters and
    // digits.
    const char* name;
    std::vector<Behaviour> handlers;
    qint64 finishedAtMs;      // virtual time the shutdown completes
    QStringList failureLines; // "[Shutdown] Handler failed: ..." lines, in order
    // Whether the log must say that handlers were still running at 5000 ms; false lets ordinary
    // rows leave it out.
    bool timedOut = false;
};

class ShutdownCases : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(ShutdownCases, RunsEveryHandlerAtOnceAndEndsWhenAllReportOrTheLimitPasses)
{
    const ShutdownCase& c = GetParam();
    ManualScheduler scheduler(0);
    ShutdownCoordinator coordinator(scheduler);
    std::vector<qint64> startedAt;
    for (const Behaviour& b : c.handlers) {
        // Copies the behaviour into the callback. A delayed report also copies done, because the
        // handler has returned by the time the timer fires.
        coordinator.registerHandler([&scheduler, &startedAt, b](ShutdownCoordinator::Completion done) {
            startedAt.push_back(scheduler.nowMs());
            switch (b.kind) {
            case Behaviour::Throw:
                throw Error(b.error);
            case Behaviour::Never:
                return;
            case Behaviour::ReportAfter:
                if (b.afterMs == 0)
                    done(b.ok, b.error);
                else
                    scheduler.callAfter(b.afterMs, [done, b] { done(b.ok, b.error); });
            }
        });
    }

    // Capturing starts after registration and before the shutdown, so the first and last lines can
    // be checked as its opening and closing messages.
    LogCapture logs;
    std::optional<qint64> finishedAt;
    ASSERT_TRUE(coordinator.shutdown([&] { finishedAt = scheduler.nowMs(); }));
    // Every handler was started before any of them had finished: they run side by side.
    EXPECT_EQ(startedAt, std::vector<qint64>(c.handlers.size(), 0));

    // Runs pending timers one at a time and stops at the first moment the shutdown is finished.
    // When no timers are left the loop ends too, so a shutdown that never completes fails the next
    // check instead of hanging.
    while (!finishedAt && scheduler.runNext()) {
    }
    ASSERT_TRUE(finishedAt.has_value());
    EXPECT_EQ(*finishedAt, c.finishedAtMs);
    EXPECT_FALSE(coordinator.isShuttingDown());

    QStringList failures;
    for (const QString& line : logs.lines()) {
        if (line.startsWith(QStringLiteral("[Shutdown] Handler failed:")))
            failures.append(line);
    }
    EXPECT_EQ(failures, c.failureLines);
    EXPECT_EQ(logs.contains(QStringLiteral("still running after 5000 ms")), c.timedOut);
    const QStringList lines = logs.lines();
    EXPECT_EQ(lines.first(), QStringLiteral("[Shutdown] Starting graceful shutdown..."));
    EXPECT_EQ(lines.last(), QStringLiteral("[Shutdown] Graceful shutdown complete"));
    EXPECT_EQ(logs.count(QStringLiteral("Graceful shutdown complete")), 1);

    // A report arriving after the end changes nothing.
    scheduler.advance(10'000);
    EXPECT_EQ(logs.count(QStringLiteral("Graceful shutdown complete")), 1);
}

// In the failing case "lock held" is logged before "disk gone" although it was registered second:
// it is thrown at 0 ms, the other is reported at 50 ms, and the shutdown ends with the last report
// at 200. In the last case the limit ends it at 5000, and the report due at 7000 falls within the
// 10000 ms the test advances afterwards.
INSTANTIATE_TEST_SUITE_P(
    Shutdown, ShutdownCases,
    ::testing::Values(
        ShutdownCase{"NoHandlers", {}, 0, {}},
        ShutdownCase{"SynchronousHandlers", {reportsAfter(0), reportsAfter(0)}, 0, {}},
        ShutdownCase{"ConcurrentHandlersEndWithTheSlowest", {reportsAfter(300), reportsAfter(100), reportsAfter(0)}, 300, {}},
        ShutdownCase{"FailingHandlerDoesNotStopTheOthers",
                     {reportsAfter(50, false, QStringLiteral("disk gone")), throws(QStringLiteral("lock held")),
                      reportsAfter(200)},
                     200,
                     {QStringLiteral("[Shutdown] Handler failed: lock held"),
                      QStringLiteral("[Shutdown] Handler failed: disk gone")}},
        ShutdownCase{"HungHandlerEndsAtTheLimit", {never(), reportsAfter(100)}, 5000, {}, true},
        ShutdownCase{"HandlerReportingAfterTheLimitIsNotWaitedFor", {reportsAfter(7000)}, 5000, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShutdownCoordinator, RefusesASecondShutdownWhileOneRunsAndAcceptsOneAfterwards)
{
    ManualScheduler scheduler(0);
    ShutdownCoordinator coordinator(scheduler);
    ShutdownCoordinator::Completion pending;
    int starts = 0;
    // Keeps the completion instead of calling it, so the shutdown stays open until the test
    // reports.
    coordinator.registerHandler([&](ShutdownCoordinator::Completion done) {
        ++starts;
        pending = std::move(done);
    });

    LogCapture logs;
    int finished = 0;
    ASSERT_TRUE(coordinator.shutdown([&] { ++finished; }));
    EXPECT_TRUE(coordinator.isShuttingDown());
    // The refused call neither starts the handler again nor keeps its callback, as the counts
    // below show.
    EXPECT_FALSE(coordinator.shutdown([&] { ++finished; }));
    EXPECT_TRUE(logs.contains(QStringLiteral("[Shutdown] Already shutting down, ignoring request")));
    EXPECT_EQ(starts, 1);

    pending(true, {});
    pending(true, {}); // a second report of the same handler is ignored
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(coordinator.isShuttingDown());

    ASSERT_TRUE(coordinator.shutdown([&] { ++finished; }));
    // The handler stays registered after a shutdown, so the next one starts it again.
    EXPECT_EQ(starts, 2);
    pending(true, {});
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(scheduler.pendingCount(), 0); // the limit's timer went with the shutdown
}

TEST(ShutdownCoordinator, RunsOnlyTheHandlersStillRegistered)
{
    ManualScheduler scheduler(0);
    ShutdownCoordinator coordinator(scheduler);
    QStringList ran;
    // Builds a handler that notes its name and reports at once, so each shutdown here is over
    // before shutdown() returns.
    const auto handler = [&ran](QString name) {
        return [&ran, name](ShutdownCoordinator::Completion done) {
            ran.append(name);
            done(true, {});
        };
    };
    coordinator.registerHandler(handler(QStringLiteral("a")));
    const auto b = coordinator.registerHandler(handler(QStringLiteral("b")));
    coordinator.registerHandler(handler(QStringLiteral("c")));
    coordinator.unregisterHandler(b);
    EXPECT_EQ(coordinator.handlerCount(), 2);
    coordinator.shutdown();
    // Handlers start in the order they were registered, with the removed one left out.
    EXPECT_EQ(ran, QStringList({"a", "c"}));

    coordinator.clearHandlers();
    ran.clear();
    coordinator.shutdown();
    EXPECT_TRUE(ran.isEmpty());
}

} // namespace
