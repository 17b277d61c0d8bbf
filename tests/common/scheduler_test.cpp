/*
 * Drives delayed tasks in two ways. The manual scheduler has a virtual clock that the tests move
 * with advance(), so due times and order can be compared exactly, and the debouncer tests run on
 * that clock too. The last test uses real timers and has to pump the Qt event loop until its task
 * fires.
 */
#include "common/debouncer.h"
#include "common/scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace lumora;

TEST(ManualScheduler, RunsTasksInDueOrderAndOnlyWhenDue)
{
    ManualScheduler s(1000);
    QStringList order;
    s.callAfter(300, [&] { order << "c"; });
    s.callAfter(100, [&] { order << "a"; });
    s.callAfter(100, [&] { order << "b"; }); // same due time: scheduling order
    s.advance(99);
    EXPECT_TRUE(order.isEmpty());
    // 1000 + 100 is reached exactly here, so a task due at the current time runs.
    s.advance(1);
    EXPECT_EQ(order, QStringList({"a", "b"}));
    EXPECT_EQ(s.nowMs(), 1100);
    s.advance(500);
    EXPECT_EQ(order, QStringList({"a", "b", "c"}));
    EXPECT_EQ(s.nowMs(), 1600);
}

TEST(ManualScheduler, TaskSeesItsOwnDueTimeAndChainsWithinOneAdvance)
{
    ManualScheduler s(0);
    QList<qint64> seen;
    s.callAfter(10, [&] {
        seen << s.nowMs();
        s.callAfter(10, [&] { seen << s.nowMs(); });
    });
    // The nested delay counts from the clock inside the task, 10 + 10 = 20, which is still within
    // the 25 reached.
    s.advance(25);
    EXPECT_EQ(seen, QList<qint64>({10, 20}));
    EXPECT_EQ(s.nowMs(), 25);
}

TEST(ManualScheduler, CancelledTaskNeverRuns)
{
    ManualScheduler s;
    bool ran = false;
    TimerId id = s.callAfter(5, [&] { ran = true; });
    EXPECT_TRUE(s.isScheduled(id));
    s.cancel(id);
    s.cancel(id); // twice is harmless
    EXPECT_FALSE(s.isScheduled(id));
    s.advance(10);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(s.runNext());
}

TEST(Debouncer, RunsOnceAfterTheLastTrigger)
{
    ManualScheduler s(0);
    QList<qint64> runs;
    Debouncer d(s, 2000, [&] { runs << s.nowMs(); });
    for (int i = 0; i < 10; ++i) {
        d.trigger();
        s.advance(500);
    }
    EXPECT_TRUE(runs.isEmpty());
    s.advance(1500);
    ASSERT_EQ(runs.size(), 1);
    // Triggers fall at 0, 500 and so on up to 4500, and each one restarts the 2000 ms wait.
    EXPECT_EQ(runs.first(), 4500 + 2000);
    EXPECT_FALSE(d.isPending());
}

TEST(Debouncer, FlushRunsPendingNowAndCancelDropsIt)
{
    ManualScheduler s(0);
    int runs = 0;
    Debouncer d(s, 100, [&] { ++runs; });
    d.flush(); // nothing pending
    EXPECT_EQ(runs, 0);
    d.trigger();
    d.flush();
    EXPECT_EQ(runs, 1);
    // Passing the original due time of 100 shows that flush() also used up the timer.
    s.advance(200);
    EXPECT_EQ(runs, 1);
    d.trigger();
    d.cancel();
    s.advance(200);
    EXPECT_EQ(runs, 1);
}

TEST(TimerScheduler, RunsOnTheEventLoopAndCanBeCancelled)
{
    TimerScheduler s;
    bool ran = false, cancelledRan = false;
    TimerId keep = s.callAfter(1, [&] { ran = true; });
    TimerId drop = s.callAfter(1, [&] { cancelledRan = true; });
    s.cancel(drop);
    EXPECT_TRUE(s.isScheduled(keep));
    QElapsedTimer t;
    t.start();
    // The limit ends the wait if the task never fires.
    while (!ran && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(s.isScheduled(keep));
}
