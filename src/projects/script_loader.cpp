/*
 * Opens a script in two steps: a request is checked against the project tree and queued on the
 * scheduler, then the queued step reads the records, fills ScriptStore and switches the tree
 * selection and the view. A shared token names the script wanted last, so a queued load that has
 * been overtaken ends as cancelled before it reads anything. The data read is kept in m_opened,
 * which follows renames and is dropped when another script becomes active. Failures are logged and
 * reach the caller through the optional done callback, not as exceptions.
 */
#include "projects/script_loader.h"

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"
#include "state/tree_ui_state.h"
#include "storage/database.h"
#include "storage/note_service.h"
#include "storage/record_access.h"
#include "storage/scene_service.h"
#include "storage/script_metadata_service.h"
#include "storage/script_service.h"

namespace lumora {

namespace {

const QString kTag = QStringLiteral("ScriptLoader");

// Without a metadata record the page carries only the script's title. Once a record exists its own
// title is used, even if it differs from the script's.
TitlePage titlePageOf(const std::optional<Record>& metadata, const QString& scriptTitle)
{
    TitlePage page;
    if (!metadata) {
        page.title = scriptTitle;
        return page;
    }
    const Record& m = *metadata;
    page.title = stringField(m, "title");
    page.writtenBy = stringField(m, "writtenBy");
    page.author = stringField(m, "author");
    page.basedOn = stringField(m, "basedOn");
    page.contactInfo = stringField(m, "contactInfo");
    page.draftDate = stringField(m, "draftDate");
    page.copyright = stringField(m, "copyright");
    return page;
}

} // namespace

ScriptLoader::ScriptLoader(ScriptLoaderServices services, ProjectsStore& projectsStore, ScriptStore& scriptStore,
                           TreeUiState& ui, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_projectsStore(projectsStore),
      m_scriptStore(scriptStore),
      m_ui(ui),
      m_scheduler(scheduler)
{
    // An empty id also counts as different, so closing the editor drops the opened data too.
    connect(&m_scriptStore, &ScriptStore::activeScriptIdChanged, this, [this](const std::optional<QString>& id) {
        if (m_opened && m_opened->scriptId != id) {
            m_opened.reset();
            Q_EMIT openedScriptChanged();
        }
    });
    connect(&m_projectsStore, &ProjectsStore::scriptRenamed, this, [this](const QString& id, const QString& title) {
        if (m_opened && m_opened->scriptId == id) {
            m_opened->script.title = title;
            Q_EMIT openedScriptChanged();
        }
    });
}

ScriptLoader::~ScriptLoader()
{
    // The queued callbacks capture this, so none may fire after destruction. Callbacks that ran
    // have already removed their own id from the list.
    for (TimerId id : m_pending)
        m_scheduler.cancel(id);
}

bool ScriptLoader::scriptExists(const QString& scriptId) const
{
    return m_projectsStore.scriptExists(scriptId);
}

// Setting the token first makes earlier queued loads of other scripts stale, even if this id then
// turns out not to be in the tree. Requests for A, B and A again before the timers fire give: A
// loads, B is cancelled, A loads once more.
void ScriptLoader::openScript(const QString& scriptId, Done done)
{
    m_ownToken->current = scriptId;
    loadAndActivateScript(scriptId, m_ownToken, std::move(done));
}

void ScriptLoader::fail(const QString& error, const Done& done)
{
    // Ends the loading state set by loadAndActivateScript; m_opened and the active script are left
    // as they are.
    m_scriptStore.setIsLoadingScript(false);
    if (done)
        done(ScriptLoadResult{false, false, error});
}

void ScriptLoader::loadAndActivateScript(const QString& scriptId, std::shared_ptr<ScriptLoadToken> token, Done done)
{
    m_scriptStore.setIsLoadingScript(true);
    // Checked before anything is torn down: an unknown id leaves version tracking and the opened
    // script's lists untouched.
    if (!m_projectsStore.findScript(scriptId)) {
        log::error(kTag, QStringLiteral("Script metadata not found for ID: %1").arg(scriptId));
        fail(QStringLiteral("Script not found"), done);
        return;
    }
    if (m_opened) {
        Q_EMIT versionTrackingStopRequested(m_opened->scriptId);
        if (!m_opened->versions.empty() || !m_opened->notes.empty()) {
            m_opened->versions.clear();
            m_opened->notes.clear();
            Q_EMIT openedScriptChanged();
        }
    }
    // The id is known only after callAfter returns, so the callback reads it through this shared
    // pointer to take itself off m_pending.
    auto timer = std::make_shared<TimerId>(0);
    *timer = m_scheduler.callAfter(0, [this, scriptId, token = std::move(token), done = std::move(done), timer] {
        std::erase(m_pending, *timer);
        finishLoad(scriptId, token, done);
    });
    m_pending.push_back(*timer);
}

void ScriptLoader::finishLoad(const QString& scriptId, const std::shared_ptr<ScriptLoadToken>& token,
                              const Done& done)
{
    // A newer request owns the editor now; this one's data is not even read.
    if (token && token->current != scriptId) {
        // The loading flag stays set here, because the request that changed the token through
        // openScript is responsible for clearing it. A null token never cancels.
        log::info(kTag, QStringLiteral("Script load cancelled - user switched to another script"));
        if (done)
            done(ScriptLoadResult{false, true, {}});
        return;
    }
    try {
        // Looked up again because the tree may have changed, or lost the script, while the load
        // was queued.
        const ScriptNode* node = m_projectsStore.findScript(scriptId);
        if (!node) {
            log::error(kTag, QStringLiteral("Script metadata not found for ID: %1").arg(scriptId));
            fail(QStringLiteral("Script not found"), done);
            return;
        }
        const ScriptReadResult read = m_services.scripts.readScript(scriptId);
        if (!read.error.isEmpty()) {
            log::error(kTag, QStringLiteral("Error loading script: ") + read.error);
            fail(read.error, done);
            return;
        }
        if (!read.script) {
            log::error(kTag, QStringLiteral("Script document not found for ID: %1").arg(scriptId));
            fail(QStringLiteral("Script document not found"), done);
            return;
        }
        const Record& script = *read.script;
        // Must come before setActiveScript: the activeScriptIdChanged handler discards m_opened
        // when its id is not the new one, and the characters and title page below are taken from
        // it.
        m_opened = readScriptData(scriptId, *node, script);
        m_scriptStore.setActiveScript(scriptId, stringField(script, "content"), optionalString(script, "cursorPosition"));
        QList<CharacterEntity> characters;
        for (const EntityNode& c : m_opened->characters)
            characters.append(CharacterEntity{c.id, c.name, c.description, c.color});
        m_scriptStore.setCharacters(characters);
        const TitlePage& page = m_opened->titlePage;
        m_scriptStore.setTitlePage(ScriptTitlePage{page.title, page.author, page.writtenBy, page.basedOn,
                                                   page.draftDate, page.copyright, page.contactInfo});
        Q_EMIT openedScriptChanged();
        m_projectsStore.setActiveItemId(scriptId);
        m_ui.showScriptView();
        Q_EMIT versionTrackingStartRequested(scriptId);
        m_scriptStore.setIsLoadingScript(false);
        if (done)
            done(ScriptLoadResult{true, false, {}});
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error loading script: ") + QString::fromUtf8(e.what()));
        fail(QString::fromUtf8(e.what()), done);
    }
}

OpenedScript ScriptLoader::readScriptData(const QString& scriptId, const ScriptNode& node, const Record& script) const
{
    OpenedScript opened;
    opened.scriptId = scriptId;
    // The node supplies title and favorite state; the lists to use are the separate ones filled
    // below.
    opened.script = node;
    // Read afresh: the tree's copy may predate the last extraction.
    ScriptNode fresh = m_projectsStore.buildScriptNode(scriptId, node.title, node.isFavorite);
    opened.scenes = std::move(fresh.scenes);
    opened.characters = std::move(fresh.characters);
    opened.locations = std::move(fresh.locations);
    opened.props = std::move(fresh.props);
    for (const Record& r : m_services.scenes.listOutlines(scriptId))
        opened.outlines.push_back({recordId(r), int(numberField(r, "level", 1)), stringField(r, "title"),
                                   int(intField(r, "documentOrder")), stringField(r, "color")});
    opened.versions = listVersions(scriptId);
    opened.notes = m_services.notes.listNotes(scriptId);
    opened.titlePage = titlePageOf(m_services.metadata.getMetadata(scriptId), stringField(script, "title"));
    return opened;
}

std::vector<Record> ScriptLoader::listVersions(const QString& scriptId) const
{
    // A failed read is logged and yields an empty list, so missing history does not stop the
    // script from opening.
    return records::readOrLog(QStringLiteral("Error loading versions:"), std::vector<Record>{}, [&] {
        return m_services.db.find(Collection::ScriptVersions, Selector().eq("scriptId", scriptId),
                                  Sort{{"createdAt", true}, {"versionNumber", true}});
    });
}

} // namespace lumora
