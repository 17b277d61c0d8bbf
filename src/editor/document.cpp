#include "editor/document.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <climits>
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
    node.text = QStringLiteral("\t");
    node.detail = DetailUnmergeable;
    return node;
}

namespace {

Block makeTextBlock(Block::Kind kind, const QString& text)
{
    Block block;
    block.kind = kind;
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
    qsizetype length = 0;
    for (const InlineNode& child : children)
        length += child.kind == InlineNode::Kind::LineBreak ? 1 : child.text.size();
    QString out;
    out.reserve(length);
    for (const InlineNode& child : children) {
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

bool carriesRunText(const InlineNode& node)
{
    return node.kind == InlineNode::Kind::Text || node.kind == InlineNode::Kind::Comment;
}

bool canJoin(const InlineNode& left, const InlineNode& right)
{
    if (left.kind != right.kind || !carriesRunText(left))
        return false;
    if ((left.detail & DetailUnmergeable) != 0)
        return false;
    if (left.format != right.format || left.detail != right.detail || left.mode != right.mode
        || left.style != right.style)
        return false;
    return left.kind == InlineNode::Kind::Text
        || (left.commentId == right.commentId && left.color == right.color);
}

} // namespace

void normalizeRuns(std::vector<InlineNode>& runs)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        InlineNode& run = runs[i];
        if (carriesRunText(run) && run.text.isEmpty())
            continue;
        if (kept > 0 && canJoin(runs[kept - 1], run)) {
            runs[kept - 1].text += run.text;
            continue;
        }
        if (kept != i)
            runs[kept] = std::move(run);
        ++kept;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
}

void normalizeDocument(Document& document)
{
    for (Block& block : document.blocks)
        normalizeRuns(block.children);
}

// ---------------------------------------------------------------------------------------------
// Parsing
//
// The text is read with nlohmann's SAX interface straight into the model. Building an
// ordered_json tree first is both slow and unsafe here: ordered_map's storage is a vector of
// pair<const string, json>, whose move may throw, so every reallocation deep-copies the member
// values recursively (a block's whole children array; a deeply nested hostile value overflows
// the stack).
//
// Members arrive in any order, so each node's members are collected first and read when the node
// closes, once its type is known. Positions decide what an object is expected to be: the root's
// children are blocks, a block's children are inline nodes; deeper values are only skipped.

namespace {

using Json = nlohmann::ordered_json;

struct ParseFailure {
    QString message;
};

[[noreturn]] void fail(const QString& message)
{
    throw ParseFailure{message};
}

// Where a node sits, for error messages. Indexes are -1 where the level does not apply.
struct NodePath {
    int block = -1;
    int child = -1;

