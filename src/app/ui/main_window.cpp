/*
 * Assembles the window around an application context: it creates the views, hands them the stores
 * and services they need, and joins their signals. The active script id drives most of it: when it
 * changes, the editor session is replaced and the toolbar and title are refreshed. A skeleton
 * covers the frame until the first load is complete, and files or links handed over at launch wait
 * in a queue until then. Construction and destruction both follow a strict order, since the parts
 * hold references to one another and to the context.
 */
#include "app/ui/main_window.h"

#include "app/app_context.h"
#include "app/ui/analysis_views.h"
#include "app/ui/app_frame.h"
#include "app/ui/backup_settings_page.h"
#include "app/ui/editor_settings_page.h"
#include "app/ui/help_dialog.h"
#include "app/ui/key_dispatch_filter.h"
#include "app/ui/loading_skeleton.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/more_options_menu.h"
#include "app/ui/page_title.h"
#include "app/script_exchange.h"
#include "app/script_file_opener.h"
#include "app/ui/script_printer.h"
#include "kit/ui/file_dialogs.h"
#include "app/ui/script_view.h"
#include "app/ui/settings_view.h"
#include "app/ui/toast_area.h"
#include "app/ui/unsaved_quit_dialog.h"
#include "app/ui/ai_scenes_wiring.h"
#include "app/ui/user_menu.h"
#include "app/ui/window_dialogs.h"
#include "common/error.h"
#include "common/log.h"
#include "editor/editor_session.h"
#include "editor/scene_navigation.h"
#include "editor/ui/comment_layer.h"
#include "editor/search_navigation.h"
#include "editor/ui/editor_mode_binder.h"
#include "kit/notifier.h"
#include "editor/ui/formatting_toolbar.h"
#include "editor/ui/history_panel.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/script_toolbar.h"
#include "editor/ui/title_page_panel.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "projects/entity_list_saver.h"
#include "projects/projects_store.h"
#include "projects/script_integration.h"
#include "projects/script_loader.h"
#include "sync/sync_manager.h"
#include "projects/search_result_opener.h"
#include "projects/ui/entity_viewer.h"
#include "projects/ui/favorites_view.h"
#include "projects/ui/project_tree_view.h"
#include "projects/ui/project_viewer.h"
#include "projects/ui/search_dialog.h"
#include "projects/ui/trash_view.h"
#include "state/action_dispatch.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"
#include "sync/ui/auth_callback_view.h"
#include "sync/ui/auth_dialog.h"
#include "sync/ui/profile_settings_page.h"
#include "sync/ui/sync_indicator.h"
#include "sync/user_store.h"

#include <QEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumora {

MainWindow::MainWindow(QWidget* parent) : MainWindow(std::make_unique<AppContext>(), parent) {}

// The steps build on each other. The frame supplies the editor, the key dispatch creates the
// dispatcher the binder takes, and the binder supplies the actions used by the formatting toolbar
// and the comment layer. resizeEvent uses the toolbars, the tree and the trash view without null
// checks, so these must exist before a resize is delivered.
MainWindow::MainWindow(std::unique_ptr<AppContext> context, QWidget* parent)
    : QMainWindow(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Lumora"));
    setWindowIcon(icons::applicationIcon());
    buildInterface();
    installKeyDispatch();
    installToolbars();
    installViews();
    installComments();
    connectFrameRequests();
    installAccount();

    ScriptStore& script = m_context->scriptStore();
    UIStore& ui = m_context->uiStore();
    // Connected before refreshLoading on the same signal. Qt runs slots in connection order, so
    // the new session is already attached to the editor when the skeleton gives way to the frame.
    connect(&script, &ScriptStore::activeScriptIdChanged, this, &MainWindow::rebuildSession);
    // There may be no sync manager, in which case no remote changes are followed.
    if (SyncManager* sync = m_context->syncManager())
        connect(sync, &SyncManager::scriptsChangedRemotely, this, &MainWindow::onScriptsChangedRemotely);
    connect(&script, &ScriptStore::activeScriptIdChanged, this, &MainWindow::refreshLoading);
    connect(&ui, &UIStore::changed, this, &MainWindow::refreshLoading);
    connect(&ui, &UIStore::viewChanged, this, &MainWindow::refreshPageTitle);
    connect(&script, &ScriptStore::activeScriptIdChanged, this, &MainWindow::refreshPageTitle);
    connect(&m_context->projectsStore(), &ProjectsStore::projectsChanged, this, &MainWindow::refreshPageTitle);
    connect(&m_context->projectsStore(), &ProjectsStore::scriptRenamed, this, &MainWindow::refreshPageTitle);
    // A quit that bypasses the close request (the session manager ending the session) still writes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // The session goes first, since its last writes need a context that is still running. The
        // destructor calls endSession again, which then finds no session to end.
        endSession();
        m_context->shutdown();
    });
    resize(1200, 800);
    refreshLoading();
    refreshPageTitle();
    // Comes after all the connections, so the changes made while booting reach the slots above.
    m_context->boot();
    // Gives the database banner its first text, which buildInterface leaves empty.
    retranslate();
}

