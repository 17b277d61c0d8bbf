#pragma once

#include "formats/title_page_fields.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// The outcome of importing a file into the open script. content is the stored document text on
// success; error is the message shown to the user on failure. titlePage is the file's title page, when
// it has one.
// A comment a file brought along (a Fountain note): the runs of content carrying commentId, and its text.
struct ImportedComment {
    QString commentId;
    QString text;
    bool operator==(const ImportedComment&) const = default;
};

struct ImportResult {
    bool success = false;
    QString content;
    QString error;
    std::optional<TitlePageFields> titlePage;
    // Comments whose runs content holds; their notes are the importer's to create.
    std::vector<ImportedComment> comments;
};

// The outcome of an export. saved tells whether a file was actually written; it stays false when the
// user cancelled a save dialog, and in the core, which only builds the file's bytes.
struct ExportResult {
    bool success = false;
    bool saved = false;
    QString error;
};

// An export built and ready to be handed to the download or save step: the suggested file name, the
// media type and the UTF-8 bytes. fileName and data are empty when result.success is false.
struct ExportedFile {
    ExportResult result;
    QString fileName;
    QString mediaType;
    QByteArray data;
};

} // namespace lumora