    QString toString() const
    {
        QString out = QStringLiteral("root");
        if (block >= 0)
            out += QStringLiteral(".children[%1]").arg(block);
        if (child >= 0)
            out += QStringLiteral(".children[%1]").arg(child);
        return out;
    }
};

// Echoes a value read from the document into an error message, cut so that a hostile document
// cannot flood the log.
QString quoted(const std::string& value)
{
    constexpr std::size_t limit = 60;
    QString text = QString::fromUtf8(value.data(), qsizetype(std::min(value.size(), limit)));
    if (value.size() > limit)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString toQString(const std::string& value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Values that almost every node repeats; handing out shared copies keeps a 4,000-block document
// from allocating the same few strings tens of thousands of times.
struct CommonStrings {
    QString normal = QStringLiteral("normal");
    QString yellow = QStringLiteral("yellow");
    QString ltr = QStringLiteral("ltr");
    QString rtl = QStringLiteral("rtl");
    QString tab = QStringLiteral("\t");
};

const CommonStrings& common()
{
    static const CommonStrings strings;
    return strings;
}

// The members this program reads. Any other member is skipped, so that a newer writer's additions
// do not make a document unreadable.
enum class Key : std::uint8_t {
    Type,
    Version,
    Children,
    Direction,
    Format,
    Indent,
    TextFormat,
    TextStyle,
    ScriptType,
    OutlineLevel,
    Detail,
    Mode,
    Style,
    Text,
    CommentId,
    Color,
    Count,
    Unknown,
};

constexpr const char* keyNames[] = {"type",       "version",    "children",     "direction", "format", "indent",
                                    "textFormat", "textStyle",  "scriptType",   "outlineLevel",
                                    "detail",     "mode",       "style",        "text",      "commentId", "color"};
static_assert(std::size(keyNames) == std::size_t(Key::Count));

Key keyFor(const std::string& name)
{
    for (std::size_t i = 0; i < std::size_t(Key::Count); ++i) {
        if (name == keyNames[i])
            return Key(i);
    }
    return Key::Unknown;
}

// One member value as read, kept until its node closes.
struct RawValue {
    enum class Tag : std::uint8_t { Absent, Null, Bool, Integer, Unsigned, Float, String, Array, Object };
    Tag tag = Tag::Absent;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    std::string text; // reused from node to node, so reading a member rarely allocates
};

class Members {
public:
    void reset()
    {
        for (RawValue& value : m_values)
            value.tag = RawValue::Tag::Absent;
    }
    RawValue& operator[](Key key) { return m_values[std::size_t(key)]; }
    const RawValue& operator[](Key key) const { return m_values[std::size_t(key)]; }
    bool has(Key key) const { return (*this)[key].tag != RawValue::Tag::Absent; }

private:
    std::array<RawValue, std::size_t(Key::Count)> m_values;
};

[[noreturn]] void failMember(Key key, const NodePath& path, const char* expected)
{
    fail(QStringLiteral("member \"%1\" at %2 must be %3")
             .arg(QLatin1String(keyNames[std::size_t(key)]), path.toString(), QLatin1String(expected)));
}

int readInt(const Members& members, Key key, const NodePath& path)
{
    const RawValue& value = members[key];
    if (value.tag == RawValue::Tag::Unsigned) {
        if (value.unsignedInteger > std::uint64_t(INT_MAX))
            failMember(key, path, "an integer within range");
        return int(value.unsignedInteger);
    }
    if (value.tag == RawValue::Tag::Integer) {
        if (value.integer < INT_MIN || value.integer > INT_MAX)
            failMember(key, path, "an integer within range");
        return int(value.integer);
    }
    failMember(key, path, "an integer");
}

const std::string& readString(const Members& members, Key key, const NodePath& path)
{
    const RawValue& value = members[key];
    if (value.tag != RawValue::Tag::String)
        failMember(key, path, "a string");
    return value.text;
}

const std::string& nodeType(const Members& members, const NodePath& path)
{
    if (!members.has(Key::Type))
        fail(QStringLiteral("node without a \"type\" at %1").arg(path.toString()));
    return readString(members, Key::Type, path);
}

void checkVersion(const Members& members, const NodePath& path)
{
    if (!members.has(Key::Version))
        return; // every node this program writes has one; a missing one reads as 1
    const int version = readInt(members, Key::Version, path);
    if (version != 1)
        fail(QStringLiteral("unsupported node version %1 at %2").arg(version).arg(path.toString()));
}

void checkChildrenArray(const Members& members, const NodePath& path)
{
    if (members.has(Key::Children) && members[Key::Children].tag != RawValue::Tag::Array)
        failMember(Key::Children, path, "an array");
}

bool isInlineType(const std::string& type)
{
    return type == "text" || type == "inline-comment" || type == "linebreak" || type == "tab";
}

bool isBlockType(const std::string& type)
{
    return type == "root" || type == "script-paragraph" || type == "outline" || type == "paragraph"
        || type == "page-break";
}

// The members root and blocks share.
struct ElementMembers {
    std::optional<QString>& direction;
    QString& format;
    int& indent;
    int& textFormat;
    QString& textStyle;
};

void readElementMembers(const Members& members, const NodePath& path, ElementMembers out)
{
    if (members.has(Key::Direction) && members[Key::Direction].tag != RawValue::Tag::Null) {
        const std::string& text = readString(members, Key::Direction, path);
        out.direction = text == "ltr" ? common().ltr : text == "rtl" ? common().rtl : toQString(text);
    }
    if (members.has(Key::Format))
        out.format = toQString(readString(members, Key::Format, path));
    if (members.has(Key::Indent))
        out.indent = readInt(members, Key::Indent, path);
    if (members.has(Key::TextFormat))
        out.textFormat = readInt(members, Key::TextFormat, path);
    if (members.has(Key::TextStyle))
        out.textStyle = toQString(readString(members, Key::TextStyle, path));
}

QString internedScriptType(const std::string& value)
{
    for (const QString& key : ELEMENT_TYPE_KEYS) {
        if (key == QLatin1String(value.data(), qsizetype(value.size())))
            return key;
    }
    return toQString(value);
}

InlineNode::Kind inlineKind(const std::string& type, const NodePath& path)
{
    if (type == "text")
        return InlineNode::Kind::Text;
    if (type == "inline-comment")
        return InlineNode::Kind::Comment;
    if (type == "linebreak")
        return InlineNode::Kind::LineBreak;
    if (type == "tab")
        return InlineNode::Kind::Tab;
    if (isBlockType(type))
        fail(QStringLiteral("block node %1 at %2 is not allowed inside a block").arg(quoted(type), path.toString()));
    fail(QStringLiteral("unknown node type %1 at %2").arg(quoted(type), path.toString()));
}

Block::Kind blockKind(const std::string& type, const NodePath& path)
{
    if (type == "script-paragraph")
        return Block::Kind::ScriptParagraph;
    if (type == "outline")
        return Block::Kind::Outline;
    if (type == "paragraph")
        return Block::Kind::Paragraph;
    if (type == "page-break")
        return Block::Kind::PageBreak;
    if (isInlineType(type))
        fail(QStringLiteral("inline node %1 at %2 is not allowed at the root").arg(quoted(type), path.toString()));
    fail(QStringLiteral("unknown node type %1 at %2").arg(quoted(type), path.toString()));
}

class InlineReader {
public:
    InlineNode read(const Members& members, const NodePath& path);

private:
    QString commentId(const std::string& value);

    QString m_lastCommentId;
};

QString InlineReader::commentId(const std::string& value)
{
    // A comment split by formatting leaves neighbouring runs with one id; they share one string.
    if (!QAnyStringView::equal(m_lastCommentId, QUtf8StringView(value.data(), qsizetype(value.size()))))
        m_lastCommentId = toQString(value);
    return m_lastCommentId;
}

InlineNode InlineReader::read(const Members& members, const NodePath& path)
{
    const std::string& type = nodeType(members, path);
    InlineNode node;
    node.kind = inlineKind(type, path);
    checkVersion(members, path);
    if (node.kind == InlineNode::Kind::LineBreak)
        return node; // a line break is only its type and version
    if (node.kind == InlineNode::Kind::Tab) {
        node.text = common().tab;
        node.detail = DetailUnmergeable;
    } else if (!members.has(Key::Text)) {
        fail(QStringLiteral("%1 node without a \"text\" at %2").arg(quoted(type), path.toString()));
    }
    if (members.has(Key::Text))
        node.text = toQString(readString(members, Key::Text, path));
    if (members.has(Key::Format))
        node.format = readInt(members, Key::Format, path);
    if (members.has(Key::Detail))
        node.detail = readInt(members, Key::Detail, path);
    if (members.has(Key::Mode)) {
        const std::string& mode = readString(members, Key::Mode, path);
        node.mode = mode == "normal" ? common().normal : toQString(mode);
    }
    if (members.has(Key::Style))
        node.style = toQString(readString(members, Key::Style, path));
    if (node.kind != InlineNode::Kind::Comment)
        return node;
    if (!members.has(Key::CommentId))
        fail(QStringLiteral("inline-comment without a \"commentId\" at %1").arg(path.toString()));
    node.commentId = commentId(readString(members, Key::CommentId, path));
    if (members.has(Key::Color)) {
        const std::string& color = readString(members, Key::Color, path);
        node.color = color == "yellow" ? common().yellow : toQString(color);
    }
    return node;
}

Block readBlock(const Members& members, std::vector<InlineNode>& children, const QString& childError,
                const NodePath& path)
{
    Block block;
    block.kind = blockKind(nodeType(members, path), path);
    checkVersion(members, path);
    if (block.kind == Block::Kind::PageBreak)
        return block; // a page break is only its type and version; anything else on it is not ours to keep
    checkChildrenArray(members, path);
    if (!childError.isEmpty())
        fail(childError);
    readElementMembers(members, path,
                       {block.direction, block.format, block.indent, block.textFormat, block.textStyle});
    if (block.kind == Block::Kind::ScriptParagraph) {
        if (!members.has(Key::ScriptType))
            fail(QStringLiteral("script-paragraph without a \"scriptType\" at %1").arg(path.toString()));
        block.scriptType = internedScriptType(readString(members, Key::ScriptType, path));
    } else if (block.kind == Block::Kind::Outline) {
        if (!members.has(Key::OutlineLevel))
            fail(QStringLiteral("outline without an \"outlineLevel\" at %1").arg(path.toString()));
        // Only three outline levels exist; a stray level is read as the nearest one.
        block.outlineLevel = qBound(1, readInt(members, Key::OutlineLevel, path), 3);
    }
    block.children = std::move(children);
    return block;
}

void readRoot(const Members& members, const QString& blockError, Document& document)
{
    const NodePath path;
    const std::string& type = nodeType(members, path);
    if (type != "root")
        fail(QStringLiteral("expected node type \"root\" at root, found %1").arg(quoted(type)));
    checkVersion(members, path);
    checkChildrenArray(members, path);
    if (!blockError.isEmpty())
        fail(blockError);
    readElementMembers(members, path, {document.direction, document.format, document.indent,
                                       document.textFormat, document.textStyle});
}

QString describeJsonError(const nlohmann::json::exception& error)
{
    // nlohmann prefixes "[json.exception.parse_error.101] "; the rest is the useful part.
    std::string_view what = error.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos)
        what.remove_prefix(end + 2);
    return QStringLiteral("malformed JSON: ") + QString::fromUtf8(what.data(), qsizetype(what.size()));
}

// Receives nlohmann's parse events. A method returning false stops the parse.
class DocumentSax {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return scalar(RawValue::Tag::Null); }
    bool boolean(bool) { return scalar(RawValue::Tag::Bool); }
    bool number_integer(number_integer_t value);
    bool number_unsigned(number_unsigned_t value);
    bool number_float(number_float_t, const string_t&) { return scalar(RawValue::Tag::Float); }
    bool string(string_t& value);
    bool binary(binary_t&) { return scalar(RawValue::Tag::String); }
    bool start_object(std::size_t);
    bool end_object();
    bool start_array(std::size_t);
    bool end_array();
    bool key(string_t& name);
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error);

