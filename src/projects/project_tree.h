#pragma once

#include "state/project_section.h"

#include <QString>

#include <vector>

namespace lumora {

// The plain structs of the sidebar tree held by ProjectsStore.

struct EntityNode {
    QString id;
    QString name;
    QString description;
    QString color;
    bool operator==(const EntityNode&) const = default;
};

struct SceneNode {
    QString id;
    int documentOrder = 0;
    int number = 0;
    QString title;
    QString excerpt;
    std::vector<EntityNode> characters; // the script's characters named by the scene, in its order
    bool operator==(const SceneNode&) const = default;
};

struct ScriptNode {
    QString id;
    QString title;
    bool isFavorite = false;
    std::vector<SceneNode> scenes;
    std::vector<EntityNode> characters;
    std::vector<EntityNode> locations;
    std::vector<EntityNode> props;
    bool operator==(const ScriptNode&) const = default;
};

struct ProjectNode {
    QString id;
    QString name;
    std::vector<ScriptNode> scripts;
    bool operator==(const ProjectNode&) const = default;
};

} // namespace lumora
