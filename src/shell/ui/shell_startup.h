#pragma once

#include "shell/second_launch.h"

#include <functional>

class QMainWindow;

namespace lumora {

// Creates the main window; called once, after the application object exists and only in the copy
// that keeps running. Returns a new top-level window that the shell then owns.
using MainWindowFactory = std::function<QMainWindow*()>;

struct StandardMenuActions;

// What the program adds to the shell. Only createMainWindow is needed.
struct ShellHooks {
    MainWindowFactory createMainWindow;
    // Fills the standard menus with the program's own commands, once, before the window is shown.
    std::function<void(QMainWindow* window, const StandardMenuActions& menus)> extendMenus;
    // Every launch's working directory and arguments: this process's own once the window is shown,
    // and each later launch's after its window has been brought to the front.
    std::function<void(QMainWindow* window, const SecondLaunch& launch)> openLaunch;
};

inline constexpr int EXIT_SHELL_FAILURE = 101;

// The whole life of the editor process: builds the configuration on its own thread, creates the
// application, hands a second launch over to the running copy (returning 0), opens window "main" with
// the standard menus and its saved state, runs the event loop and writes the window state at the end.
// Returns the process exit status: 0, or EXIT_SHELL_FAILURE after a line on standard error.
int runShell(int argc, char** argv, const ShellHooks& hooks);
inline int runShell(int argc, char** argv, const MainWindowFactory& createMainWindow)
{
    return runShell(argc, argv, ShellHooks{createMainWindow, {}, {}});
}

} // namespace lumora
