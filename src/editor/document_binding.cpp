/*
 * Maps the stored model onto the live QTextDocument and back. On the way in, build() turns each
 * Block into a block format and each InlineNode into a character format, and inserts the text with
 * them; on the way out, blockShell() and readRuns() rebuild the same members from those
 * properties. Values equal to their default are mostly left off the formats, so the writing and
 * reading halves must agree on each default. Text positions are QTextDocument positions, and a
 * block's length counts its closing separator, which is why the code keeps subtracting or
 * comparing with 1.
 */
#include "editor/document_binding.h"

#include "editor/text_properties.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumora {

namespace {

constexpr QChar kLineBreak = QChar::LineSeparator;
constexpr QChar kTab = u'\t';

// An absent property reads as an empty string, which matches blockFormat() and charFormat(): they
// leave the property off when the string is empty.
QString optionalString(const QTextFormat& f, int property)
{
    return f.hasProperty(property) ? f.stringProperty(property) : QString();
}

// Text runs never hold line feeds in the live document (QTextCursor would split the block); a stored
// run that has one reads back as a line break, which is what a writer sees anyway.
QString liveText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = kLineBreak;
    }
    return out;
}

// The inverse of charFormat(), except for the text, which the caller fills in. A missing integer
// property reads as 0 and a missing mode as "normal", the values charFormat() does not write out.
InlineNode runFromFormat(InlineNode::Kind kind, const QTextCharFormat& f)
{
    InlineNode node;
    node.kind = kind;
    // The bits come from the FormatBits property alone. Bold or italic set on the font without
    // updating that property would not reach the stored document.
    node.format = f.intProperty(TextProperty::FormatBits);
    node.detail = f.intProperty(TextProperty::Detail);
    node.mode = f.hasProperty(TextProperty::Mode) ? f.stringProperty(TextProperty::Mode) : QStringLiteral("normal");
    node.style = optionalString(f, TextProperty::Style);
    if (kind == InlineNode::Kind::Comment) {
        node.commentId = f.stringProperty(TextProperty::CommentId);
        node.color = f.hasProperty(TextProperty::CommentColor) ? f.stringProperty(TextProperty::CommentColor)
                                                              : QStringLiteral("yellow");
    }
    // A tab typed inside an ordinary run carries that run's format, so text and detail are set
    // here. In a bold run the result is a tab with format 1 and detail 2.
    if (kind == InlineNode::Kind::Tab) {
        node.text = QString(kTab);
        node.detail = DetailUnmergeable;
    }
    return node;
}

// Cuts one fragment at its tabs and line separators, since the model holds those as nodes of their
// own. "ab", a tab and "c" in one fragment give three nodes: text "ab", a tab, text "c". Text
// pieces become Comment nodes when the fragment has a comment id; tabs and line breaks do not take
// the id along.
void appendFragment(std::vector<InlineNode>& runs, const QString& text, const QTextCharFormat& f)
{
    const bool comment = f.hasProperty(TextProperty::CommentId);
    const auto textKind = comment ? InlineNode::Kind::Comment : InlineNode::Kind::Text;
    qsizetype start = 0;
    auto flushText = [&](qsizetype end) {
        // Two separators in a row, or one at either end of the fragment, leave nothing between
        // them, so no empty run is pushed.
        if (end > start) {
            InlineNode node = runFromFormat(textKind, f);
            node.text = text.mid(start, end - start);
            runs.push_back(std::move(node));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == kTab) {
            flushText(i);
            runs.push_back(runFromFormat(InlineNode::Kind::Tab, f));
            start = i + 1;
        } else if (c == kLineBreak) {
            flushText(i);
            runs.push_back(InlineNode::makeLineBreak());
            start = i + 1;
        }
    }
    flushText(text.size());
}

