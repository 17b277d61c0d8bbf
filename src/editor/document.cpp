/*
 * Builds the parts of a script document in memory, merges neighbouring inline runs that differ
 * only in their text, and writes the document as compact JSON. The factories fill in the fields
 * that belong to each kind of node, the normalising functions shrink the run lists in place, and
 * the writer goes from the root through the blocks to their inline nodes, appending to one string.
 * Serialising does not normalise first, so a caller that wants merged runs has to call
 * normalizeDocument() beforehand. The order of members in the output is the order of the writer's
 * calls.
 */
#include "editor/document.h"

#include <charconv>
#include <string_view>

namespace lumora {

bool isKnownElementType(const QString& key)
{
    return ELEMENT_TYPE_KEYS.contains(key);
}

// ---------------------------------------------------------------------------------------------
// Factories and element text

InlineNode InlineNode::makeText(const QString& text, int format)
{
    InlineNode node;
    node.kind = Kind::Text;
    node.text = text;
    node.format = format;
    return node;
}

InlineNode InlineNode::makeComment(const QString& text, const QString& commentId, const QString& color,
                                   int format)
{
    InlineNode node;
    node.kind = Kind::Comment;
    node.text = text;
    node.commentId = commentId;
    node.color = color;
    node.format = format;
    return node;
}

InlineNode InlineNode::makeLineBreak()
{
    InlineNode node;
    node.kind = Kind::LineBreak;
    return node;
}

InlineNode InlineNode::makeTab()
{
    InlineNode node;
    node.kind = Kind::Tab;
    // A tab holds its character as text, so Block::text() and its length count need no special
    // case for it, unlike a line break, whose text stays empty.
    node.text = QStringLiteral("\t");
    node.detail = DetailUnmergeable;
    return node;
}

namespace {

Block makeTextBlock(Block::Kind kind, const QString& text)
{
    Block block;
    block.kind = kind;
    // Empty text gives a block without children instead of one empty run, which matches
    // normalizeRuns(), where empty runs are dropped.
    if (!text.isEmpty())
        block.children.push_back(InlineNode::makeText(text));
    return block;
}

} // namespace

Block Block::makeElement(const QString& scriptType, const QString& text)
{
    Block block = makeTextBlock(Kind::ScriptParagraph, text);
    block.scriptType = scriptType;
    return block;
}

Block Block::makeOutline(int level, const QString& text)
{
    Block block = makeTextBlock(Kind::Outline, text);
    // Levels outside 1 to 3 are pulled to the nearest end: 0 becomes 1 and 7 becomes 3.
    block.outlineLevel = qBound(1, level, 3);
    return block;
}

Block Block::makePageBreak()
{
    Block block;
    block.kind = Kind::PageBreak;
    return block;
}

Block Block::makeParagraph(const QString& text)
{
    return makeTextBlock(Kind::Paragraph, text);
}

QString Block::text(bool lineBreaksAsNewlines) const
{
    // Most blocks are one run: its text is shared rather than copied.
    if (children.size() == 1 && children.front().kind != InlineNode::Kind::LineBreak)
        return children.front().text;
    qsizetype length = 0;
    // Line breaks count as 1 even when they are left out below, so this is an upper bound and
    // serves only to reserve space.
    for (const InlineNode& child : children)
        length += child.kind == InlineNode::Kind::LineBreak ? 1 : child.text.size();
    QString out;
    out.reserve(length);
    for (const InlineNode& child : children) {
        // Without the flag a line break leaves nothing behind, not even a space: "a", a break and
        // "b" read as "ab".
        if (child.kind != InlineNode::Kind::LineBreak)
            out += child.text;
        else if (lineBreaksAsNewlines)
            out += QLatin1Char('\n');
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Run merging

namespace {

// Only these two kinds are merged, or removed when empty; tabs and line breaks stay as nodes of
// their own.
bool carriesRunText(const InlineNode& node)
{
    return node.kind == InlineNode::Kind::Text || node.kind == InlineNode::Kind::Comment;
}

bool canJoin(const InlineNode& left, const InlineNode& right)
{
    if (left.kind != right.kind || !carriesRunText(left))
        return false;
    // Testing the left run is enough, because the comparison below requires both details to be
    // equal.
    if ((left.detail & DetailUnmergeable) != 0)
        return false;
    if (left.format != right.format || left.detail != right.detail || left.mode != right.mode
        || left.style != right.style)
        return false;
    // Comment runs must also share id and colour, otherwise two neighbouring comments would become
    // one.
    return left.kind == InlineNode::Kind::Text
        || (left.commentId == right.commentId && left.color == right.color);
}

} // namespace

// Works in place: the runs before kept are finished while i reads ahead. For "ab", "" and "cd" in
// the same format, the empty run is skipped, "cd" is appended to "ab", and kept ends at 1, so the
// final erase leaves the single run "abcd".
void normalizeRuns(std::vector<InlineNode>& runs)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        InlineNode& run = runs[i];
        if (carriesRunText(run) && run.text.isEmpty())
            continue;
        // Compares with the last run kept, not with the one at i - 1, which may have been skipped
        // or moved from. This is how runs on both sides of an empty one come to join.
        if (kept > 0 && canJoin(runs[kept - 1], run)) {
            runs[kept - 1].text += run.text;
            continue;
        }
        // While nothing has been dropped the run is already in its place, and moving it onto
        // itself could lose its text.
        if (kept != i)
            runs[kept] = std::move(run);
        ++kept;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
}

// Each block is handled alone, so runs never join across blocks, and a block left without runs
// stays in the document.
void normalizeDocument(Document& document)
{
    for (Block& block : document.blocks)
        normalizeRuns(block.children);
}

// ---------------------------------------------------------------------------------------------
// Serialising

namespace {

// Writes straight into one buffer, in the exact compact form nlohmann::ordered_json::dump() gives for
// the same tree (same string escapes, UTF-8 left as is), without building the tree first: the
// tree would cost more than the writing.
class DocumentWriter {
public:
    // Keeps a reference to the caller's string, which must outlive the writer, and only ever
    // appends to it.
    explicit DocumentWriter(std::string& out) : m_out(out) {}

    void document(const Document& document);

private:
    void block(const Block& block);
    void inlineNode(const InlineNode& node);
    // An element node is written as `{"children":[` + children + the tail below; the caller closes it
    // after any members of its own type.
    void elementTail(const std::optional<QString>& direction, const QString& format, int indent,
                     std::string_view type, int textFormat, const QString& textStyle);

    void raw(std::string_view text) { m_out.append(text); }
    void integer(int value);
    void string(const QString& value);
    void escapedAscii(char16_t unit);

    std::string& m_out;
};

void DocumentWriter::integer(int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
    // of room and its error code is not looked at. No terminator is written, hence the append up
    // to result.ptr.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void DocumentWriter::escapedAscii(char16_t unit)
{
    switch (unit) {
    case u'"': raw("\\\""); return;
    case u'\\': raw("\\\\"); return;
    case u'\b': raw("\\b"); return;
    case u'\f': raw("\\f"); return;
    case u'\n': raw("\\n"); return;
    case u'\r': raw("\\r"); return;
    case u'\t': raw("\\t"); return;
    default:
        break;
    }
    if (unit < 0x20) {
        static constexpr char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 0xF]};
        m_out.append(escape, sizeof escape);
    } else {
        m_out.push_back(char(unit));
    }
}

// Writes the value as a quoted JSON string, turning UTF-16 into UTF-8 on the way. ASCII goes
// through escapedAscii(); the rest needs no escape and is written as two to four bytes.
void DocumentWriter::string(const QString& value)
{
    m_out.push_back('"');
    const char16_t* units = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code = units[i];
        if (code < 0x80) {
            escapedAscii(char16_t(code));
            continue;
        }
        // The bound on i is tested before the next unit is read, so a high surrogate at the very
        // end counts as a lone one. The pair D83D DE00 becomes U+1F600 and is written as F0 9F 98
        // 80; the extra step of i skips the second half.
        if (QChar::isHighSurrogate(code) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            code = QChar::surrogateToUcs4(char16_t(code), units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(code)) {
            code = 0xFFFD; // a lone surrogate has no UTF-8 form; write what Qt's own encoder writes
        }
        // The branches write all bytes but the last, which has the same form in each case and
        // follows after them. For U+00E9 the first branch gives C3 and the shared line gives A9.
        if (code < 0x800) {
            m_out.push_back(char(0xC0 | (code >> 6)));
        } else if (code < 0x10000) {
            m_out.push_back(char(0xE0 | (code >> 12)));
            m_out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        } else {
            m_out.push_back(char(0xF0 | (code >> 18)));
            m_out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            m_out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        }
        m_out.push_back(char(0x80 | (code & 0x3F)));
    }
    m_out.push_back('"');
}

void DocumentWriter::elementTail(const std::optional<QString>& direction, const QString& format, int indent,
                                 std::string_view type, int textFormat, const QString& textStyle)
{
    raw("],\"direction\":");
    // A missing direction is written as null, while textFormat and textStyle below are left out
    // altogether when they are zero or empty.
    if (direction)
        string(*direction);
    else
        raw("null");
    raw(",\"format\":");
    string(format);
    raw(",\"indent\":");
    integer(indent);
    raw(",\"type\":\"");
    raw(type);
    raw("\",\"version\":1");
    if (textFormat != 0) {
        raw(",\"textFormat\":");
        integer(textFormat);
    }
    if (!textStyle.isEmpty()) {
        raw(",\"textStyle\":");
        string(textStyle);
    }
}

void DocumentWriter::document(const Document& document)
{
    raw("{\"root\":{\"children\":[");
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        if (i > 0)
            m_out.push_back(',');
        block(document.blocks[i]);
    }
    elementTail(document.direction, document.format, document.indent, "root", document.textFormat,
                document.textStyle);
    // elementTail() leaves its object open, so the first brace closes the root and the second the
    // object around it.
    raw("}}");
}

void DocumentWriter::block(const Block& block)
{
    // A page break has a fixed form; children or layout fields set on such a block are not
    // written.
    if (block.kind == Block::Kind::PageBreak) {
        raw("{\"type\":\"page-break\",\"version\":1}");
        return;
    }
    raw("{\"children\":[");
    for (std::size_t i = 0; i < block.children.size(); ++i) {
        if (i > 0)
            m_out.push_back(',');
        inlineNode(block.children[i]);
    }
    const std::string_view type = block.kind == Block::Kind::ScriptParagraph ? "script-paragraph"
        : block.kind == Block::Kind::Outline                                 ? "outline"
                                                                             : "paragraph";
    elementTail(block.direction, block.format, block.indent, type, block.textFormat, block.textStyle);
    if (block.kind == Block::Kind::ScriptParagraph) {
        raw(",\"scriptType\":");
        string(block.scriptType);
        // Written only when true, so a missing member stands for false.
        if (block.dualDialogue)
            raw(",\"dualDialogue\":true");
    } else if (block.kind == Block::Kind::Outline) {
        raw(",\"outlineLevel\":");
        integer(block.outlineLevel);
    }
    m_out.push_back('}');
}

void DocumentWriter::inlineNode(const InlineNode& node)
{
    // A line break has neither text nor format members, so it must return before the members
    // shared by the other kinds are written.
    if (node.kind == InlineNode::Kind::LineBreak) {
        raw("{\"type\":\"linebreak\",\"version\":1}");
        return;
    }
    raw("{\"detail\":");
    integer(node.detail);
    raw(",\"format\":");
    integer(node.format);
    raw(",\"mode\":");
    string(node.mode);
    raw(",\"style\":");
    string(node.style);
    raw(",\"text\":");
    string(node.text);
    // The shared members are out by now and the object is still open; each case adds its type, and
    // a comment its id and colour, before closing it.
    switch (node.kind) {
    case InlineNode::Kind::Text:
        raw(",\"type\":\"text\",\"version\":1}");
        return;
    case InlineNode::Kind::Tab:
        raw(",\"type\":\"tab\",\"version\":1}");
        return;
    case InlineNode::Kind::Comment:
        raw(",\"type\":\"inline-comment\",\"version\":1,\"commentId\":");
        string(node.commentId);
        raw(",\"color\":");
        string(node.color);
        m_out.push_back('}');
        return;
    // Already handled at the top of the method, so nothing is left to write here.
    case InlineNode::Kind::LineBreak:
        return;
    }
}

// Close to the written size for a typical screenplay, so that the buffer grows once or not at all.
std::size_t estimatedSize(const Document& document)
{
    // The constants stand for the fixed text around each node: one block with one run of 20
    // characters gives 128 + 160 + 112 + 20 = 420. Text is counted in UTF-16 units, so text
    // outside ASCII can need more bytes; the string then grows, and the output is the same.
    std::size_t size = 128;
    for (const Block& block : document.blocks) {
        size += 160;
        for (const InlineNode& node : block.children)
            size += 112 + std::size_t(node.text.size()) + std::size_t(node.commentId.size());
    }
    return size;
}

} // namespace

std::string serializeDocumentUtf8(const Document& document)
{
    std::string out;
    out.reserve(estimatedSize(document));
    DocumentWriter(out).document(document);
    return out;
}

QString serializeDocument(const Document& document)
{
    // Goes through the UTF-8 writer, so both functions give the same JSON. The size is passed
    // along, which saves a search for the end of the text.
    const std::string utf8 = serializeDocumentUtf8(document);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace lumora
