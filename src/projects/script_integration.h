#pragma once

#include "editor/entity_derivation_queue.h"
#include "editor/script_content_writer.h"
#include "editor/stored_script_writer.h"
#include "editor/version_history.h"
#include "projects/entity_list_saver.h"
#include "projects/entity_list_worker.h"
#include "storage/record_access.h"
#include "storage/version_service.h"
#include "storage/version_tracker.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class ContentStore;
class ProjectsStore;
class ScriptStore;

// The editor's way into the rest of the program once the local database is open. It is the sessions'
// ScriptContentWriter: texts go through the content store and cursors into the script record; it owns
// the program's single entity derivation queue and applies each result to ScriptStore, the project tree
// and the stored lists; it keeps the one version tracker following the open script (close before another
// script is shown, open after) and fed with every finished save; and it holds the version actions of the
// history panel. The composition root builds one after the database and keeps it for the whole run.
// UI thread only; everything given to the constructor outlives it.
class ScriptIntegration final : public QObject, public ScriptContentWriter {
    Q_OBJECT
public:
    ScriptIntegration(RecordAccess access, ContentStore& content, ScriptStore& store, Scheduler& scheduler,
                      std::function<QString()> currentUserId, QObject* parent = nullptr);
    ~ScriptIntegration() override;

    // The project tree whose script nodes get the derived lists; may be set later, or never.
    void setProjectsStore(ProjectsStore* tree) { m_tree = tree; }

    void saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities) override;
    void saveCursorPosition(const QString& scriptId, const QString& cursorPosition) override;
    void contentSaved(const QString& scriptId, const QString& content) override;
    std::function<void()> contentSaveWork(const QString& content) override;
    EntityDerivationQueue* derivationQueue() override { return &m_queue; }
    ScriptJournal* journal() override { return m_journal; }
    // The journal the sessions keep; may stay null (no journal). It outlives this object.
    void setJournal(ScriptJournal* journal) { m_journal = journal; }
    // Off by default: every step runs on the interface thread when its time comes. On (the running
    // program, on real time), the derivation's calculation, a content save's compression and the save
    // of the derived lists run on worker threads; what they give is still taken in on the interface
    // thread, in order.
    void useWorkerThreads(bool on);
    // Applies a result for any script: the stored lists and the tree always, the editor state's lists
    // and notes only when the script is still the open one.
    bool applyEntities(const QString& scriptId, const Document& document, const ScriptEntities& entities) override;

    // The scene navigation's saver of a scene move in the open script: the moved scenes with the open
    // script's other lists are stored and copied into the project tree. Throws lumora::Error when the
    // lists cannot be saved (the tree then keeps the order stored).
    void saveMovedScenes(const QString& scriptId, const QList<SceneEntity>& moved);

    // Applies a derivation still waiting for its delay now and waits for the lists being saved; for the
    // shutdown, after the sessions wrote.
    void flushDerivation();

    VersionHistory& history() { return m_history; }
    VersionService& versions() { return m_versions; }
    VersionTracker& tracker() { return m_tracker; }
    EntityListSaver& listSaver() { return m_saver; }

private:
    void followOpenScript();
    void copyToTree(const QString& scriptId, const ScriptEntities& lists);
    void loadNotes(const QString& scriptId);
    bool trackedIsOpen() const;
    VersionTrackerContext trackerContext();
    void listsSaved(const QString& scriptId, bool open, const EntityListWorker::Result& result);
    void waitForListSaves();

    RecordAccess m_access;
    bool m_workerThreads = false;
    ScriptStore& m_store;
    std::function<QString()> m_currentUserId;
    ProjectsStore* m_tree = nullptr;
    ScriptJournal* m_journal = nullptr;
    StoredScriptWriter m_stored;
    VersionService m_versions;
    EntityListSaver m_saver;
    // The lists as last given to the worker for the open script: what the stored lists are once it has
    // saved them, so that taking in the next derivation need not read them back. Trusted only while
    // nothing on this thread's connection has written those collections since (a colour taken away, a
    // pull, an import); dropped when another script opens.
    struct HandedOver {
        QString scriptId;
        ScriptEntities lists;
        std::vector<CollectionStamp> stamps;
    };
    std::vector<CollectionStamp> ownListStamps() const;
    const ScriptEntities* handedOverLists(const QString& scriptId) const;
    std::optional<HandedOver> m_handedToWorker;
    std::unique_ptr<EntityListWorker> m_listWorker; // only with worker threads
    EntityDerivationQueue m_queue;
    VersionHistory m_history;
    // The script the tracker follows and its latest text: while the editor state already shows the next
    // script, the tracker's close still needs the one being left.
    QString m_trackedId;
    QString m_trackedContent;
    VersionTracker m_tracker;
};

} // namespace lumora
