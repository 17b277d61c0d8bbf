#include "editor/screenplay_document.h"

#include "common/constants.h"
#include "editor/element_rules.h"
#include "editor/element_styles.h"
#include "editor/screenplay_highlighter.h"
#include "editor/screenplay_layout.h"
#include "editor/script_fonts.h"
#include "editor/text_properties.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace lumora {

namespace {

// Blocks that came from the stored document keep their stored direction until the writer edits them;
// blocks without this data were created by editing.
class LoadedBlockData final : public QTextBlockUserData {
public:
    bool edited = false;
};

std::optional<QString> strongDirection(const QString& text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL: return QStringLiteral("ltr");
        case QChar::DirR:
        case QChar::DirAL: return QStringLiteral("rtl");
        default: break;
        }
    }
    return std::nullopt;
}

void markLoaded(QTextDocument* doc)
{
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        b.setUserData(new LoadedBlockData);
}

// Builds the live document detached, then gives it its layout and display styling. Without a layout
// a QTextDocument announces no changes at all (Qt 6.4 emits contentsChange only when one exists), and
// with one attached while building, every inserted block would be laid out.
QTextDocument* newTextDocument(const Document& content, QObject* parent)
{
    auto* doc = new QTextDocument(parent);
    doc->setUndoRedoEnabled(true);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(ScriptFonts::scriptFont(EDITOR_FONT_SIZE_DEFAULT));
    DocumentBinding::build(content, *doc);
    markLoaded(doc);
    auto* layout = new ScreenplayLayout(doc);
    layout->setColumnMaxWidth(EDITOR_COLUMN_MAX_REM * REM_PX);
    layout->setColumnPadding(REM_PX);
    layout->setStyleProvider(&ElementStyles::styleFor);
    doc->setDocumentLayout(layout);
    new ScreenplayHighlighter(doc);
    return doc;
}

} // namespace

ScreenplayDocument::ScreenplayDocument(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock)
{
    attach(newTextDocument(Document{}, this));
}

ScreenplayDocument::~ScreenplayDocument() = default;

void ScreenplayDocument::attach(QTextDocument* doc)
{
    QTextDocument* old = m_doc;
    m_doc = doc;
    connect(doc, &QTextDocument::contentsChange, this, &ScreenplayDocument::onContentsChange);
    connect(doc, &QTextDocument::contentsChanged, this, &ScreenplayDocument::onContentsChanged);
    m_blockReads.attach(doc);
    m_anchor = m_position = 0;
    if (old) {
        old->disconnect(this);
        Q_EMIT textDocumentReplaced(doc);
        // The view may still paint the old one until it has switched; let the event loop retire it.
        old->deleteLater();
    }
}

void ScreenplayDocument::setDocument(const Document& document, const QStringList& tags)
{
    QTextDocument* doc = newTextDocument(document, this);
    m_root = RootMembers::of(document);
    m_lastChangeMs = -1;
    attach(doc);
    ++m_revision;
    EditorUpdate u;
    u.tags = tags;
    u.documentChanged = true;
    u.replaced = true;
    u.firstChangedBlock = 0;
    u.lastChangedBlock = doc->blockCount() - 1;
    if (!m_outlinesVisible)
        applyOutlineVisibility(0, doc->blockCount() - 1);
    dispatch(std::move(u));
}

bool ScreenplayDocument::setDocumentJson(const QString& json, const QStringList& tags, QString* error)
{
    DocumentParseResult parsed = parseDocument(json);
    if (!parsed.ok()) {
        if (error)
            *error = parsed.error;
        return false;
    }
    setDocument(*parsed.document, tags);
    return true;
}

void ScreenplayDocument::resetToEmptyElement(const QString& scriptType, const QStringList& tags)
{
    Document d;
    d.blocks.push_back(Block::makeElement(scriptType));
    setDocument(d, tags);
    // A fresh element is the writer's own, not stored text.
    m_doc->firstBlock().setUserData(nullptr);
}

Document ScreenplayDocument::toDocument() const
{
    Document document;
    m_root.applyTo(document);
    if (DocumentBinding::isEmptyRoot(*m_doc))
        return document;
    document.blocks = m_blockReads.values();
    return document;
}

Document ScreenplayDocument::readAfresh() const
{
    return DocumentBinding::read(*m_doc, m_root, [this](const QTextBlock& b, const std::optional<QString>& stored) {
        return resolveDirection(b, stored);
    });
}

