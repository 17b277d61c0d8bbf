/*
 * Holds the trash lists, the selection and the script preview in memory and keeps them in step
 * with the storage services. loadTrash rebuilds both lists from storage, while the restore and
 * delete actions call the service first and edit the lists only once it has succeeded. The drop
 * helpers change memory without emitting trashChanged, so the calling action emits it after its
 * edits. Restores then have the projects store reload its tree.
 */
#include "projects/trash_store.h"

#include "common/log.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"
#include "storage/project_service.h"
#include "storage/script_service.h"
#include "storage/trash_service.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("TrashStore");

TrashedScriptEntry scriptEntry(const Record& r)
{
    return TrashedScriptEntry{recordId(r), stringField(r, "title"), stringField(r, "projectId"),
                              intField(r, "deletedAt")};
}

} // namespace

TrashStore::TrashStore(TrashServices services, ProjectsStore& projectsStore, ScriptStore& scriptStore,
                       QObject* parent)
    : QObject(parent), m_services(services), m_projectsStore(projectsStore), m_scriptStore(scriptStore)
{
    // Passing this as the context object ends the connection when the store is destroyed, so the
    // lambda cannot run on a dead object.
    connect(&m_projectsStore, &ProjectsStore::itemsTrashed, this, [this] { loadTrash(treeUserId()); });
}

// Prefers the user of the project tree and falls back to the user of the last loadTrash while the
// tree has none.
QString TrashStore::treeUserId() const
{
    return m_projectsStore.currentUserId().isEmpty() ? m_userId : m_projectsStore.currentUserId();
}

void TrashStore::logFailure(const QString& message, const QString& reason)
{
    log::error(kTag, reason.isEmpty() ? message : message + QLatin1Char(' ') + reason);
}

// Builds both lists in locals and moves them into the members at the end, so a listener to the
// first loading signal still sees the previous lists. Trashed projects are read first because
// their ids decide which trashed scripts count as loose.
void TrashStore::loadTrash(const QString& userId)
{
    m_userId = userId;
    m_isLoadingTrash = true;
    Q_EMIT isLoadingTrashChanged(true);
    std::vector<TrashedProjectEntry> projects;
    std::vector<LooseTrashedScript> loose;
    QSet<QString> trashedProjectIds;
    for (const Record& p : m_services.projects.listTrashedProjects(userId)) {
        TrashedProjectEntry entry{recordId(p), stringField(p, "name"), boolField(p, "isPrivate"),
                                  intField(p, "deletedAt"), {}};
        for (const Record& s : m_services.scripts.listAllScripts(entry.id))
            entry.scripts.push_back(scriptEntry(s));
        trashedProjectIds.insert(entry.id);
        projects.push_back(std::move(entry));
    }
    QHash<QString, QString> projectNames; // looked up once per project
    for (const Record& s : m_services.scripts.listTrashedScripts()) {
        const QString projectId = stringField(s, "projectId");
        // This script is already listed under its trashed project, and adding it here would show
        // and count it twice.
        if (trashedProjectIds.contains(projectId))
            continue;
        // Ten loose scripts of one project cost a single getProject call. A project that is not
        // found is cached too, under the placeholder name.
        if (!projectNames.contains(projectId)) {
            const std::optional<Record> project = m_services.projects.getProject(projectId);
            projectNames.insert(projectId, project ? stringField(*project, "name") : DELETED_PROJECT_NAME);
        }
        loose.push_back(LooseTrashedScript{recordId(s), stringField(s, "title"), projectId,
                                           projectNames.value(projectId), intField(s, "deletedAt")});
    }
    m_trashedProjects = std::move(projects);
    m_trashedScripts = std::move(loose);
    // Left behind by an earlier version, which kept them after their last script went.
    deleteEmptiedProjects();
    // The flag is cleared before either signal, so a listener that reads isLoadingTrash during
    // trashChanged already sees the load as finished.
    m_isLoadingTrash = false;
    Q_EMIT trashChanged();
    Q_EMIT isLoadingTrashChanged(false);
}

// Adds up without overlap, since loadTrash keeps scripts of trashed projects out of the loose
// list: one project with 3 scripts plus 2 loose ones gives 5.
qsizetype TrashStore::trashedScriptCount() const
{
    qsizetype count = qsizetype(m_trashedScripts.size());
    for (const TrashedProjectEntry& p : m_trashedProjects)
        count += qsizetype(p.scripts.size());
    return count;
}

