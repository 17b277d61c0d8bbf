// Reading the stored JSON form of a document into the model.
//
// Members arrive in any order, so each node's members are collected first and read when the node
// closes, once its type is known. Positions decide what an object is expected to be: the root's
// children are blocks, a block's children are inline nodes; deeper values are only skipped, so a
// hostile nesting depth costs nothing but the scanner's one byte per level.
#include "common/text.h"
#include "editor/document.h"
#include "editor/json_scanner.h"

#include <array>
#include <climits>
#include <string_view>

namespace lumora {
namespace {

// Thrown by the node-reading helpers and caught in finishInline(), finishBlock() and finishRoot().
// It does not derive from std::exception, so the handlers in parseUtf8() would not catch it; call
// the helpers only from inside those three.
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

    // Block 3 and child 0 give "root.children[3].children[0]"; with both at -1 the result is just
    // "root".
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
QString quoted(std::string_view value)
{
    // The limit counts UTF-8 bytes, not characters. A cut through a multi-byte character shows up
    // as a replacement character in the message, which does no harm there.
    constexpr std::size_t limit = 60;
    QString text = QString::fromUtf8(value.data(), qsizetype(std::min(value.size(), limit)));
    if (value.size() > limit)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString toQString(std::string_view value)
{
    return fromUtf8Exact(value);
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

// Built once on first use. QString copies share their data, so assigning one of these to a node
// copies a pointer rather than the characters.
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
    DualDialogue,
    // Count sizes the member table and the name table. Unknown lies beyond it and has no slot, so
    // it must never be used as an index; memberValue() filters it out.
    Count,
    Unknown,
};

// The order must be that of Key, because keyFor() turns the index of a name straight into a Key.
constexpr std::string_view keyNames[] = {
    "type",      "version",    "children", "direction", "format", "indent", "textFormat", "textStyle",
    "scriptType", "outlineLevel", "detail", "mode",      "style",  "text",   "commentId",  "color",
    "dualDialogue",
};
// Catches a name or key added on one side only. It compares the counts, so two names in the wrong
// order would still pass.
static_assert(std::size(keyNames) == std::size_t(Key::Count));

Key keyFor(std::string_view name)
{
    // string_view compares lengths first, so most names are turned away without touching a byte.
    for (std::size_t i = 0; i < std::size(keyNames); ++i) {
        if (name == keyNames[i])
            return Key(i);
    }
    return Key::Unknown;
}

// One member value as read, kept until its node closes.
struct RawValue {
    // Absent means the node did not have the member, which differs from an explicit Null: an
    // absent indent keeps its default, while a null one fails.
    enum class Tag : std::uint8_t { Absent, Null, Bool, Integer, Unsigned, Float, String, Array, Object };
    Tag tag = Tag::Absent;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    // When it points into storage, copying or moving the RawValue would leave the view on the old
    // buffer. The values therefore stay in place inside their Members for the whole parse.
    std::string_view text; // into the document text, or into storage when it had escapes
    std::string storage;   // reused from node to node, so reading a member rarely allocates
};

class Members {
public:
    // Only the tags are cleared; the storage keeps its capacity for the next node. Numbers and
    // text of the previous node remain behind, so a value may be used only after its tag has been
    // checked.
    void reset()
    {
        for (RawValue& value : m_values)
            value.tag = RawValue::Tag::Absent;
    }
    // There is no range check, so the key must come before Key::Count.
    RawValue& operator[](Key key) { return m_values[std::size_t(key)]; }
    const RawValue& operator[](Key key) const { return m_values[std::size_t(key)]; }
    bool has(Key key) const { return (*this)[key].tag != RawValue::Tag::Absent; }

private:
    std::array<RawValue, std::size_t(Key::Count)> m_values;
};

// Produces messages such as: member "indent" at root.children[2] must be an integer.
[[noreturn]] void failMember(Key key, const NodePath& path, const char* expected)
{
    fail(QStringLiteral("member \"%1\" at %2 must be %3")
             .arg(QLatin1String(keyNames[std::size_t(key)].data(), qsizetype(keyNames[std::size_t(key)].size())),
                  path.toString(), QLatin1String(expected)));
}

// Accepts both integer tags and checks the range before narrowing, as a plain cast would turn
// 4294967297 into 1. An absent member fails like a wrong type, so callers ask has() first when the
// member is optional.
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

// The view is good only until the same member is read for the next node, so callers compare it or
// convert it to a QString at once.
std::string_view readString(const Members& members, Key key, const NodePath& path)
{
    const RawValue& value = members[key];
    if (value.tag != RawValue::Tag::String)
        failMember(key, path, "a string");
    return value.text;
}

// Separates a missing type, which gets its own message, from a type that is not a string, which
// readString() reports.
std::string_view nodeType(const Members& members, const NodePath& path)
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
    // A node without children is accepted and simply stays empty. A null or any other value in
    // that place fails.
    if (members.has(Key::Children) && members[Key::Children].tag != RawValue::Tag::Array)
        failMember(Key::Children, path, "an array");
}

// Used only to word the error in blockKind(): a known inline node at the root is reported as
// misplaced, not as unknown.
bool isInlineType(std::string_view type)
{
    return type == "text" || type == "inline-comment" || type == "linebreak" || type == "tab";
}

bool isBlockType(std::string_view type)
{
    // Includes "root", so a root nested inside a block is reported as a misplaced block node.
    // Directly under the root, the same type is reported as unknown by blockKind().
    return type == "root" || type == "script-paragraph" || type == "outline" || type == "paragraph"
        || type == "page-break";
}

// The members root and blocks share.
struct ElementMembers {
    // References into the Document or Block being filled, so that one function can read the
    // members for both.
    std::optional<QString>& direction;
    QString& format;
    int& indent;
    int& textFormat;
    QString& textStyle;
};

// Absent members keep the defaults already in the target. Null is accepted for the direction
// alone, where it means no direction; null for one of the other four fails. A direction other than
// "ltr" or "rtl" is kept as it stands.
void readElementMembers(const Members& members, const NodePath& path, ElementMembers out)
{
    if (members.has(Key::Direction) && members[Key::Direction].tag != RawValue::Tag::Null) {
        const std::string_view text = readString(members, Key::Direction, path);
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

QString internedScriptType(std::string_view value)
{
    // Returns the list's own string for a known key, so that blocks share its data. An unknown key
    // is converted and kept, not rejected.
    for (const QString& key : ELEMENT_TYPE_KEYS) {
        if (key == QLatin1String(value.data(), qsizetype(value.size())))
            return key;
    }
    return toQString(value);
}

// Needs no return after the last line because fail() never comes back.
InlineNode::Kind inlineKind(std::string_view type, const NodePath& path)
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

Block::Kind blockKind(std::string_view type, const NodePath& path)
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
    QString commentId(std::string_view value);

    // Survives from node to node and block to block, since one InlineReader serves the whole
    // parse.
    QString m_lastCommentId;
};

QString InlineReader::commentId(std::string_view value)
{
    // A comment split by formatting leaves neighbouring runs with one id; they share one string.
    if (!QAnyStringView::equal(m_lastCommentId, QUtf8StringView(value.data(), qsizetype(value.size()))))
        m_lastCommentId = toQString(value);
    return m_lastCommentId;
}

// Type and version are checked first for each kind. After that, absent optional members keep the
// defaults of InlineNode, such as mode "normal" and colour "yellow".
InlineNode InlineReader::read(const Members& members, const NodePath& path)
{
    const std::string_view type = nodeType(members, path);
    InlineNode node;
    node.kind = inlineKind(type, path);
    checkVersion(members, path);
    if (node.kind == InlineNode::Kind::LineBreak)
        return node; // a line break is only its type and version
    // These are defaults: a tab may come without a text or a detail, but a stored one replaces
    // them further down. Text and comment nodes have no such default and must bring a text.
    if (node.kind == InlineNode::Kind::Tab) {
        node.text = common().tab;
        node.detail = DetailUnmergeable;
    } else if (!members.has(Key::Text)) {
        fail(QStringLiteral("%1 node without a \"text\" at %2").arg(quoted(type), path.toString()));
    }
    if (members.has(Key::Text)) {
        const std::string_view text = readString(members, Key::Text, path);
        node.text = text == "\t" ? common().tab : toQString(text);
    }
    if (members.has(Key::Format))
        node.format = readInt(members, Key::Format, path);
    if (members.has(Key::Detail))
        node.detail = readInt(members, Key::Detail, path);
    if (members.has(Key::Mode)) {
        const std::string_view mode = readString(members, Key::Mode, path);
        node.mode = mode == "normal" ? common().normal : toQString(mode);
    }
    if (members.has(Key::Style))
        node.style = toQString(readString(members, Key::Style, path));
    if (node.kind != InlineNode::Kind::Comment)
        return node;
    // The id is the one member that a comment needs beyond a text run; a missing colour stays
    // yellow.
    if (!members.has(Key::CommentId))
        fail(QStringLiteral("inline-comment without a \"commentId\" at %1").arg(path.toString()));
    node.commentId = commentId(readString(members, Key::CommentId, path));
    if (members.has(Key::Color)) {
        const std::string_view color = readString(members, Key::Color, path);
        node.color = color == "yellow" ? common().yellow : toQString(color);
    }
    return node;
}

// Builds a block once all its members are known. The order of the checks decides which error is
// reported: the block's own type, version and children member come before an error found in a
// child, so an unknown block type is named itself rather than something inside it.
Block readBlock(const Members& members, std::vector<InlineNode>& children, const QString& childError,
                const NodePath& path)
{
    Block block;
    block.kind = blockKind(nodeType(members, path), path);
    checkVersion(members, path);
    // Returns before childError is looked at, so broken children on a page break do not fail the
    // document.
    if (block.kind == Block::Kind::PageBreak)
        return block; // a page break is only its type and version; anything else on it is not ours to keep
    // Must come before the child error. If "children" is repeated, first as an array with a bad
    // node and then as 5, the last value counts and the message is about the member.
    checkChildrenArray(members, path);
    if (!childError.isEmpty())
        fail(childError);
    readElementMembers(members, path,
                       {block.direction, block.format, block.indent, block.textFormat, block.textStyle});
    if (block.kind == Block::Kind::ScriptParagraph) {
        if (!members.has(Key::ScriptType))
            fail(QStringLiteral("script-paragraph without a \"scriptType\" at %1").arg(path.toString()));
        block.scriptType = internedScriptType(readString(members, Key::ScriptType, path));
        if (members.has(Key::DualDialogue)) {
            if (members[Key::DualDialogue].tag != RawValue::Tag::Bool)
                failMember(Key::DualDialogue, path, "a boolean");
            // boolean() keeps its flag in the integer field as 0 or 1.
            block.dualDialogue = members[Key::DualDialogue].integer != 0;
        }
    } else if (block.kind == Block::Kind::Outline) {
        if (!members.has(Key::OutlineLevel))
            fail(QStringLiteral("outline without an \"outlineLevel\" at %1").arg(path.toString()));
        // Only three outline levels exist; a stray level is read as the nearest one.
        block.outlineLevel = qBound(1, readInt(members, Key::OutlineLevel, path), 3);
    }
    // Leaves the caller's vector in a moved-from state; start_object() clears it before the next
    // block uses it.
    block.children = std::move(children);
    return block;
}

// Runs when the root object closes. The blocks are already in the document by then, so only the
// root's own members are read here, after the first block error has been raised.
void readRoot(const Members& members, const QString& blockError, Document& document)
{
    const NodePath path;
    const std::string_view type = nodeType(members, path);
    if (type != "root")
        fail(QStringLiteral("expected node type \"root\" at root, found %1").arg(quoted(type)));
    checkVersion(members, path);
    checkChildrenArray(members, path);
    // Raised only after the type check, so a top node of the wrong type is reported as such even
    // if its children failed too.
    if (!blockError.isEmpty())
        fail(blockError);
    readElementMembers(members, path, {document.direction, document.format, document.indent,
                                       document.textFormat, document.textStyle});
}

// Receives the scanner's events and builds the document. A method returning false stops the parse.
class DocumentReader {
public:
    // Returning true tells the scanner to go on. It does not mean the value was accepted: types
    // are checked when the node closes.
    bool null() { return scalar(RawValue::Tag::Null); }
    bool boolean(bool value);
    bool number_integer(std::int64_t value);
    bool number_unsigned(std::uint64_t value);
    // The number itself is dropped because no member takes a fraction; the tag is enough for
    // readInt() to fail on it.
    bool number_float() { return scalar(RawValue::Tag::Float); }
    // stable: the text stays valid for the whole parse (it points into the document text).
    bool string(std::string_view text, bool stable);
    bool start_object();
    bool end_object();
    bool start_array();
    bool end_array();
    bool key(std::string_view name);

    bool finished() const { return m_state == State::Done; }
    Document takeDocument() { return std::move(m_document); }
    const QString& error() const { return m_error; }

private:
    // Stands in for a stack, as the levels that matter are fixed. For a root with one block
    // without children array, the states run Start, Top, Root, RootChildren, Block, RootChildren,
    // Root, Top, Done. Values outside this path do not change the state; m_skipDepth counts them
    // instead.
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
    // Where the value about to come is kept; null when nobody reads it.
    RawValue* memberValue();
    Members* currentMembers();
    bool scalar(RawValue::Tag tag);
    bool nonObjectChild();
    void finishInline();
    void finishBlock();
    bool finishRoot();

    State m_state = State::Start;
    // While it is above 0, events only count brackets up and down. The object or array that starts
    // the skipping sets it to 1, and its own closing bracket brings it back to 0.
    std::size_t m_skipDepth = 0; // > 0 while inside a value nobody reads
    Key m_key = Key::Unknown;    // the member whose value comes next
    bool m_rootKey = false;      // the same, in the top-level object
    bool m_rootSeen = false;

    // One set per level, because a root, a block and an inline node can be open at once. A block's
    // "type" may come after its "children", so reading the children must not overwrite what the
    // block has collected.
    Members m_rootMembers;
    Members m_blockMembers;
    Members m_inlineMembers;
    NodePath m_path;
    // The children of the open block, collected here until finishBlock() hands them over.
    std::vector<InlineNode> m_children;
    // The first error of a child, raised only if its parent turns out to hold children at all.
    QString m_childError;
    QString m_blockError;

    InlineReader m_inlineReader;
    Document m_document;
    QString m_error;
};

// The false result is passed on by the event methods and ends the scan; parseUtf8() then picks up
// the message.
bool DocumentReader::stop(const QString& message)
{
    m_error = message;
    return false;
}

Members* DocumentReader::currentMembers()
{
    switch (m_state) {
    case State::Root: return &m_rootMembers;
    case State::Block: return &m_blockMembers;
    case State::Inline: return &m_inlineMembers;
    // The top-level object and the two children arrays collect no members, so values there have no
    // slot.
    default: return nullptr;
    }
}

RawValue* DocumentReader::memberValue()
{
    Members* members = currentMembers();
    if (members == nullptr || m_key == Key::Unknown)
        return nullptr;
    return &(*members)[m_key];
}

// Counts the child so that paths stay right, and keeps only the first error. In a root array with
// one block followed by 5, the message names root.children[1]. It returns true because the parent
// may yet turn out to be a page break, or a repeated "children" may replace this array.
bool DocumentReader::nonObjectChild()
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

// The common end of the scalar events: it sets the tag, after the typed methods have stored their
// value. Values under top-level members other than "root" are ignored.
bool DocumentReader::scalar(RawValue::Tag tag)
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

// Stores the flag first and lets scalar() set the tag. Inside a children array memberValue() is
// null, so a stray value there cannot overwrite a member of the enclosing node. The number and
// string events work the same way.
bool DocumentReader::boolean(bool flag)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue())
            value->integer = flag ? 1 : 0;
    }
    return scalar(RawValue::Tag::Bool);
}

