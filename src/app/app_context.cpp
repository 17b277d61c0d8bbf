#include "app/app_context.h"

#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "app/account_transition.h"
#include "app/backup_flow.h"
#include "app/journal_recovery.h"
#include "app/last_script_restorer.h"
#include "app/script_exchange.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/paths.h"
#include "kit/i18n.h"
#include "editor/comment_controller.h"
#include "editor/scene_color_setter.h"
#include "editor/spell_service.h"
#include "editor/title_page.h"
#include "editor/title_page_controller.h"
#include "projects/first_time_setup.h"
#include "projects/projects_store.h"
#include "projects/script_integration.h"
#include "projects/script_loader.h"
#include "projects/search_index.h"
#include "projects/search_runner.h"
#include "projects/search_service.h"
#include "projects/trash_store.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"
#include "storage/backup_service.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/sync_queue_item.h"
#include "storage/document_writer.h"
#include "storage/entity_service.h"
#include "storage/note_service.h"
#include "storage/preferences_service.h"
#include "storage/project_service.h"
#include "storage/record_access.h"
#include "storage/scene_service.h"
#include "storage/script_metadata_service.h"
#include "storage/script_journal.h"
#include "storage/script_service.h"
#include "storage/sync_queue.h"
#include "sync/llm_proxy.h"
#include "storage/trash_service.h"
#include "sync/account_rekey.h"
#include "sync/account_session.h"
#include "sync/auth_client.h"
#include "sync/backend_client.h"
#include "sync/conflict_copy.h"
#include "sync/full_sync.h"
#include "sync/ownership_transfer.h"
#include "sync/profile_service.h"
#include "sync/secret_store.h"
#include "sync/sync_manager.h"
#include "sync/sync_status.h"
#include "sync/sync_status_poller.h"
#include "sync/user_store.h"

#include <QDir>
#include <QFileInfo>
#include <QEventLoop>

