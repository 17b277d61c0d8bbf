/*
 * Translates between character positions in a text document and stored points made of child
 * indexes and an offset, and writes and reads a selection of two such points as JSON. Both
 * directions read the block into its child nodes and add up their lengths, so runLength() has to
 * agree with the characters the live document holds. parse() checks only the shape of the JSON;
 * whether a path leads anywhere is decided by positionOf() against a given document.
 */
#include "editor/cursor_paths.h"

#include "editor/document_binding.h"

#include <QTextBlock>
#include <QTextDocument>

#include <nlohmann/json.hpp>

namespace lumora {

namespace {

int runLength(const InlineNode& node)
{
    return node.kind == InlineNode::Kind::LineBreak ? 1 : int(node.text.size());
}

// A line break has no text for an offset to count in, so a point beside one goes to a neighbouring
// run or to the block.
bool holdsPoint(const InlineNode& node)
{
    return node.kind != InlineNode::Kind::LineBreak;
}

} // namespace

SelectionPoint CursorPaths::pointAt(const QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    const int blockIndex = block.blockNumber();
    const Block b = DocumentBinding::readBlock(block);
    const int rel = position - block.position();
    int acc = 0;
    for (int i = 0; i < int(b.children.size()); ++i) {
        const InlineNode& node = b.children[size_t(i)];
        const int len = runLength(node);
        // At the border of two runs the earlier one wins. With the runs "abc" and "de" in block 4,
        // relative position 3 gives path {4, 0} with offset 3, and position 4 gives {4, 1} with
        // offset 1.
        if (holdsPoint(node) && rel <= acc + len)
            return {{blockIndex, i}, rel - acc};
        acc += len;
        if (rel < acc) // inside a line break: the point sits on the element, before the break
            return {{blockIndex}, i};
    }
    // Reached for a block without children, with offset 0, and for a position after a line break
    // that ends the block.
    return {{blockIndex}, int(b.children.size())};
}

std::optional<int> CursorPaths::positionOf(const QTextDocument& doc, const SelectionPoint& point)
{
    if (point.path.isEmpty() || point.path.size() > 2)
        return std::nullopt;
    const int blockIndex = point.path.at(0);
    if (blockIndex < 0 || blockIndex >= doc.blockCount())
        return std::nullopt;
    const QTextBlock block = doc.findBlockByNumber(blockIndex);
    if (DocumentBinding::kindOf(block) == Block::Kind::PageBreak && point.path.size() > 1)
        return std::nullopt;
    const Block b = DocumentBinding::readBlock(block);
    const int count = int(b.children.size());
    // In a path of one index the offset counts children and is clamped; in a path of two the
    // second index must name an existing child. With children of lengths 3, 1 and 5, {2} with
    // offset 2 lands 4 characters into block 2, and {2, 2} with offset 9 is clamped to 5 and lands
    // at 4 + 5 = 9.
    const int childLimit = point.path.size() == 1 ? std::clamp(point.offset, 0, count) : point.path.at(1);
    if (childLimit < 0 || childLimit > count || (point.path.size() == 2 && childLimit == count))
        return std::nullopt;
    int acc = 0;
    for (int i = 0; i < childLimit; ++i)
        acc += runLength(b.children[size_t(i)]);
    if (point.path.size() == 2)
        acc += std::clamp(point.offset, 0, runLength(b.children[size_t(childLimit)]));
    return block.position() + acc;
}

QString CursorPaths::serialize(const QTextDocument& doc, int anchor, int focus)
{
    const SelectionPoint a = pointAt(doc, anchor);
    const SelectionPoint f = pointAt(doc, focus);
    nlohmann::ordered_json j;
    j["anchorPath"] = std::vector<int>(a.path.begin(), a.path.end());
    j["anchorOffset"] = a.offset;
    j["focusPath"] = std::vector<int>(f.path.begin(), f.path.end());
    j["focusOffset"] = f.offset;
    return QString::fromStdString(j.dump());
}

std::optional<StoredSelection> CursorPaths::parse(const QString& text, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<StoredSelection> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const nlohmann::json j = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded())
        return fail(QStringLiteral("not valid JSON"));
    if (!j.is_object())
        return fail(QStringLiteral("not an object"));
    auto readPoint = [&](const char* pathKey, const char* offsetKey, SelectionPoint& out) {
        const auto p = j.find(pathKey);
        const auto o = j.find(offsetKey);
        if (p == j.end() || !p->is_array() || o == j.end() || !o->is_number_integer())
            return false;
        for (const auto& index : *p) {
            if (!index.is_number_integer())
                return false;
            const auto v = index.get<long long>();
            // An index out of range fails the whole parse, since changing it would point at
            // another node; an offset is merely clamped.
            if (v < 0 || v > std::numeric_limits<int>::max())
                return false;
            out.path.append(int(v));
        }
        const auto off = o->get<long long>();
        out.offset = int(std::clamp<long long>(off, 0, std::numeric_limits<int>::max()));
        return true;
    };
    StoredSelection s;
    if (!readPoint("anchorPath", "anchorOffset", s.anchor) || !readPoint("focusPath", "focusOffset", s.focus))
        return fail(QStringLiteral("missing or malformed anchor or focus"));
    return s;
}

} // namespace lumora