// Works on the lists in memory, so they must be up to date before the call. erase returns the next
// valid iterator, which is why only the branches that keep an entry advance it.
void TrashStore::deleteEmptiedProjects()
{
    for (auto it = m_trashedProjects.begin(); it != m_trashedProjects.end();) {
        if (!it->scripts.empty()) {
            ++it;
            continue;
        }
        // One that cannot go stays listed as before; emptying the trash tries again.
        if (!m_services.trash.permanentlyDeleteProject(it->id)) {
            logFailure(QStringLiteral("Error permanently deleting project:"), QStringLiteral("project %1 was not deleted").arg(it->id));
            ++it;
            continue;
        }
        it = m_trashedProjects.erase(it);
    }
}

void TrashStore::dropProject(const QString& projectId)
{
    std::erase_if(m_trashedProjects, [&](const TrashedProjectEntry& p) { return p.id == projectId; });
}

// A restore passes true, as the emptied entry merely has to leave the list. A permanent deletion
// passes false, because deleteEmptiedProjects must still find the emptied entry to delete its
// project from storage.
void TrashStore::dropScript(const QString& scriptId, bool dropEmptiedProject)
{
    std::erase_if(m_trashedScripts, [&](const LooseTrashedScript& s) { return s.id == scriptId; });
    for (auto it = m_trashedProjects.begin(); it != m_trashedProjects.end();) {
        // Only an entry that lost a script in this call can be removed; one that was already empty
        // stays.
        const bool had = std::erase_if(it->scripts, [&](const TrashedScriptEntry& s) { return s.id == scriptId; }) > 0;
        if (had && dropEmptiedProject && it->scripts.empty())
            it = m_trashedProjects.erase(it);
        else
            ++it;
    }
}

void TrashStore::clearSelectionIf(const QStringList& ids)
{
    if (m_selectedId && ids.contains(*m_selectedId))
        setSelectedTrashItem(std::nullopt, TrashItemType::None);
}

void TrashStore::dropProjectWithItsScripts(const QString& projectId)
{
    // The script ids are gathered before dropProject erases the entry that holds them. They let
    // clearSelectionIf also reset a selection on one of the project's scripts.
    QStringList ids{projectId};
    for (const TrashedProjectEntry& p : m_trashedProjects) {
        if (p.id == projectId) {
            for (const TrashedScriptEntry& s : p.scripts)
                ids.append(s.id);
        }
    }
    dropProject(projectId);
    std::erase_if(m_trashedScripts, [&](const LooseTrashedScript& s) { return s.projectId == projectId; });
    clearSelectionIf(ids);
}

bool TrashStore::restoreProject(const QString& projectId)
{
    if (!m_services.trash.restoreProject(projectId)) {
        logFailure(QStringLiteral("Error restoring project:"), QStringLiteral("project %1 was not restored").arg(projectId));
        return false;
    }
    // Scripts of the project that were trashed on their own came back with it.
    dropProjectWithItsScripts(projectId);
    Q_EMIT trashChanged();
    m_projectsStore.loadProjectsFromDB(treeUserId());
    return true;
}

bool TrashStore::restoreScript(const QString& scriptId)
{
    const RestoreScriptResult result = m_services.trash.restoreScript(scriptId, treeUserId());
    if (!result.success) {
        logFailure(QStringLiteral("Error restoring script:"), QStringLiteral("script %1 was not restored").arg(scriptId));
        return false;
    }
    // With scripts A and B under a trashed project, restoring A leaves the entry holding B. If the
    // project came back as well, the reload at the end replaces that outdated entry.
    dropScript(scriptId, true);
    clearSelectionIf({scriptId});
    // Applies only when the restored script is the active one; another open script is left alone.
    if (m_scriptStore.activeScriptId() == scriptId) {
        m_projectsStore.setActiveItemId(std::nullopt);
        m_scriptStore.setActiveScript(std::nullopt, QString(), std::nullopt);
    }
    Q_EMIT trashChanged();
    m_projectsStore.loadProjectsFromDB(treeUserId());
    // A parent project that left the trash with the script no longer holds the others: they now show
    // as loose scripts of that project.
    if (!result.restoredProjectId.isEmpty())
        loadTrash(m_userId);
    return true;
}