bool DocumentReader::number_integer(std::int64_t number)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue())
            value->integer = number;
    }
    return scalar(RawValue::Tag::Integer);
}

bool DocumentReader::number_unsigned(std::uint64_t number)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue())
            value->unsignedInteger = number;
    }
    return scalar(RawValue::Tag::Unsigned);
}

bool DocumentReader::string(std::string_view text, bool stable)
{
    if (m_skipDepth == 0) {
        if (RawValue* value = memberValue()) {
            // Text that is not stable may be gone after this call, so it is copied. The view is
            // taken after the copy, as assign() can move the buffer.
            if (stable) {
                value->text = text;
            } else {
                value->storage.assign(text);
                value->text = value->storage;
            }
        }
    }
    return scalar(RawValue::Tag::String);
}

bool DocumentReader::key(std::string_view name)
{
    // Keys inside a skipped value must not touch m_key or m_rootKey, which belong to the level
    // outside it.
    if (m_skipDepth > 0)
        return true;
    if (m_state == State::Top)
        m_rootKey = name == "root";
    else
        m_key = keyFor(name);
    return true;
}

// Enters a node when the object stands where one belongs, and otherwise skips it whole. Entering a
// level also clears what the previous node at that level left behind.
bool DocumentReader::start_object()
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
        // The index starts at -1, so the first block becomes 0. The child index goes back to -1
        // for the same reason.
        ++m_path.block;
        m_path.child = -1;
        return true;
    case State::BlockChildren:
        m_state = State::Inline;
        m_inlineMembers.reset();
        ++m_path.child;
        return true;
    // An object as the value of a node's member. Its tag makes the typed readers fail if the
    // member is one they read; its contents are skipped in either case.
    default:
        if (RawValue* value = memberValue())
            value->tag = RawValue::Tag::Object;
        m_skipDepth = 1;
        return true;
    }
}

