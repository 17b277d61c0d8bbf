/*
 * Waits for the project tree and the preferences, which may finish in either order, and then
 * decides once whether to reopen the remembered script. Every signal leads to check(), which
 * returns until arm() has been called and both loads are done.
 */
#include "app/last_script_restorer.h"

#include "common/log.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "state/ui_store.h"

namespace lumora {

namespace {
const QString kTag = QStringLiteral("StatePersistence");
}

LastScriptRestorer::LastScriptRestorer(ProjectsStore& projects, UIStore& ui, ScriptStore& scriptStore,
                                       ScriptLoader& loader, QObject* parent)
    : QObject(parent), m_projects(projects), m_ui(ui), m_scriptStore(scriptStore), m_loader(loader)
{
    connect(&m_projects, &ProjectsStore::isLoadingProjectsChanged, this, [this](bool loading) {
        if (loading)
            return;
        m_treeLoaded = true;
        check();
    });
    connect(&m_ui, &UIStore::preferencesLoadedChanged, this, [this] { check(); });
    connect(&m_scriptStore, &ScriptStore::activeScriptIdChanged, this, [this] { check(); });
}

void LastScriptRestorer::arm()
{
    m_armed = true;
    // A tree loaded before this call, such as the previous user's, must not count; only the next
    // end of loading does.
    m_treeLoaded = false;
}

void LastScriptRestorer::check()
{
    if (!m_armed || !m_treeLoaded || !m_ui.state().preferencesLoaded)
        return;
    // The decision is taken once: whatever the preferences say now is what this user left.
    m_armed = false;
    const std::optional<QString> last = m_ui.state().lastActiveScriptId;
    // With a script already open the remembered id is left alone, not cleared.
    if (!last || last->isEmpty() || m_scriptStore.activeScriptId())
        return;
    if (m_projects.privateProjects().empty() && m_projects.publicProjects().empty()) {
        log::info(kTag, QStringLiteral("No projects found - clearing lastActiveScriptId"));
        m_ui.clearLastActiveScript();
        return;
    }
    if (!m_projects.scriptExists(*last)) {
        log::info(kTag, QStringLiteral("Script %1 not found in loaded projects (may be deleted)").arg(*last));
        m_ui.clearLastActiveScript();
        return;
    }
    restore(*last);
}

void LastScriptRestorer::restore(const QString& scriptId)
{
    log::info(kTag, QStringLiteral("Restoring active script: %1").arg(scriptId));
    // A real failure forgets the id, so the next start does not try the same script again.
    m_loader.openScript(scriptId, [this](const ScriptLoadResult& result) {
        // A newer request took over; the remembered script may well be the one it opens.
        if (result.success || result.cancelled)
            return;
        m_ui.clearLastActiveScript();
    });
}

} // namespace lumora
