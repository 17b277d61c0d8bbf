#include "editor/editor_session.h"

#include "common/constants.h"
#include "common/error.h"
#include "common/log.h"
#include "editor/character_autocomplete.h"
#include "editor/cursor_paths.h"
#include "editor/document.h"
#include "editor/dual_dialogue_rules.h"
#include "editor/element_rules.h"
#include "editor/entity_apply.h"
#include "editor/entity_derivation_queue.h"
#include "editor/outline_rules.h"
#include "editor/page_break_rules.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "storage/script_journal.h"

#include <QTextDocument>
#include <QThreadPool>

namespace lumora {

EditorSession::EditorSession(ScriptStore& store, Scheduler& scheduler, ScriptContentWriter& writer, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_scheduler(scheduler),
      m_writer(writer),
      m_document(scheduler),
      m_scriptId(store.activeScriptId()),
      m_contentDebounce(scheduler, SAVE_DEBOUNCE_TIME, [this] { writePendingContent(); }, SAVE_MAX_WAIT),
      m_cursorDebounce(scheduler, CURSOR_SAVE_DEBOUNCE_TIME, [this] { writePendingCursor(); }),
      m_journal(writer.journal()),
      m_retry(scheduler, [this] { writePendingContent(); }, SAVE_RETRY_FIRST_DELAY, SAVE_RETRY_MAX_DELAY)
{
    if (!m_writer.derivationQueue())
        m_ownDerivation = std::make_unique<EntityDerivationQueue>(scheduler);
    ElementRules::install(m_document);
    OutlineRules::install(m_document);
    PageBreakRules::install(m_document);
    DualDialogueRules::install(m_document);
    m_autocomplete = std::make_unique<CharacterAutocomplete>(m_document, m_store, [this] { return m_readOnly; });
    connect(&m_store, &ScriptStore::charactersChanged, m_autocomplete.get(), &CharacterAutocomplete::refresh);
    m_document.addUpdateListener([this](const EditorUpdate& u) { onUpdate(u); });
    connect(&m_store, &ScriptStore::editorContentChanged, this, &EditorSession::tryLoad);
    connect(&m_store, &ScriptStore::importContentChanged, this, &EditorSession::applyImport);
    // A restore writes the record itself: the words still waiting for their delay are written first,
    // so that the snapshot taken before restoring holds them, and a save still being prepared must reach
    // the record before the restored text does, or the older text would land on top of it.
    connect(&m_store, &ScriptStore::isRestoringVersionChanged, this, [this](bool restoring) {
        if (restoring)
            flushPendingWrites();
    });
    tryLoad();
}

EditorSession::~EditorSession()
{
    flushPendingWrites();
    // A derivation on the session's own queue dies with it, so it will never clear the flag.
    if (m_ownDerivation && m_ownDerivation->isPending())
        m_store.setIsCalculatingEntities(false);
    m_scheduler.cancel(m_journalTimer);
    m_retry.cancel();
    for (TimerId t : m_timers)
        m_scheduler.cancel(t);
}

bool EditorSession::hasUnwrittenChanges() const
{
    return !m_readOnly && m_contentPlaced && m_document.revision() != m_storedRevision;
}

bool EditorSession::storeIsOurs() const
{
    return m_store.activeScriptId() == m_scriptId;
}

void EditorSession::tryLoad()
{
    if (m_contentPlaced || !storeIsOurs() || !m_store.editorContent())
        return;
    m_contentPlaced = true;
    // Only a real move of the selection is written back, not the one restored from the record.
    m_lastCursorText = m_store.cursorPosition().value_or(QString());
    const QString& content = *m_store.editorContent();
    if (content.isEmpty()) {
        m_document.resetToEmptyElement(QStringLiteral("action"), {TAG_SKIP_INITIAL_LOAD});
    } else {
        QString error;
        if (!m_document.setDocumentJson(content, {TAG_SKIP_INITIAL_LOAD}, &error)) {
            log::error(QString(), QStringLiteral("Failed to load editor content: ") + error);
            m_readOnly = true;
            m_store.setContentLoadError(error);
            Q_EMIT readOnlyChanged(true);
        }
    }
    m_storedTexts = {content};
    m_storedRevision = m_document.revision();
    if (!m_readOnly && !content.isEmpty())
        deriveEntities(std::make_shared<const Document>(m_document.toDocument()));
    // The document counts as loaded one turn of the event loop later, and the saved selection is
    // put back 50 ms after that.
    m_timers.push_back(m_scheduler.callAfter(0, [this] {
        m_loaded = true;
        Q_EMIT loaded();
        m_timers.push_back(m_scheduler.callAfter(CURSOR_RESTORE_DELAY, [this] { restoreCursor(); }));
    }));
    applyImport();
}

void EditorSession::restoreCursor()
{
    m_cursorRestored = true;
    const std::optional<QString> saved = storeIsOurs() && !m_keepSelection ? m_store.cursorPosition() : std::nullopt;
    if (saved && !saved->isEmpty()) {
        QString error;
        if (const auto selection = CursorPaths::parse(*saved, &error)) {
            const QTextDocument& doc = *m_document.textDocument();
            const auto anchor = CursorPaths::positionOf(doc, selection->anchor);
            const auto focus = CursorPaths::positionOf(doc, selection->focus);
            if (anchor && focus) {
                m_document.setSelection(*anchor, *focus);
                Q_EMIT m_document.selectionRequested(*anchor, *focus);
            } else {
                log::warn(QStringLiteral("CursorPositionPlugin"),
                          QStringLiteral("Could not restore cursor - nodes not found at saved paths"));
            }
        } else {
            log::error(QStringLiteral("CursorPositionPlugin"), QStringLiteral("Error parsing initial cursor position: ") + error);
        }
    }
    Q_EMIT focusRequested();
}

void EditorSession::applyImport()
{
    if (!m_contentPlaced || !storeIsOurs() || !m_store.importContent())
        return;
    const QString content = *m_store.importContent();
    QString error;
    // A restore writes the record before it hands the text over: the record may hold it from now on.
    m_storedTexts.append(content);
    if (m_document.setDocumentJson(content, {}, &error)) {
        log::info(QStringLiteral("ImportPlugin"), QStringLiteral("Imported content loaded into editor"));
        // A deliberate replacement of the whole text: what could not be read is no longer in the way.
        if (m_readOnly) {
            m_readOnly = false;
            m_store.setContentLoadError({});
            Q_EMIT readOnlyChanged(false);
            m_contentDebounce.trigger();
        }
    } else {
        log::error(QStringLiteral("ImportPlugin"), QStringLiteral("Failed to load imported content: ") + error);
    }
    m_store.setImportContent(std::nullopt);
}

void EditorSession::onUpdate(const EditorUpdate& update)
{
    if (!update.documentChanged) {
        trackSelection();
        return;
    }
    trackSelection();
    if (update.hasTag(TAG_SKIP_INITIAL_LOAD) || m_readOnly)
        return;
    if (update.hasTag(TAG_SCENE_REORDER)) {
        // The serialised text already holds any ordinary change still waiting.
        m_contentDebounce.cancel();
        const QString content = m_document.serialize();
        if (storeIsOurs())
            m_store.setEditorContent(content);
        saveContent(content, nullptr, m_document.revision());
        return;
    }
    scheduleJournal();
    // While writes fail, the retry writes this change along with the ones before it.
    if (m_retry.isPending())
        return;
    // Serialising is left to the moment of writing: the text written is the same, and a keystroke
    // on a feature-length script stays cheap.
    m_contentDebounce.trigger();
}

void EditorSession::scheduleJournal()
{
    // Not restarted by later keys: the first unjournaled change sets when the journal is written.
    if (m_journal && m_journalTimer == 0)
        m_journalTimer = m_scheduler.callAfter(JOURNAL_DELAY, [this] { journalNow(); });
}

void EditorSession::journalNow()
{
    m_journalTimer = 0;
    if (!m_scriptId || !hasUnwrittenChanges())
        return;
    QStringList bases = m_storedTexts;
    for (const SaveInFlight& save : m_preparing)
        bases.append(save.content);
    // Only the reading of the document stays on this thread; the text is made on the journal's.
    auto document = std::make_shared<const Document>(m_document.toDocument());
    m_journal->record(*m_scriptId, [document] { return serializeDocument(*document); }, bases, m_scheduler.nowMs());
}

void EditorSession::writePendingContent()
{
    if (m_readOnly || !m_scriptId)
        return;
    auto document = std::make_shared<const Document>(m_document.toDocument());
    const QString content = serializeDocument(*document);
    if (storeIsOurs())
        m_store.setEditorContent(content);
    saveContent(content, std::move(document), m_document.revision());
}

void EditorSession::saveContent(const QString& content, std::shared_ptr<const Document> toDerive, quint64 revision)
{
    if (!m_scriptId)
        return;
    const qint64 started = m_scheduler.nowMs();
    ++*m_savesInFlight;
    m_store.setIsSavingScript(true);
    const bool extractEntities = toDerive != nullptr;
    if (extractEntities)
        deriveEntities(std::move(toDerive));
    std::function<void()> work = m_writer.contentSaveWork(content);
    if (!work) {
        // Saves reach the record in the order they were made.
        finishSavesInFlight();
        writeContent(content, extractEntities, started, revision);
        return;
    }
    auto prepared = std::make_shared<std::promise<void>>();
    const quint64 sequence = ++m_saveSequence;
    m_preparing.push_back(SaveInFlight{sequence, content, extractEntities, started, revision, prepared->get_future()});
    QThreadPool::globalInstance()->start([this, work = std::move(work), prepared, sequence] {
        try {
            work();
        } catch (...) {
            // The save then does the work itself, on this session's thread, and reports what fails.
        }
        // Posted before the promise is kept: once it is, the worker no longer touches the session.
        QMetaObject::invokeMethod(
            this,
            [this, sequence] {
                m_workDone.insert(sequence);
                writeReadySaves();
            },
            Qt::QueuedConnection);
        prepared->set_value();
    });
    // While flushing the save is written now: the interface thread waits for the worker instead of
    // compressing itself.
    if (m_savingNow)
        finishSavesInFlight();
}

void EditorSession::writeReadySaves()
{
    // A later save whose work finished first waits for the earlier ones: the record never goes back to
    // an older text.
    while (!m_preparing.empty() && m_workDone.contains(m_preparing.front().sequence))
        writeFrontSave();
}

void EditorSession::finishSavesInFlight()
{
    while (!m_preparing.empty())
        writeFrontSave();
}

void EditorSession::writeFrontSave()
{
    SaveInFlight save = std::move(m_preparing.front());
    m_preparing.pop_front();
    // Only a flush comes here before the worker has posted back; then the wait is for its work.
    save.prepared.wait();
    m_workDone.remove(save.sequence);
    writeContent(save.content, save.extractEntities, save.startedMs, save.revision);
}

void EditorSession::writeContent(const QString& content, bool extractEntities, qint64 startedMs, quint64 revision)
{
    std::optional<QString> failure;
    try {
        m_writer.saveScriptContent(*m_scriptId, content, extractEntities);
    } catch (const Error& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        log::error(QStringLiteral("Script Integration"), QStringLiteral("Error saving script: ") + *failure);
        contentWriteFailed(*failure);
    } else {
        contentWritten(content, revision);
    }
    finishSaving(startedMs, failure ? std::nullopt : std::optional<QString>(content));
}

void EditorSession::contentWritten(const QString& content, quint64 revision)
{
    m_storedTexts = {content};
    m_storedRevision = revision;
    if (m_retry.isFailing()) {
        m_retry.succeeded();
        m_store.writeHealth().succeeded(QStringLiteral("content"));
        // What was typed while the writes failed follows at the usual pace.
        if (hasUnwrittenChanges() && !m_savingNow)
            m_contentDebounce.trigger();
    }
    if (m_journal && !hasUnwrittenChanges() && m_preparing.empty())
        m_journal->discard(*m_scriptId);
}

void EditorSession::contentWriteFailed(const QString& reason)
{
    m_store.writeHealth().failed(QStringLiteral("content"), reason);
    m_contentDebounce.cancel();
    m_retry.failed();
}

EntityDerivationQueue& EditorSession::derivationQueue()
{
    EntityDerivationQueue* shared = m_writer.derivationQueue();
    return shared ? *shared : *m_ownDerivation;
}

void EditorSession::deriveEntities(std::shared_ptr<const Document> document)
{
    if (!m_scriptId)
        return;
    m_store.setIsCalculatingEntities(true);
    // The completion may run after this session is gone (the shared queue outlives it): it holds only
    // the store and the writer, which outlive every session.
    ScriptStore* store = &m_store;
    ScriptContentWriter* writer = &m_writer;
    EntityDerivationQueue* queue = &derivationQueue();
    queue->request(std::move(document), *m_scriptId,
                   [store, writer, queue](const QString& scriptId, const ScriptEntities& entities,
                                          const Document& derivedFrom) {
                       if (!writer->applyEntities(scriptId, derivedFrom, entities)) {
                           // A result for a script that is no longer open must not replace the open
                           // script's lists.
                           if (store->activeScriptId() == scriptId)
                               replaceEntityLists(*store, keepUserFields(entities, entitiesOf(*store)));
                       }
                       if (!queue->isPending())
                           store->setIsCalculatingEntities(false);
                   });
}

void EditorSession::finishSaving(qint64 startedMs, const std::optional<QString>& savedContent)
{
    const qint64 remaining = MIN_SAVING_INDICATOR_TIME - (m_scheduler.nowMs() - startedMs);
    // The indicator belongs to the store, which outlives every session: a save made while the session
    // goes away (switching scripts) still clears it on time.
    ScriptStore* store = &m_store;
    ScriptContentWriter* writer = &m_writer;
    std::shared_ptr<int> inFlight = m_savesInFlight;
    const QString scriptId = m_scriptId.value_or(QString());
    auto done = [store, writer, inFlight, scriptId, savedContent] {
        if (--*inFlight == 0)
            store->setIsSavingScript(false);
        if (savedContent)
            writer->contentSaved(scriptId, *savedContent);
    };
    if (remaining > 0)
        m_scheduler.callAfter(remaining, done);
    else
        done();
}

void EditorSession::trackSelection()
{
    if (!m_cursorRestored)
        return;
    const QTextCursor c = m_document.selection();
    const QString text = CursorPaths::serialize(*m_document.textDocument(), c.anchor(), c.position());
    if (text == m_lastCursorText)
        return;
    m_lastCursorText = text;
    m_pendingCursorText = text;
    m_cursorDebounce.trigger();
}

void EditorSession::writePendingCursor()
{
    if (!m_scriptId)
        return;
    if (storeIsOurs())
        m_store.setCursorPosition(m_pendingCursorText);
    try {
        m_writer.saveCursorPosition(*m_scriptId, m_pendingCursorText);
    } catch (const Error& e) {
        log::error(QStringLiteral("Script Integration"), QStringLiteral("Error saving cursor position: ") + e.message());
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Script Integration"),
                   QStringLiteral("Error saving cursor position: ") + QString::fromUtf8(e.what()));
    }
}

void EditorSession::flushPendingWrites()
{
    finishSavesInFlight();
    // The change still waiting is written here and now; one whose writes failed is tried once more
    // without waiting for its retry.
    m_savingNow = true;
    if (m_retry.isPending()) {
        m_retry.cancel();
        writePendingContent();
    }
    m_contentDebounce.flush();
    m_savingNow = false;
    m_cursorDebounce.flush();
}

} // namespace lumora
