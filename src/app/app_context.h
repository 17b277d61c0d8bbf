#pragma once

#include "ai/scene_generation_flow.h"
#include "app/shutdown_coordinator.h"
#include "common/scheduler.h"
#include "editor/page_layout_preference.h"
#include "editor/script_store.h"
#include "formats/import_result.h"
#include "kit/current_user.h"
#include "kit/local_settings.h"
#include "kit/locale_provider.h"
#include "kit/notifier.h"
#include "projects/search_result.h"
#include "storage/database_provider.h"
#include "sync/backend_settings.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace lumora {

class AIStore;
class AccountSession;
class AccountTransition;
class AuthClient;
class BackendClient;
class BackupFlow;
class FullSync;
class ProfileService;
class SceneGenerationFlow;
class SceneGenerator;
class SecretStore;
class UserStore;
class BackupService;
class CommentController;
class ContentStore;
class DocumentWriter;
class EntityService;
class FirstTimeSetup;
class LastScriptRestorer;
class NoteService;
class PreferencesService;
class ProjectService;
class ProjectsStore;
class SceneColorSetter;
class SceneService;
class SpellService;
class ScriptExchange;
class ScriptContentWriter;
class ScriptIntegration;
class ScriptJournal;
class ScriptLoader;
class ScriptMetadataService;
class ScriptService;
class SearchIndex;
class SearchRunner;
class SearchService;
class ShortcutsStore;
class SyncQueue;
class SyncManager;
class SyncStatusPoller;
struct SyncQueueItem;
class TrashService;
class TitlePageController;
class TrashStore;
class UIStore;

struct AppContextOptions {
    // Null: the context runs its own wall-clock TimerScheduler. A given scheduler (virtual time in tests)
    // outlives the context, and its owner drives time: shutdown() then never waits on an event loop.
    Scheduler* scheduler = nullptr;
    // Empty: the database file in the user data folder.
    DatabaseProvider::Opener openDatabase;
    // Empty: the build's backend with the environment's overrides.
    std::optional<BackendSettings> backend = std::nullopt;
    // Null: the keychain below, falling back to memory where it does not answer (said once in a toast).
    std::shared_ptr<SecretStore> secrets = nullptr;
    // Null: the platform keychain. Tests give one that never answers.
    std::function<std::unique_ptr<SecretStore>()> keychain = nullptr;
    // Null: a full sync that does nothing. A given one outlives the context.
    FullSync* fullSync = nullptr;
    // Empty: the compiled-in catalogues. Tests give one that fails, or one that has every language.
    LocaleProvider::Loader localeLoader = nullptr;
};

