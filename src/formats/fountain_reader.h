#pragma once

#include "editor/document.h"
#include "formats/title_page_fields.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// Reads Fountain text into the editor document and the title page. Pure functions of the text (but for
// the random ids of comments made from its notes); they
// accept any input, never fail and never throw. Work is linear in the input.
//
// Lines end at "\n" (a carriage return before it is trimmed away with the other white space); a
// text holding no "\n" at all but some "\r" is an old Mac file and its lines end at "\r". A leading
// byte-order mark is ignored. Boneyard ("/* ... */") and notes ("[[ ... ]]") are removed first, also
// across lines, leaving the rest of their lines; an unclosed one stays text, and a note never runs
// past a blank line.
//
// A title page is read when the first line says "Title:", "Credit:", "Author:" and the like; it runs to
// the first blank line, a value going on over the indented lines under its key. The rest is read
// paragraph by paragraph, paragraphs being separated by blank lines (a line of exactly two spaces is a
// blank line inside the paragraph):
//  - scene headings ("INT", "EXT", "EST", "INT./EXT", "INT/EXT", "I/E" then "." or white space, or
//    "." then a letter or digit), transitions ("> X", or a lone line ending in "TO:"), centred text
//    (">X<", action aligned "center"), sections ("#", "##", "###" and deeper: outline entries of
//    levels 1 to 3), synopses ("= ..." kept as a paragraph that is no element and is not printed),
//    page breaks ("===") and forced action ("!") are one line each;
//  - a cue (capitals followed by a non-blank line, or "@NAME") takes the lines after it up to a blank
//    line: parentheticals on lines of their own, the other lines one dialogue element;
//  - any other paragraph is one action element, its lines joined by line breaks.
// A backslash makes the character after it plain text (see fountain::isEscapable). Dual dialogue
// ("^") and scene numbers ("#1#") are kept as text.
// A note of the file ("[[...]]"), turned into a comment: the element it stood in carries its runs.
struct FountainNote {
    QString commentId;
    QString text; // trimmed; the notes of one element joined by a blank line
    bool operator==(const FountainNote&) const = default;
};

struct FountainScript {
    Document document;
    std::optional<TitlePageFields> titlePage; // set when the text opens with a title page
    // With notesAsComments, the file's notes in order: each marks every text run of its element (or of
    // the nearest element before it with text) as a yellow comment with its commentId.
    std::vector<FountainNote> notes;
};
// Without notesAsComments the notes are dropped with the rest of their span.
FountainScript readFountainScript(const QString& text, bool notesAsComments = false);

// readFountainScript without the title page.
Document readFountainDocument(const QString& text);

// readFountainDocument, serialised as the stored document text. An input without elements gives a
// root with no children.
QString parseFountainText(const QString& text);

// The runs of one element's text. "***x***", "**x**", "*x*" and "_x_" (x non-empty, without the
// marker character) add bold+italic (3), bold (1), italic (2) and underline (8) to the format
// inherited from the enclosing markers; at each position the alternatives are tried in that order and
// the leftmost match wins. Markers are not kept; a marker without a partner stays as text. A
// backslash before an escapable character makes that character plain text and is itself dropped. Adjacent runs
// of equal format are joined; empty text gives no runs.
std::vector<InlineNode> fountainEmphasisRuns(const QString& text);

} // namespace lumora
