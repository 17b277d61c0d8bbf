#pragma once

#include "app/ui/frame_layout.h"
#include "state/ui_store.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace lumora {

class Clock;
class CompactFrame;
class MainSidebar;
class ProjectsStore;
class Scheduler;
class ScriptStore;
class ScriptView;
class SettingsView;
class PageLayoutPreference;
class ShortcutsStore;
class TrashStore;

// The stores the frame shows; all outlive it.
struct FrameStores {
    UIStore& ui;
    ScriptStore& script;
    ProjectsStore& projects;
    TrashStore& trash;
    Scheduler& scheduler;
    ShortcutsStore* shortcuts = nullptr; // no Shortcuts page and no shortcut tooltips while null
    PageLayoutPreference* pageLayout = nullptr; // no page layout card in the settings while null
};

// The interface frame below the banners: the views of the table (one shown at a time, the store's
// `currentView`), each with its secondary sidebar and right panel, arranged by the desktop layout or,
// below 768 pixels, by the compact layout.
class AppFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int CompactBelow = 768;

    explicit AppFrame(FrameStores stores, QWidget* parent = nullptr);

    // Follows the window's inner width: compact below 768 pixels.
    void setAvailableWidth(int width);
    bool isCompact() const { return m_compact; }

    // The panels the current state calls for (what the layout in use holds).
    FramePanels wantedPanels() const;
    FrameLayout* desktopLayout() const { return m_desktop; }
    CompactFrame* compactFrame() const { return m_compactFrame; }
    MainSidebar* mainSidebar() const { return m_sidebar; }
    ScriptView* scriptView() const { return m_scriptView; }
    SettingsView* settingsView() const { return m_settingsView; }
    QWidget* secondarySidebarOf(View view) const { return m_secondary.value(view); }
    QWidget* rightPanel() const { return m_history; }
    QWidget* viewWidget(View view) const { return m_views.value(view); }
    QWidget* currentViewWidget() const;

    // Replace a view's placeholder main content or secondary sidebar (the frame owns the widget from
    // then on; the placeholder is deleted).
    void setViewWidget(View view, QWidget* widget);
    void setSecondarySidebar(View view, QWidget* widget);
    // Replace the right panel's placeholder (the version history of the script view).
    void setRightPanel(QWidget* widget);

private:
    void buildViews();
    void refresh();

    FrameStores m_stores;
    bool m_compact = false;
    QStackedWidget* m_layouts;
    FrameLayout* m_desktop;
    CompactFrame* m_compactFrame;
    MainSidebar* m_sidebar;
    QStackedWidget* m_viewStack;
    ScriptView* m_scriptView = nullptr;
    SettingsView* m_settingsView = nullptr;
    QHash<View, QWidget*> m_views;
    QHash<View, QWidget*> m_secondary;
    QWidget* m_history = nullptr;
};

} // namespace lumora
