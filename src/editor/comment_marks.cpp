/*
 * Finds comment marks in the live document and changes them. A mark is a pair of character format
 * properties, the comment id and the colour, so runs are read from the text fragments on demand
 * and kept nowhere else. Marking works on text pieces, which leave out tabs and line breaks, and
 * merges the two properties in; recolouring and unmarking rewrite whole fragments that carry the
 * id. Each change passes through runUpdate(), which makes it one tagged document update.
 */
#include "editor/comment_marks.h"

#include "editor/screenplay_document.h"
#include "editor/text_properties.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>

namespace lumora {

namespace {

// A stored text run as the live document holds it: a stretch of one fragment between its tabs and
// line breaks, which are runs of their own.
struct TextPiece {
    int from = 0;
    int to = 0;
    QTextCharFormat format;
};

bool isRunBreak(QChar c)
{
    return c == QChar::LineSeparator || c == u'\t';
}

// Cuts each fragment at its tabs and line separators and drops empty stretches. A fragment at
// position 10 with the text "ab", a tab and "cd" gives the pieces 10 to 12 and 13 to 15.
QList<TextPiece> textPieces(const QTextBlock& block)
{
    QList<TextPiece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QString text = fragment.text();
        int start = 0;
        // Runs one step past the last character, so that the end of the text closes the final
        // piece as a break would.
        for (int i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isRunBreak(text.at(i)))
                continue;
            if (i > start)
                pieces.append({fragment.position() + start, fragment.position() + i, fragment.charFormat()});
            start = i + 1;
        }
    }
    return pieces;
}

QString commentIdOf(const QTextCharFormat& f)
{
    // Unmarked text gives an empty id, so callers can treat an empty id as no comment.
    return f.hasProperty(TextProperty::CommentId) ? f.stringProperty(TextProperty::CommentId) : QString();
}

void markPiece(QTextDocument* doc, const TextPiece& piece, const QString& commentId, const QString& color)
{
    QTextCursor c(doc);
    c.setPosition(piece.from);
    c.setPosition(piece.to, QTextCursor::KeepAnchor);
    QTextCharFormat mark;
    mark.setProperty(TextProperty::CommentId, commentId);
    mark.setProperty(TextProperty::CommentColor, color);
    // Merging touches only these two properties and keeps the rest of the format. A piece that
    // already belonged to another comment takes the new id in place of the old one.
    c.mergeCharFormat(mark);
}

// Rewrites the format of every fragment carrying the id; true when there was one.
bool rewriteRuns(QTextDocument* doc, const QString& commentId, const std::function<void(QTextCharFormat&)>& change)
{
    // Collected first: changing a format can merge fragments under the iteration.
    struct Stretch {
        int from;
        int to;
        QTextCharFormat format;
    };
    QList<Stretch> stretches;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && commentIdOf(f.charFormat()) == commentId)
                stretches.append({f.position(), f.position() + f.length(), f.charFormat()});
        }
    }
    // Format changes do not move characters, so the positions collected above stay valid for the
    // whole loop.
    for (Stretch& s : stretches) {
        QTextCursor c(doc);
        c.setPosition(s.from);
        c.setPosition(s.to, QTextCursor::KeepAnchor);
        change(s.format);
        // Replaces the whole format instead of merging, because a merge cannot take a property
        // away, which unmark() needs. Starting from the fragment's own format keeps everything
        // else.
        c.setCharFormat(s.format);
    }
    return !stretches.isEmpty();
}

bool runUpdate(ScreenplayDocument& doc, const QString& tag, const std::function<bool(QTextDocument*)>& edit)
{
    // The edit's result comes out through this variable, captured by reference; it stays false if
    // the edit finds nothing to change.
    bool changed = false;
    doc.update({tag, TAG_HISTORY_PUSH}, [&](QTextCursor&) { changed = edit(doc.textDocument()); });
    return changed;
}

} // namespace

namespace CommentMarks {

QList<CommentRun> runsIn(const QTextBlock& block)
{
    QList<CommentRun> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QString id = f.isValid() ? commentIdOf(f.charFormat()) : QString();
        if (id.isEmpty())
            continue;
        const QString color = f.charFormat().stringProperty(TextProperty::CommentColor);
        // One comment can span several fragments, for example where part of it is bold. Fragments
        // 5 to 8 and 8 to 12 with the same id become one run 5 to 12, with the colour of the
        // first.
        if (!runs.isEmpty() && runs.back().commentId == id && runs.back().to == f.position()) {
            runs.back().to = f.position() + f.length();
            continue;
        }
        runs.append({id, color, f.position(), f.position() + f.length()});
    }
    return runs;
}

