#pragma once

#include "common/clock.h"
#include "editor/block_cache.h"
#include "editor/command_registry.h"
#include "editor/document.h"
#include "editor/document_binding.h"

#include <QObject>
#include <QPointer>
#include <QTextCursor>

#include <functional>
#include <map>

class QTextDocument;

namespace lumora {

// An update carrying this tag is an undo step of its own: it joins neither the step before it nor
// lets the next change join it, even when it runs inside an input event's bracket.
inline const QString TAG_HISTORY_PUSH = QStringLiteral("history-push");

// What one update transaction changed, as update listeners receive it.
struct EditorUpdate {
    QStringList tags;
    bool documentChanged = false; // false: only the selection moved
    bool replaced = false;        // the whole document was replaced
    int firstChangedBlock = -1;   // block numbers after the change, inclusive; -1 when nothing changed
    int lastChangedBlock = -1;

    bool hasTag(const QString& tag) const { return tags.contains(tag); }
};

// The live screenplay: wraps the QTextDocument the editor shows and is the one way to change it.
// Edits run as tagged transactions; listeners hear about every change once it is complete. The
// wrapped QTextDocument is replaced (never edited block by block) when a whole document is loaded,
// because building it detached from the view is two orders of magnitude faster.
class ScreenplayDocument : public QObject {
    Q_OBJECT
public:
    using UpdateListener = std::function<void(const EditorUpdate&)>;
    using Edit = std::function<void(QTextCursor&)>;

    explicit ScreenplayDocument(const Clock& clock, QObject* parent = nullptr);
    ~ScreenplayDocument() override;

    // Never null; owned by this object. Changes when a whole document is loaded (textDocumentReplaced).
    QTextDocument* textDocument() const { return m_doc; }
    CommandRegistry& commands() { return m_commands; }
    const RootMembers& rootMembers() const { return m_root; }

    // Replaces the whole document. Listeners get one update with `replaced` set and the given tags.
    void setDocument(const Document& document, const QStringList& tags = {});
    // Parses and replaces; on failure nothing changes and error says why.
    bool setDocumentJson(const QString& json, const QStringList& tags, QString* error = nullptr);
    // One empty element of the given type, cursor in it.
    void resetToEmptyElement(const QString& scriptType, const QStringList& tags);

    Document toDocument() const;
    // The same, reading every block again instead of only those edited since the last call.
    Document readAfresh() const;
    QString serialize() const;
    // Increases with every change of content (not of the selection).
    quint64 revision() const { return m_revision; }

    // Runs edit inside one transaction carrying tags. The cursor starts at the current selection;
    // where edit leaves it becomes the new selection.
    void update(const QStringList& tags, const Edit& edit);
    // Brackets an input event that may edit. Changes less than UNDO_MERGE_INTERVAL ms after the
    // previous change join its undo step.
    // Updates tagged TAG_HISTORY_PUSH or with the type-change tag of the Tab cycle are their own step.
    void beginUserEdit(const QStringList& tags = {});
    void endUserEdit();
    // Runs run (a command's dispatch) so that everything it changes is one undo step of its own.
    void runAsOwnUndoStep(const std::function<void()>& run);

    int addUpdateListener(UpdateListener listener);
    void removeUpdateListener(int id);

    // The selection is owned by the view; it mirrors it here so that editing logic never needs a widget.
    void setSelection(int anchor, int position);
    QTextCursor selection() const;
    // Sets the selection and asks the view to show it (for selections made by logic, not by the view).
    void requestSelection(int anchor, int position);
    bool hasRangeSelection() const { return m_anchor != m_position; }

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    // Element operations.
    QTextBlock blockAtCursor() const;
    QString elementType(const QTextBlock& block) const;
    Block::Kind blockKind(const QTextBlock& block) const;
    QString elementText(const QTextBlock& block) const;
    // Replaces the kind (and type) of a block; its inline content stays.
    void setBlockKind(QTextCursor& cursor, const Block& shell);
    // New block after/before the given one; it takes the given shell's kind and members.
    void insertBlockAfter(QTextCursor& cursor, const QTextBlock& block, const Block& newBlock);
    void insertBlockBefore(QTextCursor& cursor, const QTextBlock& block, const Block& newBlock);

    // Inserts blocks at the selection: the first block's runs go into the current block at the cursor
    // (its kind replaces the current one only when adoptFirstKind is set and the current block is
    // empty), every further block becomes a new block, and what followed the cursor ends up after
    // the last inserted run.
    void insertBlocks(QTextCursor& cursor, const std::vector<Block>& blocks, bool adoptFirstKind);
    std::vector<Block> selectedBlocks() const;

    // Outline blocks stay in the document while hidden; they take no room on screen.
    bool outlinesVisible() const { return m_outlinesVisible; }
    void setOutlinesVisible(bool visible);

Q_SIGNALS:
    void outlinesVisibleChanged(bool visible);
    void textDocumentReplaced(QTextDocument* document);
    // The document wants the view's selection moved (after an edit that placed the cursor).
    void selectionRequested(int anchor, int position);

private:
    void attach(QTextDocument* doc);
    void onContentsChange(int from, int removed, int added);
    void onContentsChanged();
    void dispatch(EditorUpdate update);
    void finishTransaction();
    void restartEditBlock();
    static bool isOwnStep(const QStringList& tags);
    void applyOutlineVisibility(int firstBlock, int lastBlock);
    std::optional<QString> resolveDirection(const QTextBlock& block, const std::optional<QString>& stored) const;

    const Clock& m_clock;
    QTextDocument* m_doc = nullptr;
    RootMembers m_root;
    // Each block as the stored document has it, read again only after an edit touched it: the
    // write-back and the journal read the whole document every few hundred milliseconds while typing.
    mutable BlockCache<Block> m_blockReads{[this](const QTextBlock& b) {
        return DocumentBinding::readBlock(
            b, [this](const QTextBlock& block, const std::optional<QString>& stored) { return resolveDirection(block, stored); });
    }};
    CommandRegistry m_commands;
    quint64 m_revision = 0;

    std::map<int, UpdateListener> m_listeners;
    int m_nextListener = 1;
    bool m_dispatching = false;
    std::vector<EditorUpdate> m_queued;

    // The open transaction.
    int m_editDepth = 0;
    QTextCursor m_editCursor;
    QStringList m_pendingTags;
    bool m_pendingChange = false;
    int m_changeLo = -1, m_changeHi = -1;
    quint64 m_revisionAtBegin = 0;
    qint64 m_lastChangeMs = -1;
    // Depth (1-based) of the bracket that opened an own undo step; 0 while none is open.
    int m_ownStepDepth = 0;
    quint64 m_revisionAtOwnStep = 0;
    bool m_ownStepChanged = false; // an own step of the open bracket changed the document

    int m_anchor = 0, m_position = 0;
    bool m_outlinesVisible = true;
    quint64 m_updateSerial = 0;
};

} // namespace lumora