QString ScreenplayDocument::serialize() const
{
    return serializeDocument(toDocument());
}

std::optional<QString> ScreenplayDocument::resolveDirection(const QTextBlock& block,
                                                            const std::optional<QString>& stored) const
{
    auto* data = static_cast<LoadedBlockData*>(block.userData());
    if (data && !data->edited)
        return std::nullopt; // keep what was stored
    if (std::optional<QString> strong = strongDirection(block.text()))
        return strong;
    Q_UNUSED(stored);
    return std::nullopt;
}

void ScreenplayDocument::update(const QStringList& tags, const Edit& edit)
{
    beginUserEdit(tags);
    const quint64 serial = ++m_updateSerial;
    QTextCursor cursor = selection();
    edit(cursor);
    m_anchor = cursor.anchor();
    m_position = cursor.position();
    endUserEdit();
    // The view mirrors its own cursor while the change reaches it, which can move the selection kept
    // here; where the edit left the cursor wins, unless a listener's own update placed it since.
    if (serial == m_updateSerial) {
        m_anchor = cursor.anchor();
        m_position = cursor.position();
    }
    Q_EMIT selectionRequested(m_anchor, m_position);
}

bool ScreenplayDocument::isOwnStep(const QStringList& tags)
{
    return tags.contains(TAG_HISTORY_PUSH) || tags.contains(TAG_SCRIPT_NODE_TYPE_CHANGE);
}

void ScreenplayDocument::beginUserEdit(const QStringList& tags)
{
    for (const QString& t : tags) {
        if (!m_pendingTags.contains(t))
            m_pendingTags.append(t);
    }
    const bool ownStep = isOwnStep(tags);
    if (m_editDepth++ > 0) {
        // A command run from inside a key event: the event's bracket may already have joined the
        // typing before it, so the command gets a fresh edit block of its own.
        if (ownStep && m_ownStepDepth == 0) {
            restartEditBlock();
            m_ownStepDepth = m_editDepth;
            m_revisionAtOwnStep = m_revision;
        }
        return;
    }
    m_revisionAtBegin = m_revision;
    m_ownStepChanged = false;
    if (auto* layout = qobject_cast<ScreenplayLayout*>(m_doc->documentLayout()))
        layout->setChangePending(true);
    // The bracket's cursor is where the selection is, so that undo puts the caret back there.
    m_editCursor = selection();
    const bool join = !ownStep && m_lastChangeMs >= 0 && m_clock.nowMs() - m_lastChangeMs < UNDO_MERGE_INTERVAL;
    if (join) {
        m_editCursor.joinPreviousEditBlock();
    } else {
        m_editCursor.beginEditBlock();
    }
    if (ownStep) {
        m_ownStepDepth = 1;
        m_revisionAtOwnStep = m_revision;
    }
}

void ScreenplayDocument::endUserEdit()
{
    Q_ASSERT(m_editDepth > 0);
    // QTextDocument reports changes only when its outermost edit block ends, so whether the own step
    // changed anything is known only once its block has been closed.
    const bool ownStepEnds = m_ownStepDepth == m_editDepth;
    if (ownStepEnds)
        m_ownStepDepth = 0;
    if (ownStepEnds && m_editDepth > 1) {
        // Whatever the enclosing event still changes is not part of the command's step.
        restartEditBlock();
        m_ownStepChanged = m_ownStepChanged || m_revision != m_revisionAtOwnStep;
    }
    if (--m_editDepth > 0)
        return;
    m_editCursor.endEditBlock();
    m_editCursor = QTextCursor();
    if (ownStepEnds)
        m_ownStepChanged = m_ownStepChanged || m_revision != m_revisionAtOwnStep;
    if (auto* layout = qobject_cast<ScreenplayLayout*>(m_doc->documentLayout()))
        layout->setChangePending(false);
    if (m_ownStepChanged)
        m_lastChangeMs = -1; // the next keystroke starts a step of its own
    else if (m_revision != m_revisionAtBegin)
        m_lastChangeMs = m_clock.nowMs();
    finishTransaction();
}

