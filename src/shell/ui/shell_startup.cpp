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

int runApplication(QApplication& app, const AppConfig& config, const MainWindowFactory& createMainWindow)
{
    SingleInstanceGuard guard(SingleInstanceGuard::defaultSocketPath(config.identifier));
    if (guard.acquire({QDir::currentPath(), QCoreApplication::arguments()}) == SingleInstanceGuard::Outcome::HandedOver)
        return 0;

    const WindowConfig* windowConfig = config.window(MAIN_WINDOW_LABEL);
    if (!windowConfig)
        throw std::runtime_error("the configuration has no main window");
    WindowStateKeeper keeper(WindowStateKeeper::defaultFilePath(config.identifier));
    std::unique_ptr<QMainWindow> window(createMainWindow ? createMainWindow() : nullptr);
    if (!window)
        throw std::runtime_error("the main window could not be created");

    applyWindowConfig(window.get(), *windowConfig);
    installStandardMenus(window.get(), config);
    if (const std::optional<WindowStatePlan> plan = keeper.restorePlan(windowConfig->label))
        applyWindowStatePlan(window.get(), *plan);
    if (windowConfig->visible)
        window->show();
    window->winId(); // the native window exists from here on, shown or not
    keeper.track(window->windowHandle(), windowConfig->label);
    if (windowConfig->focus && window->isVisible())
        window->activateWindow();

    QObject::connect(&guard, &SingleInstanceGuard::secondLaunch, &app,
                     [label = windowConfig->label] { bringWindowToFront(label); });
    const TerminationSignals termination([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    app.exec();
    keeper.save();
    return 0;
}

} // namespace

int runShell(int argc, char** argv, const MainWindowFactory& createMainWindow)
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
    const AppConfig& config = *built.config;

    QApplication app(argc, argv);
    QApplication::setApplicationName(config.productName);
    QApplication::setApplicationVersion(config.version);
    QApplication::setOrganizationDomain(config.organizationDomain());
    QApplication::setWindowIcon(icons::applicationIcon());
    try {
        return runApplication(app, config, createMainWindow);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("running the application failed"), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace lumora
