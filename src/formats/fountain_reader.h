#pragma once

#include "editor/document.h"

#include <QString>

#include <vector>

namespace lumora {

// Reads Fountain text into the editor document: a line classifier fitted to our own Fountain writer,
// so that what the writer produces reads back into the same elements. Pure functions of the text;
// they accept any input, never fail and never throw. Work is linear in the input.
//
// Lines end at "\n" (a carriage return before it is trimmed away with the other white space); a
// text holding no "\n" at all but some "\r" is an old Mac file and its lines end at "\r". A leading
// byte-order mark is ignored.
//
// Every line is classified on its trimmed text:
//  - blank lines only separate;
//  - in the first 20 lines, a line starting with letters and white space then ":" ("Title: ...")
//    and the lines after it up to a blank line, another such line or a scene heading become action
//    elements: the title page arrives as action at the top and no title page record is produced;
//  - a line containing "[[" or "/*" is dropped whole; the other lines of a note or boneyard block
//    spanning lines are read as ordinary lines;
//  - scene headings ("INT", "EXT", "EST", "INT./EXT", "INT/EXT", "I/E" then "." or white space, or
//    forced with a leading "."), centred text (">...<", read as action), transitions ("...TO:" or
//    forced with ">"), character cues (capitals followed by a non-blank line, or forced with "@")
//    with the dialogue and parentheticals under them, and action for everything else.
// Sections, synopses, "===" page breaks and the "^" of dual dialogue get no meaning of their own:
// they are read as the ordinary lines they look like. No subheading is ever produced.
Document readFountainDocument(const QString& text);

// readFountainDocument, serialised as the stored document text. An input without elements gives a
// root with no children.
QString parseFountainText(const QString& text);

// The runs of one element's text. "***x***", "**x**", "*x*" and "_x_" (x non-empty, without the
// marker character) add bold+italic (3), bold (1), italic (2) and underline (8) to the format
// inherited from the enclosing markers; at each position the alternatives are tried in that order and
// the leftmost match wins. Markers are not kept; a marker without a partner stays as text. A
// backslash before "*" or "_" makes that character plain text and is itself dropped. Adjacent runs
// of equal format are joined; empty text gives no runs.
std::vector<InlineNode> fountainEmphasisRuns(const QString& text);

} // namespace lumora
