#pragma once

#include <QWidget>

class QListWidget;

namespace lumora {

class ProjectsStore;
class ScriptStore;

// The secondary sidebar of the script view until the scene sidebar exists: the open script's scene
// headings as the project tree knows them. The stores must outlive it.
class SceneSidebarPlaceholder : public QWidget {
    Q_OBJECT
public:
    SceneSidebarPlaceholder(ProjectsStore& projects, ScriptStore& script, QWidget* parent = nullptr);
    QListWidget* sceneList() const { return m_list; }

private:
    void refresh();

    ProjectsStore& m_projects;
    ScriptStore& m_script;
    QListWidget* m_list;
};

} // namespace lumora