MainWindow::~MainWindow()
{
    // Must come first: it reaches the editor through the frame, which is deleted further down.
    endSession();
    // The context outlives this body (a member) and may still announce changes while it shuts down;
    // none of them may reach the widgets going away here.
    for (QObject* store : std::initializer_list<QObject*>{&m_context->scriptStore(), &m_context->uiStore(),
                                                          &m_context->projectsStore()})
        disconnect(store, nullptr, this, nullptr);
    // The comment layer floats its widgets over the editor going away below.
    delete m_comments;
    m_comments = nullptr;
    // The search's dialog and opener hold timers of the context's scheduler, which goes before the
    // window's children do.
    delete m_search;
    delete m_searchOpener;
    // The trash view goes before the halves it lent to the frame: it deletes its preview editor itself.
    delete m_trashView;
    // The statistics dialog is a child of the window but watches the context's stores.
    delete m_analysis;
    m_analysis = nullptr;
    // The widgets and the binder go while the dispatchers they use (members) still exist.
    delete takeCentralWidget();
    delete m_binder;
}

void MainWindow::buildInterface()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Found again by its object name in retranslate, which sets its text. It is visible only when
    // the context has no database.
    auto* storageBanner = new QLabel(central);
    storageBanner->setObjectName(QStringLiteral("databaseBanner"));
    storageBanner->setWordWrap(true);
    storageBanner->setContentsMargins(16, 8, 16, 8);
    storageBanner->setVisible(!m_context->hasDatabase());
    layout->addWidget(storageBanner);

    m_stack = new QStackedWidget(central);
    m_skeleton = new LoadingSkeleton(m_stack);
    m_frame = new AppFrame({m_context->uiStore(), m_context->scriptStore(), m_context->projectsStore(),
                            m_context->trashStore(), m_context->scheduler(), &m_context->shortcutsStore(),
                            &m_context->pageLayout()},
                           m_stack);
    // A stacked widget shows the first page it is given, so the skeleton is added before the frame
    // and isLoading() is true from the start.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_frame);
    layout->addWidget(m_stack, 1);
    setCentralWidget(central);
    // A child of the window and not of a stack page, so messages do not depend on whether the
    // skeleton or the frame is on show.
    m_toasts = new ToastArea(this, m_context->scheduler());
    m_toasts->connectTo(m_context->notifier());
}

void MainWindow::installKeyDispatch()
{
    ShortcutsStore& shortcuts = m_context->shortcutsStore();
    m_globalActions = std::make_unique<ActionDispatcher>(shortcuts, ShortcutScope::Global);
    GlobalActionGuards guards;
    // Both guards ask the context when they are called, so they follow a change of user or
    // projects without the table being rebuilt.
    guards.hasUser = [this] { return !m_context->userId().isEmpty(); };
    guards.hasPrivateProject = [this] { return !m_context->projectsStore().privateProjects().empty(); };
    ActionTable table = globalActionTable(m_context->uiStore(), guards);
    // This action needs the window's own search dialog, so it is supplied here. It has to be
    // inserted before the table is moved into the dispatcher.
    table.insert(QStringLiteral("openSearchDialog"), [this] {
        openSearch();
        return ActionOutcome::done();
    });
    m_globalActions->setTable(std::move(table));
    m_editorActions = std::make_unique<ActionDispatcher>(shortcuts, ShortcutScope::Editor);
    // Neither pointer is kept, because each filter installs itself and has an owner: the window
    // for the global one, the editor for the other.
    new GlobalKeyFilter(*m_globalActions, this, this);
    new EditorKeyFilter(*m_editorActions, editor());
}

