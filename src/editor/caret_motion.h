#pragma once

#include <QPointF>
#include <QTextBlock>

class QTextDocument;

namespace lumora {

class ScreenplayLayout;

// Caret movement over the screenplay as it is laid out on screen. QTextCursor's own line movement
// reads block layouts only outside an edit block, and the editor handles every key inside one, so
// the lines come from the ScreenplayLayout here. Blocks that take no room (page breaks, hidden
// outlines) are never a caret stop: a caret there would be invisible and what it typed would vanish.
class CaretMotion {
public:
    // Both must outlive this object.
    CaretMotion(const QTextDocument& document, const ScreenplayLayout& layout);

    // Whether the caret may rest in the block: it is shown and holds text.
    static bool isCaretStop(const QTextBlock& block);
    // The caret stop nearest to position, looked for in `direction` first (> 0 forward: the start of
    // the next stop; otherwise back: the end of the previous one), then the other way. The position
    // itself when it is in a stop already or when the document has none.
    static int settle(const QTextDocument& document, int position, int direction);
    // The nearest stop from block on (direction > 0) or back (otherwise), the block itself included;
    // invalid when there is none that way.
    static QTextBlock stopFrom(QTextBlock block, int direction);

    // Document x of the caret at position, the column a run of line moves keeps to.
    qreal caretX(int position) const;
    // The point halfway down the laid-out line holding position (document coordinates).
    QPointF lineMiddle(int position) const;
    // `lines` visual lines down (negative: up), at goalX. Past the first line the caret goes to its
    // start, past the last to its end, as a text field does.
    int moveByLines(int position, int lines, qreal goalX) const;
    int startOfLine(int position) const;
    int endOfLine(int position) const;
    // The caret stop under a document point (a page move's target).
    int positionAt(const QPointF& point) const;

private:
    QTextLine lineAt(const QTextBlock& block, int position) const;
    int moveOneLine(int position, int step, qreal goalX) const;

    const QTextDocument& m_document;
    const ScreenplayLayout& m_layout;
};

} // namespace lumora
