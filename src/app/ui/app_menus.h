#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace lumora {

class MainWindow;

// The menus of the menu bar that the program fills with its own commands; `quit` and `fullScreen`
// are the standard items the new ones go before.
struct AppMenuBar {
    QMenu* file = nullptr;
    QAction* quit = nullptr;
    QMenu* edit = nullptr;
    QAction* undo = nullptr; // optional: then left as the standard items are
    QAction* redo = nullptr;
    QMenu* view = nullptr;
    QAction* fullScreen = nullptr;
};

struct AppMenuActions {
    QAction* newProject = nullptr;
    QAction* newScript = nullptr;
    QAction* importScript = nullptr;
    QAction* exportPdf = nullptr;
    QAction* exportFountain = nullptr;
    QAction* exportFdx = nullptr;
    QAction* print = nullptr;
    QAction* backup = nullptr;
    QAction* search = nullptr;
};

// File: New Project, New Script, Import, the three exports, Print and Backup before Quit. Edit: Undo
// and Redo step through the script's own undo steps while the editor has the focus; Search after the
// standard items. View: the panels of the layout menu and the modes of the toolbars
// (addViewToggle) before Full Screen. Each runs the command the toolbars and shortcuts run; an entry
// whose command has a shortcut shows its keys. Entries that need an open script are enabled only while
// one is open. The actions belong to the window.
AppMenuActions installAppMenus(MainWindow& window, const AppMenuBar& bar);

// A checked entry of the View menu, put before `before` (the end when null): its check is read from
// isOn each time the menu opens, and choosing it calls toggle. For the View entries of any feature.
QAction* addViewToggle(QMenu* view, QAction* before, const QString& text, std::function<bool()> isOn,
                       std::function<void()> toggle);

} // namespace lumora
