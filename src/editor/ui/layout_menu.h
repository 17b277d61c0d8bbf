#pragma once

#include <QMenu>

class QLabel;

namespace lumora {

class UIStore;

// The "Panels" menu of the script toolbar: "Lock Toolbars", "Main Sidebar", "Scene Sidebar" and
// "Editor Only" (checked while both sidebars are hidden). The checks follow the store; choosing an item
// calls the store's action. While the menu is open the toolbar it belongs to stays shown
// (`setToolbarLocked`). The store must outlive the menu.
class LayoutMenu : public QMenu {
    Q_OBJECT
public:
    explicit LayoutMenu(UIStore& ui, QWidget* parent = nullptr);

    QAction* lockToolbarsAction() const { return m_lock; }
    QAction* mainSidebarAction() const { return m_main; }
    QAction* sceneSidebarAction() const { return m_scene; }
    QAction* editorOnlyAction() const { return m_editorOnly; }

    // A tool button ("Change layout") that pops this menu up.
    static QWidget* createButton(UIStore& ui, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncChecks();

    UIStore& m_ui;
    QLabel* m_heading = nullptr;
    QAction* m_lock;
    QAction* m_main;
    QAction* m_scene;
    QAction* m_editorOnly;
};

} // namespace lumora
