#pragma once

#include "projects/trash_entries.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace lumora {

class ProjectService;
class ProjectsStore;
class ScriptService;
class ScriptStore;
class TrashService;

struct TrashServices {
    ProjectService& projects;
    ScriptService& scripts;
    TrashService& trash;
};

// The trash view's state ("TrashStore"): trashed projects with their scripts, trashed scripts whose
// project is not in the trash, the selection and the read-only preview of a trashed script. Changes only
// through its actions and announces every change. Reloads itself when the project tree sends something to
// the trash, and reloads the tree after a restore. UI thread only.
class TrashStore : public QObject {
    Q_OBJECT
public:
    static inline const QString DELETED_PROJECT_NAME = QStringLiteral("Deleted Project");

    TrashStore(TrashServices services, ProjectsStore& projectsStore, ScriptStore& scriptStore,
               QObject* parent = nullptr);

    const std::vector<TrashedProjectEntry>& trashedProjects() const { return m_trashedProjects; }
    const std::vector<LooseTrashedScript>& trashedScripts() const { return m_trashedScripts; }
    // The scripts the trash lists: those of the trashed projects and the loose ones.
    qsizetype trashedScriptCount() const;
    bool isLoadingTrash() const { return m_isLoadingTrash; }
    const std::optional<QString>& selectedTrashItemId() const { return m_selectedId; }
    TrashItemType selectedTrashItemType() const { return m_selectedType; }
    const std::optional<QString>& trashedScriptContent() const { return m_trashedScriptContent; }
    const std::optional<QString>& trashedScriptTitle() const { return m_trashedScriptTitle; }
    bool isLoadingTrashedContent() const { return m_isLoadingTrashedContent; }
    // The user the trash was last loaded for.
    const QString& currentUserId() const { return m_userId; }

    void loadTrash(const QString& userId);
    // Each returns true on success; failures are logged and answered with false.
    bool restoreProject(const QString& projectId);
    bool restoreScript(const QString& scriptId);
    bool permanentlyDeleteProject(const QString& projectId);
    bool permanentlyDeleteScript(const QString& scriptId);
    bool emptyTrash(const QString& userId);
    void setSelectedTrashItem(const std::optional<QString>& id, TrashItemType type);
    // Loads the trashed script's text and title for the preview (nothing when it is not in the trash).
    void loadTrashedScriptContent(const QString& scriptId);
    void clearTrashedScriptContent();
    // Forgets everything (on a change of user).
    void clearTrash();

Q_SIGNALS:
    void trashChanged();
    void isLoadingTrashChanged(bool loading);
    void selectionChanged();
    void trashedScriptContentChanged();

private:
    // Drops the script from the loose list or from its project entry; an emptied project entry goes too
    // when dropEmptiedProject.
    void dropScript(const QString& scriptId, bool dropEmptiedProject);
    // A trashed project whose last script was deleted for good holds nothing to list or restore: it
    // goes for good as well.
    void deleteEmptiedProjects();
    void dropProject(const QString& projectId);
    // The project's entry, the loose scripts of that project and any selection among them.
    void dropProjectWithItsScripts(const QString& projectId);
    void clearSelectionIf(const QStringList& ids);
    QString treeUserId() const;
    void logFailure(const QString& message, const QString& reason);

    TrashServices m_services;
    ProjectsStore& m_projectsStore;
    ScriptStore& m_scriptStore;
    std::vector<TrashedProjectEntry> m_trashedProjects;
    std::vector<LooseTrashedScript> m_trashedScripts;
    bool m_isLoadingTrash = false;
    std::optional<QString> m_selectedId;
    TrashItemType m_selectedType = TrashItemType::None;
    std::optional<QString> m_trashedScriptContent;
    std::optional<QString> m_trashedScriptTitle;
    bool m_isLoadingTrashedContent = false;
    QString m_userId;
};

} // namespace lumora
