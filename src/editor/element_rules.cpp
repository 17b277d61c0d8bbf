/*
 * Changes the type of screenplay elements in answer to Enter, Tab and the set-type command.
 * install binds one handler for each to the document's command registry; the key handlers look up
 * the current type in small from/to tables, while the command brings its type in the payload.
 * Edits run inside document.update, and the type and dual-dialogue mark live in the block's own
 * format, so no state is kept here. A handler's result says whether it took the command: Enter
 * declines when no rule fits, Tab never does.
 */
#include "editor/element_rules.h"

#include "editor/document_binding.h"
#include "editor/dual_dialogue_rules.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"

#include <QKeyEvent>
#include <QTextBlock>

namespace lumora {

namespace {

struct Transition {
    const char* from;
    const char* to;
};

// "action" has no entry, so Enter inside an action finds no target and enter() leaves the key to
// other handlers.
constexpr Transition kEnter[] = {
    {"heading", "action"},      {"subheading", "action"}, {"character", "dialogue"},
    {"parenthetical", "dialogue"}, {"dialogue", "action"}, {"transition", "heading"},
};

// action, character, transition and heading form a loop, while dialogue and parenthetical swap
// with each other. A subheading joins the loop at action, and no entry leads back to it.
constexpr Transition kTab[] = {
    {"action", "character"}, {"character", "transition"}, {"transition", "heading"}, {"heading", "action"},
    {"dialogue", "parenthetical"}, {"parenthetical", "dialogue"}, {"subheading", "action"},
};

// Runs the four-type loop of kTab backwards, so a change to that loop has to be made in both
// tables.
constexpr Transition kShiftTab[] = {
    {"action", "heading"}, {"character", "action"}, {"transition", "character"}, {"heading", "transition"},
    {"dialogue", "parenthetical"}, {"parenthetical", "dialogue"}, {"subheading", "heading"},
};

template <std::size_t N>
std::optional<QString> lookUp(const Transition (&table)[N], const QString& type)
{
    for (const Transition& t : table) {
        if (type == QLatin1String(t.from))
            return QString::fromLatin1(t.to);
    }
    return std::nullopt;
}

bool isScriptElement(const QTextBlock& block)
{
    return block.isValid() && DocumentBinding::kindOf(block) == Block::Kind::ScriptParagraph;
}

// A retyped cue stops being half of a dual pair: the mark belongs to the speech it started.
void retype(QTextCursor& cursor, const QString& type)
{
    // setBlockFormat replaces the whole format, so the edit starts from a copy to keep the block's
    // other properties.
    QTextBlockFormat f = cursor.block().blockFormat();
    f.setProperty(TextProperty::ScriptType, type);
    f.clearProperty(TextProperty::DualDialogue);
    cursor.setBlockFormat(f);
}

bool keyHasShift(const CommandPayload& p)
{
    // A null event, or one that is not a key event, casts to null and counts as no Shift.
    const auto* key = dynamic_cast<const QKeyEvent*>(p.event);
    return key && (key->modifiers() & Qt::ShiftModifier);
}

bool isBacktab(const CommandPayload& p)
{
    // Shift+Tab may arrive as Key_Backtab or as Tab with the Shift modifier; both mean backwards.
    const auto* key = dynamic_cast<const QKeyEvent*>(p.event);
    return key && (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
}

} // namespace

std::optional<QString> ElementRules::enterTarget(const QString& type)
{
    return lookUp(kEnter, type);
}

std::optional<QString> ElementRules::tabTarget(const QString& type, bool backwards)
{
    return backwards ? lookUp(kShiftTab, type) : lookUp(kTab, type);
}

bool ElementRules::enter(ScreenplayDocument& document)
{
    if (document.hasRangeSelection())
        return false;
    const QTextBlock block = document.blockAtCursor();
    if (!isScriptElement(block))
        return false;
    const std::optional<QString> target = enterTarget(DocumentBinding::scriptTypeOf(block));
    if (!target)
        return false;
    document.update({}, [&](QTextCursor& cursor) {
        // The new element starts as a copy of this one (type, direction); only an empty one moves on.
        cursor.insertBlock();
        // insertBlock copies the block format, dual mark included, so the mark is removed from the
        // new block even when its type stays.
        DualDialogueRules::clearMark(cursor.block());
        // length() counts the block separator, so 1 means empty. Enter at the end of a heading
        // gives an empty action; Enter in its middle leaves the rest of the text as a second
        // heading.
        if (cursor.block().length() <= 1)
            retype(cursor, *target);
    });
    return true;
}

// Only the block holding the selection's anchor changes, even when the selection spans several.
bool ElementRules::cycleType(ScreenplayDocument& document, bool backwards)
{
    const QTextCursor selection = document.selection();
    const QTextBlock anchorBlock = document.textDocument()->findBlock(selection.anchor());
    if (!isScriptElement(anchorBlock))
        return true; // the key is still taken: a screenplay never gets a typed tab
    const std::optional<QString> target = tabTarget(DocumentBinding::scriptTypeOf(anchorBlock), backwards);
    if (!target)
        return true;
    document.update({TAG_SCRIPT_NODE_TYPE_CHANGE}, [&](QTextCursor& cursor) {
        QTextCursor onBlock(anchorBlock);
        retype(onBlock, *target);
        Q_UNUSED(cursor); // the selection stays where it is
    });
    return true;
}

// Covers each block the selection touches, including one where it ends at the very start; with a
// bare cursor, first and last are the same block. Page breaks are passed over.
bool ElementRules::setScriptType(ScreenplayDocument& document, const QString& type)
{
    const QTextCursor selection = document.selection();
    QTextDocument* doc = document.textDocument();
    const QTextBlock first = doc->findBlock(selection.selectionStart());
    const QTextBlock last = doc->findBlock(selection.selectionEnd());
    document.update({}, [&](QTextCursor& cursor) {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (DocumentBinding::kindOf(b) != Block::Kind::PageBreak) {
                const Block old = DocumentBinding::readBlock(b);
                Block shell = Block::makeElement(type);
                shell.format = old.format;
                shell.indent = old.indent;
                shell.direction = old.direction;
                // The mark survives only when the type does not change: character set to character
                // keeps it, character set to action loses it.
                shell.dualDialogue = old.dualDialogue && old.scriptType == type;
                QTextCursor onBlock(b);
                onBlock.setBlockFormat(DocumentBinding::blockFormat(shell));
            }
            // Tested after the edit, so the last block is changed too.
            if (b == last)
                break;
        }
        Q_UNUSED(cursor);
    });
    return true;
}

void ElementRules::install(ScreenplayDocument& document)
{
    ScreenplayDocument* doc = &document;
    CommandRegistry& commands = document.commands();
    // Shift+Enter is declined before enter() runs, so it makes no new element here.
    commands.add(Command::KeyEnter, CommandPriority::High, [doc](const CommandPayload& p) {
        return !keyHasShift(p) && enter(*doc);
    });
    commands.add(Command::KeyTab, CommandPriority::Critical,
                 [doc](const CommandPayload& p) { return cycleType(*doc, isBacktab(p)); });
    commands.add(SET_SCRIPT_TYPE_COMMAND, CommandPriority::Editor, [doc](const CommandPayload& p) {
        const QString type = p.value.toString();
        return !type.isEmpty() && setScriptType(*doc, type);
    });
}

} // namespace lumora