    bool finished() const { return m_state == State::Done; }
    Document takeDocument() { return std::move(m_document); }
    const QString& error() const { return m_error; }

private:
    enum class State : std::uint8_t {
        Start,        // before the top-level value
        Top,          // in the top-level object
        Root,         // in the root node
        RootChildren, // in the root's children array
        Block,        // in a block node
        BlockChildren,
        Inline,       // in an inline node
        Done,
    };

    bool stop(const QString& message);
    // A value in an object of ours: true when it belongs to a member we read.
    RawValue* memberValue();
    Members* currentMembers();
    bool scalar(RawValue::Tag tag);
    bool nonObjectChild();
    void finishInline();
    void finishBlock();
    bool finishRoot();

    State m_state = State::Start;
    std::size_t m_skipDepth = 0; // > 0 while inside a value nobody reads
    Key m_key = Key::Unknown;    // the member whose value comes next
    bool m_rootKey = false;      // the same, in the top-level object
    bool m_rootSeen = false;

    Members m_rootMembers;
    Members m_blockMembers;
    Members m_inlineMembers;
    NodePath m_path;
    std::vector<InlineNode> m_children;
    // The first error of a child, raised only if its parent turns out to hold children at all.
    QString m_childError;
    QString m_blockError;

    InlineReader m_inlineReader;
    Document m_document;
    QString m_error;
};

bool DocumentSax::stop(const QString& message)
{
    m_error = message;
    return false;
}

Members* DocumentSax::currentMembers()
{
    switch (m_state) {
    case State::Root: return &m_rootMembers;
    case State::Block: return &m_blockMembers;
    case State::Inline: return &m_inlineMembers;
    default: return nullptr;
    }
}

RawValue* DocumentSax::memberValue()
{
    Members* members = currentMembers();
    if (members == nullptr || m_key == Key::Unknown)
        return nullptr;
    return &(*members)[m_key];
}

bool DocumentSax::nonObjectChild()
{
    QString& error = m_state == State::RootChildren ? m_blockError : m_childError;
    if (m_state == State::RootChildren)
        ++m_path.block;
    else
        ++m_path.child;
    if (error.isEmpty())
        error = QStringLiteral("%1 must be an object").arg(m_path.toString());
    return true;
}

bool DocumentSax::scalar(RawValue::Tag tag)
{
    if (m_skipDepth > 0)
        return true;
    switch (m_state) {
    case State::Start: return stop(QStringLiteral("the document text is not a JSON object"));
    case State::Top: return m_rootKey ? stop(QStringLiteral("root must be an object")) : true;
    case State::RootChildren:
    case State::BlockChildren: return nonObjectChild();
    default: break;
    }
    if (RawValue* value = memberValue())
        value->tag = tag;
    return true;
}

bool DocumentSax::number_integer(number_integer_t number)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue())
            value->integer = number;
    }
    return scalar(RawValue::Tag::Integer);
}

