/*
 * Builds one page per view and decides which panels stand around it. The sidebars, the history
 * panel and the page stack exist once and are shared by the desktop and the compact layout, so one
 * layout has to release them before the other takes them. Store signals and width changes all lead
 * to refresh(), which computes the wanted panels from the current state and hands them to the
 * layout in use. The setters swap placeholders for real widgets and then run the same refresh.
 */
#include "app/ui/app_frame.h"

#include "app/ui/compact_frame.h"
#include "app/ui/empty_view.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/page_title.h"
#include "app/ui/script_view.h"
#include "app/ui/settings_view.h"
#include "app/ui/shortcuts_settings_page.h"
#include "editor/script_store.h"
#include "kit/i18n.h"
#include "projects/projects_store.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

// refresh() looks the current view up among the pages built from this list, so a view left out
// here would have no page to show.
constexpr View kAllViews[] = {View::Script,  View::Trash,      View::Settings,  View::Favorites,
                              View::Scenes,  View::Characters, View::Locations, View::Project};

QString placeholderText(const QString& view)
{
    return i18n::text(QStringLiteral("frame.views.") + view, QStringLiteral("empty"));
}

// The key serves both as text group and as object name: "trashList" reads its title and empty text
// from "frame.views.trashList" and names the page "trashListPlaceholder".
QWidget* emptyPage(const QString& key, QWidget* parent)
{
    auto* page = new EmptyView([key] { return i18n::text(QStringLiteral("frame.views.") + key, QStringLiteral("title")); },
                               [key] { return placeholderText(key); }, parent);
    page->setObjectName(key + QStringLiteral("Placeholder"));
    return page;
}

} // namespace

