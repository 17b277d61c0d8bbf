/*
 * Sets up a sample project for a user whose project list is empty. run() saves the project and its
 * empty script, adds both to the sidebar tree and then opens the script through the loader. The
 * sample text is not part of the saved record: it enters the editor in the loader's callback, once
 * the script is open.
 */
#include "projects/first_time_setup.h"

#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "editor/script_store.h"
#include "formats/fountain_reader.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "state/tree_ui_state.h"
#include "storage/project_service.h"
#include "storage/script_service.h"

#include <QFile>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("FirstTimeSetup");

} // namespace

FirstTimeSetup::FirstTimeSetup(ProjectService& projects, ScriptService& scripts, ProjectsStore& projectsStore,
                               ScriptLoader& loader, ScriptStore& scriptStore, TreeUiState& ui)
    : m_projects(projects),
      m_scripts(scripts),
      m_projectsStore(projectsStore),
      m_loader(loader),
      m_scriptStore(scriptStore),
      m_ui(ui)
{
}

QString FirstTimeSetup::sampleDocument()
{
    QFile file(SAMPLE_RESOURCE);
    if (!file.open(QIODevice::ReadOnly)) {
        log::warn(kTag, QStringLiteral("The sample screenplay %1 is missing").arg(SAMPLE_RESOURCE));
        return {};
    }
    // Converted from Fountain text to the editor's document form, so run() can pass it on as it
    // is.
    return parseFountainText(QString::fromUtf8(file.readAll()));
}

bool FirstTimeSetup::run(const QString& anonymousUserId)
{
    if (!m_projects.listProjects(anonymousUserId).empty()) {
        log::info(kTag, QStringLiteral("Returning user, skipping sample project creation"));
        return false;
    }
    log::info(kTag, QStringLiteral("First-time user detected, creating sample project..."));
    try {
        const QString projectId = generateId(QStringLiteral("project"));
        Record project = Record::object();
        project["id"] = projectId;
        project["name"] = PROJECT_NAME;
        project["isPrivate"] = true;
        project["userId"] = anonymousUserId;
        m_projects.saveProject(project);

        const QString scriptId = generateId(QStringLiteral("script"));
        Record script = Record::object();
        script["id"] = scriptId;
        script["title"] = SCRIPT_TITLE;
        // Empty on purpose: the callback below supplies the text as an import.
        script["content"] = QString();
        script["projectId"] = projectId;
        m_scripts.saveScript(script);

        ScriptNode scriptNode;
        scriptNode.id = scriptId;
        scriptNode.title = SCRIPT_TITLE;
        m_projectsStore.addProjectNode(ProjectNode{projectId, PROJECT_NAME, {scriptNode}}, true);
        // toggle() would close a project that is already open, hence the check.
        if (!m_ui.isOpen(TreeUiState::Node::Project, projectId))
            m_ui.toggle(TreeUiState::Node::Project, projectId);

        // Read before the opening and captured by value, so the callback needs nothing from this
        // call's stack.
        const QString sample = sampleDocument();
        m_loader.openScript(scriptId, [this, scriptId, sample](const ScriptLoadResult& result) {
            if (!result.success) {
                // A cancelled load is an expected outcome and is not logged as an error.
                if (!result.cancelled)
                    log::error(kTag, QStringLiteral("Error creating sample project: ") + result.error);
                return;
            }
            // If another script has become active by now, setting the content would overwrite that
            // script's text. An empty sample leaves the new script blank.
            if (sample.isEmpty() || m_scriptStore.activeScriptId() != scriptId)
                return;
            m_scriptStore.setEditorContent(sample);
            m_scriptStore.setImportContent(sample);
        });
        // True means that the records and the tree row were made; a load that fails later is only
        // logged.
        return true;
    } catch (const Error& e) {
        // Both handlers log and rethrow, and differ only in how the message is read.
        log::error(kTag, QStringLiteral("Error creating sample project: ") + e.message());
        throw;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error creating sample project: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

} // namespace lumora
