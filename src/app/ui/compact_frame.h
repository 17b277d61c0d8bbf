#pragma once

#include "app/ui/frame_layout.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace lumora {

class ProjectsStore;
class ScriptStore;
class Spinner;
class UIStore;

// A panel sliding over the compact layout from one side: 85 % of the width, at most 320 pixels.
class Drawer : public QWidget {
    Q_OBJECT
public:
    Drawer(Qt::Edge edge, QWidget* parent);
    void setPanel(QWidget* panel);
    QWidget* takePanel();
    QWidget* panel() const { return m_panel; }
    // Places the drawer against its edge of the given area.
    void place(const QRect& area);
    static int widthFor(int areaWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edge m_edge;
    QWidget* m_panel = nullptr;
};

// The layout below 768 pixels: a 56-pixel header bar over the view's main content, and three drawers
// (navigation on the left, scenes and version history on the right) opened by the store's
// `mobile*Open` flags. A click beside an open drawer closes all of them. The stores must outlive it.
class CompactFrame : public QWidget {
    Q_OBJECT
public:
    CompactFrame(UIStore& ui, ScriptStore& script, ProjectsStore& projects, QWidget* parent = nullptr);

    // The main sidebar goes into the navigation drawer, the secondary sidebar into the scenes drawer
    // (in the "trash" view it is the body instead), the right panel into the history drawer.
    void setPanels(const FramePanels& panels);
    FramePanels release();
    const FramePanels& panels() const { return m_panels; }

    QWidget* header() const { return m_header; }
    QString titleText() const;
    QString subtitleText() const;
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* scenesButton() const { return m_scenesButton; }
    Drawer* navigationDrawer() const { return m_navigation; }
    Drawer* scenesDrawer() const { return m_scenes; }
    Drawer* historyDrawer() const { return m_history; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void buildHeader();
    void refreshHeader();
    void refreshDrawers();
    void placeOverlays();

    UIStore& m_ui;
    ScriptStore& m_script;
    ProjectsStore& m_projects;
    QWidget* m_header = nullptr;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_scenesButton = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_title = nullptr;
    Spinner* m_saving = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_backdrop = nullptr;
    Drawer* m_navigation = nullptr;
    Drawer* m_scenes = nullptr;
    Drawer* m_history = nullptr;
    FramePanels m_panels;
    QWidget* m_bodyPanel = nullptr;
};

} // namespace lumora