void MainWindow::installToolbars()
{
    UIStore& ui = m_context->uiStore();
    const ShortcutsStore& shortcuts = m_context->shortcutsStore();
    // The binder gives the editor dispatcher its table while a session is shown, and owns the actions
    // the formatting toolbar runs.
    m_binder = new EditorModeBinder(ui, *editor(), m_editorActions.get(), this);
    connect(&m_binder->actions(), &EditorActions::refused, &m_context->notifier(), &Notifier::info);
    PageLayoutPreference& pageLayout = m_context->pageLayout();
    // Applies the options in force now; the connection below brings only later changes.
    editor()->setPageLayoutOptions(pageLayout.options());
    connect(&pageLayout, &PageLayoutPreference::changed, editor(), &ScriptEditor::setPageLayoutOptions);
    editor()->setSpellService(&m_context->spelling());
    m_scriptToolbar = new ScriptToolbar(ui, shortcuts);
    // Needs the binder's actions, so the binder has to be created above.
    m_formattingToolbar = new FormattingToolbar(ui, shortcuts, m_binder->actions());
    ScriptView* view = m_frame->scriptView();
    view->setTopToolbar(m_scriptToolbar);
    view->setBottomToolbar(m_formattingToolbar);

    ScriptStore& script = m_context->scriptStore();
    ProjectsStore& projects = m_context->projectsStore();
    // The toolbar shows names, saving state and version count from two stores. Each of these
    // signals can alter one of them, and a single slot reads all of it again.
    connect(&script, &ScriptStore::activeScriptIdChanged, this, &MainWindow::refreshScriptToolbar);
    connect(&script, &ScriptStore::isSavingScriptChanged, this, &MainWindow::refreshScriptToolbar);
    connect(&script, &ScriptStore::scriptVersionsChanged, this, &MainWindow::refreshScriptToolbar);
    connect(&projects, &ProjectsStore::projectsChanged, this, &MainWindow::refreshScriptToolbar);
    connect(&projects, &ProjectsStore::scriptRenamed, this, &MainWindow::refreshScriptToolbar);
    refreshScriptToolbar();
}

// Creates the views and puts each in its place in the frame. The toolbars must already exist,
// because the analysis views and the options menu are attached to the script toolbar.
void MainWindow::installViews()
{
    AppContext& c = *m_context;
    m_tree = new ProjectTreeView(c.projectsStore(), c.uiStore(), c.scriptLoader(), c.notifier());
    // From here on the sidebar shows this tree in place of its simple list.
    m_frame->mainSidebar()->setProjectTree(m_tree);
    m_frame->setViewWidget(View::Favorites,
                           new FavoritesView(c.projectsStore(), c.uiStore(), c.scriptLoader(), c.notifier()));
    // Three views share one widget class and differ only in the kind passed to it.
    for (const auto& [view, kind] : {std::pair{View::Scenes, EntityViewer::Kind::Scenes},
                                     std::pair{View::Characters, EntityViewer::Kind::Characters},
                                     std::pair{View::Locations, EntityViewer::Kind::Locations}})
        m_frame->setViewWidget(view, new EntityViewer(kind, c.projectsStore(), c.uiStore(), c.scriptLoader()));
    m_frame->setViewWidget(View::Project, new ProjectViewer(c.projectsStore(), c.uiStore(), c.scriptLoader()));
    // The trash view's two halves go where the frame puts a secondary sidebar and a main content; the
    // view itself stays hidden as the owner of their logic.
    auto* trash = new TrashView(c.trashStore(), c.projectsStore(), c.uiStore(), c.notifier(), c.clock(), m_frame);
    trash->hide();
    m_trashView = trash;
    m_frame->setSecondarySidebar(View::Trash, trash->listPanel());
    m_frame->setViewWidget(View::Trash, trash->previewPanel());

    auto* scenes = new SceneSidebar(c.scriptStore(), c.uiStore());
    scenes->setColorSetter(&c.sceneColors());
    scenes->setNotifier(&c.notifier());
    // Has to stay above the connection below. In the opposite order the lambda would run before
    // the sidebar had built the navigation for the new session, and the saver would not reach it.
    scenes->attachEditor(editor());
    // The sidebar builds a navigation per session on the same signal, connected first.
    connect(editor(), &ScriptEditor::sessionChanged, scenes, [scenes, &c] {
        // There may be no navigation, for example when the editor has just lost its session.
        if (SceneNavigation* navigation = scenes->navigation())
            navigation->setMovedScenesSaver([&c](const QString& scriptId, const QList<SceneEntity>& moved) {
                c.scriptIntegration().saveMovedScenes(scriptId, moved);
            });
    });
    m_frame->setSecondarySidebar(View::Script, scenes);
    m_aiScenes = new AiScenesWiring(c, *scenes, *editor(), this);
    // Takes the tree, the scene sidebar and the script toolbar, so it follows all three.
    m_analysis = new AnalysisViews({c, this, m_frame->scriptView(), m_scriptToolbar, m_tree, scenes, editor()}, this);

    auto* history = new HistoryPanel(c.scriptStore(), c.scriptIntegration().history(), c.notifier(), c.clock());
    m_frame->setRightPanel(history);
    editor()->setHeaderWidget(new TitlePagePanel(c.scriptStore(), c.titlePageController()));
    m_moreOptions = new MoreOptionsMenu(c.scriptExchange(), this);
    m_scriptToolbar->setMoreOptionsMenu(m_moreOptions);
    m_backupPage = new BackupSettingsPage(c.backupFlow());
    m_frame->settingsView()->setPage(QStringLiteral("backup"), m_backupPage);
    // The cast yields null if the page is absent or of another class, and the spelling service is
    // then not passed on.
    if (auto* editorPage = qobject_cast<EditorSettingsPage*>(m_frame->settingsView()->page(QStringLiteral("editor"))))
        editorPage->setSpellService(&c.spelling());
    installFileOpening();
}

