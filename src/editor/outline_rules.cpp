/*
 * Turns keys, commands and typed "#" prefixes into outline edits. A block's level is held twice,
 * as a block format property and as the hashes that open its text; changeLevel and
 * transformTypedPrefix bring the two into line. New levels go through normalizedLevelAt, so they
 * depend on the outlines before the block, and turning an outline back into an element first
 * promotes the outlines beneath it. A handler that returns false has changed nothing and leaves
 * the input to others. The prefix rule, Backspace and Delete tag their updates with
 * TAG_OUTLINE_TRANSFORM, which the listener in install skips so that they do not set off the
 * prefix rule again.
 */
#include "editor/outline_rules.h"

#include "editor/document_binding.h"
#include "editor/hidden_block_rules.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace lumora {

namespace {

// Accepts an invalid block, so callers can pass what lies past either end of the document.
bool isOutline(const QTextBlock& block)
{
    return block.isValid() && DocumentBinding::kindOf(block) == Block::Kind::Outline;
}

// A block without the property reads as 0 and so counts as level 1; a stored 7 would count as 3.
// Callers can rely on 1..MAX_LEVEL.
int levelOf(const QTextBlock& block)
{
    return std::clamp(block.blockFormat().intProperty(TextProperty::OutlineLevel), 1, OutlineRules::MAX_LEVEL);
}

// The block's text as the writer sees it, without the text of comment marks' formatting.
QString textOf(const QTextBlock& block)
{
    return DocumentBinding::readBlock(block).text();
}

// The cast gives null for a missing event or one that is not a key event; both count as unshifted,
// so Enter is still handled then.
bool keyHasShift(const CommandPayload& p)
{
    const auto* key = dynamic_cast<const QKeyEvent*>(p.event);
    return key && (key->modifiers() & Qt::ShiftModifier);
}

// Replaces the block's whole content by one plain run.
void setPlainText(QTextCursor& cursor, const QTextBlock& block, const QString& text)
{
    // block.length() counts the separator, so the selection stops one short of it and the block
    // stays separate from the next. insertText deletes the selection even when the new text is
    // empty, which leaves an empty block. The block's char format is set too, because an empty
    // block has no run to carry it.
    const QTextCharFormat plain = DocumentBinding::charFormat(InlineNode::makeText(text));
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.setBlockCharFormat(plain);
    cursor.insertText(text, plain);
}

void setBlockLevel(const QTextBlock& block, int level)
{
    // Works through a cursor of its own, so the caller's cursor keeps its place. Merging leaves
    // the block's other format properties as they are.
    QTextCursor onBlock(block);
    QTextBlockFormat f;
    f.setProperty(TextProperty::OutlineLevel, level);
    onBlock.mergeBlockFormat(f);
}

// Changes an outline block's level and rewrites its prefix to match.
void changeLevel(QTextCursor& cursor, const QTextBlock& block, int level)
{
    const int old = levelOf(block);
    if (old == level)
        return;
    setBlockLevel(block, level);
    // The text is rewritten just when its prefix agrees with the old level. A heading whose hashes
    // were edited away or do not match keeps its text, and the property alone changes.
    const QString text = textOf(block);
    if (OutlineRules::prefixLevel(text) == old && text.startsWith(OutlineRules::prefix(old)))
        setPlainText(cursor, block, OutlineRules::rewritePrefix(text, old, level));
}

// The outline blocks inside the section of `block` move up one level (3 to 2, 2 to 1), as they do
// when the block above them goes away.
void promoteSubOutlines(QTextCursor& cursor, const QTextBlock& block)
{
    // Must run while the block is still an outline, since its own level marks where the section
    // ends. With a level 1 block followed by 2, 3, 3, 1, the three in between become 1, 2, 2 and
    // the walk stops at the last one, which is a sibling.
    const int level = levelOf(block);
    for (QTextBlock b = block.next(); b.isValid(); b = b.next()) {
        if (!isOutline(b))
            continue;
        // Read before the change: the comparison needs the old level, as a promoted block may now
        // equal the level that ends the section.
        const int sub = levelOf(b);
        if (sub <= level)
            break;
        if (sub > 1)
            changeLevel(cursor, b, sub - 1);
    }
}

// The caller works out `text` beforehand, while the block still has its outline level. The writing
// direction is carried over from the old block, because the new kind is applied from a fresh
// shell.
void turnIntoElement(QTextCursor& cursor, const QTextBlock& block, const QString& text)
{
    Block shell = Block::makeElement(QStringLiteral("action"));
    shell.direction = DocumentBinding::readBlock(block).direction;
    QTextCursor onBlock(block);
    DocumentBinding::setBlockKind(onBlock, shell);
    setPlainText(cursor, block, text);
}

// Removes a block whole; the blocks around it keep their kinds.
void removeBlock(QTextCursor& cursor, const QTextBlock& block)
{
    // With a block before it, the selection runs from that block's end, taking the separator
    // between them, to the end of this one. The previous block is the one that survives, with its
    // format intact.
    const QTextBlock previous = block.previous();
    if (previous.isValid()) {
        cursor.setPosition(previous.position() + previous.length() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
    // The first block has to be merged with the next one instead, so a next block must exist;
    // deleteForward deals with a lone block before calling. The formats are saved first because
    // the merge loses them.
    const QTextBlock next = block.next();
    const QTextBlockFormat nextFormat = next.blockFormat();
    const QTextCharFormat nextChars = next.charFormat();
    cursor.setPosition(block.position());
    cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The merged block kept the removed one's format.
    cursor.setBlockFormat(nextFormat);
    cursor.setBlockCharFormat(nextChars);
}

// More lenient than displayTitle: it drops a whole run of hashes whatever the block's level, with
// or without a space after it. "##Act" and "####  Act" both give "Act".
QString withoutLeadingHashes(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'#')
        ++i;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// Outline block to action element, after its sub-outlines moved up.
void convertToElement(ScreenplayDocument& document, const QTextBlock& block)
{
    document.update({TAG_OUTLINE_TRANSFORM}, [&](QTextCursor& cursor) {
        promoteSubOutlines(cursor, block);
        turnIntoElement(cursor, block, withoutLeadingHashes(textOf(block)));
        cursor.setPosition(block.position());
    });
}

} // namespace

QString OutlineRules::prefix(int level)
{
    if (level < 1 || level > MAX_LEVEL)
        return {};
    // The closing space is part of the prefix, which keeps the three apart: "### A" does not start
    // with "## ", and "##A" has no prefix at all.
    return QString(level, u'#') + u' ';
}

int OutlineRules::prefixLevel(QStringView text)
{
    for (int level = MAX_LEVEL; level >= 1; --level) {
        if (text.startsWith(prefix(level)))
            return level;
    }
    return 0;
}

QString OutlineRules::displayTitle(const QString& text, int level)
{
    // An out-of-range level gives an empty prefix, and the text comes back unchanged.
    const QString own = prefix(level);
    return !own.isEmpty() && text.startsWith(own) ? text.mid(own.size()) : text;
}

QString OutlineRules::rewritePrefix(const QString& text, int from, int to)
{
    const QString old = prefix(from);
    if (old.isEmpty() || !text.startsWith(old))
        return text;
    return prefix(to) + text.mid(old.size());
}

// With levels 1, 2, 1 before it, a requested 3 becomes 2, because the only sequence belongs to an
// earlier act. After 1, 2 it stays 3. With no act before it, any request becomes 1.
int OutlineRules::normalizedLevel(int requested, const std::vector<int>& levelsBefore)
{
    requested = std::clamp(requested, 1, MAX_LEVEL);
    if (levelsBefore.empty() || requested == 1)
        return 1;
    const auto lastAct = std::find(levelsBefore.rbegin(), levelsBefore.rend(), 1);
    const bool actBefore = lastAct != levelsBefore.rend();
    if (requested == 2)
        return actBefore ? 2 : 1;
    // Searches backwards from the nearest outline and stops at the last act, so a 2 found here
    // lies inside the current act.
    const bool sequenceAfterAct = actBefore && std::find(levelsBefore.rbegin(), lastAct, 2) != lastAct;
    if (sequenceAfterAct)
        return 3;
    return actBefore ? 2 : 1;
}

int OutlineRules::normalizedLevelAt(const QTextDocument& document, int blockNumber, int requested)
{
    // Only the outline blocks back to the nearest act decide; collect those, walking backwards.
    std::vector<int> levels;
    // Starts at the previous block, so the block's own present level has no say. An unknown block
    // number leaves the list empty, which gives level 1.
    for (QTextBlock b = document.findBlockByNumber(blockNumber).previous(); b.isValid(); b = b.previous()) {
        if (!isOutline(b))
            continue;
        levels.push_back(levelOf(b));
        if (levels.back() == 1)
            break;
    }
    // Collected nearest first, but normalizedLevel expects document order.
    std::reverse(levels.begin(), levels.end());
    return normalizedLevel(requested, levels);
}

// The block holding the selection's anchor decides which case applies. An outline there is
// re-leveled alone; otherwise the blocks across the selection become outlines, page breaks
// excepted. Returns true even if the outline already had the target level, so the command counts
// as handled.
bool OutlineRules::setLevel(ScreenplayDocument& document, int level)
{
    if (level < 1 || level > MAX_LEVEL)
        return false;
    // Plain positions, not a live cursor: the edits below would move one.
    const QTextCursor live = document.selection();
    const int anchor = live.anchor(), position = live.position();
    const int start = live.selectionStart(), end = live.selectionEnd();
    QTextDocument* doc = document.textDocument();
    const QTextBlock anchorBlock = doc->findBlock(anchor);
    const int target = normalizedLevelAt(*doc, anchorBlock.blockNumber(), level);
    const int anchorStart = anchorBlock.position();
    if (isOutline(anchorBlock)) {
        document.update({}, [&](QTextCursor& cursor) {
            // The block handle reads the live document, so the difference in length is what the
            // prefix gained or lost. From level 1 to 3, "# A" grows by 2 and a caret at offset 2
            // lands on 4. From 3 to 1 the shift is -2, and a caret at offset 1 is held at the
            // block's start.
            const int before = anchorBlock.length();
            changeLevel(cursor, anchorBlock, target);
            const int shift = anchorBlock.length() - before;
            auto moved = [&](int pos) { return pos > anchorStart ? std::max(anchorStart, pos + shift) : pos; };
            cursor.setPosition(moved(anchor));
            cursor.setPosition(moved(position), QTextCursor::KeepAnchor);
        });
        return true;
    }
    // Shown before the blocks change kind, so that the new outlines do not vanish from the
    // writer's view.
    document.setOutlinesVisible(true);
    const QTextBlock first = doc->findBlock(start);
    const QTextBlock last = doc->findBlock(end);
    document.update({}, [&](QTextCursor& cursor) {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (DocumentBinding::kindOf(b) != Block::Kind::PageBreak) {
                Block shell = Block::makeOutline(target, QString());
                shell.direction = DocumentBinding::readBlock(b).direction;
                QTextCursor onBlock(b);
                DocumentBinding::setBlockKind(onBlock, shell);
            }
            if (b == last)
                break;
        }
        const QString text = textOf(anchorBlock);
        const QString added = text.startsWith(u'#') ? QString() : prefix(target);
        // Here a position exactly at the block's start moves as well, unlike in the case above, so
        // the caret ends up behind the new prefix. With the block at 10 and "## " added, 10
        // becomes 13 while 8 stays 8. Text that already starts with "#" gets nothing added and
        // nothing moves.
        auto moved = [&](int pos) { return pos >= anchorStart ? pos + int(added.size()) : pos; };
        setPlainText(cursor, anchorBlock, added + text);
        cursor.setPosition(moved(anchor));
        cursor.setPosition(moved(position), QTextCursor::KeepAnchor);
    });
    return true;
}

// Acts on the block holding the anchor. The sub-outlines are promoted and the title is read before
// the block changes kind, as both need its level. The caret goes to the end of the remaining text.
bool OutlineRules::removeOutline(ScreenplayDocument& document)
{
    const QTextBlock block = document.textDocument()->findBlock(document.selection().anchor());
    if (!isOutline(block))
        return false;
    document.update({}, [&](QTextCursor& cursor) {
        promoteSubOutlines(cursor, block);
        turnIntoElement(cursor, block, displayTitle(textOf(block), levelOf(block)));
        cursor.setPosition(block.position() + block.length() - 1);
    });
    return true;
}

bool OutlineRules::enter(ScreenplayDocument& document)
{
    const QTextBlock block = document.blockAtCursor();
    if (!isOutline(block))
        return false;
    // Splits at the cursor: what stands before it remains the outline, and the new block is an
    // action element. A selection is deleted first, as typing over it would.
    document.update({}, [&](QTextCursor& cursor) {
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        // The text after the cursor moves into the new element with its own formats.
        cursor.insertBlock(DocumentBinding::blockFormat(Block::makeElement(QStringLiteral("action"))),
                           QTextCharFormat());
    });
    return true;
}

// Turns the outline into an element when the caret is at its start, or when deleting the first
// character would leave no valid prefix.
bool OutlineRules::backspace(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (!isOutline(block))
        return false;
    const int offset = document.selection().position() - block.position();
    const QString text = textOf(block);
    // In "# Act" at offset 1 the deletion would leave " Act", with no prefix, so the block is
    // converted. In "## Seq" it would leave "# Seq", still a prefix; the key is passed on, and the
    // shorter prefix is a matter for transformTypedPrefix.
    const bool destroysMarker = offset == 1 && text.startsWith(u'#') && prefixLevel(QStringView(text).mid(1)) == 0;
    if (offset != 0 && !destroysMarker)
        return false;
    convertToElement(document, block);
    return true;
}

bool OutlineRules::deleteForward(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (!isOutline(block))
        return false;
    // Applies just to an outline with no title. Comparing trimmed text also accepts "##" whose
    // space is gone; with a title present, the key is left to other handlers.
    const QString own = prefix(levelOf(block));
    const QString text = textOf(block);
    if (text != own && text.trimmed() != own.trimmed())
        return false;
    document.update({TAG_OUTLINE_TRANSFORM}, [&](QTextCursor& cursor) {
        promoteSubOutlines(cursor, block);
        const QTextBlock next = block.next();
        if (!next.isValid() && !block.previous().isValid()) {
            turnIntoElement(cursor, block, QString()); // a document always keeps one block
            cursor.setPosition(block.position());
            return;
        }
        // Without a following block the caret stays where the removal leaves it, at the end of the
        // previous block.
        removeBlock(cursor, block);
        if (next.isValid())
            cursor.setPosition(next.position());
    });
    return true;
}

// Runs after an update, with the prefix already in the text. An outline takes the level its hashes
// now show; a script element becomes an outline once its prefix is complete. Either way the level
// is normalized, and the text is corrected if that changes it.
bool OutlineRules::transformTypedPrefix(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (!block.isValid() || !block.text().startsWith(u'#'))
        return false; // the common keystroke: nothing to read
    const QString text = textOf(block);
    const int typed = prefixLevel(text);
    if (typed == 0)
        return false;
    QTextDocument* doc = document.textDocument();
    const int target = normalizedLevelAt(*doc, block.blockNumber(), typed);
    const Block::Kind kind = DocumentBinding::kindOf(block);
    if (kind == Block::Kind::Outline) {
        if (typed == levelOf(block))
            return false;
        // Say "### A" is typed where only an act comes before: the target is 2, the text becomes
        // "## A", and a caret at offset 4 moves by 3 - 4 to 3. When the typed level is allowed,
        // the text is already right and the caret keeps its offset.
        document.update({TAG_OUTLINE_TRANSFORM}, [&](QTextCursor& cursor) {
            const int offset = document.selection().position() - block.position();
            setBlockLevel(block, target);
            if (target != typed)
                setPlainText(cursor, block, rewritePrefix(text, typed, target));
            const int shift = int(prefix(target).size()) - int(prefix(typed).size());
            cursor.setPosition(block.position() + std::clamp(offset + (target != typed ? shift : 0), 0, block.length() - 1));
        });
        return true;
    }
    if (kind != Block::Kind::ScriptParagraph)
        return false;
    // The caret must sit directly behind the prefix, at offset 3 for "## ". So the change comes as
    // the prefix is completed, and an element that merely starts with such text is left alone
    // while it is edited further on.
    const int offset = document.selection().position() - block.position();
    if (offset != prefix(typed).size())
        return false;
    document.setOutlinesVisible(true);
    document.update({TAG_OUTLINE_TRANSFORM}, [&](QTextCursor& cursor) {
        Block shell = Block::makeOutline(target, QString());
        shell.direction = DocumentBinding::readBlock(block).direction;
        QTextCursor onBlock(block);
        DocumentBinding::setBlockKind(onBlock, shell);
        setPlainText(cursor, block, rewritePrefix(text, typed, target));
        cursor.setPosition(block.position() + block.length() - 1);
    });
    return true;
}

// The handlers keep a plain pointer to the document, and are registered with that document's own
// registry and listener list.
void OutlineRules::install(ScreenplayDocument& document)
{
    ScreenplayDocument* doc = &document;
    CommandRegistry& commands = document.commands();
    // Outline handling comes before the element rules: an outline block is not an element.
    commands.add(Command::KeyEnter, CommandPriority::Critical,
                 [doc](const CommandPayload& p) { return !keyHasShift(p) && enter(*doc); });
    commands.add(Command::KeyBackspace, CommandPriority::Critical, [doc](const CommandPayload&) { return backspace(*doc); });
    commands.add(Command::KeyDelete, CommandPriority::Critical, [doc](const CommandPayload&) { return deleteForward(*doc); });
    // Hidden outlines are never joined into: these run before the page breaks' and the default rules.
    HiddenBlockRules::install(document);
    // A payload value that converts to 0 is refused by setLevel, which accepts 1 to 3.
    commands.add(Command::SetOutlineLevel, CommandPriority::Editor,
                 [doc](const CommandPayload& p) { return setLevel(*doc, p.value.toInt()); });
    commands.add(Command::RemoveOutline, CommandPriority::Editor, [doc](const CommandPayload&) { return removeOutline(*doc); });

    // Shared, because the listener is stored as a copyable function. It blocks re-entry while
    // transformTypedPrefix makes its own updates.
    auto running = std::make_shared<bool>(false);
    // Caret moves and replaced content are ignored, so "# " text that arrives with a replacement
    // is not converted here.
    document.addUpdateListener([doc, running](const EditorUpdate& u) {
        if (!u.documentChanged || u.replaced || u.hasTag(TAG_OUTLINE_TRANSFORM) || *running)
            return;
        *running = true;
        transformTypedPrefix(*doc);
        *running = false;
    });
}

} // namespace lumora
