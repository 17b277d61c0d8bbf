#pragma once

#include "projects/project_tree.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

class ProjectsStore;

// The drop-target ids of the two sections of the tree.
inline const QString PRIVATE_SECTION_DROP_ID = QStringLiteral("private-section");
inline const QString PUBLIC_SECTION_DROP_ID = QStringLiteral("public-section");

// What releasing a dragged tree row does.
struct DropAction {
    enum class Kind { None, MoveScript, ReorderScript, MoveProjectToSection, ReorderProject };
    Kind kind = Kind::None;
    QString id;            // the dragged script or project
    QString fromProjectId; // scripts: the project holding it
    QString toProjectId;   // MoveScript: the receiving project
    int index = 0;         // the new position (MoveScript: the end of the receiving project)
    bool toPrivate = true; // projects: the section it goes to (MoveProjectToSection) or stays in
    bool operator==(const DropAction&) const = default;
};

// The decision for dragged id A released over target B (nothing without a target or when A is B).
// A script dropped on another project's row goes to the end of it; on a script of its own project it
// takes that script's place; anything else does nothing. A project moves between sections when dropped
// on the other section's id, takes another project's place within its own section, and needs a current
// user for either.
DropAction decideDrop(const QString& draggedId, const std::optional<QString>& targetId,
                      const std::vector<ProjectNode>& privateProjects, const std::vector<ProjectNode>& publicProjects,
                      bool hasCurrentUser);

// Carries out the decision on the store (its errors propagate to the caller).
void applyDrop(ProjectsStore& store, const DropAction& action, const QString& userId);

} // namespace lumora
