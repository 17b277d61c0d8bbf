#pragma once

#include "editor/page_model.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace lumora {

// The wrap of a printed element and the page walk of the industry rules, shared by the PDF and the
// on-screen page view so that both find the same page starts.

// A word of a wrapped line: a slice of the element's printed text.
struct WordSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    bool glued = false; // follows the word before it with no space: a word broken between wide characters
};

struct WrappedLine {
    std::vector<WordSpan> words; // joined by single spaces, unless glued
    qsizetype length = 0;        // cells of the printed line (see print_cells.h)
    bool endsSentence = false;   // the element may be split after this line
};

// Greedy word wrap at `width` cells, a wide character counting two (print_cells.h). A word holding wide
// characters may also break between them where the line breaking rules allow, never before closing
// punctuation nor after opening punctuation. Line feeds (and the live document's U+2028) in `text` end lines (a blank piece is an empty
// line); any other white space separates words and folds into one space. A word longer than the width
// keeps a line of its own, unless it is longer than `cutAbove` cells (when above 0): it is then cut into
// pieces of `width` cells. An empty text gives one empty line. A line ends a sentence when its last word
// ends in . ! ? … 。 ！ or ？ (closing quotes and brackets aside), or when a line feed follows it.
std::vector<WrappedLine> wrapPrintedText(QStringView text, int width, int cutAbove = 0);

// What wrapPrintedText gives, counted without keeping a line or a word: how many lines and the
// length of the longest.
struct WrapCount {
    int lines = 1;
    qsizetype longest = 0;
};
WrapCount countPrintedLines(QStringView text, int width, int cutAbove = 0);

// Lumora prints a word too long to fit between the text's left edge and the paper's edge (108 to
// 612 points at 7.2 points a character) in pieces of its type's width.
inline constexpr int LUMORA_CHARS_TO_PAPER_EDGE = 70;

// The lines of an element in the Lumora layout, `text` as printed: `lines` as drawn, with words too
// long for the paper cut; `lookAheadLines` as the plain wrap gives them, which is what elements before
// it count when they keep it with them, so that cutting never moves what comes before.
struct LumoraLines {
    int lines = 1;
    int lookAheadLines = 1;
};
LumoraLines lumoraPrintedLines(QStringView text, int width);

// Where a parenthetical's brackets go when it has none: before its first and after its last non-blank
// character, as {opening, closing} positions in `text` (the closing one counted before the opening is
// inserted); nothing for a blank text or one already in brackets, ( ) or the fullwidth （ ）.
std::optional<std::pair<qsizetype, qsizetype>> missingBrackets(QStringView text);

// The text of a wrapped line.
QString lineText(QStringView text, const WrappedLine& line);

// What the industry rules ask of an element.
enum class PrintRole { Heading, Action, Cue, Parenthetical, Dialogue, Transition, Other };
PrintRole printRoleOf(const QString& type);

struct WalkElement {
    PrintRole role = PrintRole::Action;
    double spacing = 0; // blank lines before it; none at the top of a page
    int lines = 1;
    // Line counts after which the element ends a sentence, ascending: where it may be split.
    std::vector<int> sentenceEnds;
    bool breakBefore = false; // a manual page break stands before it

    bool operator==(const WalkElement&) const = default;
};

// The walk element of wrapped lines.
WalkElement walkElement(PrintRole role, double spacing, const std::vector<WrappedLine>& lines);

// Lines [firstLine, firstLine + lineCount) of an element on one page.
struct WalkPiece {
    int element = 0;
    int firstLine = 0;
    int lineCount = 0;
    bool more = false; // "(MORE)" follows: the speech goes on on the next page
    int contdCue = -1; // the speech's cue, repeated with " (CONT'D)" above the piece; -1 for none

    bool operator==(const WalkPiece&) const = default;
};

struct WalkPage {
    std::vector<WalkPiece> pieces;
    bool manual = false; // a manual page break started it

    bool operator==(const WalkPage&) const = default;
};

// Pages by the industry rules: a scene heading never ends a page (it takes at least two lines of what
// follows along), nor does a cue or a parenthetical; speech and action split only after a sentence with
// two lines or more on each side, speech with "(MORE)" and the cue again on the next page; a transition
// that would open a page takes the spare line of the page before. An element that cannot be split by
// these rules and is taller than a page is cut where the page ends: no line is ever lost.
std::vector<WalkPage> walkIndustryPages(const std::vector<WalkElement>& elements, const PageLayout& layout);
// The same over elements held elsewhere, none null; breakBefore[i], where given, also marks a manual
// break before element i.
std::vector<WalkPage> walkIndustryPages(const std::vector<const WalkElement*>& elements,
                                        const std::vector<bool>& breakBefore, const PageLayout& layout);

} // namespace lumora