bool DocumentSax::number_unsigned(number_unsigned_t number)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue())
            value->unsignedInteger = number;
    }
    return scalar(RawValue::Tag::Unsigned);
}

bool DocumentSax::string(string_t& text)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue())
            value->text.assign(text);
    }
    return scalar(RawValue::Tag::String);
}

bool DocumentSax::key(string_t& name)
{
    if (m_skipDepth > 0)
        return true;
    if (m_state == State::Top)
        m_rootKey = name == "root";
    else
        m_key = keyFor(name);
    return true;
}

bool DocumentSax::start_object(std::size_t)
{
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return true;
    }
    switch (m_state) {
    case State::Start:
        m_state = State::Top;
        return true;
    case State::Top:
        if (!m_rootKey) {
            m_skipDepth = 1;
            return true;
        }
        // A repeated "root" replaces the earlier one, as a repeated member does everywhere.
        m_state = State::Root;
        m_rootSeen = true;
        m_rootMembers.reset();
        m_document = Document{};
        m_blockError.clear();
        m_path = NodePath{};
        return true;
    case State::RootChildren:
        m_state = State::Block;
        m_blockMembers.reset();
        m_children.clear();
        m_childError.clear();
        ++m_path.block;
        m_path.child = -1;
        return true;
    case State::BlockChildren:
        m_state = State::Inline;
        m_inlineMembers.reset();
        ++m_path.child;
        return true;
    default:
        if (RawValue* value = memberValue())
            value->tag = RawValue::Tag::Object;
        m_skipDepth = 1;
        return true;
    }
}

