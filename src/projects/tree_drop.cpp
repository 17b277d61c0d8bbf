/*
 * Translates a drag and drop in the project tree into one store operation. decideDrop only reads
 * the two project lists and returns a DropAction, whose default value means that nothing is to be
 * done. applyDrop then carries the action out on the store. Indices refer to the lists as they
 * were at the decision, so the action should be applied before they change.
 */
#include "projects/tree_drop.h"

#include "projects/projects_store.h"

namespace lumora {

namespace {

// A null project means not found. The pointer leads into the caller's vector and is valid only
// while that vector is unchanged; index counts within the project's own section.
struct ProjectPos {
    const ProjectNode* project = nullptr;
    bool isPrivate = true;
    int index = -1;
};

struct ScriptPos {
    const ProjectNode* project = nullptr;
    int index = -1;
};

ProjectPos findProject(const QString& id, const std::vector<ProjectNode>& priv, const std::vector<ProjectNode>& pub)
{
    for (const bool isPrivate : {true, false}) {
        const std::vector<ProjectNode>& list = isPrivate ? priv : pub;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].id == id)
                return {&list[i], isPrivate, int(i)};
        }
    }
    return {};
}

ScriptPos findScript(const QString& id, const std::vector<ProjectNode>& priv, const std::vector<ProjectNode>& pub)
{
    for (const std::vector<ProjectNode>* list : {&priv, &pub}) {
        for (const ProjectNode& p : *list) {
            for (size_t i = 0; i < p.scripts.size(); ++i) {
                if (p.scripts[i].id == id)
                    return {&p, int(i)};
            }
        }
    }
    return {};
}

} // namespace

DropAction decideDrop(const QString& draggedId, const std::optional<QString>& targetId,
                      const std::vector<ProjectNode>& privateProjects, const std::vector<ProjectNode>& publicProjects,
                      bool hasCurrentUser)
{
    // No target, an empty one and the dragged item itself all mean no action.
    if (!targetId || targetId->isEmpty() || *targetId == draggedId)
        return {};
    const QString& target = *targetId;

    // Scripts are looked up first, so the project rules below apply only to an id that no script
    // has.
    if (const ScriptPos script = findScript(draggedId, privateProjects, publicProjects); script.project) {
        const ProjectPos targetProject = findProject(target, privateProjects, publicProjects);
        if (targetProject.project) {
            if (targetProject.project->id == script.project->id)
                return {};
            // The target's script count serves as the index, which places the script last: a
            // project with 3 scripts receives it at index 3.
            return {DropAction::Kind::MoveScript, draggedId, script.project->id, targetProject.project->id,
                    int(targetProject.project->scripts.size()), targetProject.isPrivate};
        }
        const ScriptPos targetScript = findScript(target, privateProjects, publicProjects);
        // A script dropped on a script of another project does nothing; only dropping on the
        // project itself moves it there.
        if (targetScript.project && targetScript.project->id == script.project->id)
            return {DropAction::Kind::ReorderScript, draggedId, script.project->id, script.project->id,
                    targetScript.index, true};
        return {};
    }

    const ProjectPos project = findProject(draggedId, privateProjects, publicProjects);
    // The user is required for project drags only, as script drops have already returned above.
    if (!project.project || !hasCurrentUser)
        return {};
    if (target == PRIVATE_SECTION_DROP_ID || target == PUBLIC_SECTION_DROP_ID) {
        const bool toPrivate = target == PRIVATE_SECTION_DROP_ID;
        if (project.isPrivate == toPrivate)
            return {};
        return {DropAction::Kind::MoveProjectToSection, draggedId, {}, {}, 0, toPrivate};
    }
    const ProjectPos targetProject = findProject(target, privateProjects, publicProjects);
    // Only positions within the dragged project's own section count.
    if (!targetProject.project || targetProject.isPrivate != project.isPrivate || targetProject.index == project.index)
        return {};
    // The index is the target's place with the dragged project still in the list: in A, B, C,
    // dropping A on C gives 2.
    return {DropAction::Kind::ReorderProject, draggedId, {}, {}, targetProject.index, project.isPrivate};
}

// Each kind reads only the fields it needs, so the fillers decideDrop puts in the others have no
// effect. userId matters for section moves alone.
void applyDrop(ProjectsStore& store, const DropAction& action, const QString& userId)
{
    switch (action.kind) {
    case DropAction::Kind::None:
        return;
    case DropAction::Kind::MoveScript:
        store.moveScriptBetweenProjects(action.id, action.fromProjectId, action.toProjectId, action.index);
        return;
    case DropAction::Kind::ReorderScript:
        store.reorderScript(action.id, action.fromProjectId, action.index);
        return;
    case DropAction::Kind::MoveProjectToSection:
        store.moveProjectBetweenSections(action.id, action.toPrivate, userId);
        return;
    case DropAction::Kind::ReorderProject:
        store.reorderProject(action.id, action.index, action.toPrivate);
        return;
    }
}

} // namespace lumora