// Reads the runs of one block within the document positions [from, to), clipping each fragment to
// that range. For a fragment at 10 to 15 and a range of 12 to 14, s is 12 and e is 14, so mid(2,
// 2) is taken.
std::vector<InlineNode> readRuns(const QTextBlock& block, int from, int to)
{
    std::vector<InlineNode> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const int fStart = fragment.position();
        const int fEnd = fStart + fragment.length();
        const int s = std::max(fStart, from);
        const int e = std::min(fEnd, to);
        if (s >= e)
            continue;
        appendFragment(runs, fragment.text().mid(s - fStart, e - s), fragment.charFormat());
    }
    // Neighbouring fragments can differ in ways the model does not store, so pieces with equal
    // stored members are joined again here.
    normalizeRuns(runs);
    return runs;
}

// Rebuilds a block without its children, which the callers add through readRuns(). It undoes
// blockFormat(), so a property added there needs its counterpart here.
Block blockShell(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    Block b;
    // A block without the property yields 0, which is ScriptParagraph, and the missing script type
    // then makes it an action.
    b.kind = static_cast<Block::Kind>(f.intProperty(TextProperty::BlockKind));
    if (b.kind == Block::Kind::PageBreak) {
        // A page break holds no text; should the caret have put words into one, they are kept as an
        // action element rather than dropped by the next save.
        if (block.length() <= 1)
            return Block::makePageBreak();
        // The early return leaves direction, indent and the rest at their defaults; blockFormat()
        // writes none of them for a page break. Since the kind is no longer PageBreak, the callers
        // go on to read the text.
        b.kind = Block::Kind::ScriptParagraph;
        b.scriptType = QStringLiteral("action");
        return b;
    }
    if (b.kind == Block::Kind::ScriptParagraph) {
        b.scriptType = f.hasProperty(TextProperty::ScriptType) ? f.stringProperty(TextProperty::ScriptType)
                                                               : QStringLiteral("action");
        b.dualDialogue = f.boolProperty(TextProperty::DualDialogue);
    }
    if (b.kind == Block::Kind::Outline)
        b.outlineLevel = f.hasProperty(TextProperty::OutlineLevel) ? f.intProperty(TextProperty::OutlineLevel) : 1;
    if (f.hasProperty(TextProperty::Direction))
        b.direction = f.stringProperty(TextProperty::Direction);
    b.format = optionalString(f, TextProperty::BlockAlignment);
    b.indent = f.intProperty(TextProperty::Indent);
    b.textFormat = f.intProperty(TextProperty::BlockTextFormat);
    b.textStyle = optionalString(f, TextProperty::BlockTextStyle);
    return b;
}

} // namespace

RootMembers RootMembers::of(const Document& document)
{
    // Filled by position, so the order must follow the declaration of RootMembers. Swapping the
    // two integers would still compile and would exchange indent and textFormat.
    return {document.direction, document.format, document.indent, document.textFormat, document.textStyle};
}

void RootMembers::applyTo(Document& document) const
{
    document.direction = direction;
    document.format = format;
    document.indent = indent;
    document.textFormat = textFormat;
    document.textStyle = textStyle;
}

// Writes only what differs from the defaults blockShell() assumes. The result is a complete format
// rather than a change to an existing one, and it never contains EmptyRoot; build() adds that mark
// itself.
QTextBlockFormat DocumentBinding::blockFormat(const Block& block)
{
    QTextBlockFormat f;
    f.setProperty(TextProperty::BlockKind, int(block.kind));
    if (block.kind == Block::Kind::PageBreak)
        return f;
    if (block.kind == Block::Kind::ScriptParagraph) {
        f.setProperty(TextProperty::ScriptType, block.scriptType);
        if (block.dualDialogue)
            f.setProperty(TextProperty::DualDialogue, true);
    }
    if (block.kind == Block::Kind::Outline)
        f.setProperty(TextProperty::OutlineLevel, block.outlineLevel);
    if (block.direction)
        f.setProperty(TextProperty::Direction, *block.direction);
    if (!block.format.isEmpty())
        f.setProperty(TextProperty::BlockAlignment, block.format);
    if (block.indent != 0)
        f.setProperty(TextProperty::Indent, block.indent);
    if (block.textFormat != 0)
        f.setProperty(TextProperty::BlockTextFormat, block.textFormat);
    if (!block.textStyle.isEmpty())
        f.setProperty(TextProperty::BlockTextStyle, block.textStyle);
    return f;
}

