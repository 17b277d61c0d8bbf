/*
 * Keeps the sidebar's projects and their scripts in two in-memory lists, private and public, and
 * carries each edit to the storage services, to the interface state's saved orders and folds, and
 * to listeners through projectsChanged. A load builds both lists from bulk reads and swaps them in
 * together; later edits patch them in place. Creating, renaming, starring and deleting go to
 * storage first and touch the tree only once that succeeded, while moves change the tree and
 * announce it before saving. Plain reordering writes no record, only the order in the interface
 * state. Errors in these edits are logged and passed on to the caller, whereas a failed load is
 * only logged.
 */
#include "projects/projects_store.h"

#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "editor/script_store.h"
#include "state/tree_ui_state.h"
#include "storage/entity_service.h"
#include "storage/project_service.h"
#include "storage/scene_service.h"
#include "storage/script_service.h"
#include "storage/trash_service.h"

#include <QHash>

#include <algorithm>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("ProjectsStore");

EntityNode entityNode(const Record& r)
{
    return EntityNode{recordId(r), stringField(r, "name"), stringField(r, "description"), stringField(r, "color")};
}

std::vector<EntityNode> entityNodes(const std::vector<Record>& records)
{
    std::vector<EntityNode> nodes;
    nodes.reserve(records.size());
    for (const Record& r : records)
        nodes.push_back(entityNode(r));
    return nodes;
}

// A linear search for the first item with this id. The result is -1 when there is none, so callers
// must test the sign before turning it into a size_t or an iterator offset.
template <typename T>
qsizetype indexOfId(const std::vector<T>& items, const QString& id)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
    return it == items.end() ? -1 : qsizetype(it - items.begin());
}

// Moves one item so that it ends up at newIndex, counted in the finished list. With [A, B, C, D],
// from 0 and newIndex 2, the erase leaves [B, C, D] and the insert gives [B, C, A, D]. False means
// the order is unchanged, which lets callers skip the signal and the saved order. from must be a
// valid index.
template <typename T>
bool moveWithin(std::vector<T>& items, qsizetype from, int newIndex)
{
    // The top is size - 1 because the item is taken out before it goes back in: in a list of four,
    // newIndex 9 becomes 3, the end. A valid from means the list isn't empty, which std::clamp
    // needs so that its bounds don't cross.
    const qsizetype to = std::clamp<qsizetype>(newIndex, 0, qsizetype(items.size()) - 1);
    if (from == to)
        return false;
    T item = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
    return true;
}

// The same record serves for creating, renaming and changing section, so each of those callers has
// to supply the privacy flag and the user id as well as the name.
Record projectRecord(const QString& id, const QString& name, bool isPrivate, const QString& userId)
{
    Record r = Record::object();
    r["id"] = id;
    r["name"] = name;
    r["isPrivate"] = isPrivate;
    r["userId"] = userId;
    return r;
}

Record scriptRecord(const QString& id, const QString& title, const QString& projectId)
{
    Record r = Record::object();
    r["id"] = id;
    r["title"] = title;
    r["projectId"] = projectId;
    return r;
}

} // namespace

// Reads nothing from storage; the tree gets its contents from loadProjectsFromDB.
ProjectsStore::ProjectsStore(ProjectsServices services, ScriptStore& scriptStore, TreeUiState& ui, QObject* parent)
    : QObject(parent), m_services(services), m_scriptStore(scriptStore), m_ui(ui)
{
}