std::optional<CommentRun> runAt(const QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    for (const CommentRun& run : runsIn(block)) {
        if (position >= run.from && position < run.to)
            return run;
    }
    return std::nullopt;
}

// A comment that spans several blocks has at least one run in each, and only the earliest is
// returned.
std::optional<CommentRun> firstRun(const QTextDocument& doc, const QString& commentId)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (const CommentRun& run : runsIn(b)) {
            if (run.commentId == commentId)
                return run;
        }
    }
    return std::nullopt;
}

bool markBlock(ScreenplayDocument& doc, int blockNumber, const QString& commentId, const QString& color)
{
    const QTextBlock block = doc.textDocument()->findBlockByNumber(blockNumber);
    // Tested outside the update, so a block without text causes no update and no undo step.
    if (!block.isValid() || textPieces(block).isEmpty())
        return false;
    return runUpdate(doc, TAG_COMMENT_INSERT, [&](QTextDocument* d) {
        // The list of pieces is complete before the first one is marked, so fragments split or
        // joined by marking do not disturb the loop.
        for (const TextPiece& piece : textPieces(d->findBlockByNumber(blockNumber)))
            markPiece(d, piece, commentId, color);
        return true;
    });
}

bool markSelection(ScreenplayDocument& doc, int anchor, int position, const QString& commentId, const QString& color)
{
    const int from = std::min(anchor, position);
    const int to = std::max(anchor, position);
    QTextDocument* d = doc.textDocument();
    QList<TextPiece> touched;
    for (QTextBlock b = d->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const QList<TextPiece> pieces = textPieces(b);
        for (const TextPiece& p : pieces) {
            // With a piece from 10 to 20, a selection from 15 to 17 takes the whole piece, while
            // one from 20 to 25 does not touch it. A collapsed selection has no width to overlap
            // with, hence its own test.
            const bool hit = from == to ? (from >= p.from && from < p.to) : (p.from < to && p.to > from);
            if (hit)
                touched.append(p);
        }
        // A cursor at the end of a run (the end of its line or block) is in that run.
        if (from == to && touched.isEmpty()) {
            // Reached only when the first test found nothing, so a cursor between two touching
            // pieces marks the one after it and not both.
            for (const TextPiece& p : pieces) {
                if (p.to == from)
                    touched.append(p);
            }
        }
    }
    if (touched.isEmpty())
        return false;
    return runUpdate(doc, TAG_COMMENT_INSERT, [&](QTextDocument* target) {
        for (const TextPiece& p : touched)
            markPiece(target, p, commentId, color);
        return true;
    });
}

bool recolor(ScreenplayDocument& doc, const QString& commentId, const QString& color)
{
    // Plain text reads as having an empty id, so an empty id would match all of it and give it a
    // comment colour.
    if (commentId.isEmpty())
        return false;
    return runUpdate(doc, TAG_COMMENT_COLOR_CHANGE, [&](QTextDocument* d) {
        return rewriteRuns(d, commentId, [&](QTextCharFormat& f) { f.setProperty(TextProperty::CommentColor, color); });
    });
}

bool unmark(ScreenplayDocument& doc, const QString& commentId)
{
    if (commentId.isEmpty())
        return false;
    return runUpdate(doc, TAG_COMMENT_DELETE, [&](QTextDocument* d) {
        return rewriteRuns(d, commentId, [](QTextCharFormat& f) {
            f.clearProperty(TextProperty::CommentId);
            f.clearProperty(TextProperty::CommentColor);
        });
    });
}

QList<QRectF> runRects(const QTextBlock& block, const CommentRun& run)
{
    QList<QRectF> rects;
    const QTextLayout* layout = block.layout();
    if (!layout)
        return rects;
    // The layout counts characters from the start of its block. For a block at 100, a run from 105
    // to 112 becomes 5 to 12; with lines of 0 to 8 and 8 to 20 it gives one rectangle for 5 to 8
    // and one for 8 to 12.
    const int start = run.from - block.position();
    const int end = run.to - block.position();
    const QPointF origin = layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        if (start >= lineEnd || end <= lineStart)
            continue;
        qreal x1 = line.cursorToX(std::max(start, lineStart));
        qreal x2 = line.cursorToX(std::min(end, lineEnd));
        // In right-to-left text the later character lies further left, so the edges are put in
        // order before the width is taken.
        if (x2 < x1)
            std::swap(x1, x2);
        // Parts narrower than one unit get no rectangle, so a run can yield fewer rectangles than
        // lines.
        if (x2 - x1 < 1)
            continue;
        rects.append(QRectF(origin.x() + x1, origin.y() + line.y(), x2 - x1, line.height()));
    }
    return rects;
}

} // namespace CommentMarks

} // namespace lumora
