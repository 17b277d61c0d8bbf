#pragma once

#include "editor/document.h"

#include <QTextCharFormat>

#include <functional>
#include <optional>

class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

namespace lumora {

// The root's own members; they have no place in a QTextDocument, so the live document keeps them aside.
struct RootMembers {
    std::optional<QString> direction;
    QString format;
    int indent = 0;
    int textFormat = 0;
    QString textStyle;

    static RootMembers of(const Document& document);
    void applyTo(Document& document) const;
};

// Converts between the stored document and the live QTextDocument without loss: blocks carry their
// kind, element type and members as block properties, runs carry every stored member as character
// properties, a line break is U+2028 and a tab node a tab character.
class DocumentBinding {
public:
    // Decides the direction written for a block; gets the stored one. Null means "keep the stored".
    using DirectionResolver = std::function<std::optional<QString>(const QTextBlock&, const std::optional<QString>&)>;

    // Fills an empty (freshly created) QTextDocument. Undo is off while building, so the load is not undoable.
    static void build(const Document& document, QTextDocument& target);

    static Document read(const QTextDocument& source, const RootMembers& root,
                         const DirectionResolver& direction = {});
    static Block readBlock(const QTextBlock& block, const DirectionResolver& direction = {});
    // The live form of a document without blocks: one empty block marked as the empty root.
    static bool isEmptyRoot(const QTextDocument& source);
    // Only the part [from, to) of the document, as blocks; the first and last may be partial.
    static std::vector<Block> readRange(const QTextDocument& source, int from, int to);

    static QTextBlockFormat blockFormat(const Block& block);
    static QTextCharFormat charFormat(const InlineNode& node);
    // Inserts the runs at the cursor with their stored formats.
    static void insertRuns(QTextCursor& cursor, const std::vector<InlineNode>& runs);
    // Applies a block's kind and members to the block under the cursor.
    static void setBlockKind(QTextCursor& cursor, const Block& block);

    static Block::Kind kindOf(const QTextBlock& block);
    static QString scriptTypeOf(const QTextBlock& block);
    // The block carries the dual-dialogue mark (meaningful on a cue only).
    static bool isDualCue(const QTextBlock& block);
};

} // namespace lumora
