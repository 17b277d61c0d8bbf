/*
 * Follows a window's geometry and state through the keeper: loaded from file, applied to a
 * QWindow, updated as the window moves, resizes, maximises or minimises, and saved again. attach()
 * applies the saved record before following the window, while track() is used here on windows that
 * are already set up and shown. Geometry changes arrive as events, so tests wait on the keeper's
 * recordChanged signal until the expected values appear. Tests that reopen a state build a second
 * keeper on the same path, which shares nothing with the first but the file.
 */
#include "shell/window_state_keeper.h"

#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;

namespace {

const QString MAIN = QStringLiteral("main");

// The previous position starts equal to the current one, as for a window that has not moved since
// it was placed. Flags not set here keep the record's defaults.
WindowStateRecord savedRecord(QPoint position, QSize size)
{
    WindowStateRecord r;
    r.x = r.prev_x = position.x();
    r.y = r.prev_y = position.y();
    r.width = std::uint32_t(size.width());
    r.height = std::uint32_t(size.height());
    r.visible = true;
    return r;
}

// Window geometry changes reach the keeper through the platform's event queue; run the event loop
// until the condition holds or the deadline passes.
bool waitUntil(QSignalSpy& spy, const std::function<bool()>& condition, int timeoutMs = 3000)
{
    // The signal only wakes the loop; the condition decides. It is tested before the deadline, so
    // a change that arrives with the last wait still counts.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        spy.wait(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

class WindowStateKeeperTest : public testing::Test {
protected:
    QString path() const { return WindowStateKeeper::defaultFilePath(QStringLiteral("com.orvanta.lumora")); }

    // The ASSERT leaves only this helper when writing fails, so the calling test would go on
    // without its saved file.
    void save(const WindowStateRecord& r)
    {
        QString error;
        ASSERT_TRUE(window_state_file::write(path(), {{MAIN, r}}, &error)) << error.toStdString();
    }

    // The offscreen platform has one monitor of ratio 1, so logical and physical pixels coincide.
    void SetUp() override { ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0); }

    test::TempHome home;
};

TEST_F(WindowStateKeeperTest, LivesInTheConfigurationFolderNamedByTheBundleIdentifier)
{
    EXPECT_EQ(path(), home.file(QStringLiteral("config/com.orvanta.lumora/.window-state.json")));
}

TEST_F(WindowStateKeeperTest, WithoutAFileTheWindowKeepsItsSizeAndBecomesTheRecord)
{
    WindowStateKeeper keeper(path());
    // With no saved record there is no plan to apply, so attach() must leave the 640 x 480 size
    // alone and take it as the first record.
    EXPECT_FALSE(keeper.restorePlan(MAIN));
    QWindow window;
    window.resize(640, 480);
    keeper.attach(&window, MAIN);
    EXPECT_EQ(window.size(), QSize(640, 480));
    ASSERT_TRUE(keeper.record(MAIN));
    EXPECT_EQ(keeper.record(MAIN)->width, 640u);
    EXPECT_EQ(keeper.record(MAIN)->height, 480u);
    EXPECT_TRUE(keeper.record(MAIN)->decorated);
}

TEST_F(WindowStateKeeperTest, RestoresTheSavedRecordAndFollowsMovesAndResizes)
{
    save(savedRecord({40, 30}, {640, 480}));
    WindowStateKeeper keeper(path());
    QSignalSpy changed(&keeper, &WindowStateKeeper::recordChanged);
    QWindow window;
    // This size differs from the saved 640 x 480, so the check after attach() shows that the
    // record won.
    window.resize(1200, 800);
    keeper.attach(&window, MAIN);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(640, 480));
    ASSERT_TRUE(waitUntil(changed, [&] { return window.framePosition() == QPoint(40, 30); }));

    window.setFramePosition(QPoint(100, 120));
    ASSERT_TRUE(waitUntil(changed, [&] { return keeper.record(MAIN)->x == 100; }));
    EXPECT_EQ(keeper.record(MAIN)->y, 120);
    // The previous position is the one held before the last move: going from (40, 30) to (100,
    // 120) leaves 40 and 30 here.
    EXPECT_EQ(keeper.record(MAIN)->prev_x, 40);
    EXPECT_EQ(keeper.record(MAIN)->prev_y, 30);

    window.resize(700, 500);
    ASSERT_TRUE(waitUntil(changed, [&] { return keeper.record(MAIN)->width == 700u; }));
    EXPECT_EQ(keeper.record(MAIN)->height, 500u);
}

