#pragma once

#include "editor/document.h"
#include "formats/import_result.h"
#include "formats/title_page_fields.h"

#include <QString>

#include <optional>

namespace lumora {

inline const QString FOUNTAIN_MEDIA_TYPE = QStringLiteral("text/plain;charset=utf-8");

// The title block: "Title: ", "Credit: ", "Author: ", "Source: ", "Draft date: ", "Copyright: " and
// "Contact: ", each only when its field is non-empty; a value of several lines goes under its bare key
// ("Contact:"), each line indented by three spaces. Joined with "\n" and followed by one blank line.
// Empty without a title page or when every field is empty.
QString fountainTitleBlock(const std::optional<TitlePageFields>& titlePage);

// One element's text with emphasis markers ("***" bold italic, "**" bold, "*" italic, then "_" around
// the result for underline; other format bits are not written) and backslashes before the characters
// that would otherwise read as markup. Tabs are kept; line breaks become "\n".
QString fountainElementText(const Block& block);

// The whole Fountain text, as other Fountain tools read it: the title block, then every block that has
// text, with a blank line after each except inside a speech (cue, parentheticals and dialogue stay
// together). Scene headings and subheadings are written "." + text, cues "@" + text, transitions
// "> " + text, parentheticals in parentheses, centred action ">text<", outline entries as sections
// ("#", "##", "###"), page breaks "===", synopses as they were read; action lines that would read as
// something else start with "!", speech lines that would with a backslash. Line breaks inside action
// and dialogue are kept (an empty line as two spaces); other elements are one line. No line break at
// the end.
QString writeFountain(const Document& document, const std::optional<TitlePageFields>& titlePage = std::nullopt);

// The script title plus ".fountain", unless it already ends with it.
QString fountainFileName(const QString& scriptTitle);

// Parses the stored document text and builds the file to offer for download. A text that does not
// parse gives "Failed to convert script to Fountain format". Logs the outcome under [ScriptExport].
ExportedFile exportFountain(const QString& documentText, const QString& scriptTitle,
                            const std::optional<TitlePageFields>& titlePage);

} // namespace lumora
