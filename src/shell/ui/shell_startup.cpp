/*
 * Runs the process from configuration to exit status. runShell() builds the configuration, then
 * the QApplication that takes its name and version from it, and turns a standard exception from
 * runApplication() into a failure status. runApplication() tries to hand the launch over before it
 * creates a window; otherwise it builds the window, lays the saved state over the configured one,
 * runs the event loop and saves the state. Its locals are destroyed in reverse order, so the
 * window goes before the keeper, the signal handling and the guard.
 */
#include "shell/ui/shell_startup.h"

#include "kit/ui/icons.h"
#include "shell/config_thread.h"
#include "shell/single_instance_guard.h"
#include "shell/termination_signals.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/standard_menus.h"
#include "shell/window_state_keeper.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace lumora {

namespace {

int fail(const QString& what, const QString& why)
{
    std::fprintf(stderr, "Lumora: %s: %s\n", qPrintable(what), qPrintable(why));
    std::fflush(stderr);
    return EXIT_SHELL_FAILURE;
}

int runApplication(QApplication& app, const AppConfig& config, const ShellHooks& hooks)
{
    const SecondLaunch self{QDir::currentPath(), QCoreApplication::arguments()};
    SingleInstanceGuard guard(SingleInstanceGuard::defaultSocketPath(config.identifier));
    // Only a completed handover ends here. NotListening carries on just like Listening, so an
    // unusable socket does not keep the program from starting.
    if (guard.acquire(self) == SingleInstanceGuard::Outcome::HandedOver)
        return 0;
    const MainWindowFactory& createMainWindow = hooks.createMainWindow;
    // Caught from before the window exists: building it already writes (the first script of a new
    // home is saved on a worker), and a signal in that window of time must still end the program
    // through the normal shutdown once the event loop runs.
    const TerminationSignals termination([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });

    const WindowConfig* windowConfig = config.window(MAIN_WINDOW_LABEL);
    if (!windowConfig)
        throw std::runtime_error("the configuration has no main window");
    WindowStateKeeper keeper(WindowStateKeeper::defaultFilePath(config.identifier));
    std::unique_ptr<QMainWindow> window(createMainWindow ? createMainWindow() : nullptr);
    if (!window)
        throw std::runtime_error("the main window could not be created");

    // Configuration first, saved plan further down: where both set something, such as the size or
    // full screen, the saved value wins.
    applyWindowConfig(window.get(), *windowConfig);
    const StandardMenuActions menus = installStandardMenus(window.get(), config);
    if (hooks.extendMenus)
        hooks.extendMenus(window.get(), menus);
    if (const std::optional<WindowStatePlan> plan = keeper.restorePlan(windowConfig->label))
        applyWindowStatePlan(window.get(), *plan);
    // This can only add visibility: a saved plan with show set has already shown the window, even
    // if visible is false.
    if (windowConfig->visible)
        window->show();
    window->winId(); // the native window exists from here on, shown or not
    // windowHandle() is null until the native window has been created, so tracking has to come
    // after winId().
    keeper.track(window->windowHandle(), windowConfig->label);
    if (windowConfig->focus && window->isVisible())
        window->activateWindow();

    // hooks is captured by reference and belongs to runShell()'s caller, so it must stay alive
    // until the event loop has ended.
    QObject::connect(&guard, &SingleInstanceGuard::secondLaunch, &app,
                     [label = windowConfig->label, &hooks, main = window.get()](const SecondLaunch& launch) {
                         if (bringWindowToFront(label) && hooks.openLaunch)
                             hooks.openLaunch(main, launch);
                     });
    if (hooks.openLaunch)
        hooks.openLaunch(window.get(), self);
    app.exec();
    // The window still exists here, since its owner is destroyed only when this function returns.
    keeper.save();
    return 0;
}

} // namespace

int runShell(int argc, char** argv, const ShellHooks& hooks)
{
    const ConfigBuildResult built = buildConfigOnDedicatedThread();
    switch (built.status) {
    case ConfigBuildResult::Status::ThreadNotCreated:
        return fail(QStringLiteral("a thread with an 8 MiB stack could not be created"), built.error);
    case ConfigBuildResult::Status::BuildFailed:
        return fail(QStringLiteral("creating the generated application context failed"), built.error);
    case ConfigBuildResult::Status::Built:
        break;
    }
    // Refers into built, which lives until runShell() returns, so the reference holds for the
    // whole run.
    const AppConfig& config = *built.config;

    QApplication app(argc, argv);
    QApplication::setApplicationName(config.productName);
    QApplication::setApplicationVersion(config.version);
    QApplication::setOrganizationDomain(config.organizationDomain());
    QApplication::setWindowIcon(icons::applicationIcon());
    // Matches the installed desktop entry, so the desktop shows its icon and name for the window.
    QApplication::setDesktopFileName(config.identifier);
    try {
        return runApplication(app, config, hooks);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("running the application failed"), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace lumora