bool DocumentSax::start_array(std::size_t)
{
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return true;
    }
    switch (m_state) {
    case State::Start:
        return stop(QStringLiteral("the document text is not a JSON object"));
    case State::Top:
        if (m_rootKey)
            return stop(QStringLiteral("root must be an object"));
        m_skipDepth = 1;
        return true;
    case State::RootChildren:
    case State::BlockChildren:
        nonObjectChild();
        m_skipDepth = 1;
        return true;
    default:
        break;
    }
    RawValue* value = memberValue();
    if (value != nullptr)
        value->tag = RawValue::Tag::Array;
    if (m_key == Key::Children && m_state == State::Root) {
        m_state = State::RootChildren;
        m_document.blocks.clear();
        m_blockError.clear();
        m_path.block = -1;
    } else if (m_key == Key::Children && m_state == State::Block) {
        m_state = State::BlockChildren;
        m_children.clear();
        m_childError.clear();
        m_path.child = -1;
    } else {
        m_skipDepth = 1;
    }
    return true;
}

bool DocumentSax::end_array()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    m_state = m_state == State::RootChildren ? State::Root : State::Block;
    return true;
}

bool DocumentSax::end_object()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    switch (m_state) {
    case State::Inline:
        finishInline();
        m_state = State::BlockChildren;
        return true;
    case State::Block:
        finishBlock();
        m_state = State::RootChildren;
        return true;
    case State::Root:
        m_state = State::Top;
        return finishRoot();
    default:
        m_state = State::Done;
        return m_rootSeen || stop(QStringLiteral("the document text has no \"root\" member"));
    }
}

