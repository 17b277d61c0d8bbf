#pragma once

#include "editor/document.h"
#include "formats/import_result.h"
#include "formats/title_page_fields.h"

#include <QString>

#include <optional>

namespace lumora {

inline const QString FDX_MEDIA_TYPE = QStringLiteral("application/xml;charset=utf-8");

// The FDX paragraph type written for an element type: "Scene Heading", "General" (subheading),
// "Action", "Character", "Dialogue", "Parenthetical", "Transition"; "Action" for any other key.
QString fdxTypeForElement(const QString& elementType);

// Text made safe for XML content and attribute values: "&", "<", ">", the double quote and the
// apostrophe become entity references, and characters XML 1.0 cannot carry at all (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired surrogates) are
// dropped, so that the file always parses again.
QString escapeFdxText(const QString& text);

// The FDX file text: the XML declaration, <FinalDraft>, the title page (Title, Credit, Author, Based
// On, Draft Date, Copyright and one Contact per line of the contact, each only when non-empty), then
// <Content> with one <Paragraph Type="..."><Text>...</Text></Paragraph> per element whose plain text
// is not blank: one Text per stretch of equal format, with Style "Bold", "Italic", "Underline" or
// their combination ("Bold+Underline"), line breaks as line feeds, and Alignment="Center" for a
// centred element. Two-space indentation; no line break at the end.
QString writeFdx(const Document& document, const std::optional<TitlePageFields>& titlePage = std::nullopt);

// The script title plus ".fdx", unless it already ends with it.
QString fdxFileName(const QString& scriptTitle);

// Parses the stored document text and builds the file to offer for download. A text that does not
// parse gives "Failed to convert script to FDX format". Logs the outcome under [ScriptExport].
ExportedFile exportFdx(const QString& documentText, const QString& scriptTitle,
                       const std::optional<TitlePageFields>& titlePage);

} // namespace lumora
