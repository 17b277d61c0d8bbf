#pragma once

#include "editor/document.h"
#include "editor/page_model.h"
#include "formats/import_result.h"
#include "formats/pdf_layout.h"
#include "formats/title_page_fields.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

namespace lumora {

inline const QString PDF_MEDIA_TYPE = QStringLiteral("application/pdf");

// Prints a script as screenplay pages: the page layout's paper and face at 12 pt, a left offset per element
// type, a title page when the title page record has a title, page numbers from the second script page
// on. Layout is counted in lines, never measured, so it is a pure function of the document; drawing
// only places what the layout says. Needs no GUI application; safe on any thread.
class PdfExport {
public:
    // Asked for the destination with the suggested file name; no value means the user cancelled.
    using FileChooser = std::function<std::optional<QString>(const QString& suggestedName)>;

    // The pages of the document's script elements (outline entries, page breaks and legacy paragraphs
    // are not printed), with the title page first when `titlePage` is given and has a title. A document
    // without script elements gives a layout without pages. `titlePage` may be null.
    static PdfLayout layout(const Document& document, const TitlePageFields* titlePage,
                            const PageLayoutOptions& options = {});

    // Greedy word wrap at `width` characters: the text is trimmed and split at runs of white space; a
    // word longer than the width keeps a line of its own; an empty text gives one empty line.
    static QStringList wrap(const QString& text, int width);

    // Draws the layout as a PDF into `device`: one the caller opened for writing, or one not yet open,
    // which is opened and closed again here.
    // An empty layout is refused with "No content to export" and nothing is written; so is a layout
    // whose faces cannot be loaded. `saved` is set on success.
    static ExportResult write(const PdfLayout& layout, QIODevice& device);

    // write() into a file, replaced atomically: a failure leaves any earlier file as it was.
    static ExportResult writeFile(const PdfLayout& layout, const QString& path);

    // The script title plus ".pdf", unless it already ends with ".pdf".
    static QString fileName(const QString& scriptTitle);

    // The PDF of a stored document text, built in memory with its suggested file name and media type.
    // "No content to export" when the text cannot be read or holds no script element. `saved` stays
    // false: nothing is written anywhere. Logs nothing.
    static ExportedFile build(const QString& documentText, const QString& scriptTitle,
                              const std::optional<TitlePageFields>& titlePage, const PageLayoutOptions& options = {});

    // The pages of a stored document text: nothing when the text cannot be read or holds no script
    // element. Pure (no fonts, no drawing), so any thread may run it.
    static std::optional<PdfLayout> layoutText(const QString& documentText,
                                               const std::optional<TitlePageFields>& titlePage,
                                               const PageLayoutOptions& options = {});

    // layoutText()'s pages drawn in memory, as build() does ("No content to export" for no pages).
    // May run on any thread.
    static ExportedFile draw(const std::optional<PdfLayout>& pages, const QString& scriptTitle);

    // The rest of exportPdf() after the drawing: `chooseFile` asked, the file written there, the
    // outcome logged. Runs on the thread that may show the save dialog.
    static ExportResult saveDrawn(const ExportedFile& file, const QString& scriptTitle, const FileChooser& chooseFile);

    // The whole export: build(), then ask `chooseFile` (the save dialog) for the destination with the
    // suggested name, and write there. Nothing is asked when the build fails. A cancelled choice gives
    // success with `saved` false and logs nothing; otherwise the outcome is logged under
    // "[ScriptExport]" with the title or the error.
    static ExportResult exportPdf(const QString& documentText, const QString& scriptTitle,
                                  const std::optional<TitlePageFields>& titlePage, const FileChooser& chooseFile,
                                  const PageLayoutOptions& options = {});
};

} // namespace lumora
