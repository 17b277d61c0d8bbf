#pragma once

#include "app/draft_script_writer.h"
#include "app/local_settings.h"
#include "common/scheduler.h"
#include "editor/script_store.h"

#include <memory>

namespace lumora {

class ContentStore;
class Database;
class DatabaseProvider;
class DocumentWriter;
class ProjectService;
class ScriptService;
class StoredScriptWriter;
class SyncQueue;

// The composition root: builds the services and stores once and hands them out by reference.
class AppContext {
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Scheduler& scheduler() { return m_scheduler; }
    ScriptStore& scriptStore() { return m_scriptStore; }
    // Where the editor writes: the script records, or memory when the database could not be opened.
    ScriptContentWriter& scriptWriter();
    bool hasDatabase() const { return m_database != nullptr; }

    // The guest's id, created once per installation.
    QString anonymousUserId();
    // Opens the most recently changed script of the guest; on a first start creates the sample project
    // and script first. Without a database, opens the bundled sample in memory.
    void openLastScript();
    // Writes what is still buffered and closes the database; safe to call twice.
    void shutdown();

private:
    void openDatabase();
    QString createSampleScript(const QString& userId);
    void openSampleInMemory();

    TimerScheduler m_scheduler;
    ScriptStore m_scriptStore;
    DraftScriptWriter m_draftWriter;
    std::unique_ptr<LocalSettings> m_settings;
    std::unique_ptr<DatabaseProvider> m_databaseProvider;
    std::shared_ptr<Database> m_database;
    std::unique_ptr<SyncQueue> m_syncQueue;
    std::unique_ptr<DocumentWriter> m_documentWriter;
    std::unique_ptr<ContentStore> m_contentStore;
    std::unique_ptr<ProjectService> m_projects;
    std::unique_ptr<ScriptService> m_scripts;
    std::unique_ptr<StoredScriptWriter> m_storedWriter;
};

} // namespace lumora
