#pragma once

#include "shell/app_config.h"

class QAction;
class QMainWindow;
class QMenu;

namespace lumora {

// The standard items of the menu bar, and the menus the program adds its own commands to.
struct StandardMenuActions {
    QMenu* fileMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QAction* quit = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* selectAll = nullptr;
    QAction* fullScreen = nullptr;
    QAction* minimize = nullptr;
    QAction* zoom = nullptr;
    QAction* about = nullptr;
};

// Gives window the platform's standard application menu: File (Quit), Edit (Undo, Redo, Cut, Copy,
// Paste, Select All, sent to whichever widget has focus), View (Enter Full Screen), Window (Minimize,
// Zoom) and Help (About). The actions belong to window.
StandardMenuActions installStandardMenus(QMainWindow* window, const AppConfig& config);

} // namespace lumora
