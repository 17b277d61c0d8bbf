#pragma once

#include "state/project_section.h"
#include "state/sidebar_order.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// The part of the interface state (UIStore) that the project tree keeps in step: the order lists of
// `uiOrder`, the expanded tree nodes, the last active script of the preferences and the current view.
// Order changes are persisted by the implementation (delayed); the tree never writes preferences itself.
class TreeUiState {
public:
    enum class Node { Project, Script, Scenes, Characters, Locations, Props };

    virtual ~TreeUiState() = default;

    virtual SidebarOrder uiOrderObject() const = 0;
    virtual void updateProjectOrder(ProjectSection section, const QStringList& ids) = 0;
    virtual void updateScriptOrder(const QString& projectId, const QStringList& ids) = 0;
    virtual void moveScriptBetweenProjects(const QString& fromProjectId, const QStringList& fromIds,
                                           const QString& toProjectId, const QStringList& toIds) = 0;
    virtual void addProjectToOrder(ProjectSection section, const QString& id) = 0;
    virtual void addScriptToOrder(const QString& projectId, const QString& id) = 0;
    virtual void removeProjectFromOrder(const QString& id) = 0;
    virtual void removeScriptFromOrder(const QString& projectId, const QString& id) = 0;

    virtual bool isOpen(Node node, const QString& id) const = 0;
    // Adds the id to the node's expanded list, or removes it when present.
    virtual void toggle(Node node, const QString& id) = 0;

    virtual std::optional<QString> lastActiveScriptId() const = 0;
    // Writes the preferences record now.
    virtual void savePreferences() = 0;
    // Switches the main view to the script editor.
    virtual void showScriptView() = 0;
};

} // namespace lumora