bool TrashStore::permanentlyDeleteProject(const QString& projectId)
{
    if (!m_services.trash.permanentlyDeleteProject(projectId)) {
        logFailure(QStringLiteral("Error permanently deleting project:"), QStringLiteral("project %1 was not deleted").arg(projectId));
        return false;
    }
    dropProjectWithItsScripts(projectId);
    Q_EMIT trashChanged();
    return true;
}

bool TrashStore::permanentlyDeleteScript(const QString& scriptId)
{
    if (!m_services.trash.permanentlyDeleteScript(scriptId)) {
        logFailure(QStringLiteral("Error permanently deleting script:"), QStringLiteral("script %1 was not deleted").arg(scriptId));
        return false;
    }
    dropScript(scriptId, false);
    clearSelectionIf({scriptId});
    // Has to follow dropScript, which may just have emptied a project, and precede trashChanged,
    // so that listeners see the final list.
    deleteEmptiedProjects();
    Q_EMIT trashChanged();
    return true;
}

// Deletes what the lists hold, projects before loose scripts, and stops at the first failure.
// Deletions already made are not undone, so the reload brings the lists back in line with storage
// before false is returned.
bool TrashStore::emptyTrash(const QString& userId)
{
    // The loop runs over a copy, so its elements stay valid even when the member list is replaced
    // by a reload.
    for (const TrashedProjectEntry& p : std::vector<TrashedProjectEntry>(m_trashedProjects)) {
        if (!m_services.trash.permanentlyDeleteProject(p.id)) {
            logFailure(QStringLiteral("Error emptying trash:"), QStringLiteral("project %1 was not deleted").arg(p.id));
            loadTrash(userId);
            return false;
        }
    }
    for (const LooseTrashedScript& s : std::vector<LooseTrashedScript>(m_trashedScripts)) {
        if (!m_services.trash.permanentlyDeleteScript(s.id)) {
            logFailure(QStringLiteral("Error emptying trash:"), QStringLiteral("script %1 was not deleted").arg(s.id));
            loadTrash(userId);
            return false;
        }
    }
    m_trashedProjects.clear();
    m_trashedScripts.clear();
    setSelectedTrashItem(std::nullopt, TrashItemType::None);
    Q_EMIT trashChanged();
    return true;
}

// Without an id the type is forced to None, so the pair never names a type for no item. Setting
// the same pair again emits nothing.
void TrashStore::setSelectedTrashItem(const std::optional<QString>& id, TrashItemType type)
{
    const TrashItemType effective = id ? type : TrashItemType::None;
    if (m_selectedId == id && m_selectedType == effective)
        return;
    m_selectedId = id;
    m_selectedType = effective;
    Q_EMIT selectionChanged();
}

// Emits twice: first with the loading flag set and the previous text still in place, then with the
// result. An empty text means the script was found but has no content, whereas nullopt means it
// was not found.
void TrashStore::loadTrashedScriptContent(const QString& scriptId)
{
    m_isLoadingTrashedContent = true;
    Q_EMIT trashedScriptContentChanged();
    const std::optional<Record> script = m_services.scripts.loadTrashedScript(scriptId);
    m_trashedScriptContent = script ? std::optional<QString>(stringField(*script, "content")) : std::nullopt;
    m_trashedScriptTitle = script ? std::optional<QString>(stringField(*script, "title")) : std::nullopt;
    m_isLoadingTrashedContent = false;
    Q_EMIT trashedScriptContentChanged();
}

void TrashStore::clearTrashedScriptContent()
{
    m_trashedScriptContent.reset();
    m_trashedScriptTitle.reset();
    Q_EMIT trashedScriptContentChanged();
}

// Resets the members directly and emits only afterwards, so a listener to the first signal already
// finds the lists, selection and preview all empty.
void TrashStore::clearTrash()
{
    m_trashedProjects.clear();
    m_trashedScripts.clear();
    m_selectedId.reset();
    m_selectedType = TrashItemType::None;
    m_trashedScriptContent.reset();
    m_trashedScriptTitle.reset();
    Q_EMIT trashChanged();
    Q_EMIT selectionChanged();
    Q_EMIT trashedScriptContentChanged();
}

} // namespace lumora
