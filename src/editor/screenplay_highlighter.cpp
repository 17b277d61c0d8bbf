/*
 * Turns a block's script type, read through DocumentBinding rather than guessed from its text,
 * into one character format covering the whole block.
 */
#include "editor/screenplay_highlighter.h"

#include "editor/document_binding.h"

#include <QTextDocument>

namespace lumora {

namespace {

struct CharLook {
    bool bold = false;
    bool italic = false;
    bool upper = false;
};

// Blocks that are not script paragraphs, and types not listed here, get the all-false look, which
// highlightBlock treats as nothing to apply.
CharLook lookFor(const QTextBlock& block)
{
    if (DocumentBinding::kindOf(block) != Block::Kind::ScriptParagraph)
        return {};
    const QString type = DocumentBinding::scriptTypeOf(block);
    if (type == QLatin1String("heading") || type == QLatin1String("subheading") || type == QLatin1String("character"))
        return {true, false, true};
    if (type == QLatin1String("parenthetical"))
        return {false, true, false};
    if (type == QLatin1String("transition"))
        return {true, false, false};
    return {};
}

} // namespace

ScreenplayHighlighter::ScreenplayHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void ScreenplayHighlighter::highlightBlock(const QString& text)
{
    const CharLook look = lookFor(currentBlock());
    // QSyntaxHighlighter clears a block's formats before each pass, so returning here also drops
    // the styling of a block that was a heading before.
    if (text.isEmpty() || (!look.bold && !look.italic && !look.upper))
        return;
    QTextCharFormat f;
    if (look.bold)
        f.setFontWeight(QFont::Bold);
    if (look.italic)
        f.setFontItalic(true);
    if (look.upper)
        f.setFontCapitalization(QFont::AllUppercase);
    setFormat(0, int(text.size()), f);
}

} // namespace lumora
