#pragma once

#include "common/debouncer.h"
#include "common/retry_timer.h"
#include "common/scheduler.h"
#include "editor/screenplay_document.h"

#include <QObject>
#include <QSet>

#include <deque>
#include <future>
#include <memory>

namespace lumora {

class CharacterAutocomplete;
class EntityDerivationQueue;
class ScriptContentWriter;
class ScriptJournal;
class ScriptStore;

inline const QString TAG_SKIP_INITIAL_LOAD = QStringLiteral("skip-initial-load");
inline const QString TAG_SCENE_REORDER = QStringLiteral("scene-reorder");

// One open script in the editor: loads it from ScriptStore, writes changes and the cursor back,
// takes whole-document replacements from importContent. Rebuilt whenever the active script changes;
// the old session writes a change still waiting for its delay before it goes, so switching scripts or
// quitting never drops the last words typed. A change is written 2000 ms after the last edit and never
// later than 2000 ms after the first unwritten one; when the writer keeps a journal, the unwritten change
// reaches it within JOURNAL_DELAY. A write that fails is reported to the store's WriteHealth and tried
// again with a growing delay until it succeeds; edits made meanwhile wait for that retry.
class EditorSession : public QObject {
    Q_OBJECT
public:
    EditorSession(ScriptStore& store, Scheduler& scheduler, ScriptContentWriter& writer, QObject* parent = nullptr);
    ~EditorSession() override;

    ScreenplayDocument& document() { return m_document; }
    CharacterAutocomplete& autocomplete() { return *m_autocomplete; }
    Scheduler& scheduler() { return m_scheduler; }
    ScriptStore& store() { return m_store; }
    const std::optional<QString>& scriptId() const { return m_scriptId; }
    // True one turn of the event loop after the content was placed (or failed to parse).
    bool isLoaded() const { return m_loaded; }
    // Set when the stored text could not be read; edits are refused so it is never overwritten.
    bool isReadOnly() const { return m_readOnly; }

    // Writes a pending content change and cursor position now instead of after their delay, and a
    // save still being prepared on a worker thread before them.
    void flushPendingWrites();
    bool hasPendingWrites() const
    {
        return m_contentDebounce.isPending() || m_cursorDebounce.isPending() || !m_preparing.empty();
    }
    // A place chosen elsewhere (a search match) stands: the saved selection is not put back over it
    // when the restore is still to come.
    void keepSelection() { m_keepSelection = true; }
    // The document holds a change the record does not have (pending, in flight, or failed to write).
    bool hasUnwrittenChanges() const;

Q_SIGNALS:
    void loaded();
    void readOnlyChanged(bool readOnly);
    // The editor should take keyboard focus (after the saved selection was restored or not).
    void focusRequested();

private:
    void tryLoad();
    void applyImport();
    void onUpdate(const EditorUpdate& update);
    void writePendingContent();
    // toDerive is the document the content was written from, when its lists are to be derived again.
    void saveContent(const QString& content, std::shared_ptr<const Document> toDerive, quint64 revision);
    void writeContent(const QString& content, bool extractEntities, qint64 startedMs, quint64 revision);
    void contentWritten(const QString& content, quint64 revision);
    void contentWriteFailed(const QString& reason);
    void scheduleJournal();
    void journalNow();
    // Writes the saves whose work is done, oldest first, up to the first one still being prepared.
    void writeReadySaves();
    // Waits for every save still being prepared and writes them all, oldest first.
    void finishSavesInFlight();
    void writeFrontSave();
    void deriveEntities(std::shared_ptr<const Document> document);
    void finishSaving(qint64 startedMs, const std::optional<QString>& savedContent);
    EntityDerivationQueue& derivationQueue();
    void restoreCursor();
    void trackSelection();
    void writePendingCursor();
    bool storeIsOurs() const;

    ScriptStore& m_store;
    Scheduler& m_scheduler;
    ScriptContentWriter& m_writer;
    ScreenplayDocument m_document;
    std::optional<QString> m_scriptId;
    bool m_contentPlaced = false;
    bool m_loaded = false;
    bool m_readOnly = false;
    std::shared_ptr<int> m_savesInFlight = std::make_shared<int>(0);
    bool m_cursorRestored = false;
    bool m_keepSelection = false;
    QString m_lastCursorText;
    QString m_pendingCursorText;
    std::vector<TimerId> m_timers;
    Debouncer m_contentDebounce;
    Debouncer m_cursorDebounce;
    std::unique_ptr<CharacterAutocomplete> m_autocomplete;
    // Used only when the writer has no program-wide queue.
    std::unique_ptr<EntityDerivationQueue> m_ownDerivation;
    // Content saves whose work (the compression) runs on a worker, oldest first; each is written on this
    // thread once it and every save before it are done.
    struct SaveInFlight {
        quint64 sequence;
        QString content;
        bool extractEntities;
        qint64 startedMs;
        quint64 revision;
        std::future<void> prepared;
    };
    std::deque<SaveInFlight> m_preparing;
    QSet<quint64> m_workDone; // saves whose worker has finished and posted back
    quint64 m_saveSequence = 0;
    bool m_savingNow = false; // while flushing: saves are written before saveContent returns
    // The texts the record may hold now (the one loaded or last written, and one a restore wrote before
    // its import) and the document revision of the last one this session wrote or loaded.
    QStringList m_storedTexts;
    quint64 m_storedRevision = 0;
    ScriptJournal* m_journal = nullptr;
    TimerId m_journalTimer = 0;
    RetryTimer m_retry;
};

} // namespace lumora
