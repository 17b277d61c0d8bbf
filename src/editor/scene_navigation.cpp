/*
 * Links the scenes of a script store to the blocks of the edited text, follows the cursor to find
 * the active scene, and moves, appends or replaces whole scenes. The link is position: the scene
 * at index n of the store's list is taken to start at heading block n, counted from zero. An id is
 * therefore looked up as an index first and as a block number second. The free functions find
 * headings and edit the document inside one update() call; SceneNavigation adds the store, saving,
 * signals and the state of the active scene around them.
 */
#include "editor/scene_navigation.h"

#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "editor/document_binding.h"
#include "editor/editor_session.h"
#include "editor/screenplay_document.h"
#include "editor/script_store.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <exception>

namespace lumora {

namespace {

const QString kHeading = QStringLiteral("heading");
const QString kAiTag = QStringLiteral("AIPlugin");
// The start-up recomputation waits for the view to have placed the restored cursor.
constexpr qint64 kStartDelayMs = 10;

// Block numbers with both ends included, so a range holds last - first + 1 blocks. A number holds
// until blocks are inserted or removed above it.
struct BlockRange {
    int first = -1;
    int last = -1;
};

// Scene block `index` given the scene heading block numbers; the last one reaches the end.
BlockRange sceneRange(const QTextDocument& doc, const std::vector<int>& headings, int index)
{
    // With headings at blocks 0, 4 and 9 of a 12-block document, index 1 gives 4 to 8 and index 2
    // gives 9 to 11. `index` must be a valid position in `headings`; the callers check it.
    const int next = index + 1 < int(headings.size()) ? headings[size_t(index) + 1] : doc.blockCount();
    return {headings[size_t(index)], next - 1};
}

std::vector<Block> readBlocks(const QTextDocument& doc, BlockRange range)
{
    std::vector<Block> blocks;
    for (int n = range.first; n <= range.last; ++n)
        blocks.push_back(DocumentBinding::readBlock(doc.findBlockByNumber(n)));
    return blocks;
}

int endOf(const QTextBlock& block)
{
    // length() counts the separator that ends the block, so this is the position just before it: a
    // block at 10 with the text "ABC" has length 4 and ends at 13.
    return block.position() + block.length() - 1;
}

// Removes whole blocks. The separator taken away is the one in front of the range, so the block after
// it keeps its own kind; only when the range starts the document is the following block's format put
// back by hand.
void removeBlocks(QTextCursor& c, BlockRange range)
{
    QTextDocument* doc = c.document();
    const QTextBlock first = doc->findBlockByNumber(range.first);
    const QTextBlock last = doc->findBlockByNumber(range.last);
    // Starting one position early takes in the separator that ends the block above, and stopping
    // at endOf(last) leaves the one behind the range in place.
    if (range.first > 0) {
        c.setPosition(first.position() - 1);
        c.setPosition(endOf(last), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        return;
    }
    const QTextBlock after = last.next();
    // The range is the whole document. A QTextDocument keeps at least one block, so the one left
    // over is emptied and turned into a plain action paragraph instead of keeping the kind of the
    // removed text.
    if (!after.isValid()) {
        c.setPosition(0);
        c.setPosition(endOf(last), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.setBlockFormat(DocumentBinding::blockFormat(Block::makeElement(QStringLiteral("action"))));
        c.setBlockCharFormat(QTextCharFormat());
        return;
    }
    // Both formats are copied before the removal, because the selection below ends at the start of
    // `after` and so joins that block to the first removed one.
    const QTextBlockFormat format = after.blockFormat();
    const QTextCharFormat chars = after.charFormat();
    c.setPosition(0);
    c.setPosition(after.position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setBlockFormat(format);
    c.setBlockCharFormat(chars);
}

// Inserts the blocks after block number `after`; returns the number of the first inserted block.
int insertAfter(ScreenplayDocument& document, QTextCursor& c, int after, const std::vector<Block>& blocks)
{
    QTextDocument* doc = c.document();
    // Block i goes behind the one inserted just before it, which keeps the order: with `after` 4,
    // three blocks become 5, 6 and 7. This counts on insertBlockAfter() adding exactly one block
    // per call.
    for (size_t i = 0; i < blocks.size(); ++i)
        document.insertBlockAfter(c, doc->findBlockByNumber(after + int(i)), blocks[i]);
    return after + 1;
}

// Inserts the blocks in order in front of block number `before`; returns the first inserted block.
int insertBefore(ScreenplayDocument& document, QTextCursor& c, int before, const std::vector<Block>& blocks)
{
    QTextDocument* doc = c.document();
    // The block that stood at `before` slides down by one with each insertion, so the target
    // number grows with i: with `before` 4, three blocks become 4, 5 and 6.
    for (size_t i = 0; i < blocks.size(); ++i)
        document.insertBlockBefore(c, doc->findBlockByNumber(before + int(i)), blocks[i]);
    return before;
}

std::vector<Block> elementsOf(const QList<GeneratedLine>& lines)
{
    std::vector<Block> blocks;
    blocks.reserve(size_t(lines.size()));
    for (const GeneratedLine& line : lines)
        blocks.push_back(Block::makeElement(line.type, line.content));
    return blocks;
}

int indexOfScene(const QList<SceneEntity>& scenes, const QString& id)
{
    for (int i = 0; i < scenes.size(); ++i) {
        if (scenes[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

// A heading paragraph without visible text starts no scene. This must agree with the overload for
// text blocks below, or the two would count scenes differently.
bool isSceneHeading(const Block& block)
{
    return block.kind == Block::Kind::ScriptParagraph && block.scriptType == kHeading
           && !isEcmaBlank(block.text());
}

bool isSceneHeading(const QTextBlock& block)
{
    // A line break is U+2028 and counts as white space, as extraction ignores it.
    return DocumentBinding::kindOf(block) == Block::Kind::ScriptParagraph
           && DocumentBinding::scriptTypeOf(block) == kHeading && !isEcmaBlank(block.text());
}

// The numbers come out in ascending order, and the position in the list is the scene index used in
// the rest of the code. They describe the document as it is now and must be gathered again after
// an edit.
std::vector<int> sceneHeadingBlocks(const QTextDocument& document)
{
    std::vector<int> numbers;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (isSceneHeading(b))
            numbers.push_back(b.blockNumber());
    }
    return numbers;
}

// Counts the headings down to and including the block, less one. With headings at 2 and 7, block 5
// gives 0, block 7 gives 1, and block 1, above the first heading, gives -1.
int sceneIndexOfBlock(const QTextDocument& document, int blockNumber)
{
    int count = 0;
    for (QTextBlock b = document.begin(); b.isValid() && b.blockNumber() <= blockNumber; b = b.next()) {
        if (isSceneHeading(b))
            ++count;
    }
    return count - 1;
}

// Peels the parts off from the outside in, and what remains is the location. "INT. KITCHEN - DAY
// (1990)" first loses the metadata "1990", then the time "DAY", then the type "INT", which leaves
// "KITCHEN". A part that is not found stays empty and the text passes on unchanged.
HeadingParts splitHeading(const QString& title)
{
    static const QRegularExpression metadata(QStringLiteral(R"(^(.*?)\s*[(\[]([^)\]]+)[)\]]\s*$)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // The last group admits no hyphen, so the split falls at the last dash: "HOUSE - ROOM - DAY"
    // gives "DAY" and "HOUSE - ROOM". The dash needs white space on both sides, so a hyphenated
    // word is not cut.
    static const QRegularExpression time(QStringLiteral(R"(^(.*)\s-\s([^-]*)$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Capitals only: a heading typed in lower case has no type.
    static const QRegularExpression type(
        QStringLiteral(R"(^([A-ZА-ЯЁÀ-ÖØ-Þ][A-ZА-ЯЁÀ-ÖØ-Þ./]*)\s*[.\s]+)"));

    HeadingParts parts;
    QString text = title.trimmed();
    // The bracket has to go first: it is matched at the end of the text, and left there it would
    // become part of the time.
    if (const auto m = metadata.match(text); m.hasMatch()) {
        parts.metadata = m.captured(2).trimmed();
        text = m.captured(1).trimmed();
    }
    if (const auto m = time.match(text); m.hasMatch()) {
        parts.time = m.captured(2).trimmed();
        text = m.captured(1).trimmed();
    }
    if (const auto m = type.match(text); m.hasMatch()) {
        QString run = m.captured(1);
        // The run may take in its own dot, as in "INT. KITCHEN", where the space after it
        // satisfies the rest of the pattern. In "INT.KITCHEN" the dot itself has to do that, so
        // the run is already "INT".
        if (run.endsWith(QLatin1Char('.')))
            run.chop(1);
        parts.type = run.toUpper();
        text = text.mid(m.capturedLength(0)).trimmed();
    }
    parts.location = text;
    return parts;
}

// Moves one scene together with the outline entries that follow it, and numbers both lists anew in
// one shared sequence from 0. With scene A at 0, entry x at 1 and scene C at 2, moving index 0 to
// 1 gives C 0, A 1, x 2, and the scene numbers C 1, A 2.
SceneLists reorderSceneLists(const QList<SceneEntity>& scenes, const QList<OutlineEntity>& outlines,
                             int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= scenes.size() || toIndex >= scenes.size())
        return {scenes, outlines};

    // Attach every entry to the scene before it, by the orders before the move.
    QList<OutlineEntity> sorted = outlines;
    // Stable, so entries with equal orders keep the sequence they had in the list.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const OutlineEntity& a, const OutlineEntity& b) { return a.documentOrder < b.documentOrder; });
    QList<OutlineEntity> loose;
    QHash<QString, QList<OutlineEntity>> attached;
    for (const OutlineEntity& o : sorted) {
        const SceneEntity* owner = nullptr;
        // The owner is the scene with the greatest order still below the entry's. All scenes are
        // compared, so the list need not be sorted by order.
        for (const SceneEntity& s : scenes) {
            if (s.documentOrder < o.documentOrder && (!owner || s.documentOrder > owner->documentOrder))
                owner = &s;
        }
        // Entries above the first scene have no owner. They are numbered first below and stay on
        // top whichever scene moves.
        if (owner)
            attached[owner->id].append(o);
        else
            loose.append(o);
    }

    QList<SceneEntity> moved = scenes;
    moved.move(fromIndex, toIndex);
    SceneLists out;
    int order = 0;
    for (OutlineEntity o : loose) {
        o.documentOrder = order++;
        out.outlines.append(o);
    }
    for (int i = 0; i < moved.size(); ++i) {
        SceneEntity s = moved[i];
        s.number = i + 1;
        s.documentOrder = order++;
        for (OutlineEntity o : attached.value(s.id)) {
            o.documentOrder = order++;
            out.outlines.append(o);
        }
        out.scenes.append(s);
    }
    return out;
}

// Returns false for an index outside the document's headings and true, without an edit, when both
// are equal. Text above the first heading belongs to no scene and stays where it is.
bool moveSceneBlock(ScreenplayDocument& document, int fromIndex, int toIndex)
{
    const std::vector<int> headings = sceneHeadingBlocks(*document.textDocument());
    const int count = int(headings.size());
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count) {
        log::warn({}, QStringLiteral("SceneReorderPlugin: Index out of bounds"));
        return false;
    }
    if (fromIndex == toIndex)
        return true;
    document.update({TAG_SCENE_REORDER}, [&](QTextCursor& c) {
        QTextDocument& doc = *c.document();
        // Both ranges and the copied blocks are read before anything is removed, since `headings`
        // no longer fits the document afterwards.
        const BlockRange moved = sceneRange(doc, headings, fromIndex);
        const BlockRange target = sceneRange(doc, headings, toIndex);
        const std::vector<Block> blocks = readBlocks(doc, moved);
        const int size = moved.last - moved.first + 1;
        removeBlocks(c, moved);
        int first = 0;
        // Moving down, the target has slid up by the size of the removed scene. With headings at
        // 0, 3 and 5, moving scene 0 to 1 removes blocks 0 to 2; the target's last block 4 is then
        // 1, and the scene lands at 2. Moving up, the target lies above the removed blocks and
        // keeps its number.
        if (fromIndex < toIndex)
            first = insertAfter(document, c, target.last - size, blocks);
        else
            first = insertBefore(document, c, target.first, blocks);
        c.setPosition(doc.findBlockByNumber(first).position());
    });
    return true;
}

int appendGeneratedLines(ScreenplayDocument& document, const QList<GeneratedLine>& lines)
{
    if (lines.isEmpty())
        return -1;
    // Set inside the callback and read once update() has returned, so this relies on the callback
    // having run by then.
    int first = -1;
    document.update({}, [&](QTextCursor& c) {
        const int last = c.document()->blockCount() - 1;
        first = insertAfter(document, c, last, elementsOf(lines));
        c.setPosition(c.document()->findBlockByNumber(first).position());
    });
    log::info(kAiTag, QStringLiteral("Appended %1 lines to editor").arg(lines.size()));
    return first;
}

// An empty `lines` deletes the scene and returns -1, the same value as for an index without a
// heading; a caller that must tell them apart has to check the heading first.
int replaceSceneBlock(ScreenplayDocument& document, int sceneIndex, const QList<GeneratedLine>& lines)
{
    const std::vector<int> headings = sceneHeadingBlocks(*document.textDocument());
    if (sceneIndex < 0 || sceneIndex >= int(headings.size())) {
        log::warn(kAiTag, QStringLiteral("Could not find heading at index %1").arg(sceneIndex));
        return -1;
    }
    int first = -1;
    document.update({}, [&](QTextCursor& c) {
        QTextDocument& doc = *c.document();
        const BlockRange old = sceneRange(doc, headings, sceneIndex);
        // The new elements go in behind the old block first, so the old one can go with the separator
        // in front of it and nothing around it changes kind.
        insertAfter(document, c, old.last, elementsOf(lines));
        removeBlocks(c, old);
        // With the old blocks gone the new ones slide up into their place: for an old range of 4
        // to 6 they are inserted from 7 and end up starting at 4.
        first = old.first;
        if (!lines.isEmpty())
            c.setPosition(doc.findBlockByNumber(first).position());
    });
    return lines.isEmpty() ? -1 : first;
}

SceneNavigation::SceneNavigation(ScriptStore& store, ScreenplayDocument& document, Scheduler& scheduler,
                                 QObject* parent)
    : QObject(parent), m_store(store), m_document(document), m_scheduler(scheduler)
{
    m_listener = m_document.addUpdateListener([this](const EditorUpdate& update) {
        onUpdate(update.documentChanged, update.hasTag(TAG_SCENE_REORDER));
    });
    // A session going away destroys its document before anyone hears of the session's end.
    connect(&m_document, &QObject::destroyed, this, [this] { m_documentGone = true; });
    // The active scene is kept as an id, and a changed list can put another id at the cursor's
    // index.
    connect(&m_store, &ScriptStore::scenesChanged, this, &SceneNavigation::refreshActiveScene);
    m_startTimer = m_scheduler.callAfter(kStartDelayMs, [this] {
        // Zero marks the timer as done, so the destructor does not cancel a call that has already
        // run.
        m_startTimer = 0;
        refreshActiveScene();
    });
}

SceneNavigation::~SceneNavigation()
{
    // m_document is a reference, and after destroyed() there is nothing behind it to unregister
    // from. The timer is cancelled because its callback uses this object.
    if (!m_documentGone)
        m_document.removeUpdateListener(m_listener);
    if (m_startTimer)
        m_scheduler.cancel(m_startTimer);
}

void SceneNavigation::setScrollSyncEnabled(bool on)
{
    if (m_scrollSync == on)
        return;
    m_scrollSync = on;
    if (on)
        refreshActiveScene();
    else
        setActive(std::nullopt);
}

void SceneNavigation::onUpdate(bool documentChanged, bool sceneReorder)
{
    // moveScene() ends with a refresh of its own, so the edit that carries its tag is not followed
    // here.
    if (documentChanged && sceneReorder)
        return;
    refreshActiveScene();
}

void SceneNavigation::refreshActiveScene()
{
    if (!m_scrollSync || m_documentGone)
        return;
    const QList<SceneEntity>& scenes = m_store.scenes();
    const int block = m_document.textDocument()->findBlock(m_document.selection().position()).blockNumber();
    // A cursor above the first heading gives -1 and counts as being in the first scene. If the
    // store has no scene at the index, as with an empty list, no scene is active.
    const int index = std::max(0, sceneIndexOfBlock(*m_document.textDocument(), block));
    setActive(index < scenes.size() ? std::optional<QString>(scenes[index].id) : std::nullopt);
}

void SceneNavigation::setActive(const std::optional<QString>& id)
{
    if (m_activeSceneId == id)
        return;
    // Stored before the signal goes out, so a slot that reads the active scene or triggers another
    // refresh finds the new value.
    m_activeSceneId = id;
    Q_EMIT activeSceneIdChanged(id);
}

// Goes from the id to its index in the store, then to the heading block at that index, then to its
// text position. Either lookup can fail, because the store and the document may differ in their
// number of scenes; the selection is then left alone.
bool SceneNavigation::goToScene(const QString& sceneId)
{
    if (m_documentGone)
        return false;
    const int index = indexOfScene(m_store.scenes(), sceneId);
    if (index < 0) {
        log::warn({}, QStringLiteral("NavigationPlugin: Scene not found"));
        return false;
    }
    const std::vector<int> headings = sceneHeadingBlocks(*m_document.textDocument());
    if (index >= int(headings.size())) {
        log::warn({}, QStringLiteral("NavigationPlugin: Target node not found in editor for scene index"));
        return false;
    }
    const int position = m_document.textDocument()->findBlockByNumber(headings[size_t(index)]).position();
    m_document.setSelection(position, position);
    Q_EMIT scrollToTopRequested(position);
    return true;
}

void SceneNavigation::moveScene(int fromIndex, int toIndex)
{
    if (m_documentGone)
        return;
    // Signals sent during a move can lead back here; a second move would start from lists and
    // blocks that are only half changed.
    if (m_moving) {
        log::warn({}, QStringLiteral("SceneReorderPlugin: Already processing, skipping"));
        return;
    }
    if (fromIndex == toIndex)
        return;
    m_moving = true;
    try {
        const QList<SceneEntity>& scenes = m_store.scenes();
        // The store is changed and saved before the text. Indexes outside its list leave it
        // untouched, but the document is still tried, as moveSceneBlock() checks them against its
        // own headings.
        if (fromIndex >= 0 && toIndex >= 0 && fromIndex < scenes.size() && toIndex < scenes.size()) {
            const SceneLists lists = reorderSceneLists(scenes, m_store.outlines(), fromIndex, toIndex);
            m_store.setScenes(lists.scenes);
            m_store.setOutlines(lists.outlines);
            saveMovedScenes(lists.scenes);
        }
        if (moveSceneBlock(m_document, fromIndex, toIndex))
            Q_EMIT focusRequested();
    } catch (const std::exception& e) {
        log::error({}, QStringLiteral("SceneReorderPlugin: Error during reorder %1").arg(QString::fromUtf8(e.what())));
    }
    m_moving = false;
    refreshActiveScene();
}

void SceneNavigation::saveMovedScenes(const QList<SceneEntity>& scenes)
{
    if (!m_saver || !m_store.activeScriptId())
        return;
    m_saving = true;
    Q_EMIT isSavingEntitiesChanged(true);
    // A failed save is caught here and not in moveScene(), so the text is still moved and the end
    // of saving is still announced.
    try {
        m_saver(*m_store.activeScriptId(), scenes);
        log::info(QStringLiteral("Script Integration"), QStringLiteral("Reordered scenes saved to database"));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Script Integration"),
                   QStringLiteral("Error saving reordered scenes: %1").arg(QString::fromUtf8(e.what())));
    }
    m_saving = false;
    Q_EMIT isSavingEntitiesChanged(false);
}

void SceneNavigation::appendGeneratedScenes(const QList<GeneratedLine>& lines)
{
    if (m_documentGone)
        return;
    const int first = appendGeneratedLines(m_document, lines);
    if (first >= 0)
        Q_EMIT generatedBlocksInserted(first, int(lines.size()));
}

bool SceneNavigation::regenerateScene(const QString& sceneId, const QList<GeneratedLine>& lines)
{
    // A document that is gone is treated like an unknown scene, so nothing below touches it.
    const int index = m_documentGone ? -1 : indexOfScene(m_store.scenes(), sceneId);
    if (index < 0) {
        log::warn(kAiTag, QStringLiteral("Scene %1 not found for regeneration").arg(sceneId));
        return false;
    }
    // Copied before the edit, so the log line does not depend on what the edit does to the store's
    // list.
    const QString title = m_store.scenes()[index].title;
    // Checked before the replacement, since a -1 from replaceSceneBlock() can also mean that
    // `lines` was empty. In that case the scene is removed, no signal is sent and the result is
    // still true.
    const bool hasHeading = index < int(sceneHeadingBlocks(*m_document.textDocument()).size());
    const int first = replaceSceneBlock(m_document, index, lines);
    if (!hasHeading)
        return false;
    log::info(kAiTag, QStringLiteral("Regenerated scene %1 with %2 lines").arg(title).arg(lines.size()));
    if (first >= 0)
        Q_EMIT generatedBlocksInserted(first, int(lines.size()));
    return true;
}

} // namespace lumora