QTextCharFormat DocumentBinding::charFormat(const InlineNode& node)
{
    QTextCharFormat f;
    if (node.kind == InlineNode::Kind::LineBreak)
        return f;
    // Written even when it is 0, unlike the members below, which are left off at their default
    // value.
    f.setProperty(TextProperty::FormatBits, node.format);
    if (node.detail != 0)
        f.setProperty(TextProperty::Detail, node.detail);
    if (node.mode != QLatin1String("normal"))
        f.setProperty(TextProperty::Mode, node.mode);
    if (!node.style.isEmpty())
        f.setProperty(TextProperty::Style, node.style);
    if (node.kind == InlineNode::Kind::Comment) {
        f.setProperty(TextProperty::CommentId, node.commentId);
        f.setProperty(TextProperty::CommentColor, node.color);
    }
    // This file does not read the mark back: appendFragment() recognises a tab by its character,
    // so typed tabs without the mark are stored as tab nodes too.
    if (node.kind == InlineNode::Kind::Tab)
        f.setProperty(TextProperty::IsTab, true);
    // The writer's own emphasis is content, so it is shown through the character format itself.
    if (node.format & FormatBold)
        f.setFontWeight(QFont::Bold);
    if (node.format & FormatItalic)
        f.setFontItalic(true);
    if (node.format & FormatUnderline)
        f.setFontUnderline(true);
    if (node.format & FormatStrikethrough)
        f.setFontStrikeOut(true);
    return f;
}

void DocumentBinding::insertRuns(QTextCursor& cursor, const std::vector<InlineNode>& runs)
{
    // Used when a line break comes before any text run. Tabs do not update it, so in bold "A",
    // tab, line break, the break still takes the format of "A".
    QTextCharFormat previous = cursor.charFormat();
    for (const InlineNode& node : runs) {
        switch (node.kind) {
        case InlineNode::Kind::LineBreak:
            // Takes the format of the run before it so that typing after it continues that run.
            cursor.insertText(QString(kLineBreak), previous);
            break;
        case InlineNode::Kind::Tab:
            cursor.insertText(QString(kTab), charFormat(node));
            break;
        case InlineNode::Kind::Text:
        case InlineNode::Kind::Comment:
            // An empty run has nowhere to live in a QTextDocument, so it is skipped and does not
            // change the format a following line break takes.
            if (node.text.isEmpty())
                break;
            previous = charFormat(node);
            cursor.insertText(liveText(node.text), previous);
            break;
        }
    }
}

void DocumentBinding::setBlockKind(QTextCursor& cursor, const Block& block)
{
    // Replaces the whole block format. An outline turned into an action therefore loses its
    // OutlineLevel, and a block marked EmptyRoot loses the mark and is saved as a real block from
    // then on.
    cursor.setBlockFormat(blockFormat(block));
}