bool DocumentReader::start_array()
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
        // An array in place of a node is an error for the parent, but its contents still have to
        // be passed over to reach the next child.
        nonObjectChild();
        m_skipDepth = 1;
        return true;
    default:
        break;
    }
    RawValue* value = memberValue();
    if (value != nullptr)
        value->tag = RawValue::Tag::Array;
    // Only the "children" of the root and of a block are entered. On an inline node the same
    // member is tagged and skipped. A repeated array starts over, so blocks and errors from the
    // earlier one are dropped.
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

bool DocumentReader::end_array()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    // Every other array was opened with m_skipDepth above 0 and handled above, so only the two
    // children arrays can end here.
    m_state = m_state == State::RootChildren ? State::Root : State::Block;
    return true;
}

bool DocumentReader::end_object()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    switch (m_state) {
    // The node is read before the state goes back to its parent's, while its members and path are
    // still those of this node.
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
        // A failing root stops the scan at once, unlike an error in a child or block, which waits
        // for its parent to close.
        return finishRoot();
    default:
        m_state = State::Done;
        // Reached when the top-level object closes. An object such as {} has had no root by then
        // and fails here.
        return m_rootSeen || stop(QStringLiteral("the document text has no \"root\" member"));
    }
}

void DocumentReader::finishInline()
{
    if (!m_childError.isEmpty())
        return; // the block is failing already; later children cannot change that
    // The exception ends here instead of passing through the scanner. The message waits in
    // m_childError until readBlock() knows whether the block holds children at all.
    try {
        m_children.push_back(m_inlineReader.read(m_inlineMembers, m_path));
    } catch (const ParseFailure& failure) {
        m_childError = failure.message;
    }
}