void MainWindow::installFileOpening()
{
    AppContext& c = *m_context;
    // The user id is passed as a function, so an import uses whoever is the user at that moment
    // and not the one present at start-up.
    m_fileOpener = std::make_unique<ScriptFileOpener>(ScriptFileOpener::Dependencies{
        c.projectsStore(), c.scriptLoader(), c.scriptStore(), c.notifier(), [this] { return m_context->userId(); },
        [&c](const TitlePageFields& fields) { return c.scriptExchange().replaceTitlePage(fields); },
        [&c](const std::vector<ImportedComment>& comments) { c.addImportedComments(comments); }});
    m_printer = std::make_unique<ScriptPrinter>(c.scriptExchange(), c.notifier());
    // Held requests go out once nothing is loading any more: a script opened meanwhile (the last one,
    // or a new guest's sample) would otherwise lose the race to the imported one.
    connect(&c.scriptStore(), &ScriptStore::isLoadingScriptChanged, this, &MainWindow::deliverLaunchRequests);
    connect(&c.projectsStore(), &ProjectsStore::isLoadingProjectsChanged, this, &MainWindow::deliverLaunchRequests);
}

// Adds to the queue instead of replacing it, so requests from several calls are kept in order of
// arrival. They are delivered at once if nothing is loading.
void MainWindow::openLaunchRequests(const std::vector<LaunchRequest>& requests)
{
    m_pendingLaunch.insert(m_pendingLaunch.end(), requests.begin(), requests.end());
    deliverLaunchRequests();
}

// Sends out the waiting requests, or leaves them queued while the first load is unfinished or a
// script or the projects are loading. Callers need not check any of this: the loading signals and
// refreshLoading call it again when the state changes.
void MainWindow::deliverLaunchRequests()
{
    if (m_pendingLaunch.empty() || !m_loaded || m_context->scriptStore().isLoadingScript()
        || m_context->projectsStore().isLoadingProjects())
        return;
    // The queue is emptied before the first request is handled. Opening a script can change the
    // loading state and lead back into this method, which then finds nothing to send twice.
    // Requests added during the loop go to the member and not to the list being walked.
    const std::vector<LaunchRequest> requests = std::exchange(m_pendingLaunch, {});
    bool backupOffered = false;
    for (const LaunchRequest& request : requests) {
        switch (request.kind) {
        case LaunchRequest::Kind::Fountain:
            m_fileOpener->open(ScriptFileOpener::Format::Fountain, request.path);
            break;
        case LaunchRequest::Kind::Fdx:
            m_fileOpener->open(ScriptFileOpener::Format::Fdx, request.path);
            break;
        case LaunchRequest::Kind::Backup:
            // One import dialog at a time: a backup replaces or merges the whole library.
            if (backupOffered)
                log::warn(QStringLiteral("Launch"), QStringLiteral("Only one backup is imported at a time; not offering ") + request.path);
            else
                openBackupFile(request.path);
            // Set even when openBackupFile turned the file down, so a second backup in the same
            // batch is not offered in its place.
            backupOffered = true;
            break;
        case LaunchRequest::Kind::AuthCallback:
            openAuthCallback(request.url);
            break;
        }
    }
}