void DocumentSax::finishInline()
{
    if (!m_childError.isEmpty())
        return; // the block is failing already; later children cannot change that
    try {
        m_children.push_back(m_inlineReader.read(m_inlineMembers, m_path));
    } catch (const ParseFailure& failure) {
        m_childError = failure.message;
    }
}

void DocumentSax::finishBlock()
{
    if (!m_blockError.isEmpty())
        return;
    try {
        m_document.blocks.push_back(readBlock(m_blockMembers, m_children, m_childError, {m_path.block, -1}));
    } catch (const ParseFailure& failure) {
        m_blockError = failure.message;
    }
}

bool DocumentSax::finishRoot()
{
    try {
        readRoot(m_rootMembers, m_blockError, m_document);
        return true;
    } catch (const ParseFailure& failure) {
        return stop(failure.message);
    }
}

bool DocumentSax::parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error)
{
    // Syntax errors, invalid UTF-8, and numbers too large for a double ("1e400").
    return stop(describeJsonError(error));
}

} // namespace

DocumentParseResult parseDocument(const std::string& utf8Json)
{
    DocumentParseResult result;
    if (utf8Json.find_first_not_of(" \t\r\n") == std::string::npos) {
        result.error = QStringLiteral("the document text is empty");
        return result;
    }
    try {
        DocumentSax sax;
        const bool ok = Json::sax_parse(utf8Json, &sax);
        if (ok && sax.finished() && sax.error().isEmpty())
            result.document = sax.takeDocument();
        else
            result.error = sax.error().isEmpty() ? QStringLiteral("malformed JSON") : sax.error();
    } catch (const std::exception& error) {
        // Out of memory: still a failed read, never a crash.
        result.error = QStringLiteral("could not read the document: ") + QString::fromUtf8(error.what());
    }
    return result;
}

DocumentParseResult parseDocument(const QString& json)
{
    return parseDocument(json.toStdString());
}

// ---------------------------------------------------------------------------------------------
// Serialising

namespace {

// Writes straight into one buffer, in the exact compact form nlohmann::ordered_json::dump() gives for
// the same tree (same string escapes, UTF-8 left as is), without building the tree first.
class DocumentWriter {
public:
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
        if (QChar::isHighSurrogate(code) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            code = QChar::surrogateToUcs4(char16_t(code), units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(code)) {
            code = 0xFFFD; // a lone surrogate has no UTF-8 form; write what Qt's own encoder writes
        }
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
    raw("}}");
}

void DocumentWriter::block(const Block& block)
{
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
    } else if (block.kind == Block::Kind::Outline) {
        raw(",\"outlineLevel\":");
        integer(block.outlineLevel);
    }
    m_out.push_back('}');
}

void DocumentWriter::inlineNode(const InlineNode& node)
{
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
    case InlineNode::Kind::LineBreak:
        return;
    }
}

// Close to the written size for a typical screenplay, so that the buffer grows once or not at all.
std::size_t estimatedSize(const Document& document)
{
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
    const std::string utf8 = serializeDocumentUtf8(document);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace lumora
