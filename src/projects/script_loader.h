#pragma once

#include "projects/project_tree.h"
#include "storage/record.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumora {

class Database;
class NoteService;
class ProjectsStore;
class SceneService;
class Scheduler;
class ScriptMetadataService;
class ScriptService;
class ScriptStore;
class TreeUiState;

// The holder of the script id most recently asked for: a load that finds another id here when its data
// arrives gives way to the newer one.
struct ScriptLoadToken {
    QString current;
};

struct ScriptLoadResult {
    bool success = false;
    bool cancelled = false;
    QString error;
};

struct TitlePage {
    QString title = QStringLiteral("UNTITLED");
    QString writtenBy;
    QString author;
    QString basedOn;
    QString contactInfo;
    QString draftDate;
    QString copyright;
    bool operator==(const TitlePage&) const = default;
};

struct OutlineNode {
    QString id;
    int level = 1;
    QString title;
    int documentOrder = 0;
    QString color;
    bool operator==(const OutlineNode&) const = default;
};

// Everything the editor gets with an opened script besides its text and cursor.
struct OpenedScript {
    QString scriptId;
    ScriptNode script;
    std::vector<SceneNode> scenes;
    std::vector<OutlineNode> outlines;
    std::vector<EntityNode> characters;
    std::vector<EntityNode> locations;
    std::vector<EntityNode> props;
    std::vector<Record> versions; // newest first
    std::vector<Record> notes;    // unresolved, newest first
    TitlePage titlePage;
};

struct ScriptLoaderServices {
    Database& db; // script versions are read directly until their service exists
    ScriptService& scripts;
    ScriptMetadataService& metadata;
    SceneService& scenes; // outlines; the scenes and entities come through the projects store
    NoteService& notes;
};

// Opens a script into the editor: loads the record and everything that belongs to it, then hands it to
// ScriptStore, selects it in the tree and shows the editor. The data is read one turn of the event loop
// after the request (the scheduler's zero delay), so a later request made before then wins. UI thread only.
class ScriptLoader : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const ScriptLoadResult&)>;

    ScriptLoader(ScriptLoaderServices services, ProjectsStore& projectsStore, ScriptStore& scriptStore,
                 TreeUiState& ui, Scheduler& scheduler, QObject* parent = nullptr);
    ~ScriptLoader() override;

    // done gets the outcome: at once when the tree does not hold the script, else after the data is read.
    void loadAndActivateScript(const QString& scriptId, std::shared_ptr<ScriptLoadToken> token = {}, Done done = {});
    // loadAndActivateScript with the loader's own token: of several quick calls only the last one opens.
    void openScript(const QString& scriptId, Done done = {});
    bool scriptExists(const QString& scriptId) const;

    // The open script's data; nothing while no script is open.
    const std::optional<OpenedScript>& openedScript() const { return m_opened; }

Q_SIGNALS:
    // Before another script is loaded: the version tracking of the open one closes (it may take a last
    // automatic snapshot).
    void versionTrackingStopRequested(const QString& scriptId);
    // After a script was opened: its version tracking starts.
    void versionTrackingStartRequested(const QString& scriptId);
    void openedScriptChanged();

private:
    void finishLoad(const QString& scriptId, const std::shared_ptr<ScriptLoadToken>& token, const Done& done);
    OpenedScript readScriptData(const QString& scriptId, const ScriptNode& node, const Record& script) const;
    std::vector<Record> listVersions(const QString& scriptId) const;
    void fail(const QString& error, const Done& done);

    ScriptLoaderServices m_services;
    ProjectsStore& m_projectsStore;
    ScriptStore& m_scriptStore;
    TreeUiState& m_ui;
    Scheduler& m_scheduler;
    std::shared_ptr<ScriptLoadToken> m_ownToken = std::make_shared<ScriptLoadToken>();
    std::optional<OpenedScript> m_opened;
    std::vector<quint64> m_pending;
};

} // namespace lumora
