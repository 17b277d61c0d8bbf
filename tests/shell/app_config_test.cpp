/*
 * Checks the built-in application configuration, the translation of window settings into Qt window
 * flags, and the function that runs a configuration builder on a thread of its own. The first
 * tests work on the value makeAppConfig returns, read as it stands or copied and altered. The
 * thread tests pass in builders that write to the test's locals, so those locals are read only
 * after the call has returned.
 */
#include "shell/app_config.h"
#include "shell/config_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace lumora;

TEST(AppConfig, HoldsTheProductAndItsSingleMainWindow)
{
    const AppConfig config = makeAppConfig();
    EXPECT_EQ(config.productName, "Lumora");
    EXPECT_EQ(config.version, "1.0.9");
    EXPECT_EQ(config.identifier, "com.orvanta.lumora");
    EXPECT_EQ(config.description, "Professional screenwriting editor");
    EXPECT_EQ(config.organizationDomain(), "orvanta.com");
    EXPECT_EQ(config.plugins, QStringList({"single-instance", "window-state"}));

    ASSERT_EQ(config.windows.size(), 1u);
    const WindowConfig* main = config.window(QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(config.window(QStringLiteral("other")), nullptr);
    EXPECT_EQ(main->title, "Lumora");
    EXPECT_EQ(QSize(main->width, main->height), QSize(1200, 800));
    EXPECT_TRUE(main->resizable && main->maximizable && main->minimizable && main->closable && main->decorated
                && main->visible && main->focus && main->shadow);
    EXPECT_FALSE(main->center || main->fullscreen || main->maximized || main->transparent || main->alwaysOnTop);
    EXPECT_FALSE(main->minSize || main->maxSize || main->position);

    // The window manager's own frame and buttons: nothing customised, nothing removed.
    const Qt::WindowFlags flags = windowFlagsFor(*main);
    // Comparing the whole value, rather than testing single flags, makes one extra hint fail the
    // test.
    EXPECT_EQ(flags, Qt::WindowFlags(Qt::Window));
}

TEST(AppConfig, SwitchedOffButtonsAndFrameBecomeWindowFlags)
{
    WindowConfig w = makeAppConfig().windows.front();
    w.maximizable = false;
    w.decorated = false;
    w.shadow = false;
    w.alwaysOnTop = true;
    const Qt::WindowFlags flags = windowFlagsFor(w);
    // CustomizeWindowHint turns off Qt's default title bar hints, so the buttons that stay must be
    // named: minimise and close are set, maximise is left out.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
}

TEST(ConfigThread, BuildsOnAJoinedThreadWithAnEightMebibyteStack)
{
    const pthread_t caller = pthread_self();
    std::size_t stackSize = 0;
    bool otherThread = false;
    const ConfigBuildResult result = buildConfigOnDedicatedThread([&] {
        otherThread = !pthread_equal(pthread_self(), caller);
        pthread_attr_t attr;
        // Asks the running thread for its attributes, so stackSize is what the thread got, not
        // what was requested. The call initialises attr, which is why it is destroyed afterwards.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stackSize);
        pthread_attr_destroy(&attr);
        return makeAppConfig();
    });
    ASSERT_EQ(result.status, ConfigBuildResult::Status::Built);
    ASSERT_TRUE(result.config.has_value());
    EXPECT_EQ(result.config->identifier, "com.orvanta.lumora");
    EXPECT_TRUE(otherThread);
    EXPECT_EQ(stackSize, CONFIG_THREAD_STACK_SIZE);
    EXPECT_EQ(CONFIG_THREAD_STACK_SIZE, 8u * 1024 * 1024);
}

TEST(ConfigThread, ReportsAFailingBuildAndAThreadThatCannotExist)
{
    // The lambda only throws, so without a declared return type it would be deduced as void.
    const ConfigBuildResult failed =
        buildConfigOnDedicatedThread([]() -> AppConfig { throw std::runtime_error("no identifier"); });
    EXPECT_EQ(failed.status, ConfigBuildResult::Status::BuildFailed);
    EXPECT_FALSE(failed.config.has_value());
    EXPECT_EQ(failed.error, "no identifier");

    // No system can map a stack of nearly the whole address space.
    const std::size_t impossible = (std::numeric_limits<std::size_t>::max() / 2) & ~std::size_t(0xFFFF);
    bool ran = false;
    // With a 64-bit size_t the requested stack is 0x7FFFFFFFFFFF0000, half the maximum with the
    // low 16 bits cleared, hence a multiple of 64 KiB. The flag ran shows that the builder is not
    // run on the calling thread instead.
    const ConfigBuildResult noThread = buildConfigOnDedicatedThread(
        [&] {
            ran = true;
            return makeAppConfig();
        },
        impossible);
    EXPECT_EQ(noThread.status, ConfigBuildResult::Status::ThreadNotCreated);
    EXPECT_FALSE(noThread.error.isEmpty());
    EXPECT_FALSE(ran);
}
