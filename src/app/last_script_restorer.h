#pragma once

#include <QObject>

namespace lumora {

class ProjectsStore;
class ScriptLoader;
class ScriptStore;
class UIStore;

// Reopens the script the preferences remember, once per user: as soon as that user's project tree has
// finished loading and the preferences are loaded, and only while no script is open. A remembered script
// that the tree does not hold, or that fails to open, is forgotten (log only). UI thread only; every
// store outlives the restorer.
class LastScriptRestorer : public QObject {
    Q_OBJECT
public:
    LastScriptRestorer(ProjectsStore& projects, UIStore& ui, ScriptStore& scriptStore, ScriptLoader& loader,
                       QObject* parent = nullptr);

    // Call before the user's data starts loading; the decision follows when both loads are done.
    void arm();
    bool isArmed() const { return m_armed; }

private:
    void check();
    void restore(const QString& scriptId);

    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptStore& m_scriptStore;
    ScriptLoader& m_loader;
    bool m_armed = false;
    bool m_treeLoaded = false;
};

} // namespace lumora
