#pragma once

#include "editor/document.h"
#include "formats/import_result.h"

#include <QString>

#include <optional>

namespace lumora {

class WorkProgress;

// Longest paragraph text kept, in UTF-16 units; longer texts are cut.
inline constexpr qsizetype FDX_MAX_PARAGRAPH_LENGTH = 10000;
// Deepest element nesting accepted. Real files nest six levels; anything near this is an attack on
// the reader, refused as malformed XML.
inline constexpr int FDX_MAX_ELEMENT_DEPTH = 256;

inline const QString FDX_XML_PARSE_ERROR = QStringLiteral("XML_PARSE_ERROR");
inline const QString FDX_NO_CONTENT = QStringLiteral("NO_CONTENT");

// Validation errors concern the file and the document's structure; parse errors the XML itself and
// the absence of any content, with a code (FDX_XML_PARSE_ERROR or FDX_NO_CONTENT).
enum class FdxErrorKind { None, Validation, Parse };

struct FdxReadResult {
    std::optional<Document> document; // set on success only
    FdxErrorKind errorKind = FdxErrorKind::None;
    QString errorCode;
    QString error; // the message shown to the user
    std::optional<TitlePageFields> titlePage; // the file's title page, on success, when it has one
    bool ok() const { return document.has_value(); }
};

// The element type an FDX paragraph type imports as ("Scene Heading" and "Shot" are headings, "New
// Act", "End Act", "Teaser" and "Montage" subheadings, ...). Unknown types are action, with known set
// to false.
QString elementTypeForFdx(const QString& fdxType, bool* known = nullptr);

// The checks made on a file before it is read, in order: size (above MAX_IMPORT_FILE_SIZE), then the
// ".fdx" extension (any case), then that the path is not something other than a regular file.
// Returns the message of the first that fails, or an empty text.
QString checkFdxFile(const QString& path);

// Reads FDX text into a document: one element per typed, non-blank Paragraph of the script's Content
// element (the first one outside the TitlePage), at any depth: the paragraph's Text elements joined
// exactly as written and trimmed (its own text when it has none), cut to FDX_MAX_PARAGRAPH_LENGTH, one
// run per Text element with the bold, italic and underline of its Style, line feeds as line breaks;
// a paragraph aligned "Center" is centred. The TitlePage gives the title page (readFdxTitlePage).
// What lies inside ScriptNote elements is not read. A DTD that declares entities is refused, and no
// external resource is ever read. Warnings go to the log under [ScriptImport]. Never throws.
FdxReadResult readFdxText(const QString& text);
// The same from the file's bytes, decoded as the XML declaration or a byte-order mark says (UTF-8
// when neither does).
FdxReadResult readFdxBytes(const QByteArray& bytes);

// checkFdxFile, reading the file's bytes, readFdxBytes, and the document serialised as the stored
// text. Logs the outcome under [ScriptImport].
// With progress, the bytes read are counted and a cancel ends the read (error IMPORT_CANCELLED).
ImportResult importFdxFile(const QString& path, WorkProgress* progress = nullptr);

} // namespace lumora
