/*
 * Inserts and removes page breaks, which are blocks of their own in the document. The key handlers
 * decide whether the caret's place concerns a break and return false if not, so the key goes on to
 * other handlers; the removal itself is left to removeBreak. Taking out a block means merging its
 * neighbours, so much of the work lies in keeping their formats and the caret right.
 */
#include "editor/page_break_rules.h"

#include "editor/document_binding.h"
#include "editor/screenplay_document.h"

#include <QTextBlock>
#include <QTextDocument>

namespace lumora {

namespace {

// An invalid block gives false, so backspace can pass the block before the first one.
bool isPageBreak(const QTextBlock& block)
{
    return block.isValid() && DocumentBinding::kindOf(block) == Block::Kind::PageBreak;
}

} // namespace

// Three cases: with a block after the break, the two are merged and that block's formats restored;
// with just a block before it, the separator between them goes; a lone break becomes an empty
// action element, so the document keeps a block to type in.
void PageBreakRules::removeBreak(ScreenplayDocument& document, const QTextBlock& pageBreak)
{
    document.update({}, [&](QTextCursor& cursor) {
        const QTextBlock next = pageBreak.next();
        if (next.isValid()) {
            const QTextBlockFormat format = next.blockFormat();
            const QTextCharFormat chars = next.charFormat();
            cursor.setPosition(pageBreak.position());
            cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            // The merged block kept the removed break's format; give it back its own.
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(chars);
            return;
        }
        const QTextBlock previous = pageBreak.previous();
        if (!previous.isValid()) {
            QTextCursor onBlock(pageBreak);
            DocumentBinding::setBlockKind(onBlock, Block::makeElement(QStringLiteral("action")));
            cursor.setPosition(pageBreak.position());
            return;
        }
        // Length counts the separator, so this is the end of the previous block's text. With 5
        // characters at position 0, the length is 6 and position 5 to 6 is removed, leaving that
        // block's format alone.
        cursor.setPosition(previous.position() + previous.length() - 1);
        cursor.setPosition(pageBreak.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
}

bool PageBreakRules::insertPageBreak(ScreenplayDocument& document)
{
    const QTextBlock block = document.textDocument()->findBlock(document.selection().anchor());
    if (!block.isValid() || DocumentBinding::kindOf(block) != Block::Kind::ScriptParagraph)
        return false;
    document.update({}, [&](QTextCursor& cursor) {
        // Read before the insertion, since text inserted ahead of a cursor moves it.
        const int anchor = cursor.anchor();
        const int position = cursor.position();
        QTextCursor at(block);
        document.insertBlockBefore(at, block, Block::makePageBreak());
        // Everything from the element on moved by the new block's separator.
        cursor.setPosition(anchor + 1);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    });
    return true;
}

bool PageBreakRules::backspace(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (isPageBreak(block)) {
        removeBreak(document, block);
        return true;
    }
    // Second case: the caret is at the very start of the block after a break. Anywhere else
    // Backspace is an ordinary deletion.
    if (document.selection().position() != block.position() || !isPageBreak(block.previous()))
        return false;
    removeBreak(document, block.previous());
    return true;
}

// Handles Delete with the caret in the break itself; at the end of the element before it, the key
// is passed on.
bool PageBreakRules::deleteForward(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (!isPageBreak(block))
        return false;
    removeBreak(document, block);
    return true;
}

void PageBreakRules::install(ScreenplayDocument& document)
{
    ScreenplayDocument* doc = &document;
    CommandRegistry& commands = document.commands();
    commands.add(Command::InsertPageBreak, CommandPriority::Editor,
                 [doc](const CommandPayload&) { return insertPageBreak(*doc); });
    // The outline rules register for the same keys at the same priority; each handler returns
    // false for blocks it does not deal with.
    commands.add(Command::KeyBackspace, CommandPriority::Critical, [doc](const CommandPayload&) { return backspace(*doc); });
    commands.add(Command::KeyDelete, CommandPriority::Critical, [doc](const CommandPayload&) { return deleteForward(*doc); });
}

} // namespace lumora