// Runs the action and lets its exception through after logging it. Statements that follow a call
// therefore run only when the action succeeded, and the methods below rely on that to keep tree
// and signals behind the save.
template <typename Action>
void ProjectsStore::logAndRethrow(const QString& errorMessage, Action action)
{
    try {
        action();
    } catch (const Error& e) {
        log::error(kTag, errorMessage + QLatin1Char(' ') + e.message());
        // A bare throw passes on the original exception object with its own type, so a caller can
        // still catch it as an Error.
        throw;
    } catch (const std::exception& e) {
        log::error(kTag, errorMessage + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        throw;
    }
}

const std::vector<ProjectNode>& ProjectsStore::section(ProjectSection s) const
{
    return s == ProjectSection::Private ? m_private : m_public;
}

// Looks in the private section first, then in the public one. The place is a section and an index,
// so it holds only until that section's list next changes.
std::optional<ProjectsStore::ProjectPlace> ProjectsStore::placeOf(const QString& projectId) const
{
    for (ProjectSection s : {ProjectSection::Private, ProjectSection::Public}) {
        const qsizetype i = indexOfId(section(s), projectId);
        if (i >= 0)
            return ProjectPlace{s, i};
    }
    return std::nullopt;
}

// The pointer leads into the section's vector: adding or removing a project there, or a reload,
// can leave it dangling. Look it up again after such a change rather than keeping it.
const ProjectNode* ProjectsStore::findProject(const QString& projectId) const
{
    const auto place = placeOf(projectId);
    return place ? &section(place->section)[size_t(place->index)] : nullptr;
}

// Reuses the const search. Casting the const away is allowed because this method is not const, so
// the vectors it reaches are modifiable members.
ProjectNode* ProjectsStore::projectRef(const QString& projectId)
{
    return const_cast<ProjectNode*>(findProject(projectId));
}

// Searches every project, since a script id alone doesn't say which one holds it. The result
// points into that project's script list and lasts only until the list, or the project list around
// it, changes.
const ScriptNode* ProjectsStore::findScript(const QString& scriptId) const
{
    for (const auto* projects : {&m_private, &m_public}) {
        for (const ProjectNode& p : *projects) {
            const qsizetype i = indexOfId(p.scripts, scriptId);
            if (i >= 0)
                return &p.scripts[size_t(i)];
        }
    }
    return nullptr;
}

ScriptNode* ProjectsStore::scriptRef(const QString& scriptId)
{
    return const_cast<ScriptNode*>(findScript(scriptId));
}

std::optional<QString> ProjectsStore::projectOfScript(const QString& scriptId) const
{
    for (const auto* projects : {&m_private, &m_public}) {
        for (const ProjectNode& p : *projects) {
            if (indexOfId(p.scripts, scriptId) >= 0)
                return p.id;
        }
    }
    return std::nullopt;
}

QStringList ProjectsStore::idsOf(const std::vector<ProjectNode>& projects)
{
    QStringList ids;
    for (const ProjectNode& p : projects)
        ids.append(p.id);
    return ids;
}

QStringList ProjectsStore::idsOf(const std::vector<ScriptNode>& scripts)
{
    QStringList ids;
    for (const ScriptNode& s : scripts)
        ids.append(s.id);
    return ids;
}

// Emits only on a real change, and after the member is set, so a slot that reads the active item
// back gets the new value.
void ProjectsStore::setActiveItemId(const std::optional<QString>& id)
{
    if (m_activeItemId == id)
        return;
    m_activeItemId = id;
    Q_EMIT activeItemIdChanged(id);
}

void ProjectsStore::setLoading(bool loading)
{
    if (m_isLoadingProjects == loading)
        return;
    m_isLoadingProjects = loading;
    Q_EMIT isLoadingProjectsChanged(loading);
}

// An installed opener takes over the whole job: nothing below it runs, so the opener is also
// responsible for the active item and the view.
void ProjectsStore::openScript(const QString& scriptId)
{
    if (m_opener) {
        m_opener(scriptId);
        return;
    }
    // The script store goes first, so that listeners of activeItemIdChanged already find the new
    // script active there.
    m_scriptStore.setActiveScript(scriptId, QString(), std::nullopt);
    setActiveItemId(scriptId);
    m_ui.showScriptView();
}

void ProjectsStore::closeEditor()
{
    setActiveItemId(std::nullopt);
    m_scriptStore.setActiveScript(std::nullopt, QString(), std::nullopt);
}

// toggle flips a node, so the isOpen test is what makes this a collapse; without it, nodes that
// were already closed would open.
void ProjectsStore::collapseScriptNodes(const QString& scriptId)
{
    using Node = TreeUiState::Node;
    for (Node node : {Node::Script, Node::Scenes, Node::Characters, Node::Locations, Node::Props}) {
        if (m_ui.isOpen(node, scriptId))
            m_ui.toggle(node, scriptId);
    }
}

// Returns the new id. The project starts without scripts at the end of its section, both in the
// tree and in the saved order.
QString ProjectsStore::createProject(const QString& name, bool isPrivate, const QString& userId)
{
    const QString id = generateId(QStringLiteral("project"));
    logAndRethrow(QStringLiteral("Error creating project:"),
                  [&] { m_services.projects.saveProject(projectRecord(id, name, isPrivate, userId)); });
    sectionRef(sectionOf(isPrivate)).push_back(ProjectNode{id, name, {}});
    m_ui.addProjectToOrder(sectionOf(isPrivate), id);
    Q_EMIT projectsChanged();
    return id;
}

QString ProjectsStore::createScript(const QString& title, const QString& projectId)
{
    // Declared outside the action because the lambda fills it in and the code after the save still
    // needs it.
    QString id;
    logAndRethrow(QStringLiteral("Error creating script:"), [&] {
        // Checked inside the action so that an unknown project is logged and thrown in the same
        // way as a failed save, before an id is made or a record written.
        if (!findProject(projectId))
            throw Error(QStringLiteral("Project not found"), QStringLiteral("not-found"));
        id = generateId(QStringLiteral("script"));
        m_services.scripts.saveScript(scriptRecord(id, title, projectId));
    });
    ScriptNode node;
    node.id = id;
    node.title = title;
    // No null test is needed: for an unknown project the action above has already thrown.
    projectRef(projectId)->scripts.push_back(std::move(node));
    // Unfolds the project so that the new script's row can show. The test matters because toggle
    // would fold a project that is already open.
    if (!m_ui.isOpen(TreeUiState::Node::Project, projectId))
        m_ui.toggle(TreeUiState::Node::Project, projectId);
    m_ui.addScriptToOrder(projectId, id);
    // Announced before the script is opened, so the tree's listeners know the new script by the
    // time it becomes the active item.
    Q_EMIT projectsChanged();
    openScript(id);
    return id;
}

// The record is saved even if the project isn't in the tree; only the signal depends on finding
// its node. isPrivate and userId go into the record alone, and changing section is the work of
// moveProjectBetweenSections.
void ProjectsStore::renameProject(const QString& id, const QString& name, bool isPrivate, const QString& userId)
{
    logAndRethrow(QStringLiteral("Error renaming project:"),
                  [&] { m_services.projects.saveProject(projectRecord(id, name, isPrivate, userId)); });
    if (ProjectNode* node = projectRef(id)) {
        node->name = name;
        Q_EMIT projectsChanged();
    }
}

void ProjectsStore::renameScript(const QString& id, const QString& title, const QString& projectId)
{
    logAndRethrow(QStringLiteral("Error renaming script:"),
                  [&] { m_services.scripts.saveScript(scriptRecord(id, title, projectId)); });
    if (ScriptNode* node = scriptRef(id)) {
        node->title = title;
        Q_EMIT projectsChanged();
    }
    // Sent whether or not the tree holds the script, because the new title has been saved either
    // way.
    Q_EMIT scriptRenamed(id, title);
}

// Does nothing for an unknown project or one already in the target section. Otherwise the project
// goes to the end of the other section, the tree is announced at once, and the saved orders follow
// only after the record is stored.
void ProjectsStore::moveProjectBetweenSections(const QString& id, bool toPrivate, const QString& userId)
{
    const auto place = placeOf(id);
    const ProjectSection target = sectionOf(toPrivate);
    if (!place || place->section == target)
        return;
    std::vector<ProjectNode>& from = sectionRef(place->section);
    ProjectNode node = std::move(from[size_t(place->index)]);
    from.erase(from.begin() + place->index);
    // Copied now because the node is moved into the target list on the next line, while the record
    // still needs the name.
    const QString name = node.name;
    sectionRef(target).push_back(std::move(node));
    Q_EMIT projectsChanged();

    logAndRethrow(QStringLiteral("Error moving project:"),
                  [&] { m_services.projects.saveProject(projectRecord(id, name, toPrivate, userId)); });
    const SidebarOrder order = m_ui.uiOrderObject();
    const ProjectSection source = place->section;
    QStringList sourceIds = source == ProjectSection::Private ? order.privateProjects : order.publicProjects;
    QStringList targetIds = target == ProjectSection::Private ? order.privateProjects : order.publicProjects;
    // Taking the id out of both lists before appending keeps it from being listed twice. With
    // private [P1, P2] and public [P3], moving P2 to public gives [P1] and [P3, P2].
    sourceIds.removeAll(id);
    targetIds.removeAll(id);
    targetIds.append(id);
    m_ui.updateProjectOrder(source, sourceIds);
    m_ui.updateProjectOrder(target, targetIds);
}

// newIndex is the project's place after the move, clamped to the section. The saved order is then
// rewritten from the whole section, not patched. An id missing from the section, or a move to the
// same place, changes nothing and emits nothing.
void ProjectsStore::reorderProject(const QString& id, int newIndex, bool isPrivate)
{
    std::vector<ProjectNode>& projects = sectionRef(sectionOf(isPrivate));
    const qsizetype from = indexOfId(projects, id);
    if (from < 0 || !moveWithin(projects, from, newIndex))
        return;
    Q_EMIT projectsChanged();
    m_ui.updateProjectOrder(sectionOf(isPrivate), idsOf(projects));
}

void ProjectsStore::reorderScript(const QString& id, const QString& projectId, int newIndex)
{
    ProjectNode* project = projectRef(projectId);
    if (!project)
        return;
    const qsizetype from = indexOfId(project->scripts, id);
    if (from < 0 || !moveWithin(project->scripts, from, newIndex))
        return;
    Q_EMIT projectsChanged();
    m_ui.updateScriptOrder(projectId, idsOf(project->scripts));
}

// Moves a script into another project at index, counted in the target's list. The tree changes and
// is announced first; the script's record and the two saved orders follow. An unknown project, or
// a script that isn't in the source project, leaves everything as it was.
void ProjectsStore::moveScriptBetweenProjects(const QString& scriptId, const QString& fromProjectId,
                                              const QString& toProjectId, int index)
{
    // A move within one project has different bounds for its index and needs no new script record,
    // so it is left to reorderScript.
    if (fromProjectId == toProjectId) {
        reorderScript(scriptId, fromProjectId, index);
        return;
    }
    ProjectNode* from = projectRef(fromProjectId);
    ProjectNode* to = projectRef(toProjectId);
    if (!from || !to)
        return;
    const qsizetype at = indexOfId(from->scripts, scriptId);
    if (at < 0)
        return;
    // from and to stay valid through these steps because only the script lists inside the two
    // projects change, not the vectors that hold the projects.
    ScriptNode node = std::move(from->scripts[size_t(at)]);
    from->scripts.erase(from->scripts.begin() + at);
    // Here size itself is allowed, unlike in moveWithin, because the script isn't in the target
    // list yet: with three scripts there, index 3 or more appends.
    const qsizetype target = std::clamp<qsizetype>(index, 0, qsizetype(to->scripts.size()));
    const QString title = node.title;
    to->scripts.insert(to->scripts.begin() + target, std::move(node));
    // Both orders are read before the signal, and from and to aren't used after it, so a slot that
    // alters the tree can't leave this method with dangling pointers.
    const QStringList fromIds = idsOf(from->scripts);
    const QStringList toIds = idsOf(to->scripts);
    Q_EMIT projectsChanged();

    logAndRethrow(QStringLiteral("Error moving script:"),
                  [&] { m_services.scripts.saveScript(scriptRecord(scriptId, title, toProjectId)); });
    m_ui.moveScriptBetweenProjects(fromProjectId, fromIds, toProjectId, toIds);
}

void ProjectsStore::toggleScriptFavorite(const QString& scriptId, const QString& projectId)
{
    logAndRethrow(QStringLiteral("Error toggling script favorite:"), [&] {
        const ScriptNode* script = findScript(scriptId);
        if (!script)
            throw Error(QStringLiteral("Script not found"), QStringLiteral("not-found"));
        // The new value is the opposite of what the tree holds, and the node takes it only after
        // setFavorite has reported success.
        const bool flag = !script->isFavorite;
        if (!m_services.scripts.setFavorite(scriptId, flag))
            throw Error(QStringLiteral("Failed to update favorite status"));
        ProjectNode* project = projectRef(projectId);
        const qsizetype i = project ? indexOfId(project->scripts, scriptId) : -1;
        if (i < 0)
            throw Error(QStringLiteral("Project not found"), QStringLiteral("not-found"));
        project->scripts[size_t(i)].isFavorite = flag;
    });
    Q_EMIT projectsChanged();
}

void ProjectsStore::deleteProject(const QString& id, bool isPrivate)
{
    bool trashed = false;
    logAndRethrow(QStringLiteral("Error deleting project:"), [&] {
        // Storage is asked, not the tree, whether the project has scripts. One with scripts goes
        // to the trash, an empty one is deleted for good, and only the first case emits
        // itemsTrashed at the end.
        if (!m_services.scripts.listAllScripts(id).empty()) {
            if (!m_services.trash.softDeleteProject(id))
                throw Error(QStringLiteral("Failed to soft delete project"));
            trashed = true;
        } else if (!m_services.trash.permanentlyDeleteProject(id)) {
            throw Error(QStringLiteral("Failed to permanently delete project"));
        }
    });

    // Stays empty if neither section holds the project. The list of script ids is then empty too,
    // and the steps below act on the project id alone.
    ProjectNode removed;
    std::vector<ProjectNode>& projects = sectionRef(sectionOf(isPrivate));
    qsizetype at = indexOfId(projects, id);
    std::vector<ProjectNode>* holder = &projects;
    if (at < 0) { // the caller's section was out of date
        holder = &sectionRef(sectionOf(!isPrivate));
        at = indexOfId(*holder, id);
    }
    if (at >= 0) {
        // Moved out before the erase because the ids of its scripts are still needed to close the
        // editor and fold their nodes.
        removed = std::move((*holder)[size_t(at)]);
        holder->erase(holder->begin() + at);
    }
    const QStringList scriptIds = idsOf(removed.scripts);
    const std::optional<QString> active = m_scriptStore.activeScriptId();
    // The editor must not stay on a script that just left the tree, selected or not: its next write-back
    // would land in the trash.
    if ((m_activeItemId && (*m_activeItemId == id || scriptIds.contains(*m_activeItemId)))
        || (active && scriptIds.contains(*active)))
        closeEditor();
    if (m_ui.isOpen(TreeUiState::Node::Project, id))
        m_ui.toggle(TreeUiState::Node::Project, id);
    for (const QString& scriptId : scriptIds)
        collapseScriptNodes(scriptId);
    // Comes after the editor is closed and the nodes are folded, so listeners see the finished
    // state in one go.
    Q_EMIT projectsChanged();
    if (trashed)
        Q_EMIT itemsTrashed();
}

// The script goes to the trash first; if that fails, the exception leaves tree, editor and saved
// order untouched. The later steps run even when the project isn't in the tree.
void ProjectsStore::deleteScript(const QString& scriptId, const QString& projectId)
{
    logAndRethrow(QStringLiteral("Error deleting script:"), [&] {
        if (!m_services.trash.softDeleteScript(scriptId))
            throw Error(QStringLiteral("Failed to soft delete script"));
    });
    if (ProjectNode* project = projectRef(projectId)) {
        const qsizetype at = indexOfId(project->scripts, scriptId);
        if (at >= 0)
            project->scripts.erase(project->scripts.begin() + at);
    }
    // An empty optional never equals a string, so having no active item needs no separate test.
    if (m_activeItemId == scriptId || m_scriptStore.activeScriptId() == scriptId)
        closeEditor();
    collapseScriptNodes(scriptId);
    m_ui.removeScriptFromOrder(projectId, scriptId);
    if (m_ui.lastActiveScriptId() == scriptId)
        m_ui.savePreferences();
    Q_EMIT projectsChanged();
    Q_EMIT itemsTrashed();
}

// Replaces the four lists of a script already in the tree and leaves its title and favorite flag
// alone. Storage isn't written. Lists equal to the present ones cause no signal, so the views have
// nothing to redo.
void ProjectsStore::replaceScriptLists(const QString& scriptId, std::vector<SceneNode> scenes,
                                       std::vector<EntityNode> characters, std::vector<EntityNode> locations,
                                       std::vector<EntityNode> props)
{
    ScriptNode* node = scriptRef(scriptId);
    if (!node)
        return;
    if (node->scenes == scenes && node->characters == characters && node->locations == locations
        && node->props == props)
        return;
    node->scenes = std::move(scenes);
    node->characters = std::move(characters);
    node->locations = std::move(locations);
    node->props = std::move(props);
    Q_EMIT projectsChanged();
}

namespace {

// What a script's node is made of: its lists, and for each scene the ids of the characters it names.
struct ScriptLists {
    std::vector<EntityNode> characters;
    std::vector<EntityNode> locations;
    std::vector<EntityNode> props;
    // The ids wait beside each scene because they can be resolved only once the script's
    // characters are known, which happens in assembleScriptNode.
    std::vector<std::pair<SceneNode, QStringList>> scenes;
};

EntityNode entityNode(EntitySummary&& e)
{
    return EntityNode{std::move(e.id), std::move(e.name), std::move(e.description), std::move(e.color)};
}

std::pair<SceneNode, QStringList> sceneNode(SceneSummary&& s)
{
    SceneNode scene;
    scene.id = std::move(s.id);
    scene.documentOrder = s.documentOrder;
    scene.number = int(s.number);
    scene.title = std::move(s.title);
    scene.excerpt = std::move(s.excerpt);
    return {std::move(scene), std::move(s.characterIds)};
}

// Goes through a SceneSummary so that a scene read as a record and one read in bulk are converted
// by the same code. The script id stays empty because that conversion doesn't read it.
std::pair<SceneNode, QStringList> sceneNode(const Record& r)
{
    return sceneNode(SceneSummary{recordId(r), {}, int(intField(r, "documentOrder")), numberField(r, "number"),
                                  stringField(r, "title"), stringField(r, "excerpt"), stringListField(r, "characterIds")});
}

// Puts the entity lists in place first, then resolves each scene's character ids against the
// node's own characters. An id without a match is dropped: with characters c1 and c2, a scene
// naming c2 and c9 gets only c2. The scene receives copies, so later changes to the script's
// characters don't reach it.
ScriptNode assembleScriptNode(const QString& scriptId, const QString& title, bool isFavorite, ScriptLists&& lists)
{
    ScriptNode node;
    node.id = scriptId;
    node.title = title;
    node.isFavorite = isFavorite;
    node.characters = std::move(lists.characters);
    node.locations = std::move(lists.locations);
    node.props = std::move(lists.props);
    // A script names a few dozen characters at most: a look along the list costs less than building a
    // hash per script, which a load of thousands of scripts would.
    const auto character = [&node](const QString& id) -> const EntityNode* {
        const auto it = std::find_if(node.characters.begin(), node.characters.end(),
                                     [&id](const EntityNode& c) { return c.id == id; });
        return it == node.characters.end() ? nullptr : &*it;
    };
    node.scenes.reserve(lists.scenes.size());
    for (auto& [scene, characterIds] : lists.scenes) {
        scene.characters.reserve(size_t(characterIds.size()));
        for (const QString& id : characterIds) {
            if (const EntityNode* c = character(id))
                scene.characters.push_back(*c);
        }
        node.scenes.push_back(std::move(scene));
    }
    return node;
}

// Summaries of many scripts, handed out to the script each belongs to, in the order they came.
template <typename Summary, typename Node, typename Convert>
void distribute(std::vector<Summary> summaries, QHash<QString, ScriptLists>& lists, std::vector<Node> ScriptLists::*member,
                Convert convert)
{
    for (Summary& s : summaries) {
        // Copied before convert moves the summary away. Indexing creates a script's entry on first
        // use, so a script with no summaries at all has none.
        const QString scriptId = s.scriptId;
        (lists[scriptId].*member).push_back(convert(std::move(s)));
    }
}

// These two wrappers give distribute a single function to deduce its Convert type from; entityNode
// and sceneNode are overloaded, so their bare names wouldn't do.
EntityNode entityOfSummary(EntitySummary&& e) { return entityNode(std::move(e)); }
std::pair<SceneNode, QStringList> sceneOfSummary(SceneSummary&& s) { return sceneNode(std::move(s)); }

} // namespace

// Builds one script's node with reads for that script alone and returns it without adding it to
// the tree. Title and favorite flag are taken from the caller, not read from storage.
ScriptNode ProjectsStore::buildScriptNode(const QString& scriptId, const QString& title, bool isFavorite) const
{
    ScriptLists lists{entityNodes(m_services.characters.list(scriptId)), entityNodes(m_services.locations.list(scriptId)),
                      entityNodes(m_services.props.list(scriptId)), {}};
    for (const Record& scene : m_services.scenes.listScenes(scriptId))
        lists.scenes.push_back(sceneNode(scene));
    return assembleScriptNode(scriptId, title, isFavorite, std::move(lists));
}

// Everything is built in local lists, so a read that throws a standard exception leaves the
// previous tree in place. That error is logged and not passed on, and the loading flag is lowered
// after it just as after a success.
void ProjectsStore::loadProjectsFromDB(const QString& userId)
{
    m_currentUserId = userId;
    setLoading(true);
    try {
        const SidebarOrder order = m_ui.uiOrderObject();
        // A handful of reads for the whole tree, whatever the number of scripts, each of only the fields
        // the tree keeps: no script texts, and no record decoded whole.
        const std::vector<Record> projects = m_services.projects.listProjects(userId);
        QStringList projectIds;
        for (const Record& project : projects)
            projectIds.append(recordId(project));
        const std::vector<ScriptSummary> scripts = m_services.scripts.listScriptSummaries(projectIds);
        QStringList scriptIds;
        scriptIds.reserve(qsizetype(scripts.size()));
        // The pointers lead into scripts, which is const and outlives this map, so they stay
        // valid. Grouping once here spares a search through all the scripts for each project.
        QHash<QString, std::vector<const ScriptSummary*>> scriptsOfProject;
        for (const ScriptSummary& script : scripts) {
            scriptIds.append(script.id);
            scriptsOfProject[script.projectId].push_back(&script);
        }
        QHash<QString, ScriptLists> lists;
        lists.reserve(scriptIds.size());
        distribute(m_services.characters.listOfScripts(scriptIds), lists, &ScriptLists::characters, entityOfSummary);
        distribute(m_services.locations.listOfScripts(scriptIds), lists, &ScriptLists::locations, entityOfSummary);
        distribute(m_services.props.listOfScripts(scriptIds), lists, &ScriptLists::props, entityOfSummary);
        distribute(m_services.scenes.listScenesOfScripts(scriptIds), lists, &ScriptLists::scenes, sceneOfSummary);

        std::vector<ProjectNode> privateProjects;
        std::vector<ProjectNode> publicProjects;
        for (const Record& project : projects) {
            ProjectNode node{recordId(project), stringField(project, "name"), {}};
            // A project without scripts has no entry, and value then gives an empty list.
            const std::vector<const ScriptSummary*> ofProject = scriptsOfProject.value(node.id);
            node.scripts.reserve(ofProject.size());
            for (const ScriptSummary* script : ofProject) {
                // A script with no scenes or entities has no entry, so it is built from empty
                // lists. Otherwise its lists are moved out of the hash instead of copied.
                const auto found = lists.find(script->id);
                node.scripts.push_back(assembleScriptNode(script->id, script->title, script->isFavorite,
                                                          found == lists.end() ? ScriptLists{} : std::move(*found)));
            }
            applyIdOrder(node.scripts, order.scripts.value(node.id), [](const ScriptNode& s) { return s.id; });
            (boolField(project, "isPrivate") ? privateProjects : publicProjects).push_back(std::move(node));
        }
        const auto projectId = [](const ProjectNode& p) { return p.id; };
        applyIdOrder(privateProjects, order.privateProjects, projectId);
        applyIdOrder(publicProjects, order.publicProjects, projectId);
        // Both sections are replaced before the one signal, so no listener sees a new section
        // beside an old one. Pointers obtained earlier from findProject or findScript are no
        // longer valid from here.
        m_private = std::move(privateProjects);
        m_public = std::move(publicProjects);
        Q_EMIT projectsChanged();
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error loading projects from database: ") + QString::fromUtf8(e.what()));
    }
    setLoading(false);
}

// Returns copies, private projects first and then public ones, each in tree order. Later changes
// to the tree don't show in the result.
std::vector<ScriptNode> ProjectsStore::getFavoriteScripts() const
{
    std::vector<ScriptNode> favorites;
    for (const auto* projects : {&m_private, &m_public}) {
        for (const ProjectNode& p : *projects) {
            for (const ScriptNode& s : p.scripts) {
                if (s.isFavorite)
                    favorites.push_back(s);
            }
        }
    }
    return favorites;
}

// Adds a ready-made node with its scripts to the end of a section and enters them all in the saved
// orders. No project or script record is written here.
void ProjectsStore::addProjectNode(const ProjectNode& project, bool isPrivate)
{
    sectionRef(sectionOf(isPrivate)).push_back(project);
    m_ui.addProjectToOrder(sectionOf(isPrivate), project.id);
    for (const ScriptNode& script : project.scripts)
        m_ui.addScriptToOrder(project.id, script.id);
    Q_EMIT projectsChanged();
}

} // namespace lumora
