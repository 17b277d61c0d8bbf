/*
 * Maps between text positions and places in the laid-out document. lineAt() finds the visual line
 * of a position, and the x, middle, start and end queries as well as moveOneLine() build on it.
 * stopFrom() steps over blocks the caret may not rest in, for settle() and for line moves alike.
 * Line coordinates are local to a block's QTextLayout, so its position() is added to get document
 * coordinates and subtracted before a goal x is turned into a cursor.
 */
#include "editor/caret_motion.h"

#include "editor/document_binding.h"
#include "editor/screenplay_layout.h"

#include <QTextDocument>
#include <QTextLayout>

#include <cstdlib>

namespace lumora {

CaretMotion::CaretMotion(const QTextDocument& document, const ScreenplayLayout& layout)
    : m_document(document), m_layout(layout)
{
}

bool CaretMotion::isCaretStop(const QTextBlock& block)
{
    return block.isValid() && block.isVisible() && DocumentBinding::kindOf(block) != Block::Kind::PageBreak;
}

QTextBlock CaretMotion::stopFrom(QTextBlock block, int direction)
{
    while (block.isValid() && !isCaretStop(block))
        block = direction > 0 ? block.next() : block.previous();
    return block;
}

int CaretMotion::settle(const QTextDocument& document, int position, int direction)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid() || isCaretStop(block))
        return position;
    // The asked direction is tried first, then the opposite one. Going back lands before the block
    // separator, which length() counts: a stop at position 10 with length 6 gives 15.
    for (const int way : {direction > 0 ? 1 : -1, direction > 0 ? -1 : 1}) {
        const QTextBlock stop = stopFrom(way > 0 ? block.next() : block.previous(), way);
        if (stop.isValid())
            return way > 0 ? stop.position() : stop.position() + stop.length() - 1;
    }
    return position;
}

// Gives an invalid line when the block has no layout or no lines. Callers test for that before
// they use block.layout().
QTextLine CaretMotion::lineAt(const QTextBlock& block, int position) const
{
    m_layout.blockBoundingRect(block); // lays the block out and places its QTextLayout
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    // An offset that falls in no line is answered with the block's last line.
    return line.isValid() ? line : layout->lineAt(layout->lineCount() - 1);
}

qreal CaretMotion::caretX(int position) const
{
    const QTextBlock block = m_document.findBlock(position);
    const QTextLine line = lineAt(block, position);
    if (!line.isValid())
        return 0;
    return block.layout()->position().x() + line.cursorToX(position - block.position());
}

QPointF CaretMotion::lineMiddle(int position) const
{
    const QTextBlock block = m_document.findBlock(position);
    const QTextLine line = lineAt(block, position);
    // Without a line caretX() returns 0, so only the block's vertical centre carries information
    // here.
    if (!line.isValid())
        return {caretX(position), m_layout.blockBoundingRect(block).center().y()};
    const QPointF origin = block.layout()->position();
    return {origin.x() + line.cursorToX(position - block.position()), origin.y() + line.y() + line.height() / 2};
}

// Stays in the block while it has a line at the target index; otherwise enters the nearest caret
// stop, on its first line going down or its last going up.
int CaretMotion::moveOneLine(int position, int step, qreal goalX) const
{
    QTextBlock block = m_document.findBlock(position);
    const QTextLine current = lineAt(block, position);
    if (!current.isValid())
        return position;
    int index = current.lineNumber() + step;
    if (index < 0 || index >= block.layout()->lineCount()) {
        const QTextBlock next = stopFrom(step > 0 ? block.next() : block.previous(), step);
        // With no stop that way the caret goes to the edge of its current line. A further step
        // returns the same position, which is how moveByLines() knows to end.
        if (!next.isValid())
            return step > 0 ? block.position() + current.textStart() + current.textLength()
                            : block.position() + current.textStart();
        block = next;
        // The block just entered must be laid out before its line count is read below.
        m_layout.blockBoundingRect(block);
        index = step > 0 ? 0 : block.layout()->lineCount() - 1;
    }
    const QTextLayout* layout = block.layout();
    if (index < 0 || index >= layout->lineCount())
        return block.position();
    return block.position() + layout->lineAt(index).xToCursor(goalX - layout->position().x());
}

// goalX is passed on unchanged at each step, so crossing a short line does not lose the column.
int CaretMotion::moveByLines(int position, int lines, qreal goalX) const
{
    const int step = lines > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(lines); ++i) {
        const int next = moveOneLine(position, step, goalX);
        if (next == position)
            break;
        position = next;
    }
    return position;
}

int CaretMotion::startOfLine(int position) const
{
    const QTextBlock block = m_document.findBlock(position);
    const QTextLine line = lineAt(block, position);
    return line.isValid() ? block.position() + line.textStart() : position;
}

int CaretMotion::endOfLine(int position) const
{
    const QTextBlock block = m_document.findBlock(position);
    const QTextLine line = lineAt(block, position);
    if (!line.isValid())
        return position;
    // If the first of two lines holds "one " with its trailing space, end is 4 here and drops to
    // 3, in front of the space. The last line keeps its full length.
    int end = line.textStart() + line.textLength();
    // A wrapped line ends before the space it broke at; after that space is the next line's start.
    if (line.lineNumber() < block.layout()->lineCount() - 1 && end > line.textStart() &&
        block.text().at(end - 1).isSpace())
        --end;
    return block.position() + end;
}

int CaretMotion::positionAt(const QPointF& point) const
{
    const int hit = m_layout.hitTest(point, Qt::FuzzyHit);
    const int position = hit < 0 ? 0 : hit;
    const QTextBlock block = m_document.findBlock(position);
    if (isCaretStop(block))
        return position;
    // Zero-height blocks are hit only at the very ends of the document.
    return settle(m_document, position, point.y() <= 0 ? 1 : -1);
}

} // namespace lumora