// The file is checked first, so one that cannot be opened is reported without taking the user away
// from the current view.
void MainWindow::openBackupFile(const QString& path)
{
    if (const QString problem = openFileProblem(path); !problem.isEmpty()) {
        reportUnopenedFile(m_context->notifier(), path, problem);
        return;
    }
    showBackupSettings();
    log::info(QStringLiteral("Launch"), QStringLiteral("Offering the backup %1 for import").arg(path));
    // After the launch's own turn of the event loop: the dialog is modal and must not run inside the
    // handler that brought the launch in.
    m_context->scheduler().callAfter(0, [window = QPointer<MainWindow>(this), path] {
        // The window may be gone by the time the scheduler calls back; the guarded pointer is null
        // then.
        if (window)
            window->m_backupPage->importFile(path);
    });
}

// Runs the action through the same dispatcher as the global keys, so both go through the same
// table and guards.
ActionOutcome MainWindow::runGlobalAction(const QString& id)
{
    return m_globalActions->run(id);
}

void MainWindow::chooseAndImportScript()
{
    const QString path = QFileDialog::getOpenFileName(
        this, i18n::text(QStringLiteral("desktop.open"), QStringLiteral("chooseTitle")), QString(),
        i18n::text(QStringLiteral("desktop.open"), QStringLiteral("filter")), nullptr, themedFileDialog());
    // Cancelling the dialog gives an empty path and ends here. A chosen file takes the route of a
    // launch argument, including the wait for a running load. The leading "--" is the customary
    // end-of-options mark, for a path that begins with a dash.
    if (!path.isEmpty())
        openLaunchRequests(classifyLaunchArguments({QStringLiteral("--"), path}, QString()));
}

void MainWindow::printScript()
{
    m_printer->print(this);
}

void MainWindow::showBackupSettings()
{
    UIStore& ui = m_context->uiStore();
    // The tab is chosen before navigating, so the settings view comes up on the right page.
    ui.setSettingsTab(QStringLiteral("backup"));
    ui.navigateTo(View::Settings);
}

void MainWindow::installComments()
{
    UIStore& ui = m_context->uiStore();
    m_comments = new CommentLayer(*editor(), m_context->comments(), m_context->scriptStore(), m_context->scheduler(), this);
    auto follow = [this, &ui] { m_comments->setCommentingMode(ui.state().commentingModeEnabled); };
    // The layer is the context object of this connection, so deleting it in the destructor also
    // ends the connection. The direct call below takes over the mode already in force.
    connect(&ui, &UIStore::modesChanged, m_comments, follow);
    follow();
    connect(&m_binder->actions(), &EditorActions::commentInputRequested, m_comments, &CommentLayer::openForSelection);
}

void MainWindow::refreshScriptToolbar()
{
    const ScriptStore& script = m_context->scriptStore();
    const auto names = activeScriptNames(m_context->projectsStore(), script);
    // Without names for an active script both parts are empty, which clears the breadcrumb of the
    // script shown before.
    m_scriptToolbar->setBreadcrumb(names ? names->projectName : QString(), names ? names->scriptTitle : QString());
    m_scriptToolbar->setSaving(script.isSavingScript());
    m_scriptToolbar->setVersionCount(int(script.scriptVersions().size()));
}

