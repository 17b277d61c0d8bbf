#pragma once

#include "formats/title_page_fields.h"

#include <QString>
#include <QTextStream>

#include <optional>

namespace lumora {

// A screenplay as the command line carries it between files: the stored document text and the title
// page, when the file has one.
struct CliScreenplay {
    QString content;
    std::optional<TitlePageFields> titlePage;
};

// Reads a .fountain, .fdx or .json file ("-" for standard input, read as .json). The .json form is
// either a stored document ({"root": ...}) or an object holding one beside its title page:
//   {"document": {"root": ...}, "titlePage": {"title": "...", "author": "...", "writtenBy": "...",
//    "basedOn": "...", "draftDate": "...", "copyright": "...", "contactInfo": "line\nline"}}
// where every title page field is optional text. Nothing (after saying why on `err`) when the file
// cannot be read or is not a screenplay.
std::optional<CliScreenplay> readCliScreenplay(const QString& path, QTextStream& err);

// The .json form of a screenplay: the stored document alone without a title page, the object with
// "document" and "titlePage" with one. `content` must be a readable stored document.
QString cliScreenplayJson(const CliScreenplay& screenplay);

} // namespace lumora
