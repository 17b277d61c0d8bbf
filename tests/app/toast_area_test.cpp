/*
 * Checks how messages given to a Notifier appear as a stack of toasts in a window and how they go
 * away again. The fixture connects a real ToastArea to the notifier, so a test reports a message
 * on one side and reads widgets on the other. Dismissals run on a ManualScheduler: tests step to
 * the millisecond before a toast is due and then over it. The number of pending tasks shows
 * whether a toast closed early has also given up its timer.
 */
#include "app/ui/toast_area.h"
#include "kit/notifier.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

class ToastAreaTest : public ::testing::Test {
protected:
    ToastAreaTest() : scheduler(0)
    {
        window.resize(900, 600);
        window.show();
        // The window owns the area as its child, so the fixture does not delete it, and a test may
        // delete it early because a QObject then leaves its parent.
        area = new ToastArea(&window, scheduler);
        area->connectTo(notifier);
    }

    // Reads the texts in stack order, finding each label by its object name, so a toast without a
    // label of that name would crash here rather than give an empty text.
    QStringList texts() const
    {
        QStringList out;
        for (QFrame* toast : area->toasts())
            out << toast->findChild<QLabel*>(QStringLiteral("toastText"))->text();
        return out;
    }

    // Declared first and so destroyed last: here the scheduler outlives the window and the area in
    // it. The lifetime test at the end takes the opposite order.
    ManualScheduler scheduler;
    QWidget window;
    Notifier notifier;
    ToastArea* area = nullptr;
};

TEST_F(ToastAreaTest, StacksToastsAtTheTopCentreInTheOrderReported)
{
    // The empty area is hidden, so it does not lie over the window and catch clicks.
    EXPECT_TRUE(area->isHidden());
    notifier.info(QStringLiteral("Script exported"));
    notifier.error(QStringLiteral("Cloud sync unavailable. Using local data."));

    EXPECT_TRUE(area->isVisible());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Script exported"), QStringLiteral("Cloud sync unavailable. Using local data.")}));
    EXPECT_EQ(area->toasts().at(0)->property("toast").toString(), QStringLiteral("info"));
    EXPECT_EQ(area->toasts().at(1)->property("toast").toString(), QStringLiteral("error"));

    const QRect box = area->geometry();
    EXPECT_EQ(box.top(), ToastArea::kTopMargin);
    // One pixel of tolerance, since halving an odd width rounds.
    EXPECT_LE(std::abs(box.center().x() - window.width() / 2), 1);
    EXPECT_LT(box.width(), window.width()) << "the rest of the top edge keeps its clicks";
    const QFrame* first = area->toasts().at(0);
    const QFrame* second = area->toasts().at(1);
    EXPECT_GT(second->geometry().top(), first->geometry().bottom());
    EXPECT_LE(second->geometry().bottom(), box.height());

    // A narrower window re-centres the stack and shrinks it inside the window.
    window.resize(300, 600);
    EXPECT_LE(std::abs(area->geometry().center().x() - 150), 1);
    EXPECT_LE(area->geometry().width(), 300);
}

TEST_F(ToastAreaTest, ADetailedToastShowsItsDescriptionAndItsActionClosesIt)
{
    int reloads = 0;
    notifier.show({ToastKind::Info, QStringLiteral("Reload recommended"),
                   QStringLiteral("Reload the page to see all imported data in the sidebar"), QStringLiteral("Reload"),
                   [&] { ++reloads; }});
    ASSERT_EQ(area->toasts().size(), 1);
    QFrame* toast = area->toasts().at(0);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Reload recommended")});
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("toastDescription"))->text(),
              QStringLiteral("Reload the page to see all imported data in the sidebar"));
    auto* action = toast->findChild<QPushButton*>(QStringLiteral("toastAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Reload"));
    action->click();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(area->toasts().isEmpty());

    // Without an action label there must be no button at all, not an empty one.
    notifier.show({ToastKind::Error, QStringLiteral("Import failed"), QString(), QString(), {}});
    EXPECT_EQ(area->toasts().at(0)->findChild<QPushButton*>(QStringLiteral("toastAction")), nullptr);
}

TEST_F(ToastAreaTest, ToastsGoByThemselvesOnVirtualTime)
{
    notifier.success(QStringLiteral("Saved"));
    scheduler.advance(1000);
    notifier.error(QStringLiteral("Export failed"));

    // The clock stands at 1000, so this ends one millisecond before the first toast is due at
    // kDismissMs; the next step of 1 reaches it.
    scheduler.advance(ToastArea::kDismissMs - 1000 - 1);
    EXPECT_EQ(texts().size(), 2);
    scheduler.advance(1);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Export failed")});
    // Errors stay longer, counted from their own arrival.
    scheduler.advance(ToastArea::kErrorDismissMs - ToastArea::kDismissMs + 1000 - 1);
    EXPECT_EQ(texts().size(), 1);
    scheduler.advance(1);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_TRUE(area->isHidden());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ToastAreaTest, CloseButtonAndOverflowDismissEarlyAndCancelTheirTimers)
{
    notifier.info(QStringLiteral("one"));
    notifier.info(QStringLiteral("two"));
    area->toasts().at(0)->findChild<QToolButton*>()->click();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("two")});
    // Only the timer of "two" is left; that of the closed toast was cancelled, not merely ignored.
    EXPECT_EQ(scheduler.pendingCount(), 1);

    // Adds kMaxToasts messages to the one still shown, which is one too many, so a toast has to
    // give way while the newest stays at the end.
    for (int i = 3; i <= ToastArea::kMaxToasts + 2; ++i)
        notifier.info(QString::number(i));
    EXPECT_EQ(texts().size(), ToastArea::kMaxToasts);
    EXPECT_EQ(texts().constLast(), QString::number(ToastArea::kMaxToasts + 2));
    EXPECT_EQ(scheduler.pendingCount(), ToastArea::kMaxToasts);

    scheduler.advance(ToastArea::kDismissMs);
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(ToastAreaTest, DismissalsDueAfterTheAreaIsGoneDoNothing)
{
    notifier.info(QStringLiteral("bye"));
    // Deletes the area while a dismissal is pending; that task must not reach the dead toast when
    // the clock moves on.
    delete area;
    notifier.info(QStringLiteral("nobody listens")); // the connection went with the area
    scheduler.advance(ToastArea::kDismissMs);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ToastAreaLifetime, OutlivingItsSchedulerIsSafe)
{
    // As in the main window: the scheduler is a member, the area a child widget destroyed after it.
    QWidget window;
    {
        // The scheduler ends with the inner block while a dismissal is pending, and the window
        // deletes the area only afterwards. There is no expectation: the test fails by crashing if
        // the area still touches the scheduler.
        ManualScheduler scheduler(0);
        auto* area = new ToastArea(&window, scheduler);
        area->showToast(ToastKind::Info, QStringLiteral("pending"));
    }
}

} // namespace