TEST_F(WindowStateKeeperTest, APositionOffEveryMonitorIsDroppedButSizeAndFlagsAreApplied)
{
    // The point (5000, 5000) is meant to lie outside the screen. Only the position is dropped: the
    // size and the missing frame still come from the record, and the window must end up on the
    // primary screen.
    WindowStateRecord r = savedRecord({5000, 5000}, {640, 480});
    r.decorated = false;
    save(r);
    WindowStateKeeper keeper(path());
    QWindow window;
    keeper.attach(&window, MAIN);
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(window.framePosition()));
}

TEST_F(WindowStateKeeperTest, AMaximisedWindowReopensMaximisedOverItsLastNormalSize)
{
    {
        WindowStateKeeper keeper(path());
        QSignalSpy changed(&keeper, &WindowStateKeeper::recordChanged);
        QWindow window;
        // Creating the native window first lets the position and size reach the platform before
        // the window is shown.
        window.create();
        window.setFramePosition(QPoint(40, 30));
        window.resize(640, 480);
        window.show();
        keeper.track(&window, MAIN);
        window.showMaximized();
        // Maximising moves the window too; that move is recorded, with the old place kept as prev_x, prev_y.
        ASSERT_TRUE(waitUntil(changed, [&] {
            return window.size() != QSize(640, 480) && keeper.record(MAIN)->x != 40;
        }));
        EXPECT_EQ(keeper.record(MAIN)->prev_x, 40);
        window.close();
        EXPECT_TRUE(keeper.record(MAIN)->maximized);
        // The window itself is larger by now, but the record keeps the last normal size, so there
        // is something to return to after maximising.
        EXPECT_EQ(keeper.record(MAIN)->width, 640u);
        EXPECT_EQ(keeper.record(MAIN)->height, 480u);
        ASSERT_TRUE(keeper.save());
    }
    WindowStateKeeper reopened(path());
    QSignalSpy changed(&reopened, &WindowStateKeeper::recordChanged);
    QWindow window;
    reopened.attach(&window, MAIN);
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMaximized));
    // Leaving the maximised state must bring back 640 x 480 at (40, 30). Maximising had already
    // moved the recorded x away from 40, so that place has to come from prev_x and prev_y.
    window.showNormal();
    ASSERT_TRUE(waitUntil(changed, [&] { return window.size() == QSize(640, 480); }));
    EXPECT_EQ(window.framePosition(), QPoint(40, 30));
}

TEST_F(WindowStateKeeperTest, QuittingWhileMinimisedKeepsTheStateFromBefore)
{
    WindowStateKeeper keeper(path());
    QSignalSpy changed(&keeper, &WindowStateKeeper::recordChanged);
    QWindow window;
    window.create();
    window.setFramePosition(QPoint(40, 30));
    window.resize(640, 480);
    window.show();
    keeper.track(&window, MAIN);
    // Resizing after tracking has begun makes 720 x 540 a value the keeper can only have learned
    // by following the window.
    window.resize(720, 540);
    ASSERT_TRUE(waitUntil(changed, [&] { return keeper.record(MAIN)->width == 720u; }));
    // The window is closed while minimised, and neither step may overwrite the record: size,
    // position and visibility stay as they were before.
    window.showMinimized();
    window.close();
    const WindowStateRecord r = *keeper.record(MAIN);
    EXPECT_EQ(r.width, 720u);
    EXPECT_EQ(r.height, 540u);
    EXPECT_EQ(QPoint(r.x, r.y), QPoint(40, 30));
    EXPECT_FALSE(r.maximized);
    EXPECT_TRUE(r.visible);

    ASSERT_TRUE(keeper.save());
    // A new keeper has the record without any window attached, so the file is read independently
    // of attach().
    EXPECT_EQ(WindowStateKeeper(path()).record(MAIN), r);
}

TEST_F(WindowStateKeeperTest, AnUnreadableFileMeansNoSavedState)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not json");
    // Closing writes out the buffered text, so the keeper below finds the garbage and not an empty
    // file.
    f.close();
    WindowStateKeeper keeper(path());
    EXPECT_TRUE(keeper.records().empty());
    QWindow window;
    window.resize(1200, 800);
    keeper.attach(&window, MAIN);
    EXPECT_EQ(window.size(), QSize(1200, 800));
}

} // namespace