// Members are initialised in declaration order, and both layouts take m_layouts as their parent,
// so m_layouts has to stay declared before them.
AppFrame::AppFrame(FrameStores stores, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_layouts(new QStackedWidget(this)),
      m_desktop(new FrameLayout(stores.ui, stores.scheduler, m_layouts)),
      m_compactFrame(new CompactFrame(stores.ui, stores.script, stores.projects, m_layouts)),
      m_sidebar(new MainSidebar({stores.ui, stores.projects, stores.trash, stores.shortcuts})),
      m_viewStack(new QStackedWidget)
{
    setObjectName(QStringLiteral("appFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_layouts->addWidget(m_desktop);
    m_layouts->addWidget(m_compactFrame);
    layout->addWidget(m_layouts);
    // The panels move between the two layouts; the frame owns them while neither holds them.
    m_sidebar->setParent(this);
    m_viewStack->setParent(this);
    m_viewStack->setObjectName(QStringLiteral("viewStack"));
    buildViews();

    connect(&m_stores.ui, &UIStore::viewChanged, this, &AppFrame::refresh);
    connect(&m_stores.ui, &UIStore::layoutChanged, this, &AppFrame::refresh);
    connect(&m_stores.script, &ScriptStore::activeScriptIdChanged, this, &AppFrame::refresh);
    // The signals tell only of changes, so the starting state is applied once by hand, after
    // buildViews() has filled the maps that refresh() reads.
    refresh();
}

void AppFrame::buildViews()
{
    m_scriptView = new ScriptView({m_stores.ui, m_stores.script, m_stores.scheduler}, m_viewStack);
    m_settingsView = new SettingsView(m_stores.ui, m_viewStack, m_stores.pageLayout);
    if (m_stores.shortcuts)
        m_settingsView->setPage(QStringLiteral("shortcuts"), new ShortcutsSettingsPage(*m_stores.shortcuts, m_stores.scheduler));
    for (const View view : kAllViews) {
        QWidget* page = nullptr;
        if (view == View::Script)
            page = m_scriptView;
        else if (view == View::Settings)
            page = m_settingsView;
        else
            page = emptyPage(viewName(view), m_viewStack);
        m_views.insert(view, page);
        m_viewStack->addWidget(page);
    }
    // The window puts the scene sidebar here; the frame alone shows a titled empty panel.
    QWidget* scenes = emptyPage(QStringLiteral("sceneSidebar"), this);
    scenes->setProperty("panel", true);
    scenes->setAttribute(Qt::WA_StyledBackground);
    m_secondary.insert(View::Script, scenes);
    QWidget* trashList = emptyPage(QStringLiteral("trashList"), this);
    trashList->setProperty("panel", true);
    trashList->setAttribute(Qt::WA_StyledBackground);
    m_secondary.insert(View::Trash, trashList);
    m_history = emptyPage(QStringLiteral("history"), this);
    m_history->setProperty("panel", true);
    m_history->setAttribute(Qt::WA_StyledBackground);
    // These widgets are children of the frame but sit in no layout yet. Left visible, they would
    // appear over its top left corner as soon as the frame is shown.
    for (QWidget* panel : {static_cast<QWidget*>(scenes), trashList, m_history})
        panel->hide();
    m_sidebar->hide();
    m_viewStack->hide();
}

QWidget* AppFrame::currentViewWidget() const
{
    return m_viewStack->currentWidget();
}

FramePanels AppFrame::wantedPanels() const
{
    const UiState& s = m_stores.ui.state();
    const View view = s.currentView;
    const ViewTraits traits = viewTraits(view);
    const bool scriptOpen = m_stores.script.activeScriptId().has_value();
    FramePanels panels;
    panels.mainContent = m_viewStack;
    // The compact layout keeps every panel reachable through its drawer.
    panels.mainSidebar = (m_compact || s.showMainSidebar) ? m_sidebar : nullptr;
    bool secondaryOn = traits.hasSecondarySidebar;
    // On the desktop a view's traits choose between the user's scene sidebar toggle and a fixed
    // default. Compact mode skips this choice, so a view that has a secondary sidebar keeps it.
    if (secondaryOn && !m_compact)
        secondaryOn = traits.respectsSecondarySidebarToggle ? s.showSceneSidebar : traits.showSecondarySidebarByDefault;
    // Comes after the toggle so that it overrides it in both layouts: without an open script the
    // script view has no secondary sidebar.
    if (view == View::Script && !scriptOpen)
        secondaryOn = false;
    panels.secondarySidebar = secondaryOn ? m_secondary.value(view) : nullptr;
    // With a script open in a supporting view, compact mode includes the history even when
    // showHistoryPanel is false. Without an open script it is left out in both layouts.
    const bool historyOn = traits.supportsHistoryPanel && (m_compact || s.showHistoryPanel) && scriptOpen;
    panels.rightPanel = historyOn ? m_history : nullptr;
    return panels;
}

void AppFrame::refresh()
{
    // The page is switched inside the shared stack, so changing views alone doesn't require the
    // main content panel to move.
    m_viewStack->setCurrentWidget(m_views.value(m_stores.ui.state().currentView));
    const FramePanels wanted = wantedPanels();
    if (m_compact) {
        m_desktop->release();
        m_layouts->setCurrentWidget(m_compactFrame);
        // Store signals also arrive for changes that leave the panels as they are; the comparison
        // avoids laying them out again each time.
        if (!(m_compactFrame->panels() == wanted))
            m_compactFrame->setPanels(wanted);
    } else {
        m_compactFrame->release();
        m_layouts->setCurrentWidget(m_desktop);
        if (!(m_desktop->panels() == wanted))
            m_desktop->setPanels(wanted);
    }
}

void AppFrame::setViewWidget(View view, QWidget* widget)
{
    QWidget* old = m_views.value(view);
    // The script and settings pages can't be replaced, because m_scriptView and m_settingsView
    // would keep pointing at deleted widgets. On this early return the caller still owns the
    // widget.
    if (!widget || !old || old == m_scriptView || old == m_settingsView)
        return;
    // The new page takes the old one's index, and the stack becomes its parent. removeWidget()
    // only detaches the old page, hence the separate delete.
    m_viewStack->insertWidget(m_viewStack->indexOf(old), widget);
    m_viewStack->removeWidget(old);
    delete old;
    m_views.insert(view, widget);
    refresh();
}

void AppFrame::setSecondarySidebar(View view, QWidget* widget)
{
    QWidget* old = m_secondary.value(view);
    // Only views that already have an entry, Script and Trash, accept a sidebar. For the others
    // the call does nothing and ownership stays with the caller.
    if (!widget || !old)
        return;
    // Out of the layouts first, so neither keeps a pointer to the widget about to go.
    m_desktop->release();
    m_compactFrame->release();
    delete old;
    widget->setParent(this);
    widget->hide();
    m_secondary.insert(view, widget);
    refresh();
}

void AppFrame::setRightPanel(QWidget* widget)
{
    if (!widget || !m_history)
        return;
    // Both layouts let go before the delete, as in setSecondarySidebar(), and refresh() places the
    // new panel if the state calls for it.
    m_desktop->release();
    m_compactFrame->release();
    delete m_history;
    widget->setParent(this);
    widget->hide();
    m_history = widget;
    refresh();
}

void AppFrame::setAvailableWidth(int width)
{
    const bool compact = width < CompactBelow;
    // Resizing calls this repeatedly, but panels move only when the limit is crossed: 767 is
    // compact, 768 is desktop, and going from 900 to 800 changes nothing.
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_scriptView->setCompact(compact);
    m_settingsView->setCompact(compact);
    refresh();
}

} // namespace lumora
