/*
 * Starts the application by filling in three hooks and handing them to runShell, which decides
 * when they run. The hooks supply the main window, its menus and the handling of a later launch.
 */
#include "app/launch_request.h"
#include "app/ui/app_menus.h"
#include "app/ui/main_window.h"
#include "common/paths.h"
#include "kit/interface_block_monitor.h"
#include "kit/local_settings.h"
#include "kit/ui/theme.h"
#include "shell/ui/shell_startup.h"
#include "shell/ui/standard_menus.h"

#include <QApplication>

int main(int argc, char** argv)
{
    lumora::ShellHooks hooks;
    hooks.createMainWindow = [] {
        // The look is in place before the first widget exists, so no window ever paints unthemed.
        const lumora::LocalSettings settings(lumora::userDataDir());
        lumora::Theme::apply(*qApp, lumora::Theme::loadChoice(settings));
        lumora::InterfaceBlockMonitor::startFromEnvironment();
        return new lumora::MainWindow;
    };
    // The cast here and in the next hook relies on createMainWindow returning a MainWindow;
    // changing that type means changing both.
    hooks.extendMenus = [](QMainWindow* window, const lumora::StandardMenuActions& menus) {
        lumora::installAppMenus(*static_cast<lumora::MainWindow*>(window),
                                {menus.fileMenu, menus.quit, menus.editMenu, menus.undo, menus.redo, menus.viewMenu, menus.fullScreen});
    };
    // The first argument is dropped, and the rest are classified against the second launch's
    // working directory, not this process's own.
    hooks.openLaunch = [](QMainWindow* window, const lumora::SecondLaunch& launch) {
        static_cast<lumora::MainWindow*>(window)->openLaunchRequests(
            lumora::classifyLaunchArguments(launch.arguments.mid(1), launch.workingDirectory));
    };
    return lumora::runShell(argc, argv, hooks);
}