void DocumentReader::finishBlock()
{
    if (!m_blockError.isEmpty())
        return;
    try {
        // The path is built without the child index, because m_path still points at the last child
        // read. For block 2 with four children, an error reads root.children[2] and not
        // root.children[2].children[3].
        m_document.blocks.push_back(readBlock(m_blockMembers, m_children, m_childError, {m_path.block, -1}));
    } catch (const ParseFailure& failure) {
        m_blockError = failure.message;
    }
}

bool DocumentReader::finishRoot()
{
    try {
        readRoot(m_rootMembers, m_blockError, m_document);
        return true;
    } catch (const ParseFailure& failure) {
        return stop(failure.message);
    }
}

// Both public overloads end here. The buffer behind utf8Json must outlive the call, since
// collected values may point straight into it.
DocumentParseResult parseUtf8(std::string_view utf8Json)
{
    DocumentParseResult result;
    // Text of nothing but JSON whitespace gets its own message instead of a syntax error.
    if (utf8Json.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        result.error = QStringLiteral("the document text is empty");
        return result;
    }
    try {
        DocumentReader reader;
        JsonScanner<DocumentReader> scanner(utf8Json, reader);
        const bool ok = scanner.run();
        // A document is handed out only when the scan succeeded, the top-level object was closed
        // and no error was noted. Otherwise the scanner's message is preferred, then the reader's,
        // then a general one.
        if (ok && reader.finished() && reader.error().isEmpty())
            result.document = reader.takeDocument();
        else
            result.error = !scanner.error().isEmpty() ? scanner.error()
                : !reader.error().isEmpty()           ? reader.error()
                                                      : QStringLiteral("malformed JSON");
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, the base class of
        // std::bad_alloc, which would otherwise take the case.
        result.error = QStringLiteral("the document text is too large to read");
    } catch (const std::exception& error) {
        result.error = QStringLiteral("could not read the document: ") + QString::fromUtf8(error.what());
    }
    return result;
}

} // namespace

DocumentParseResult parseDocument(const std::string& utf8Json)
{
    return parseUtf8(utf8Json);
}

DocumentParseResult parseDocument(const QString& json)
{
    // Kept in a local because parseUtf8() works on a view of these bytes; they must live until it
    // returns.
    const QByteArray utf8 = json.toUtf8();
    return parseUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace lumora