namespace lumora {

namespace {
const QString kInit = QStringLiteral("Init");

SpellService::Options spellingOptions()
{
    SpellService::Options options;
    const QString dir = userDataDir();
    if (!dir.isEmpty())
        options.personalWordsPath = QDir(dir).filePath(QStringLiteral("personal_dictionary.txt"));
    return options;
}
} // namespace

AppContext::AppContext(AppContextOptions options)
    : m_ownScheduler(options.scheduler ? nullptr : std::make_unique<TimerScheduler>()),
      m_scheduler(options.scheduler ? options.scheduler : m_ownScheduler.get()),
      m_settings(std::make_unique<LocalSettings>(userDataDir())),
      m_locale(std::make_unique<LocaleProvider>(*m_settings, *m_scheduler,
                                                LocaleProvider::Options{std::move(options.localeLoader), {}})),
      m_pageLayout(std::make_unique<PageLayoutPreference>(*m_settings)),
      m_spelling(std::make_unique<SpellService>(*m_settings, spellingOptions())),
      m_shutdown(*m_scheduler)
{
    log::info(kInit, QStringLiteral("Initializing App..."));
    openDatabase(std::move(options.openDatabase));
    buildServices();
    buildStores();
    wireStores();
    buildAccounts(options);
}

AppContext::~AppContext()
{
    // Whoever destroys the context without shutting it down first may have half-destroyed views still
    // connected to the stores: the last writes happen, but nobody is told about them.
    const std::initializer_list<QObject*> stores = {&m_notifier,         &m_scriptStore,         m_integration.get(),
                                                    m_uiStore.get(),     m_shortcutsStore.get(), m_projectsStore.get(),
                                                    m_trashStore.get(), m_scriptLoader.get(),
                                                    m_userStore.get()};
    for (QObject* store : stores)
        store->blockSignals(true);
    shutdown();
}

void AppContext::openDatabase(DatabaseProvider::Opener opener)
{
    m_databaseProvider = opener ? std::make_unique<DatabaseProvider>(std::move(opener))
                                : std::make_unique<DatabaseProvider>(static_cast<const Clock&>(*m_scheduler));
    try {
        m_database = m_databaseProvider->getDatabase();
        m_hasDatabase = true;
        registerDatabaseShutdown();
        return;
    } catch (const Error& e) {
        log::error(kInit, QStringLiteral("Error initializing App: ") + e.message());
    }
    m_initFailed = true;
    openThrowawayDatabase();
}

// The interface stays whole without the real database: the same stores run on a database in a temporary
// folder that goes away with the session, and the window says that nothing will be kept.
void AppContext::openThrowawayDatabase()
{
    m_throwawayDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumora-unsaved-XXXXXX"));
    const QString path = m_throwawayDir->filePath(QStringLiteral("lumora.db"));
    const Clock& clock = *m_scheduler;
    m_databaseProvider = std::make_unique<DatabaseProvider>([path, &clock] { return Database::open(path, clock); });
    // Without even a temporary database nothing can run; the error goes to the caller of the constructor.
    m_database = m_databaseProvider->getDatabase();
    log::warn(kInit, QStringLiteral("Working on a temporary database; nothing written in this session is kept"));
    registerDatabaseShutdown();
}

void AppContext::registerDatabaseShutdown()
{
    m_shutdown.registerHandler([this](const ShutdownCoordinator::Completion& done) {
        // No queue run may start on a closing database; what is queued waits for the next start.
        if (m_syncManager)
            m_syncManager->stop();
        if (m_syncStatus)
            m_syncStatus->setSignedIn(false);
        if (m_syncQueue)
            m_syncQueue->flush(); // buffered sync items belong in the file before it closes
        const bool closed = m_databaseProvider->closeForShutdown();
        done(closed, closed ? QString() : QStringLiteral("the database did not close"));
    });
}

void AppContext::buildServices()
{
    Database& db = *m_database;
    m_syncQueue = std::make_unique<SyncQueue>(db, *m_scheduler, [this] { return anonymousUserId(); });
    m_documentWriter = std::make_unique<DocumentWriter>(db, *m_syncQueue, *m_scheduler);
    m_contentStore = std::make_unique<ContentStore>(*m_documentWriter, *m_scheduler);
    const RecordAccess access{db, *m_documentWriter, *m_syncQueue, *m_scheduler};
    m_projects = std::make_unique<ProjectService>(access, [this](const QString& id) { return id == anonymousUserId(); });
    m_scripts = std::make_unique<ScriptService>(access, *m_contentStore);
    m_scenes = std::make_unique<SceneService>(access);
    m_characters = std::make_unique<EntityService>(access, EntityService::Kind::Character);
    m_locations = std::make_unique<EntityService>(access, EntityService::Kind::Location);
    m_props = std::make_unique<EntityService>(access, EntityService::Kind::Prop);
    m_notes = std::make_unique<NoteService>(access);
    m_metadata = std::make_unique<ScriptMetadataService>(access);
    m_preferences = std::make_unique<PreferencesService>(access);
    m_trash = std::make_unique<TrashService>(access, *m_contentStore);
    m_integration = std::make_unique<ScriptIntegration>(access, *m_contentStore, m_scriptStore, *m_scheduler,
                                                        [this] { return m_userId; });
    // A throwaway database keeps nothing, and neither would a journal beside it.
    if (m_hasDatabase) {
        m_journal = std::make_unique<ScriptJournal>(journalFolderFor(m_database->path()));
        m_integration->setJournal(m_journal.get());
    }
    // On real time the derivation's calculation and a save's compression leave the interface thread; a
    // given scheduler drives virtual time, where every step must happen when its time is advanced.
    if (m_ownScheduler)
        m_integration->useWorkerThreads(true);
}

void AppContext::buildStores()
{
    m_uiStore = std::make_unique<UIStore>(UIStore::Dependencies{
        m_preferences.get(), [this] { return m_scriptStore.activeScriptId(); }, *m_scheduler, *m_scheduler});
    m_shortcutsStore = std::make_unique<ShortcutsStore>(currentShortcutPlatform());
    m_shortcutsStore->setSaveHook([this] { m_uiStore->savePreferences(); });
    m_uiStore->setShortcutsStore(m_shortcutsStore.get());
    m_uiStore->setWriteHealth(&m_scriptStore.writeHealth());
    m_projectsStore = std::make_unique<ProjectsStore>(
        ProjectsServices{*m_projects, *m_scripts, *m_scenes, *m_characters, *m_locations, *m_props, *m_trash},
        m_scriptStore, *m_uiStore);
    m_trashStore = std::make_unique<TrashStore>(TrashServices{*m_projects, *m_scripts, *m_trash}, *m_projectsStore,
                                                m_scriptStore);
    m_scriptLoader = std::make_unique<ScriptLoader>(
        ScriptLoaderServices{*m_database, *m_scripts, *m_metadata, *m_scenes, *m_notes}, *m_projectsStore,
        m_scriptStore, *m_uiStore, *m_scheduler);
    m_firstTimeSetup = std::make_unique<FirstTimeSetup>(*m_projects, *m_scripts, *m_projectsStore, *m_scriptLoader,
                                                        m_scriptStore, *m_uiStore);
    m_integration->setProjectsStore(m_projectsStore.get());
    m_restorer = std::make_unique<LastScriptRestorer>(*m_projectsStore, *m_uiStore, m_scriptStore, *m_scriptLoader);
    m_titlePage = std::make_unique<TitlePageController>(m_scriptStore, *m_metadata, *m_scheduler);
    m_sceneColors = std::make_unique<SceneColorSetter>(m_scriptStore, *m_scenes);
    m_comments = std::make_unique<CommentController>(m_scriptStore, *m_notes, m_currentUser, *m_scheduler);
    m_exchange = std::make_unique<ScriptExchange>(ScriptExchange::Dependencies{
        m_scriptStore, m_notifier, Downloads(), [this] { return activeScriptTitle(); },
        [this]() -> std::optional<TitlePageFields> {
            const std::optional<ScriptTitlePage>& page = m_scriptStore.titlePage();
            if (!page)
                return std::nullopt;
            return TitlePageFields{page->title, page->author, page->writtenBy, page->basedOn,
                                   page->contactInfo, page->draftDate, page->copyright};
        },
        [this](const TitlePageFields& fields) {
            return m_titlePage->replaceTitlePage(ScriptTitlePage{fields.title, fields.author, fields.writtenBy,
                                                                 fields.basedOn, fields.draftDate, fields.copyright,
                                                                 fields.contactInfo});
        },
        m_settings.get(), m_scheduler, [this] { return m_pageLayout->options(); },
        [this](const std::vector<ImportedComment>& comments) { addImportedComments(comments); }});
    m_backups = std::make_unique<BackupService>(*m_database, *m_scheduler, m_contentStore.get());
    m_searchIndex = std::make_unique<SearchIndex>(*m_database);
    m_searchService = std::make_unique<SearchService>(*m_database, *m_searchIndex);
    m_searchRunner = std::make_unique<SearchRunner>(*m_searchService, *m_searchIndex);
    m_backupFlow = std::make_unique<BackupFlow>(BackupFlow::Dependencies{
        *m_backups, *m_settings, m_notifier, *m_scheduler, Downloads(), [this] {
            // What an import changed reaches the sidebar and the trash; the open script keeps its editor.
            if (!m_userId.isEmpty()) {
                m_projectsStore->loadProjectsFromDB(m_userId);
                m_trashStore->loadTrash(m_userId);
            }
        }});
}

void AppContext::addImportedComments(const std::vector<ImportedComment>& comments)
{
    // Notes of an imported file are yellow comments of whoever imported it.
    for (const ImportedComment& c : comments)
        m_comments->addNote(c.commentId, c.text, QStringLiteral("yellow"));
}

QString AppContext::activeScriptTitle() const
{
    const std::optional<QString>& id = m_scriptStore.activeScriptId();
    const ScriptNode* script = id ? m_projectsStore->findScript(*id) : nullptr;
    return script ? script->title : QString();
}

void AppContext::wireStores()
{
    m_projectsStore->setScriptOpener([this](const QString& id) { m_scriptLoader->openScript(id); });
    m_uiStore->setOnLeaveScriptView([this] {
        m_projectsStore->setActiveItemId(std::nullopt);
        m_scriptStore.setActiveScript(std::nullopt, QString(), std::nullopt);
    });
    // The preferences remember the open script, so the next start reopens it.
    QObject::connect(&m_scriptStore, &ScriptStore::activeScriptIdChanged, m_uiStore.get(),
                     [this](const std::optional<QString>& id) {
                         if (id && !m_userId.isEmpty())
                             m_uiStore->savePreferences();
                     });
}

void AppContext::boot()
{
    if (m_booted)
        return;
    m_booted = true;
    // The window is up in English; the chosen language follows as soon as it has loaded.
    m_locale->start();
    // The record services, the content store and the sync queue are ready as built; the sync engine and
    // the connection monitor join here once they exist.
    if (!m_initFailed)
        log::info(kInit, QStringLiteral("App initialized successfully"));
    reportReadOnlyDatabase();
    // Before any script opens, so that the one reopened shows the words the journal kept.
    recoverJournal();
    m_userStore->initializeUser();
    // Scripts of an older database, or written by another program, get their search texts meanwhile.
    if (m_ownScheduler)
        m_searchRunner->warmUp();
}

void AppContext::runSearch(const SearchQuery& query, std::function<void(std::vector<SearchResult>)> done)
{
    if (m_ownScheduler)
        m_searchRunner->run(query, std::move(done));
    else
        done(m_searchService->search(query));
}

void AppContext::buildAccounts(AppContextOptions& options)
{
    m_backendClient = std::make_unique<BackendClient>(
        options.backend ? *options.backend : BackendSettings::fromBuildAndEnvironment(), *m_scheduler);
    m_secrets = options.secrets;
    if (!m_secrets)
        m_secrets = std::make_shared<FallbackSecretStore>(
            options.keychain ? options.keychain() : std::make_unique<KeychainSecretStore>(QStringLiteral("Lumora")), [this] {
                m_notifier.info(i18n::text(QStringLiteral("toasts.auth"), QStringLiteral("keychainUnavailable")));
            });
    m_authClient = std::make_unique<AuthClient>(*m_backendClient, *m_secrets);
    AccountSession::Dependencies session{*m_authClient, *m_settings, *m_scheduler, [this] { return anonymousUserId(); }};
    // A session the backend just validated proves it reachable: the reconnection back-off starts over.
    session.onSessionValidated = [this] {
        if (m_syncManager)
            m_syncManager->monitor().resetFailedAttempts();
    };
    m_accountSession = std::make_unique<AccountSession>(std::move(session));
    m_userStore = std::make_unique<UserStore>(*m_accountSession);
    m_profileService = std::make_unique<ProfileService>(*m_authClient, *m_userStore, *m_accountSession,
                                                        [this] { m_fullSync->requestConnectionCheck(); });
    m_userStore->setProfileUpdater([this](const nlohmann::json& data, std::function<void(bool, const QString&)> done) {
        m_profileService->updateUserProfile(data, [done = std::move(done)](const ProfileResult& r) { done(r.success, r.error); });
    });
    m_keepConflictCopy = conflictCopyKeeper(m_integration->versions(), *m_contentStore, [this] { return m_userId; });
    if (!options.fullSync) {
        auto manager = std::make_unique<SyncManager>(
            SyncEngine::Dependencies{*m_database, *m_syncQueue, *m_authClient, *m_scheduler, [this] { return anonymousUserId(); }},
            m_keepConflictCopy);
        m_syncManager = manager.get();
        // The pull writes past the content cache: what it holds of those scripts is stale now.
        QObject::connect(m_syncManager, &SyncManager::scriptsChangedRemotely, m_syncManager,
                         [this](const QStringList& replaced, const QStringList& removed) {
                             for (const QString& id : replaced + removed)
                                 m_contentStore->invalidate(id);
                         });
        m_ownFullSync = std::move(manager);
        m_syncManager->start();
    }
    m_fullSync = options.fullSync ? options.fullSync : m_ownFullSync.get();
    // The id the services stamp on what they write follows the user before any data of theirs loads.
    QObject::connect(m_userStore.get(), &UserStore::currentUserChanged, m_userStore.get(),
                     [this](const std::optional<AppUser>&, const AppUser& user) {
                         m_userId = user.id;
                         m_currentUser.setCurrentUser(CurrentUser{user.id, user.name, user.avatarUrl});
                     });
    m_transition = std::make_unique<AccountTransition>(AccountTransition::Dependencies{
        *m_userStore, *m_fullSync, m_notifier, *m_scheduler, [this] { return m_backendClient->isConfigured(); },
        [this](const QString& id, bool setup) { loadUserData(id, setup); },
        [this](const QString& id) { reloadTreeAndTrash(id); },
        [this](const QString& id) { m_uiStore->takeOverForUser(id); },
        [this](const QString& id, const QString& name) {
            // What the editor still holds belongs in the records before they change hands.
            m_uiStore->savePreferences();
            // An open script that is about to get a new id closes first: its session writes what it
            // still holds under the id the record has now.
            const std::optional<QString> open = m_scriptStore.activeScriptId();
            if (open && scriptMovesOnHandOver(*m_database, *open, id))
                m_scriptStore.setActiveScript(std::nullopt, QString(), std::nullopt);
            m_syncQueue->flush();
            return transferDataOwnership(*m_database, *m_syncQueue, *m_scheduler, id, anonymousUserId(), name);
        }});
    installSceneGeneration();
    installSyncStatus();
}

void AppContext::installSyncStatus()
{
    m_syncStatus = std::make_unique<SyncStatusPoller>(SyncStatusPoller::Dependencies{*m_scheduler, m_notifier, [this] {
        SyncManager* sync = m_syncManager;
        return readSyncStatus(*m_database, sync ? sync->engine().connectionState() : ConnectionState::Unknown,
                              sync && sync->engine().isProcessing(), sync && sync->fullSyncInProgress());
    }});
    auto follow = [this] {
        const UserState& state = m_userStore->state();
        m_syncStatus->setSignedIn(!m_shutDown && !state.isLoadingUser && state.isAuthenticated && state.currentUser);
    };
    QObject::connect(m_userStore.get(), &UserStore::changed, m_syncStatus.get(), follow);
    follow();
    if (!m_syncManager)
        return;
    // The connection monitor is how the program hears of the network: only a real change between
    // reachable and not is said, never the first answer at start.
    QObject::connect(&m_syncManager->monitor(), &ConnectionMonitor::stateChanged, m_syncStatus.get(),
                     [this](ConnectionState previous, ConnectionState current) {
                         if (previous == ConnectionState::Offline && isConnected(current))
                             m_syncStatus->networkOnline();
                         else if (isConnected(previous) && current == ConnectionState::Offline)
                             m_syncStatus->networkOffline();
                     });
}

std::vector<SyncQueueItem> AppContext::recentSyncQueueItems() const
{
    return readRecentQueueItems(*m_database);
}

bool AppContext::syncConfigured() const
{
    return m_backendClient->isConfigured();
}

bool AppContext::keepConflictCopyOf(const QString& scriptId)
{
    try {
        if (const std::optional<Record> script = m_database->findById(Collection::Scripts, scriptId))
            m_keepConflictCopy(*script);
        return true;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Sync"), QStringLiteral("Could not keep a conflict copy of %1: %2").arg(scriptId, QString::fromUtf8(e.what())));
        return false;
    }
}

void AppContext::installSceneGeneration()
{
    m_aiStore = std::make_unique<AIStore>([this] { return m_userStore->state().isAuthenticated; },
                                          [this] { m_userStore->setShowAuthDialog(true); });
    m_sceneGenerator = std::make_unique<SceneGenerator>(
        [this](const LLMProxyRequest& request, std::function<void(const LLMProxyResult&)> done) {
            if (!m_backendClient->isConfigured())
                return done(LLMProxyResult{false, QStringLiteral("Supabase not configured"), nullptr});
            callLLMProxy(*m_authClient, request, std::move(done));
        });
    // The stored text until the main window hands in the live editor's.
    m_sceneGeneration = std::make_unique<SceneGenerationFlow>(*m_aiStore, *m_sceneGenerator, m_notifier, *m_scheduler,
                                                              [this] { return scriptForAI(m_scriptStore.editorContent()); });
}

ScriptForAI AppContext::scriptForAI(const std::optional<QString>& documentJson) const
{
    ScriptForAI script;
    if (!m_scriptStore.activeScriptId())
        return script;
    script.documentJson = documentJson;
    for (const CharacterEntity& c : m_scriptStore.characters())
        script.characters.append(c.name);
    for (const LocationEntity& l : m_scriptStore.locations())
        script.locations.append(l.name);
    return script;
}

QString AppContext::journalFolderFor(const QString& databasePath)
{
    return QFileInfo(databasePath).dir().filePath(QStringLiteral("journal"));
}

void AppContext::recoverJournal()
{
    if (!m_journal)
        return;
    const JournalRecoveryResult result = lumora::recoverJournal(*m_journal, *m_database, *m_contentStore);
    if (!result.recoveredScriptIds.isEmpty())
        m_notifier.success(i18n::text(QStringLiteral("frame.journal"), QStringLiteral("recovered")));
}

void AppContext::reportReadOnlyDatabase()
{
    if (m_hasDatabase && m_database->isReadOnly()) {
        log::error(kInit, QStringLiteral("The database is read-only: ") + m_database->path());
        m_scriptStore.writeHealth().failed(WriteHealth::Database,
                                           i18n::text(QStringLiteral("frame.saveBanner"), QStringLiteral("readOnly")));
    }
}

void AppContext::loadUserData(const QString& userId, bool firstTimeSetup)
{
    m_restorer->arm();
    // The preferences come first: the tree is built in the order lists they hold.
    m_uiStore->loadPreferencesFromDB(userId);
    m_projectsStore->loadProjectsFromDB(userId);
    if (firstTimeSetup) {
        try {
            m_firstTimeSetup->run(userId);
        } catch (const std::exception&) {
            // Logged by the setup; the writer starts with an empty tree and can create a project.
        }
    }
    m_trashStore->loadTrash(userId);
}

void AppContext::reloadTreeAndTrash(const QString& userId)
{
    m_restorer->arm();
    m_projectsStore->loadProjectsFromDB(userId);
    m_trashStore->loadTrash(userId);
}

ScriptContentWriter& AppContext::scriptWriter()
{
    return *m_integration;
}

QString AppContext::anonymousUserId()
{
    // Kept once known: where the settings cannot be written, every call would otherwise make a new guest.
    if (!m_anonymousId.isEmpty())
        return m_anonymousId;
    m_anonymousId = storedAnonymousUserId(*m_settings);
    return m_anonymousId;
}

void AppContext::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A tree order change still waiting for its delay is in the state already; writing the whole record
    // now keeps it.
    m_uiStore->savePreferences();
    // The sessions have written their last words; the lists derived from them and a title page edit
    // still in its delay are stored before the close.
    m_integration->flushDerivation();
    m_titlePage->flush();
    // Shared with the completion, which may come after this function has returned (a given scheduler).
    struct Wait {
        bool finished = false;
        QEventLoop* loop = nullptr;
    };
    auto wait = std::make_shared<Wait>();
    const bool started = m_shutdown.shutdown([wait] {
        wait->finished = true;
        if (wait->loop)
            wait->loop->quit();
    });
    // The owner of a given scheduler drives its time; waiting here would never end.
    if (!started || wait->finished || !m_ownScheduler)
        return;
    // Handlers that finish later report through the event loop, and the 5000 ms limit runs on the same
    // loop, so this wait always ends.
    QEventLoop loop;
    wait->loop = &loop;
    loop.exec();
    wait->loop = nullptr;
}

} // namespace lumora
