#pragma once

#include <QList>
#include <QTextCharFormat>
#include <QRectF>
#include <QString>
#include <QTextBlock>

#include <optional>

class QTextDocument;

namespace lumora {

class ScreenplayDocument;

inline const QString TAG_COMMENT_INSERT = QStringLiteral("comment-insert");
inline const QString TAG_COMMENT_COLOR_CHANGE = QStringLiteral("comment-color-change");
inline const QString TAG_COMMENT_DELETE = QStringLiteral("comment-delete");

// A stretch of one block whose characters carry the same comment id (document positions, `to`
// exclusive). Line breaks and tabs inside a marked stretch belong to it.
struct CommentRun {
    QString commentId;
    QString color;
    int from = 0;
    int to = 0;
    bool operator==(const CommentRun&) const = default;
};

// The comment runs of the live document: finding them and changing them. Every change is one update
// of the document carrying its tag, and one undo step; the runs keep their text and format bits.
namespace CommentMarks {

QList<CommentRun> runsIn(const QTextBlock& block);
// The run under a document position, if any (the character after it).
std::optional<CommentRun> runAt(const QTextDocument& doc, int position);
// The first run carrying that id, in document order.
std::optional<CommentRun> firstRun(const QTextDocument& doc, const QString& commentId);

// Marks every text run of the block (tagged comment-insert). False when the block has no text.
bool markBlock(ScreenplayDocument& doc, int blockNumber, const QString& commentId, const QString& color);
// Marks every text run the selection touches, whole; a collapsed selection marks the run at the cursor.
// False when there was nothing to mark.
bool markSelection(ScreenplayDocument& doc, int anchor, int position, const QString& commentId,
                   const QString& color);
// Gives every run of the id the colour (tagged comment-color-change).
bool recolor(ScreenplayDocument& doc, const QString& commentId, const QString& color);
// Turns every run of the id back into plain text (tagged comment-delete).
bool unmark(ScreenplayDocument& doc, const QString& commentId);

// Where a run is drawn: one rectangle per line it covers, in document coordinates. The block must be
// laid out and placed (ScreenplayLayout does both when it draws or measures it).
QList<QRectF> runRects(const QTextBlock& block, const CommentRun& run);

} // namespace CommentMarks

} // namespace lumora
