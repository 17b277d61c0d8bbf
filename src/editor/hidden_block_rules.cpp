#include "editor/hidden_block_rules.h"

#include "editor/caret_motion.h"
#include "editor/document_binding.h"
#include "editor/page_break_rules.h"
#include "editor/screenplay_document.h"

#include <QTextBlock>
#include <QTextDocument>

#include <vector>

namespace lumora {

namespace {

bool isHidden(const QTextBlock& block)
{
    return block.isValid() && !block.isVisible();
}

// The first block that is not hidden, from block on in the given direction; invalid when none.
QTextBlock pastHidden(QTextBlock block, int direction)
{
    while (isHidden(block))
        block = direction > 0 ? block.next() : block.previous();
    return block;
}

// Joins lower onto the end of upper (the merged element keeps upper's type); the hidden blocks
// between them follow the merged element in their order. The caret goes to the joint.
void joinAcross(ScreenplayDocument& document, const QTextBlock& upper, const QTextBlock& lower)
{
    std::vector<Block> hidden;
    for (QTextBlock b = upper.next(); b.isValid() && b != lower; b = b.next())
        hidden.push_back(DocumentBinding::readBlock(b));
    const int joint = upper.position() + upper.length() - 1;
    document.update({}, [&](QTextCursor& cursor) {
        cursor.setPosition(joint);
        cursor.setPosition(lower.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        const QTextBlock merged = document.textDocument()->findBlock(joint);
        for (auto it = hidden.rbegin(); it != hidden.rend(); ++it)
            document.insertBlockAfter(cursor, merged, *it);
        cursor.setPosition(joint);
    });
}

// Removes an empty element that follows hidden blocks; the caret goes to the end of the element above.
void removeEmptyAfterHidden(ScreenplayDocument& document, const QTextBlock& empty, const QTextBlock& above)
{
    const int end = above.position() + above.length() - 1;
    document.update({}, [&](QTextCursor& cursor) {
        cursor.setPosition(empty.position() - 1);
        cursor.setPosition(empty.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(end);
    });
}

// A page break reached past hidden blocks goes as it would next to the caret; the caret stays put.
void removeBreakKeepingCaret(ScreenplayDocument& document, const QTextBlock& pageBreak, const QTextBlock& caretBlock,
                             int offsetInBlock)
{
    const int shift = pageBreak.position() < caretBlock.position() ? pageBreak.length() : 0;
    const int caret = caretBlock.position() - shift + offsetInBlock;
    PageBreakRules::removeBreak(document, pageBreak);
    document.requestSelection(caret, caret);
}

} // namespace

bool HiddenBlockRules::backspace(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (!CaretMotion::isCaretStop(block) || document.selection().position() != block.position() ||
        !isHidden(block.previous()))
        return false;
    const QTextBlock above = pastHidden(block.previous(), -1);
    if (!above.isValid())
        return true; // only hidden blocks above: the caret is at the start of what is shown
    if (DocumentBinding::kindOf(above) == Block::Kind::PageBreak)
        removeBreakKeepingCaret(document, above, block, 0);
    else if (block.length() <= 1)
        removeEmptyAfterHidden(document, block, above);
    else
        joinAcross(document, above, block);
    return true;
}

bool HiddenBlockRules::deleteForward(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    const int offset = document.selection().position() - block.position();
    if (!CaretMotion::isCaretStop(block) || offset != block.length() - 1 || !isHidden(block.next()))
        return false;
    const QTextBlock below = pastHidden(block.next(), 1);
    if (!below.isValid())
        return true; // only hidden blocks below: the caret is at the end of what is shown
    if (DocumentBinding::kindOf(below) == Block::Kind::PageBreak)
        removeBreakKeepingCaret(document, below, block, offset);
    else
        joinAcross(document, block, below);
    return true;
}

void HiddenBlockRules::install(ScreenplayDocument& document)
{
    ScreenplayDocument* doc = &document;
    CommandRegistry& commands = document.commands();
    commands.add(Command::KeyBackspace, CommandPriority::Critical, [doc](const CommandPayload&) { return backspace(*doc); });
    commands.add(Command::KeyDelete, CommandPriority::Critical, [doc](const CommandPayload&) { return deleteForward(*doc); });
}

} // namespace lumora