// Answers the requests of the sidebar and creates the dialogs behind them. It creates the search
// opener too, which openSearch connects to, so it must run before a search can be opened.
void MainWindow::connectFrameRequests()
{
    MainSidebar* sidebar = m_frame->mainSidebar();
    ScriptLoader& loader = m_context->scriptLoader();
    sidebar->setScriptOpener([&loader](const QString& id) { loader.openScript(id); });
    connect(sidebar, &MainSidebar::helpRequested, this, [this] {
        auto* help = new HelpDialog(this);
        // Each request makes a new help dialog, which deletes itself when closed.
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->open();
    });
    connect(sidebar, &MainSidebar::searchRequested, this, [this] { openSearch(); });
    m_searchOpener = new SearchResultOpener(m_context->scriptStore(), m_context->scheduler(),
                                            [&loader](const QString& id) { loader.loadAndActivateScript(id); }, this);
    connect(m_searchOpener, &SearchResultOpener::navigationRequested, this, [this](const SearchNavigationRequest& r) {
        // The editor may have no search navigation when the request comes; the request is then
        // dropped.
        if (SearchNavigation* navigation = editor()->searchNavigation())
            navigation->navigate(r);
    });
    auto* userMenu = new UserMenu(m_context->localSettings(), &m_context->locale(),
                                  UserMenu::Account{m_context->userStore(), m_context->notifier(),
                                                    [this] {
                                                        m_context->uiStore().setSettingsTab(QStringLiteral("profile"));
                                                        m_context->uiStore().navigateTo(View::Settings);
                                                    },
                                                    &m_context->syncStatus()},
                                  this);
    installSyncIndicator();
    connect(sidebar, &MainSidebar::userMenuRequested, this, [sidebar, userMenu] {
        QPushButton* button = sidebar->userButton();
        // The point is the button's lower left corner in screen coordinates, so the menu opens
        // directly below it.
        userMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    // The two functions are evaluated when the dialogs call them, so they reflect a sign-in or
    // sign-out that happens later.
    m_dialogs = new WindowDialogs({m_context->uiStore(), m_context->projectsStore(), m_context->notifier(),
                                   [this] { return m_context->userId(); },
                                   [this] { return !m_context->userStore().state().isAuthenticated; }},
                                  this);
}

// The dialog is created on first use and then kept. Its connection is made in the same branch, so
// opening it repeatedly does not make one result open several times.
SearchDialog* MainWindow::openSearch()
{
    if (!m_search) {
        AppContext& c = *m_context;
        // The user and the active script are looked up on each call, because the dialog outlives
        // changes of both. No active script is passed as an empty id.
        m_search = new SearchDialog({c.scheduler(), [&c] { return c.userId(); },
                                     [&c] { return c.scriptStore().activeScriptId().value_or(QString()); },
                                     [&c](const SearchQuery& query, std::function<void(std::vector<SearchResult>)> done) {
                                         c.runSearch(query, std::move(done));
                                     }},
                                    this);
        connect(m_search, &SearchDialog::resultChosen, m_searchOpener, &SearchResultOpener::open);
    }
    m_search->open();
    return m_search;
}

void MainWindow::installAccount()
{
    UserStore& users = m_context->userStore();
    connect(&users, &UserStore::changed, this, &MainWindow::refreshUser);
    // The store's flag is what opens and closes the sign-in dialog. Other parts set the flag and
    // never call the window directly.
    connect(&users, &UserStore::showAuthDialogChanged, this, &MainWindow::showAuthDialog);
    m_frame->settingsView()->setPage(QStringLiteral("profile"),
                                     new ProfileSettingsPage(m_context->profileService(), users, m_context->notifier()));
    // Shows the state the store already has; the connections report changes only.
    refreshUser();
}

// The indicator gets the queue and the sync configuration as functions, so it can ask for current
// values. Its sign-in request goes through the user store, which leads back to showAuthDialog.
void MainWindow::installSyncIndicator()
{
    AppContext& c = *m_context;
    auto* indicator = new SyncIndicator({c.syncStatus(), c.clock(), c.scheduler(),
                                         [&c]() -> std::optional<std::vector<SyncQueueItem>> { return c.recentSyncQueueItems(); },
                                         [&c] { c.userStore().setShowAuthDialog(true); },
                                         [&c] { return c.syncConfigured(); }});
    m_frame->mainSidebar()->setSyncIndicator(indicator);
}

// A signed-in user appears under the account name and a guest under the translated word for guest.
// While the user is loading, or if there is none, the name stays empty and the sidebar shows its
// loading text.
void MainWindow::refreshUser()
{
    const UserState& state = m_context->userStore().state();
    if (auto* indicator = m_frame->mainSidebar()->findChild<SyncIndicator*>())
        indicator->setUserLoading(state.isLoadingUser);
    QString name;
    if (!state.isLoadingUser && state.currentUser)
        name = state.isAuthenticated ? state.currentUser->name
                                     : i18n::text(QStringLiteral("mainSidebar.userMenu"), QStringLiteral("guest"));
    m_frame->mainSidebar()->setUserName(name);
    m_frame->scriptView()->setUserName(name);
}

// Mirrors the store's flag. A repeated request to show raises the dialog already open instead of
// creating a second one, and a request to hide without a dialog does nothing.
void MainWindow::showAuthDialog(bool show)
{
    if (!show) {
        if (m_authDialog)
            m_authDialog->close();
        return;
    }
    if (m_authDialog)
        return m_authDialog->raise();
    auto* dialog = new AuthDialog(m_context->userStore(), m_context->notifier(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Resets the flag however the dialog ends, so the store does not go on saying it is open.
    connect(dialog, &QDialog::finished, this, [this] { m_context->userStore().setShowAuthDialog(false); });
    m_authDialog = dialog;
    dialog->open();
}

AuthDialog* MainWindow::authDialog() const
{
    // The unchecked cast holds because showAuthDialog stores nothing but an AuthDialog here. Null
    // stays null.
    return static_cast<AuthDialog*>(m_authDialog.data());
}

AuthCallbackView* MainWindow::authCallbackView() const
{
    // The same reasoning applies here, with openAuthCallback as the place that stores the view.
    return static_cast<AuthCallbackView*>(m_callbackView.data());
}

void MainWindow::openAuthCallback(const QUrl& url)
{
    // Logged before the check, so a link that is turned down leaves a trace too. It goes through
    // redactedUrl because a return link can carry sign-in data.
    log::info(QStringLiteral("Auth"), QStringLiteral("Return link received: ") + redactedUrl(url));
    // Scheme, host and path must all match exactly; any other link is dropped without a message to
    // the user.
    if (url.scheme() != QLatin1String("lumora") || url.host() != QLatin1String("auth") ||
        url.path() != QLatin1String("/callback"))
        return;
    // A newer return link replaces the view of an earlier one, so two never stand open together.
    delete m_callbackView;
    auto* view = new AuthCallbackView(m_context->authClient(), m_context->notifier(), m_context->scheduler(), this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    m_callbackView = view;
    view->open();
    view->start(url);
    // The link can arrive while another program is in front, so the window is brought forward.
    raise();
    activateWindow();
}

// Usable from buildInterface until the destructor deletes the central widget; there is no null
// check on the way.
ScriptEditor* MainWindow::editor() const
{
    return m_frame->scriptView()->editor();
}

bool MainWindow::isLoading() const
{
    return m_stack->currentWidget() == m_skeleton;
}

// m_loaded goes from false to true once and never back. If the preferences name a last script,
// loading them is not enough: the skeleton stays until a script is active. If they name none, the
// frame appears as soon as they are loaded.
void MainWindow::refreshLoading()
{
    // The skeleton covers the first load only: once the frame has been shown it stays, whatever later
    // closes the script (leaving the script view does, while the preferences still name it).
    if (m_loaded)
        return;
    const UiState& s = m_context->uiStore().state();
    // It stays until the preferences are in and the remembered script (if any) is open, so the writer
    // never sees an empty editor flash before their script.
    m_loaded = s.preferencesLoaded && (!s.lastActiveScriptId || m_context->scriptStore().activeScriptId());
    // The two branches are different pointer types, so one is cast to give them a common type.
    m_stack->setCurrentWidget(m_loaded ? static_cast<QWidget*>(m_frame) : m_skeleton);
    // The change of m_loaded sends no signal of its own, and requests queued during start-up wait
    // for it.
    if (m_loaded)
        deliverLaunchRequests();
}

void MainWindow::refreshPageTitle()
{
    const auto names = activeScriptNames(m_context->projectsStore(), m_context->scriptStore());
    const QString title = pageTitleFor(m_context->uiStore().state().currentView,
                                       names ? std::optional<QString>(names->scriptTitle) : std::nullopt);
    // Several signals lead here and often leave the title as it was; pageTitleChanged is emitted
    // only for a real change.
    if (title == m_pageTitle)
        return;
    m_pageTitle = title;
    Q_EMIT pageTitleChanged(title);
}

void MainWindow::endSession()
{
    // The session writes what is still pending for its own script before it goes.
    editor()->attachSession(nullptr);
    // Destroyed only after the editor has let go of it, so the editor never holds a pointer to a
    // deleted session.
    m_session.reset();
}

// The old session ends before the new one is created, so two never write at the same time. With no
// active script the editor is left without a session and the banner stays hidden.
void MainWindow::rebuildSession()
{
    endSession();
    QLabel* banner = m_frame->scriptView()->readOnlyBanner();
    banner->hide();
    if (!m_context->scriptStore().activeScriptId())
        return;
    m_session = std::make_unique<EditorSession>(m_context->scriptStore(), m_context->scheduler(), m_context->scriptWriter());
    connect(m_session.get(), &EditorSession::readOnlyChanged, banner, &QWidget::setVisible);
    // The signal reports later changes only, so the initial state is read directly.
    banner->setVisible(m_session->isReadOnly());
    editor()->attachSession(m_session.get());
}

// Only the open script matters here. If it was removed it is closed, if it was not replaced
// nothing happens, if it has unwritten words they win, and otherwise it is loaded again.
void MainWindow::onScriptsChangedRemotely(const QStringList& replaced, const QStringList& removed)
{
    ScriptStore& script = m_context->scriptStore();
    const std::optional<QString> open = script.activeScriptId();
    if (!open)
        return;
    if (removed.contains(*open)) {
        log::info(QStringLiteral("Sync"), QStringLiteral("Open script %1 was deleted on another device; closing it").arg(*open));
        // Clearing the active script changes its id, and rebuildSession then ends the session
        // through the usual signal.
        script.setActiveScript(std::nullopt, QString(), std::nullopt);
        return;
    }
    if (!replaced.contains(*open))
        return;
    if (m_session && m_session->hasUnwrittenChanges()) {
        // The words typed here are newer than the other device's text: they stay and are pushed, and
        // the other text is kept as a version, as the pull does for stored unpushed text.
        m_context->keepConflictCopyOf(*open);
        // Follows the copy on purpose: the flush writes the local words to the same script, so the
        // other text has to be kept before that.
        m_session->flushPendingWrites();
        return;
    }
    log::info(QStringLiteral("Sync"), QStringLiteral("Open script %1 changed on another device; reloading it").arg(*open));
    // The old session must not write its outdated text over the new one during the load. The id
    // stays the same, so the callback rebuilds the session without waiting for a change of id.
    endSession();
    // Rebuilt either way: after a failed load the editor shows what the store still holds.
    m_context->scriptLoader().loadAndActivateScript(*open, {}, [this](const ScriptLoadResult&) { rebuildSession(); });
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The skeleton goes by the window's width alone. The toolbars, the tree and the trash view
    // follow the frame's own decision, which is read only after the frame has been told the new
    // width.
    const bool compact = width() < AppFrame::CompactBelow;
    m_skeleton->setCompact(compact);
    m_frame->setAvailableWidth(width());
    const bool frameCompact = m_frame->isCompact();
    m_scriptToolbar->setCompact(frameCompact);
    m_formattingToolbar->setCompact(frameCompact);
    m_tree->setCompact(frameCompact);
    m_trashView->setCompact(frameCompact);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Writing is tried first, so changes still present at the next check are ones that could not
    // be written. Only then is the close refused and the question asked.
    if (m_session)
        m_session->flushPendingWrites();
    if (!m_closeAnyway && m_session && m_session->hasUnwrittenChanges()) {
        event->ignore();
        askBeforeLosingChanges();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::askBeforeLosingChanges()
{
    // A further attempt to close while the question is open does not stack a second dialog.
    if (findChild<UnsavedQuitDialog*>())
        return;
    // Empty when the store has no write problem to report.
    const QString reason = m_context->scriptStore().writeHealth().problem().value_or(QString());
    auto* dialog = new UnsavedQuitDialog(reason, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &UnsavedQuitDialog::chosen, this, [this](UnsavedQuitDialog::Choice choice) {
        // Leaves m_closeAnyway unset, so the next attempt to close tries the write and asks again.
        if (choice == UnsavedQuitDialog::Choice::KeepTrying)
            return;
        // An export that did not write a file (it says why) keeps the window open.
        if (choice == UnsavedQuitDialog::Choice::Export && !m_context->scriptExchange().exportScript(ExportFormat::Fountain))
            return;
        if (choice == UnsavedQuitDialog::Choice::Quit)
            log::error(QStringLiteral("Shutdown"), QStringLiteral("Quitting with changes that could not be written"));
        // Set before close(), because closeEvent runs again and would otherwise ask the same
        // question once more.
        m_closeAnyway = true;
        close();
    });
    dialog->open();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MainWindow::retranslate()
{
    if (auto* banner = findChild<QLabel*>(QStringLiteral("databaseBanner")))
        banner->setText(i18n::text(QStringLiteral("frame.banners"), QStringLiteral("noDatabase")));
    // The guest name and the page title contain translated text, so both are worked out again.
    refreshUser();
    refreshPageTitle();
}

} // namespace lumora