// Closes the open edit block and opens a new one that joins nothing. QTextDocument keeps merging
// edits into the last step for as long as its block is open (joinPreviousEditBlock reopens it), so
// a step can only be separated by ending the block, not by a tag seen after it was opened.
void ScreenplayDocument::restartEditBlock()
{
    m_editCursor.endEditBlock();
    m_editCursor = selection();
    m_editCursor.beginEditBlock();
}

void ScreenplayDocument::runAsOwnUndoStep(const std::function<void()>& run)
{
    beginUserEdit({TAG_HISTORY_PUSH});
    run();
    endUserEdit();
}

void ScreenplayDocument::onContentsChange(int from, int removed, int added)
{
    if (removed == 0 && added == 0)
        return;
    ++m_revision;
    if (!m_pendingChange) {
        m_changeLo = from;
        m_changeHi = from + added;
    } else {
        // Keep one range that covers every change of the transaction, in positions after it.
        if (m_changeHi >= from + removed)
            m_changeHi += added - removed;
        else if (m_changeHi > from)
            m_changeHi = from + added;
        m_changeLo = std::min(m_changeLo, from);
        m_changeHi = std::max(m_changeHi, from + added);
    }
    m_pendingChange = true;
    for (QTextBlock b = m_doc->findBlock(from); b.isValid() && b.position() <= from + added; b = b.next()) {
        if (auto* data = static_cast<LoadedBlockData*>(b.userData()))
            data->edited = true;
    }
}

void ScreenplayDocument::onContentsChanged()
{
    if (m_editDepth == 0)
        finishTransaction();
}

void ScreenplayDocument::finishTransaction()
{
    const QStringList tags = std::exchange(m_pendingTags, {});
    if (!m_pendingChange)
        return;
    m_pendingChange = false;
    EditorUpdate u;
    u.tags = tags;
    u.documentChanged = true;
    const int last = m_doc->characterCount() - 1;
    u.firstChangedBlock = m_doc->findBlock(std::clamp(m_changeLo, 0, last)).blockNumber();
    u.lastChangedBlock = m_doc->findBlock(std::clamp(m_changeHi, 0, last)).blockNumber();
    if (!m_outlinesVisible)
        applyOutlineVisibility(u.firstChangedBlock, u.lastChangedBlock);
    dispatch(std::move(u));
}

void ScreenplayDocument::dispatch(EditorUpdate update)
{
    // A listener that edits causes a nested update; deliver it after the current one, in order.
    m_queued.push_back(std::move(update));
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!m_queued.empty()) {
        EditorUpdate next = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        std::vector<UpdateListener> listeners;
        for (const auto& [id, l] : m_listeners)
            listeners.push_back(l);
        for (const UpdateListener& l : listeners)
            l(next);
    }
    m_dispatching = false;
}

int ScreenplayDocument::addUpdateListener(UpdateListener listener)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ScreenplayDocument::removeUpdateListener(int id)
{
    m_listeners.erase(id);
}

void ScreenplayDocument::setSelection(int anchor, int position)
{
    const int last = m_doc->characterCount() - 1;
    anchor = std::clamp(anchor, 0, last);
    position = std::clamp(position, 0, last);
    if (anchor == m_anchor && position == m_position)
        return;
    m_anchor = anchor;
    m_position = position;
    EditorUpdate u;
    dispatch(std::move(u));
}

void ScreenplayDocument::requestSelection(int anchor, int position)
{
    setSelection(anchor, position);
    Q_EMIT selectionRequested(m_anchor, m_position);
}

QTextCursor ScreenplayDocument::selection() const
{
    QTextCursor c(m_doc);
    const int last = m_doc->characterCount() - 1;
    c.setPosition(std::clamp(m_anchor, 0, last));
    c.setPosition(std::clamp(m_position, 0, last), QTextCursor::KeepAnchor);
    return c;
}

void ScreenplayDocument::undo()
{
    QTextCursor c(m_doc);
    m_doc->undo(&c);
    finishTransaction();
    m_lastChangeMs = -1; // the next keystroke starts a new step
    m_anchor = m_position = c.position();
    Q_EMIT selectionRequested(m_anchor, m_position);
}

void ScreenplayDocument::redo()
{
    QTextCursor c(m_doc);
    m_doc->redo(&c);
    finishTransaction();
    m_lastChangeMs = -1;
    m_anchor = m_position = c.position();
    Q_EMIT selectionRequested(m_anchor, m_position);
}

