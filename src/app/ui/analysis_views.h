#pragma once

#include "analysis/ui/statistics_dialog.h"

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace lumora {

class AppContext;
class ProjectTreeView;
class SceneSidebar;
class ScriptEditor;
class ScriptToolbar;
class ScriptView;
class TimelinePanel;

// The statistics dialog and the timeline of the open script, wired into the window: the script
// toolbar's and the project tree's "Statistics" open the dialog (one at a time, raised when already
// open), and the toolbar's Timeline button and the window's "Timeline" action show or hide the panel
// under the editor. The context and the widgets must outlive it.
class AnalysisViews : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppContext& context;
        QWidget* window;
        ScriptView* view;
        ScriptToolbar* toolbar;
        ProjectTreeView* tree;
        SceneSidebar* scenes;
        ScriptEditor* editor;
    };

    explicit AnalysisViews(Parts parts, QObject* parent = nullptr);
    // Closes the dialog: it watches the context's stores, so it must go while they still exist.
    ~AnalysisViews() override;

    // The open script's statistics; nothing without an open script.
    void openStatistics();
    // Opens the script first when another one is open.
    void openStatisticsOf(const QString& scriptId);

    StatisticsDialog* statisticsDialog() const { return m_dialog; }
    TimelinePanel* timeline() const { return m_timeline; }
    // Checkable, following the panel's state; the View menu shows it (object name "toggleTimelineAction").
    QAction* timelineAction() const { return m_timelineAction; }

private:
    void refreshTimelineAction();

    AppContext& m_context;
    QWidget* m_window;
    QPointer<StatisticsDialog> m_dialog;
    TimelinePanel* m_timeline = nullptr;
    QAction* m_timelineAction = nullptr;
};

} // namespace lumora
