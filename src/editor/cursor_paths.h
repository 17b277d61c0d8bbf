#pragma once

#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace lumora {

// A selection point as stored: child indexes from the root to the node holding the point (block, then
// inline run), and the character offset in that run. A point in an empty block is the block itself
// with the offset counting children.
struct SelectionPoint {
    QList<int> path;
    int offset = 0;
    bool operator==(const SelectionPoint&) const = default;
};

struct StoredSelection {
    SelectionPoint anchor;
    SelectionPoint focus;
    bool operator==(const StoredSelection&) const = default;
};

class CursorPaths {
public:
    static SelectionPoint pointAt(const QTextDocument& doc, int position);
    // The document position of a point, or nothing when the path leads nowhere.
    static std::optional<int> positionOf(const QTextDocument& doc, const SelectionPoint& point);

    // {"anchorPath":[..],"anchorOffset":n,"focusPath":[..],"focusOffset":n}
    static QString serialize(const QTextDocument& doc, int anchor, int focus);
    // Nothing, with error set, when the text is not a valid selection object.
    static std::optional<StoredSelection> parse(const QString& text, QString* error = nullptr);
};

} // namespace lumora
