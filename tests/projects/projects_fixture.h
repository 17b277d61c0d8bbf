#pragma once

#include "editor/script_store.h"
#include "projects/first_time_setup.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/trash_store.h"
#include "state/tree_ui_state.h"
#include "storage/record_services_fixture.h"

#include <QSet>

#include <map>
#include <memory>

namespace lumora::test {

// The interface state the tree keeps in step with, standing in for UIStore: order lists and expanded
// nodes in memory, the order written to the user's preferences record at every change (the real one
// waits 300 ms), so that a new run reads back what the last one stored.
class TreeUiFake final : public TreeUiState {
public:
    // Without a stored record the order stays empty and there is no last active script.
    TreeUiFake(PreferencesService& preferences, QString userId)
        : m_preferences(preferences), m_userId(std::move(userId))
    {
        if (const std::optional<Record> stored = m_preferences.loadPreferences(m_userId)) {
            order = SidebarOrder::parse(stringField(*stored, "uiOrder"));
            lastActive = optionalString(*stored, "activeScriptId");
        }
    }

    SidebarOrder uiOrderObject() const override { return order; }
    void updateProjectOrder(ProjectSection section, const QStringList& ids) override
    {
        listOf(section) = ids;
        persist();
    }
    void updateScriptOrder(const QString& projectId, const QStringList& ids) override
    {
        order.scripts.insert(projectId, ids);
        persist();
    }
    void moveScriptBetweenProjects(const QString& from, const QStringList& fromIds, const QString& to,
                                   const QStringList& toIds) override
    {
        // Both lists are replaced before the single write, so the stored order does not show a
        // half-done move.
        order.scripts.insert(from, fromIds);
        order.scripts.insert(to, toIds);
        persist();
    }
    void addProjectToOrder(ProjectSection section, const QString& id) override
    {
        listOf(section).append(id);
        persist();
    }
    void addScriptToOrder(const QString& projectId, const QString& id) override
    {
        order.scripts[projectId].append(id);
        persist();
    }
    void removeProjectFromOrder(const QString& id) override
    {
        // The section is not given, so the id is taken out of both lists. The project's script
        // order goes as well, unlike with updateProjectOrder, which changes a section list alone.
        order.privateProjects.removeAll(id);
        order.publicProjects.removeAll(id);
        order.scripts.remove(id);
        persist();
    }
    void removeScriptFromOrder(const QString& projectId, const QString& id) override
    {
        // The lookup creates an empty list for an unknown project; the check below removes it
        // again, so no empty entry is stored.
        QStringList& ids = order.scripts[projectId];
        ids.removeAll(id);
        if (ids.isEmpty())
            order.scripts.remove(projectId);
        persist();
    }
    // The count comes first because at() throws for a kind of node that was not toggled yet.
    bool isOpen(Node node, const QString& id) const override { return open.count(node) && open.at(node).contains(id); }
    void toggle(Node node, const QString& id) override
    {
        QSet<QString>& ids = open[node];
        // remove() returns false when the id was absent, so a first toggle opens the node and a
        // second one closes it.
        if (!ids.remove(id))
            ids.insert(id);
    }
    std::optional<QString> lastActiveScriptId() const override { return lastActive; }
    void savePreferences() override
    {
        // Counts explicit requests; the writes that order changes make through persist() are left
        // out of this number.
        ++preferenceSaves;
        persist();
    }
    void showScriptView() override { ++scriptViewShown; }

    SidebarOrder order;
    std::map<Node, QSet<QString>> open;
    std::optional<QString> lastActive;
    int preferenceSaves = 0;
    int scriptViewShown = 0;

private:
    QStringList& listOf(ProjectSection section)
    {
        return section == ProjectSection::Private ? order.privateProjects : order.publicProjects;
    }
    void persist()
    {
        m_preferences.savePreferences(Record{{"id", PreferencesService::preferencesId(m_userId)},
                                             {"userId", m_userId},
                                             {"uiOrder", order.toJson()}});
    }

    PreferencesService& m_preferences;
    QString m_userId;
};

// One run of the program's project side over the fixture's database: the tree, the trash, the loader.
// Build a second one over the same database to model a restart.
class ProjectsRun {
public:
    // Members are initialised in the order they are declared, so scriptStore is ready for the
    // stores although it is missing from this list.
    ProjectsRun(RecordServicesFixture& f, const QString& userId)
        : ui(f.preferences, userId),
          projects({f.projects, f.scripts, f.scenes, f.characters, f.locations, f.props, f.trash}, scriptStore, ui),
          trash({f.projects, f.scripts, f.trash}, projects, scriptStore),
          loader({*f.db, f.scripts, f.metadata, f.scenes, f.notes}, projects, scriptStore, ui, f.scheduler),
          setup(f.projects, f.scripts, projects, loader, scriptStore, ui)
    {
        // The loader needs the projects store and the store needs the loader, so this link is made
        // once both exist. The callback captures this, so a run has to stay at its address.
        projects.setScriptOpener([this](const QString& id) { loader.openScript(id); });
    }

    TreeUiFake ui;
    ScriptStore scriptStore;
    ProjectsStore projects;
    TrashStore trash;
    ScriptLoader loader;
    FirstTimeSetup setup;
};

inline QStringList projectIds(const std::vector<ProjectNode>& projects)
{
    QStringList ids;
    for (const ProjectNode& p : projects)
        ids.append(p.id);
    return ids;
}

// A null project gives an empty list, so the result of findProject can be passed straight in; a
// missing project then looks like one without scripts.
inline QStringList scriptIds(const ProjectNode* project)
{
    QStringList ids;
    if (project) {
        for (const ScriptNode& s : project->scripts)
            ids.append(s.id);
    }
    return ids;
}

} // namespace lumora::test
