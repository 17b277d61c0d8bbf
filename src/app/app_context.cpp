#include "app/app_context.h"

#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/paths.h"
#include "projects/first_time_setup.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/database_provider.h"
#include "storage/document_writer.h"
#include "storage/project_service.h"
#include "storage/record_access.h"
#include "storage/script_service.h"
#include "storage/stored_script_writer.h"
#include "storage/sync_queue.h"

#include <QFile>

namespace lumora {

namespace {
const QString kAnonymousIdKey = QStringLiteral("lumora_anonymous_user_id");
}

AppContext::AppContext()
{
    const QString dataDir = userDataDir();
    m_settings = std::make_unique<LocalSettings>(dataDir);
    openDatabase();
}

AppContext::~AppContext()
{
    shutdown();
}

void AppContext::openDatabase()
{
    m_databaseProvider = std::make_unique<DatabaseProvider>(m_scheduler);
    try {
        m_database = m_databaseProvider->getDatabase();
    } catch (const Error& e) {
        log::error(QStringLiteral("Init"), QStringLiteral("Database unavailable, working in memory: ") + e.message());
        return;
    }
    m_syncQueue = std::make_unique<SyncQueue>(*m_database, m_scheduler, [this] { return anonymousUserId(); });
    m_documentWriter = std::make_unique<DocumentWriter>(*m_database, *m_syncQueue, m_scheduler);
    m_contentStore = std::make_unique<ContentStore>(*m_documentWriter, m_scheduler);
    const RecordAccess access{*m_database, *m_documentWriter, *m_syncQueue, m_scheduler};
    m_projects = std::make_unique<ProjectService>(access, [this](const QString& id) { return id == anonymousUserId(); });
    m_scripts = std::make_unique<ScriptService>(access, *m_contentStore);
    m_storedWriter = std::make_unique<StoredScriptWriter>(*m_contentStore, *m_documentWriter);
}

ScriptContentWriter& AppContext::scriptWriter()
{
    if (m_storedWriter)
        return *m_storedWriter;
    return m_draftWriter;
}

QString AppContext::anonymousUserId()
{
    QString id = m_settings->value(kAnonymousIdKey);
    if (id.isEmpty()) {
        id = generateId(QStringLiteral("user"));
        m_settings->setValue(kAnonymousIdKey, id);
        log::info(QStringLiteral("Auth"), QStringLiteral("Created new anonymous user ID: ") + id);
    }
    return id;
}

QString AppContext::createSampleScript(const QString& userId)
{
    Record project = Record::object();
    const QString projectId = generateId(QStringLiteral("project"));
    project["id"] = projectId;
    project["name"] = FirstTimeSetup::PROJECT_NAME;
    project["isPrivate"] = true;
    project["userId"] = userId;
    m_projects->saveProject(project);
    Record script = Record::object();
    const QString scriptId = generateId(QStringLiteral("script"));
    script["id"] = scriptId;
    script["title"] = FirstTimeSetup::SCRIPT_TITLE;
    script["projectId"] = projectId;
    script["content"] = FirstTimeSetup::sampleDocument();
    m_scripts->saveScript(script);
    return scriptId;
}

void AppContext::openLastScript()
{
    if (!m_database) {
        openSampleInMemory();
        return;
    }
    // Until the frame keeps the last active script in the preferences, the most recently changed one
    // is the one the writer left.
    const QString userId = anonymousUserId();
    std::optional<Record> latest;
    try {
        for (const Record& project : m_projects->listProjects(userId)) {
            for (const Record& script : m_scripts->listScripts(stringField(project, "id"))) {
                if (!latest || intField(script, "localModifiedAt") > intField(*latest, "localModifiedAt"))
                    latest = script;
            }
        }
        QString scriptId = latest ? stringField(*latest, "id") : createSampleScript(userId);
        const std::optional<Record> script = m_scripts->loadScript(scriptId);
        if (!script) {
            openSampleInMemory();
            return;
        }
        m_scriptStore.setActiveScript(scriptId, stringField(*script, "content"), optionalString(*script, "cursorPosition"));
    } catch (const Error& e) {
        log::error(QStringLiteral("Init"), QStringLiteral("Could not open the last script: ") + e.message());
        openSampleInMemory();
    }
}

void AppContext::openSampleInMemory()
{
    m_storedWriter.reset(); // nothing of the in-memory sample may reach a record
    m_scriptStore.setActiveScript(QStringLiteral("script-sample"), FirstTimeSetup::sampleDocument(), std::nullopt);
}

void AppContext::shutdown()
{
    if (!m_databaseProvider)
        return;
    m_storedWriter.reset();
    m_scripts.reset();
    m_projects.reset();
    m_contentStore.reset();
    m_documentWriter.reset();
    m_syncQueue.reset(); // writes what is still buffered
    m_database.reset();
    m_databaseProvider->closeForShutdown();
    m_databaseProvider.reset();
}

} // namespace lumora