// The composition root: builds the services and stores once and hands them out by reference. Every
// accessor is valid from construction on and never null. Construction opens the local database (falling
// back to a throwaway one, so the interface works but keeps nothing, when the real one cannot be opened)
// and wires the stores; boot() establishes the user and loads their data. UI thread only.
class AppContext {
public:
    explicit AppContext(AppContextOptions options = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Once, after the window has connected to the stores: starts the services, establishes the guest,
    // loads the preferences, the project tree (creating the sample project on a first start) and the
    // trash, and reopens the last script. Later calls do nothing.
    void boot();
    // Runs the graceful shutdown (the database closes last, with everything written); safe to call twice.
    // Whoever owns an editor session destroys it first so that its pending words are written.
    void shutdown();

    Scheduler& scheduler() { return *m_scheduler; }
    // On real time, work that can leave the interface thread does; on a given scheduler (virtual time)
    // every step happens when its time is advanced.
    bool usesWorkerThreads() const { return m_ownScheduler != nullptr; }
    const Clock& clock() const { return *m_scheduler; }
    LocalSettings& localSettings() { return *m_settings; }
    // The interface language; boot() loads the chosen one (English until it has loaded).
    LocaleProvider& locale() { return *m_locale; }
    PageLayoutPreference& pageLayout() { return *m_pageLayout; }
    // The spelling checker, its settings and the personal word list ("personal_dictionary.txt" in the
    // user data folder).
    SpellService& spelling() { return *m_spelling; }
    Notifier& notifier() { return m_notifier; }
    ScriptStore& scriptStore() { return m_scriptStore; }
    UIStore& uiStore() { return *m_uiStore; }
    ShortcutsStore& shortcutsStore() { return *m_shortcutsStore; }
    ProjectsStore& projectsStore() { return *m_projectsStore; }
    TrashStore& trashStore() { return *m_trashStore; }
    ScriptLoader& scriptLoader() { return *m_scriptLoader; }
    ShutdownCoordinator& shutdownCoordinator() { return m_shutdown; }
    // Where the editor writes the open script's text and cursor; it also derives the entities, follows
    // the open script with the version tracker and holds the history panel's actions.
    ScriptContentWriter& scriptWriter();
    ScriptIntegration& scriptIntegration() { return *m_integration; }
    // The open script's title page, written 500 ms after the last keystroke.
    TitlePageController& titlePageController() { return *m_titlePage; }
    SceneColorSetter& sceneColors() { return *m_sceneColors; }
    // The more-options menu's imports and exports of the open script.
    ScriptExchange& scriptExchange() { return *m_exchange; }
    // The Backup tab's counts, export and import.
    BackupFlow& backupFlow() { return *m_backupFlow; }
    // A search across the user's scripts and comments; done gets the results on the interface thread,
    // later (a worker thread searches while the context runs on real time) or at once (virtual time).
    void runSearch(const SearchQuery& query, std::function<void(std::vector<SearchResult>)> done);
    SearchService& searchService() { return *m_searchService; }
    // The open script's title as the tree knows it (empty without one).
    QString activeScriptTitle() const;
    // False when the database in the user data folder could not be opened: the session runs on a
    // throwaway database and nothing written is kept.
    bool hasDatabase() const { return m_hasDatabase; }
    // Where the editor keeps the open script's unwritten change; null on a throwaway database.
    ScriptJournal* journal() { return m_journal.get(); }
    // The journal folder beside a database file.
    static QString journalFolderFor(const QString& databasePath);
    // The established user (the anonymous id for the guest); empty before boot() has found one.
    const QString& userId() const { return m_userId; }
    UserStore& userStore() { return *m_userStore; }
    // The sync engine; null when the options brought a full sync of their own.
    SyncManager* syncManager() { return m_syncManager; }
    // The sync state the sidebar shows, polled while a user is signed in.
    SyncStatusPoller& syncStatus() { return *m_syncStatus; }
    // The newest sync queue items for the queue list (at most 25, without their data).
    std::vector<SyncQueueItem> recentSyncQueueItems() const;
    // Whether this build has a backend to sync with.
    bool syncConfigured() const;
    // Keeps the script's stored text as a "Conflict copy" version: for an open script whose unwritten
    // words are about to replace a text that another device wrote. False when it could not be kept.
    bool keepConflictCopyOf(const QString& scriptId);
    AccountSession& accountSession() { return *m_accountSession; }
    AuthClient& authClient() { return *m_authClient; }
    BackendClient& backendClient() { return *m_backendClient; }
    AccountTransition& accountTransition() { return *m_transition; }
    ProfileService& profileService() { return *m_profileService; }
    // AI scenes: the state, and the requests that fill it through the backend's relay.
    AIStore& aiStore() { return *m_aiStore; }
    SceneGenerationFlow& sceneGeneration() { return *m_sceneGeneration; }
    // What an AI request knows of the open script, given its document text; empty without one.
    ScriptForAI scriptForAI(const std::optional<QString>& documentJson) const;
    // The guest's id, created once per installation.
    QString anonymousUserId();
    // Who is writing now (the guest until accounts take over); an unknown user before boot().
    CurrentUserProvider& currentUser() { return m_currentUser; }
    // Saving, recolouring and deleting the open script's comments.
    CommentController& comments() { return *m_comments; }
    void addImportedComments(const std::vector<ImportedComment>& comments);

private:
    void openDatabase(DatabaseProvider::Opener opener);
    void openThrowawayDatabase();
    void buildServices();
    void buildStores();
    void wireStores();
    void registerDatabaseShutdown();
    void buildAccounts(AppContextOptions& options);
    void installSceneGeneration();
    void installSyncStatus();
    void loadUserData(const QString& userId, bool firstTimeSetup = true);
    void reloadTreeAndTrash(const QString& userId);
    void recoverJournal();
    void reportReadOnlyDatabase();

    std::unique_ptr<TimerScheduler> m_ownScheduler;
    Scheduler* m_scheduler;
    std::unique_ptr<LocalSettings> m_settings;
    std::unique_ptr<LocaleProvider> m_locale;
    std::unique_ptr<PageLayoutPreference> m_pageLayout;
    std::unique_ptr<SpellService> m_spelling;
    ShutdownCoordinator m_shutdown;

    std::unique_ptr<QTemporaryDir> m_throwawayDir;
    std::unique_ptr<DatabaseProvider> m_databaseProvider;
    std::shared_ptr<Database> m_database;
    bool m_hasDatabase = false;
    bool m_initFailed = false;

    // Before the services: it outlives the integration that hands it to the sessions.
    std::unique_ptr<ScriptJournal> m_journal;
    std::unique_ptr<SyncQueue> m_syncQueue;
    std::unique_ptr<DocumentWriter> m_documentWriter;
    std::unique_ptr<ContentStore> m_contentStore;
    std::unique_ptr<ProjectService> m_projects;
    std::unique_ptr<ScriptService> m_scripts;
    std::unique_ptr<SceneService> m_scenes;
    std::unique_ptr<EntityService> m_characters;
    std::unique_ptr<EntityService> m_locations;
    std::unique_ptr<EntityService> m_props;
    std::unique_ptr<NoteService> m_notes;
    std::unique_ptr<ScriptMetadataService> m_metadata;
    std::unique_ptr<PreferencesService> m_preferences;
    std::unique_ptr<TrashService> m_trash;

    Notifier m_notifier;
    ScriptStore m_scriptStore;
    std::unique_ptr<ScriptIntegration> m_integration;
    std::unique_ptr<UIStore> m_uiStore;
    std::unique_ptr<ShortcutsStore> m_shortcutsStore;
    std::unique_ptr<ProjectsStore> m_projectsStore;
    std::unique_ptr<TrashStore> m_trashStore;
    std::unique_ptr<ScriptLoader> m_scriptLoader;
    std::unique_ptr<FirstTimeSetup> m_firstTimeSetup;
    std::unique_ptr<LastScriptRestorer> m_restorer;
    std::unique_ptr<TitlePageController> m_titlePage;
    std::unique_ptr<SceneColorSetter> m_sceneColors;
    std::unique_ptr<ScriptExchange> m_exchange;
    std::unique_ptr<BackupService> m_backups;
    std::unique_ptr<BackupFlow> m_backupFlow;
    FixedUserProvider m_currentUser;
    std::unique_ptr<CommentController> m_comments;
    std::unique_ptr<SearchIndex> m_searchIndex;
    std::unique_ptr<SearchService> m_searchService;
    // Last: it goes first, waiting for a search still running over the services above.
    std::unique_ptr<SearchRunner> m_searchRunner;

    std::unique_ptr<BackendClient> m_backendClient;
    std::shared_ptr<SecretStore> m_secrets;
    std::unique_ptr<AuthClient> m_authClient;
    std::unique_ptr<AccountSession> m_accountSession;
    std::unique_ptr<UserStore> m_userStore;
    std::unique_ptr<ProfileService> m_profileService;
    std::unique_ptr<FullSync> m_ownFullSync;
    SyncManager* m_syncManager = nullptr; // the engine, unless the options brought a full sync of their own
    std::function<void(const Record&)> m_keepConflictCopy;
    FullSync* m_fullSync = nullptr;
    std::unique_ptr<AccountTransition> m_transition;
    std::unique_ptr<SyncStatusPoller> m_syncStatus;
    std::unique_ptr<AIStore> m_aiStore;
    std::unique_ptr<SceneGenerator> m_sceneGenerator;
    std::unique_ptr<SceneGenerationFlow> m_sceneGeneration;

    QString m_anonymousId;
    QString m_userId;
    bool m_booted = false;
    bool m_shutDown = false;
};

} // namespace lumora
