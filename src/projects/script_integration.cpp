#include "projects/script_integration.h"

#include "common/error.h"
#include "common/log.h"
#include "editor/document.h"
#include "editor/entity_apply.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"
#include "storage/database.h"
#include "storage/note_service.h"
#include "storage/sync_queue.h"

namespace lumora {

namespace {

std::vector<EntityNode> entityNodes(const auto& list)
{
    std::vector<EntityNode> nodes;
    nodes.reserve(size_t(list.size()));
    for (const auto& e : list)
        nodes.push_back(EntityNode{e.id, e.name, e.description, e.color});
    return nodes;
}

std::vector<SceneNode> sceneNodes(const QList<SceneEntity>& scenes, const std::vector<EntityNode>& characters)
{
    QHash<QString, const EntityNode*> byId;
    for (const EntityNode& c : characters)
        byId.insert(c.id, &c);
    std::vector<SceneNode> nodes;
    nodes.reserve(size_t(scenes.size()));
    for (const SceneEntity& s : scenes) {
        SceneNode node{s.id, s.documentOrder, s.number, s.title, s.excerpt.value_or(QString()), {}};
        for (const SceneCharacter& c : s.characters) {
            if (const EntityNode* full = byId.value(c.id))
                node.characters.push_back(*full);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace

ScriptIntegration::ScriptIntegration(RecordAccess access, ContentStore& content, ScriptStore& store,
                                     Scheduler& scheduler, std::function<QString()> currentUserId, QObject* parent)
    : QObject(parent),
      m_access(access),
      m_store(store),
      m_currentUserId(std::move(currentUserId)),
      m_stored(content, access.writer),
      m_versions(access, content),
      m_saver(access.db, access.writer),
      m_queue(scheduler),
      m_history(m_versions, store, m_currentUserId),
      m_tracker(m_versions, scheduler, trackerContext())
{
    connect(&m_store, &ScriptStore::activeScriptIdChanged, this, &ScriptIntegration::followOpenScript);
    connect(&m_store, &ScriptStore::editorContentChanged, this, [this] {
        if (trackedIsOpen())
            m_trackedContent = m_store.editorContent().value_or(QString());
    });
    if (m_store.activeScriptId())
        followOpenScript();
}

ScriptIntegration::~ScriptIntegration()
{
    m_queue.cancel();
    m_listWorker.reset();
}

void ScriptIntegration::flushDerivation()
{
    m_queue.flush();
    waitForListSaves();
}

void ScriptIntegration::waitForListSaves()
{
    if (m_listWorker)
        m_listWorker->flush();
}

bool ScriptIntegration::trackedIsOpen() const
{
    return !m_trackedId.isEmpty() && m_store.activeScriptId() == m_trackedId;
}

VersionTrackerContext ScriptIntegration::trackerContext()
{
    VersionTrackerContext c;
    c.openScriptId = [this] { return m_trackedId; };
    c.editorContent = [this] { return m_trackedContent; };
    c.cursorPosition = [this] { return trackedIsOpen() ? m_store.cursorPosition() : std::nullopt; };
    c.currentUserId = [this] { return m_currentUserId ? m_currentUserId() : QString(); };
    c.sceneCount = [this] { return trackedIsOpen() ? VersionHistory::sceneCount(m_store) : 0; };
    c.characterCount = [this] { return trackedIsOpen() ? VersionHistory::characterCount(m_store) : 0; };
    c.versionCreated = [this](const Record& v) {
        if (trackedIsOpen())
            m_store.addScriptVersion(v);
    };
    c.versionsPruned = [this](const QStringList& ids) { m_store.removeScriptVersions(ids); };
    return c;
}

void ScriptIntegration::followOpenScript()
{
    const QString next = m_store.activeScriptId().value_or(QString());
    if (next == m_trackedId)
        return;
    // The script being left: its close may take a last snapshot of the text it was left with.
    if (!m_trackedId.isEmpty())
        m_tracker.close();
    m_trackedId = next;
    m_trackedContent = m_store.editorContent().value_or(QString());
    // The lists in memory were the left script's, and the stored ones are read only once the worker
    // has saved what it was given.
    waitForListSaves();
    m_saver.dropCache();
    m_handedToWorker.reset();
    // Until its text is derived again the open script shows the lists stored for it, never the last
    // script's: a new script has none, and an unreadable one keeps those of its last good text.
    if (!next.isEmpty())
        replaceEntityLists(m_store, m_saver.storedUserFields(next));
    m_history.loadVersions(next);
    loadNotes(next);
    if (!next.isEmpty())
        m_tracker.open(next);
}

void ScriptIntegration::loadNotes(const QString& scriptId)
{
    // Resolved notes are done with: the script's views show only the open ones.
    m_store.setNotes(scriptId.isEmpty() ? std::vector<Record>{} : NoteService(m_access).listNotes(scriptId));
}

void ScriptIntegration::saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities)
{
    m_stored.saveScriptContent(scriptId, content, extractEntities);
    if (scriptId == m_trackedId)
        m_trackedContent = content;
}

std::function<void()> ScriptIntegration::contentSaveWork(const QString& content)
{
    return m_workerThreads ? m_stored.contentSaveWork(content) : std::function<void()>();
}

void ScriptIntegration::useWorkerThreads(bool on)
{
    m_workerThreads = on;
    m_queue.calculateInBackground(on);
    if (on && !m_listWorker) {
        m_listWorker = std::make_unique<EntityListWorker>(m_access.db.path());
        connect(m_listWorker.get(), &EntityListWorker::pushQueued, this, [this] { m_access.queue.storedElsewhere(); });
    } else if (!on && m_listWorker) {
        m_listWorker->flush();
        m_listWorker.reset();
        m_handedToWorker.reset();
    }
}

void ScriptIntegration::saveCursorPosition(const QString& scriptId, const QString& cursorPosition)
{
    m_stored.saveCursorPosition(scriptId, cursorPosition);
}

void ScriptIntegration::contentSaved(const QString& scriptId, const QString& content)
{
    m_tracker.contentSaved(content, scriptId);
}

bool ScriptIntegration::applyEntities(const QString& scriptId, const Document& document,
                                      const ScriptEntities& entities)
{
    const bool open = m_store.activeScriptId() == scriptId;
    // The stored lists hold the user's colours even before the editor state has lists of its own (just
    // after opening); the editor state's are the latest while the script is open.
    const ScriptEntities* handedOver = handedOverLists(scriptId);
    ScriptEntities applied = keepUserFields(entities, handedOver ? *handedOver : m_saver.storedUserFields(scriptId));
    if (open) {
        applied = keepUserFields(std::move(applied), entitiesOf(m_store));
        replaceEntityLists(m_store, applied);
    }
    copyToTree(scriptId, applied);
    if (m_listWorker) {
        // Walking the text for its comments is left out when no note can follow them.
        QHash<QString, int> links;
        if (m_access.db.count(Collection::Notes, Selector().eq("scriptId", scriptId)) > 0)
            links = commentSceneIndexes(document);
        if (open)
            m_handedToWorker = HandedOver{scriptId, applied, ownListStamps()};
        m_listWorker->save(scriptId, applied, std::move(links),
                           [this, scriptId](const EntityListWorker::Result& result) {
                               listsSaved(scriptId, m_store.activeScriptId() == scriptId, result);
                           });
        return true;
    }
    // The lists and the notes that follow them are committed together: each commit waits for the disk.
    // Each keeps its own failure: lists that cannot be saved leave the notes alone, and notes that
    // cannot be moved still let the lists be saved.
    EntityListWorker::Result result;
    try {
        m_access.db.transaction([&] {
            result.listsSaved = m_saver.saveLists(scriptId, applied).success;
            if (!result.listsSaved)
                return;
            const auto links = [&] { return commentSceneIndexes(document); };
            result.movedNotes = m_saver.relinkNotes(scriptId, links, applied.scenes);
        });
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Script Integration"),
                   QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
        m_saver.dropCache();
        result = EntityListWorker::Result{false, QString::fromUtf8(e.what()), {}};
    }
    if (!result.listsSaved && result.error.isEmpty())
        result.error = QStringLiteral("the scene and character lists could not be written");
    listsSaved(scriptId, open, result);
    return true;
}

std::vector<CollectionStamp> ScriptIntegration::ownListStamps() const
{
    std::vector<CollectionStamp> stamps;
    for (const QString* c : {&Collection::Scenes, &Collection::Outlines, &Collection::Characters,
                             &Collection::Locations, &Collection::Props}) {
        CollectionStamp stamp = m_access.db.stamp(*c);
        stamp.otherConnections = 0; // the worker's own commits move it
        stamps.push_back(stamp);
    }
    return stamps;
}

const ScriptEntities* ScriptIntegration::handedOverLists(const QString& scriptId) const
{
    if (!m_handedToWorker || m_handedToWorker->scriptId != scriptId || m_handedToWorker->stamps != ownListStamps())
        return nullptr;
    return &m_handedToWorker->lists;
}

void ScriptIntegration::listsSaved(const QString& scriptId, bool open, const EntityListWorker::Result& result)
{
    // The lists follow from the text: the next derivation after a written text writes them again.
    const QString listsSource = QStringLiteral("lists");
    if (result.listsSaved) {
        m_store.writeHealth().succeeded(listsSource);
    } else {
        m_store.writeHealth().failed(listsSource, result.error);
        if (m_handedToWorker && m_handedToWorker->scriptId == scriptId)
            m_handedToWorker.reset();
    }
    if (open) {
        for (const Record& note : result.movedNotes)
            m_store.updateNote(recordId(note), Record{{"sceneId", stringField(note, "sceneId")}});
    }
}

void ScriptIntegration::copyToTree(const QString& scriptId, const ScriptEntities& lists)
{
    if (!m_tree)
        return;
    std::vector<EntityNode> characters = entityNodes(lists.characters);
    std::vector<SceneNode> scenes = sceneNodes(lists.scenes, characters);
    m_tree->replaceScriptLists(scriptId, std::move(scenes), std::move(characters), entityNodes(lists.locations),
                               entityNodes(lists.props));
}

void ScriptIntegration::saveMovedScenes(const QString& scriptId, const QList<SceneEntity>& moved)
{
    // A derivation's lists still being saved are older than the move: they must land before it.
    waitForListSaves();
    m_handedToWorker.reset();
    const ScriptEntities lists{moved, m_store.outlines(), m_store.characters(), m_store.locations(), m_store.props()};
    if (!m_saver.saveLists(scriptId, lists).success)
        throw Error(QStringLiteral("Failed to save the moved scenes"));
    // The move's own save derives nothing, so the tree learns the new order here.
    copyToTree(scriptId, lists);
}

} // namespace lumora