void DocumentBinding::build(const Document& document, QTextDocument& target)
{
    const bool undo = target.isUndoRedoEnabled();
    // Disabling undo also clears the undo stack, so nothing from before the load can be undone
    // afterwards. The earlier setting is restored at the end.
    target.setUndoRedoEnabled(false);
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    if (document.blocks.empty()) {
        // What the writer types into an empty document is an action element.
        QTextBlockFormat f = blockFormat(Block::makeElement(QStringLiteral("action")));
        f.setProperty(TextProperty::EmptyRoot, true);
        cursor.setBlockFormat(f);
    }
    bool first = true;
    for (const Block& block : document.blocks) {
        // Gives the block the character format of its first child, or a plain one when it has none
        // or starts with a line break.
        const QTextCharFormat blockChars = block.children.empty() ? QTextCharFormat() : charFormat(block.children.front());
        // A QTextDocument always has one block, so the first stored block takes it over and later
        // ones are inserted. Inserting for the first as well would leave an extra empty block on
        // top.
        if (first) {
            cursor.setBlockFormat(blockFormat(block));
            cursor.setBlockCharFormat(blockChars);
            first = false;
        } else {
            cursor.insertBlock(blockFormat(block), blockChars);
        }
        insertRuns(cursor, block.children);
    }
    cursor.endEditBlock();
    target.setUndoRedoEnabled(undo);
}

Block DocumentBinding::readBlock(const QTextBlock& block, const DirectionResolver& direction)
{
    Block b = blockShell(block);
    if (b.kind == Block::Kind::PageBreak)
        return b;
    // The block's length includes the closing separator, so one is subtracted to read the text
    // alone.
    b.children = readRuns(block, block.position(), block.position() + block.length() - 1);
    if (direction) {
        // The resolver has three answers: no value keeps the stored direction, an empty string
        // clears it to null, and other text such as "rtl" replaces it.
        if (std::optional<QString> resolved = direction(block, b.direction))
            b.direction = resolved->isEmpty() ? std::nullopt : resolved;
    }
    return b;
}

Document DocumentBinding::read(const QTextDocument& source, const RootMembers& root, const DirectionResolver& direction)
{
    Document document;
    root.applyTo(document);
    // Without this check, opening and saving a document without blocks would add an empty action
    // to it.
    if (isEmptyRoot(source))
        return document;
    document.blocks.reserve(size_t(source.blockCount()));
    for (QTextBlock block = source.firstBlock(); block.isValid(); block = block.next())
        document.blocks.push_back(readBlock(block, direction));
    return document;
}

bool DocumentBinding::isEmptyRoot(const QTextDocument& source)
{
    const QTextBlock first = source.firstBlock();
    // The mark stays on the block while the writer types, so the block count and length decide as
    // well. Typing one letter makes the length 2 and the block real; deleting it makes the root
    // empty again.
    return source.blockCount() == 1 && first.blockFormat().boolProperty(TextProperty::EmptyRoot) && first.length() <= 1;
}

// With "ABC" at position 0 and "DE" at position 4, the range [1, 5) gives "BC" and "D": the first
// block is read from 1 to 3, the second from 4 to 5. A range that covers only a block's separator
// yields that block without children. Directions are the stored ones, as no resolver is involved.
std::vector<Block> DocumentBinding::readRange(const QTextDocument& source, int from, int to)
{
    std::vector<Block> blocks;
    if (from >= to)
        return blocks;
    for (QTextBlock block = source.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        Block b = blockShell(block);
        if (b.kind != Block::Kind::PageBreak)
            b.children = readRuns(block, std::max(from, block.position()),
                                  std::min(to, block.position() + block.length() - 1));
        blocks.push_back(std::move(b));
    }
    return blocks;
}

Block::Kind DocumentBinding::kindOf(const QTextBlock& block)
{
    // This is the raw mark. A page break that holds text is still PageBreak here, while
    // blockShell() reads it as an action.
    return static_cast<Block::Kind>(block.blockFormat().intProperty(TextProperty::BlockKind));
}

bool DocumentBinding::isDualCue(const QTextBlock& block)
{
    return block.blockFormat().boolProperty(TextProperty::DualDialogue);
}

QString DocumentBinding::scriptTypeOf(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    // Returns an empty string for a block without a script type, such as an outline or a page
    // break, where blockShell() would fall back to "action" for a script paragraph.
    return f.hasProperty(TextProperty::ScriptType) ? f.stringProperty(TextProperty::ScriptType) : QString();
}

} // namespace lumora