bool ScreenplayDocument::canUndo() const
{
    return m_doc->isUndoAvailable();
}

bool ScreenplayDocument::canRedo() const
{
    return m_doc->isRedoAvailable();
}

QTextBlock ScreenplayDocument::blockAtCursor() const
{
    return m_doc->findBlock(m_position);
}

QString ScreenplayDocument::elementType(const QTextBlock& block) const
{
    return DocumentBinding::scriptTypeOf(block);
}

Block::Kind ScreenplayDocument::blockKind(const QTextBlock& block) const
{
    return DocumentBinding::kindOf(block);
}

QString ScreenplayDocument::elementText(const QTextBlock& block) const
{
    return DocumentBinding::readBlock(block).text();
}

void ScreenplayDocument::setBlockKind(QTextCursor& cursor, const Block& shell)
{
    DocumentBinding::setBlockKind(cursor, shell);
}

void ScreenplayDocument::insertBlockAfter(QTextCursor& cursor, const QTextBlock& block, const Block& newBlock)
{
    cursor.setPosition(block.position() + block.length() - 1);
    cursor.insertBlock(DocumentBinding::blockFormat(newBlock), QTextCharFormat());
    DocumentBinding::insertRuns(cursor, newBlock.children);
}

void ScreenplayDocument::insertBlockBefore(QTextCursor& cursor, const QTextBlock& block, const Block& newBlock)
{
    const int pos = block.position();
    const QTextBlockFormat original = block.blockFormat();
    const QTextCharFormat originalChars = block.charFormat();
    cursor.setPosition(pos);
    // Splitting at the start leaves the old block's format on both halves: give the first one the new
    // block's and restore the original on the second.
    cursor.insertBlock(original, originalChars);
    cursor.setPosition(pos);
    cursor.setBlockFormat(DocumentBinding::blockFormat(newBlock));
    cursor.setBlockCharFormat(QTextCharFormat());
    DocumentBinding::insertRuns(cursor, newBlock.children);
}

void ScreenplayDocument::insertBlocks(QTextCursor& cursor, const std::vector<Block>& blocks, bool adoptFirstKind)
{
    if (blocks.empty())
        return;
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    const QTextBlockFormat currentFormat = cursor.block().blockFormat();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (i == 0) {
            if (adoptFirstKind && cursor.block().length() <= 1)
                cursor.setBlockFormat(DocumentBinding::blockFormat(b));
        } else {
            QTextBlockFormat f = DocumentBinding::blockFormat(b);
            // A new block follows the direction of the one it continues.
            if (!b.direction && currentFormat.hasProperty(TextProperty::Direction))
                f.setProperty(TextProperty::Direction, currentFormat.property(TextProperty::Direction));
            cursor.insertBlock(f, QTextCharFormat());
        }
        DocumentBinding::insertRuns(cursor, b.children);
    }
}

std::vector<Block> ScreenplayDocument::selectedBlocks() const
{
    const QTextCursor c = selection();
    return DocumentBinding::readRange(*m_doc, c.selectionStart(), c.selectionEnd());
}

void ScreenplayDocument::setOutlinesVisible(bool visible)
{
    if (visible == m_outlinesVisible)
        return;
    m_outlinesVisible = visible;
    applyOutlineVisibility(0, m_doc->blockCount() - 1);
    Q_EMIT outlinesVisibleChanged(visible);
}

// Block visibility is view state: it is not part of the undo history or the stored text, so a block
// that changes kind while outlines are hidden is re-checked after every change.
void ScreenplayDocument::applyOutlineVisibility(int firstBlock, int lastBlock)
{
    auto* layout = qobject_cast<ScreenplayLayout*>(m_doc->documentLayout());
    int changed = 0;
    QTextBlock b = m_doc->findBlockByNumber(std::max(0, firstBlock));
    for (int n = firstBlock; b.isValid() && n <= lastBlock; b = b.next(), ++n) {
        const bool visible = m_outlinesVisible || DocumentBinding::kindOf(b) != Block::Kind::Outline;
        if (b.isVisible() == visible)
            continue;
        b.setVisible(visible);
        ++changed;
        if (layout && lastBlock - firstBlock < 64)
            layout->invalidateBlock(b);
    }
    if (layout && changed > 0 && lastBlock - firstBlock >= 64)
        layout->invalidateAll();
}

} // namespace lumora
