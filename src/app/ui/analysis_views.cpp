/*
 * Connects the statistics requests of the toolbar and the project tree, and the timeline panel, to
 * the context's stores. The constructor does all the wiring, and later changes arrive as signals.
 * A request for a script that isn't open goes through the script loader and returns to
 * openStatistics() once that script is active. The dialog exists only between a request and its
 * closing, so its pointer is checked before use.
 */
#include "app/ui/analysis_views.h"

#include "analysis/statistics_feed.h"
#include "analysis/ui/statistics_dialog.h"
#include "analysis/ui/timeline_panel.h"
#include "app/app_context.h"
#include "app/ui/script_view.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/script_toolbar.h"
#include "kit/i18n.h"
#include "projects/script_loader.h"
#include "projects/ui/project_tree_view.h"
#include "state/ui_store.h"

#include <QAction>

namespace lumora {

AnalysisViews::AnalysisViews(Parts parts, QObject* parent)
    : QObject(parent), m_context(parts.context), m_window(parts.window)
{
    connect(parts.toolbar, &ScriptToolbar::statisticsRequested, this, &AnalysisViews::openStatistics);
    connect(parts.tree, &ProjectTreeView::statisticsRequested, this, &AnalysisViews::openStatisticsOf);

    m_timeline = new TimelinePanel(m_context.scriptStore(), m_context.uiStore());
    parts.view->setTimeline(m_timeline);
    // The sidebar makes the session's navigation on the same signal, connected before this one.
    // Neither this object nor the sidebar is sure to outlive the editor, which announces its last
    // session change as it goes.
    QPointer<SceneSidebar> scenes = parts.scenes;
    // The lambda captures local copies rather than this, and the panel is its context object, so
    // the connection ends with the panel and doesn't depend on this object's lifetime.
    TimelinePanel* timeline = m_timeline;
    connect(parts.editor, &ScriptEditor::sessionChanged, m_timeline,
            [timeline, scenes] { timeline->setNavigation(scenes ? scenes->navigation() : nullptr); });
    // The signal reports later changes only, so the current navigation is handed over here. This
    // needs a non-null parts.scenes.
    m_timeline->setNavigation(scenes->navigation());

    const auto timelineText = [] { return i18n::text(QStringLiteral("scriptToolbar"), QStringLiteral("timeline.tooltip")); };
    m_timelineAction = new QAction(timelineText(), m_window);
    connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, m_timelineAction,
            [action = m_timelineAction, timelineText] { action->setText(timelineText()); });
    m_timelineAction->setObjectName(QStringLiteral("toggleTimelineAction"));
    m_timelineAction->setCheckable(true);
    // Listens to triggered, which setChecked() doesn't emit, so refreshTimelineAction() can't
    // toggle the panel again.
    connect(m_timelineAction, &QAction::triggered, this, [this] { m_context.uiStore().toggleTimelinePanel(); });
    connect(&m_context.uiStore(), &UIStore::layoutChanged, this, &AnalysisViews::refreshTimelineAction);
    connect(&m_context.scriptStore(), &ScriptStore::activeScriptIdChanged, this, [this](const std::optional<QString>& id) {
        refreshTimelineAction();
        // The dialog follows the open script; with none open it has nothing to show.
        if (!id && m_dialog)
            m_dialog->close();
    });
    refreshTimelineAction();
}

AnalysisViews::~AnalysisViews()
{
    // The QPointer is null once a closed dialog has deleted itself, and deleting null does
    // nothing.
    delete m_dialog;
}

void AnalysisViews::refreshTimelineAction()
{
    m_timelineAction->setChecked(m_context.uiStore().state().showTimelinePanel);
    m_timelineAction->setEnabled(m_context.scriptStore().activeScriptId().has_value());
}

void AnalysisViews::openStatistics()
{
    if (!m_context.scriptStore().activeScriptId())
        return;
    if (!m_dialog) {
        m_dialog = new StatisticsDialog(m_context.scriptStore(), m_context.scheduler(), m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->feed().calculateInBackground(m_context.usesWorkerThreads());
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void AnalysisViews::openStatisticsOf(const QString& scriptId)
{
    const ScriptStore& store = m_context.scriptStore();
    // An empty active id compares unequal to any scriptId, so with no script open the request
    // takes the loader path, as it does while a load is running.
    if (store.activeScriptId() == scriptId && !store.isLoadingScript()) {
        openStatistics();
        return;
    }
    QPointer<AnalysisViews> self(this);
    m_context.scriptLoader().openScript(scriptId, [self, scriptId](const ScriptLoadResult& result) {
        // Loading may finish after this object is gone or after another script was chosen. If A
        // was requested but B is active by then, no dialog opens for A.
        if (self && result.success && self->m_context.scriptStore().activeScriptId() == scriptId)
            self->openStatistics();
    });
}

} // namespace lumora
