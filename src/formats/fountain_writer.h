#pragma once

#include "editor/document.h"
#include "formats/import_result.h"
#include "formats/title_page_fields.h"

#include <QString>

#include <optional>

namespace lumora {

inline const QString FOUNTAIN_MEDIA_TYPE = QStringLiteral("text/plain;charset=utf-8");

// The title block: "Title: ", "Credit: ", "Author: ", "Source: ", "Draft date: ", "Copyright: " and
// the contact ("Contact: " on one line, or "Contact:" then each line indented by three spaces), each
// only when its field is non-empty, joined with "\n" and followed by one blank line. Empty without a
// title page or when every field is empty.
QString fountainTitleBlock(const std::optional<TitlePageFields>& titlePage);

// One element's text with emphasis markers: "***" bold italic, "**" bold, "*" italic, then "_" around
// the result for underline; other format bits are not written. Tabs are kept, line breaks dropped.
QString fountainElementText(const Block& block);

// The whole Fountain text: the title block, then one line per non-blank element ("." scene headings
// and subheadings, "@" cues, "(...)" parentheticals, "> " transitions, the rest as they are), with a
// blank line before headings, cues, transitions and action after dialogue. Blocks without an element
// type (outlines, legacy paragraphs) are written as action. No line break at the end.
QString writeFountain(const Document& document, const std::optional<TitlePageFields>& titlePage = std::nullopt);

// The script title plus ".fountain", unless it already ends with it.
QString fountainFileName(const QString& scriptTitle);

// Parses the stored document text and builds the file to offer for download. A text that does not
// parse gives "Failed to convert script to Fountain format". Logs the outcome under [ScriptExport].
ExportedFile exportFountain(const QString& documentText, const QString& scriptTitle,
                            const std::optional<TitlePageFields>& titlePage);

} // namespace lumora
