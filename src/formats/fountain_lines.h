#pragma once

#include <QString>
#include <QStringView>

namespace lumora::fountain {

// The one-line tests of our Fountain reader, shared with the writer so that it can tell which lines
// would read as something else and must be escaped. Every test takes the trimmed line.

// Leading and trailing runs of "*", "_" and white space removed.
QStringView stripped(QStringView trimmed);

// "INT", "EXT", "EST", "INT./EXT", "INT/EXT" or "I/E" (any case) then "." or white space, tested on
// the line without its emphasis markers.
bool isHeadingByPrefix(QStringView trimmed);
// "." then a letter or digit (emphasis markers may come between): ".FLASHBACK", ".**2** YEARS LATER".
// "...and then" and ". . ." are not headings.
bool isForcedHeading(QStringView trimmed);
bool isSceneHeading(QStringView trimmed);

// "> X" (not centred), or a line ending in "TO:" (any case) longer than three characters.
bool isForcedTransition(QStringView trimmed);
bool endsLikeTransition(QStringView trimmed);
// ">X<"
bool isCentered(QStringView trimmed);
bool isParenthetical(QStringView trimmed);
// "===" or longer, nothing but "=".
bool isPageBreak(QStringView trimmed);
// "= ..." but not "==".
bool isSynopsis(QStringView trimmed);
// The number of leading "#": 0 for a line that is no section.
int sectionDepth(QStringView trimmed);

// Capitals that read as a cue when a non-blank line follows: not ending in ".", the name (without one
// trailing group like "(V.O.)") non-empty, without ":", equal to its own upper case. "@" lines are
// forced cues and are not tested here.
bool hasCueShape(QStringView trimmed);

// "Title: x", "Draft date:": letters and white space, then a colon. `key` is lower-cased and trimmed.
bool splitKeyLine(QStringView trimmed, QString* key = nullptr, QStringView* value = nullptr);
// The keys that may open a title page (as other Fountain tools accept them).
bool isTitlePageKey(const QString& lowerKey);

// Characters a backslash makes plain text, wherever it stands. Others keep their backslash.
bool isEscapable(QChar c);

} // namespace lumora::fountain
