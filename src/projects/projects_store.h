#pragma once

#include "projects/project_tree.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

class EntityService;
class ProjectService;
class SceneService;
class ScriptService;
class ScriptStore;
class TrashService;
class TreeUiState;

// The record services the project tree reads and writes through; all outlive the store.
struct ProjectsServices {
    ProjectService& projects;
    ScriptService& scripts;
    SceneService& scenes;
    EntityService& characters;
    EntityService& locations;
    EntityService& props;
    TrashService& trash;
};

// The project tree of the sidebar ("ProjectsStore"), kept in step with the database and with the order
// lists of the interface state. Changes only through its actions and announces every change. Actions that
// write records log their failure and rethrow the lumora::Error for the caller's toast. UI thread only.
class ProjectsStore : public QObject {
    Q_OBJECT
public:
    ProjectsStore(ProjectsServices services, ScriptStore& scriptStore, TreeUiState& ui, QObject* parent = nullptr);

    const std::vector<ProjectNode>& privateProjects() const { return m_private; }
    const std::vector<ProjectNode>& publicProjects() const { return m_public; }
    const std::vector<ProjectNode>& section(ProjectSection s) const;
    const std::optional<QString>& activeItemId() const { return m_activeItemId; }
    bool isLoadingProjects() const { return m_isLoadingProjects; }
    // The user the tree was last loaded for.
    const QString& currentUserId() const { return m_currentUserId; }

    const ProjectNode* findProject(const QString& projectId) const;
    const ScriptNode* findScript(const QString& scriptId) const;
    // The project holding the script in the tree, or nothing.
    std::optional<QString> projectOfScript(const QString& scriptId) const;
    bool scriptExists(const QString& scriptId) const { return findScript(scriptId) != nullptr; }

    // Opening a script (createScript opens the new one). Defaults to placing it in the editor at once with
    // an empty text; the composition root routes it through the script loader.
    void setScriptOpener(std::function<void(const QString& scriptId)> opener) { m_opener = std::move(opener); }

    QString createProject(const QString& name, bool isPrivate, const QString& userId);
    // Throws "Project not found" when the project is not in the tree.
    QString createScript(const QString& title, const QString& projectId);
    void renameProject(const QString& id, const QString& name, bool isPrivate, const QString& userId);
    void renameScript(const QString& id, const QString& title, const QString& projectId);
    void moveProjectBetweenSections(const QString& id, bool toPrivate, const QString& userId);
    void reorderProject(const QString& id, int newIndex, bool isPrivate);
    void reorderScript(const QString& id, const QString& projectId, int newIndex);
    void moveScriptBetweenProjects(const QString& scriptId, const QString& fromProjectId,
                                   const QString& toProjectId, int index);
    // Throws "Script not found", "Failed to update favorite status" or "Project not found".
    void toggleScriptFavorite(const QString& scriptId, const QString& projectId);
    // A project with scripts (trashed ones count) goes to the trash; an empty one is deleted for good.
    void deleteProject(const QString& id, bool isPrivate);
    void deleteScript(const QString& scriptId, const QString& projectId);
    void loadProjectsFromDB(const QString& userId);
    std::vector<ScriptNode> getFavoriteScripts() const;

    void setActiveItemId(const std::optional<QString>& id);
    // Appends a project built and saved elsewhere (the first-time sample) to its section, with its id
    // and its scripts' ids appended to the order lists.
    void addProjectNode(const ProjectNode& project, bool isPrivate);

    // Replaces the derived lists of a script in whichever section holds it; nothing when the tree does
    // not hold the script.
    void replaceScriptLists(const QString& scriptId, std::vector<SceneNode> scenes, std::vector<EntityNode> characters,
                            std::vector<EntityNode> locations, std::vector<EntityNode> props);

    // The script node built from the records: scenes, characters, locations and props.
    ScriptNode buildScriptNode(const QString& scriptId, const QString& title, bool isFavorite) const;

Q_SIGNALS:
    void projectsChanged();
    void activeItemIdChanged(const std::optional<QString>& id);
    void isLoadingProjectsChanged(bool loading);
    // Something went to the trash (the trash view reloads).
    void itemsTrashed();
    void scriptRenamed(const QString& scriptId, const QString& title);

private:
    struct ProjectPlace {
        ProjectSection section;
        qsizetype index;
    };
    std::optional<ProjectPlace> placeOf(const QString& projectId) const;
    std::vector<ProjectNode>& sectionRef(ProjectSection s) { return s == ProjectSection::Private ? m_private : m_public; }
    ProjectNode* projectRef(const QString& projectId);
    ScriptNode* scriptRef(const QString& scriptId);
    static QStringList idsOf(const std::vector<ProjectNode>& projects);
    static QStringList idsOf(const std::vector<ScriptNode>& scripts);
    void closeEditor();
    void collapseScriptNodes(const QString& scriptId);
    void openScript(const QString& scriptId);
    void setLoading(bool loading);
    template <typename Action> void logAndRethrow(const QString& errorMessage, Action action);

    ProjectsServices m_services;
    ScriptStore& m_scriptStore;
    TreeUiState& m_ui;
    std::function<void(const QString&)> m_opener;
    std::vector<ProjectNode> m_private;
    std::vector<ProjectNode> m_public;
    std::optional<QString> m_activeItemId;
    bool m_isLoadingProjects = false;
    QString m_currentUserId;
};

} // namespace lumora
