#pragma once

#include <QString>

namespace lumora {

class ProjectService;
class ProjectsStore;
class ScriptLoader;
class ScriptService;
class ScriptStore;
class TreeUiState;

// Gives a guest without projects a sample project with the built-in guided-tour screenplay open in the
// editor. UI thread only; every dependency outlives it.
class FirstTimeSetup {
public:
    static inline const QString PROJECT_NAME = QStringLiteral("Your First Project");
    static inline const QString SCRIPT_TITLE = QStringLiteral("Untitled Screenplay");
    static inline const QString SAMPLE_RESOURCE = QStringLiteral(":/sample/first_script.fountain");

    FirstTimeSetup(ProjectService& projects, ScriptService& scripts, ProjectsStore& projectsStore,
                   ScriptLoader& loader, ScriptStore& scriptStore, TreeUiState& ui);

    // Creates the sample when the user has no project outside the trash; returns whether it did. The
    // script opens through the loader and the sample text reaches the editor once it has opened, as an
    // import, so that the autosave stores it. Throws lumora::Error when a record cannot be saved.
    bool run(const QString& anonymousUserId);

    // The sample screenplay as a stored editor document (empty when the resource is missing).
    static QString sampleDocument();

private:
    ProjectService& m_projects;
    ScriptService& m_scripts;
    ProjectsStore& m_projectsStore;
    ScriptLoader& m_loader;
    ScriptStore& m_scriptStore;
    TreeUiState& m_ui;
};

} // namespace lumora
