/*
 * Turns a script's page layout into PDF bytes and delivers them to a device, a file or a
 * destination the user picks. The export has two halves: layoutText() and draw() produce an
 * ExportedFile in memory, and saveDrawn() then asks for a path and writes those finished bytes.
 * Drawing goes through write() whatever the destination, and failures travel back as results, with
 * logging left to saveDrawn().
 */
#include "formats/pdf_export.h"

#include "common/log.h"
#include "formats/export_file.h"
#include "formats/pdf_document_writer.h"

#include <QBuffer>

namespace lumora {

namespace {

const QString LOG_TAG = QStringLiteral("ScriptExport");
const QString NO_CONTENT = QStringLiteral("No content to export");

} // namespace

ExportResult PdfExport::write(const PdfLayout& layout, QIODevice& device)
{
    ExportResult result;
    if (layout.isEmpty()) {
        result.error = NO_CONTENT;
        return result;
    }
    // The whole file is made before the device is touched, so a layout that cannot be written leaves it
    // as it was.
    const QByteArray pdf = PdfDocumentWriter::write(layout, result.error);
    // Empty bytes mean the drawing failed; the result goes back unsuccessful with the error the
    // writer was given to fill.
    if (pdf.isEmpty())
        return result;
    // Noted before open() changes the answer, since a device the caller opened must stay open on
    // return.
    const bool openedHere = !device.isOpen();
    if (openedHere && !device.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("Could not open the PDF output: ") + device.errorString();
        return result;
    }
    // Catches a device the caller had already opened, but for reading only.
    if (!device.isWritable()) {
        result.error = QStringLiteral("The PDF output is not open for writing");
        return result;
    }
    // A short write counts as failure too: 4096 bytes accepted of a 5000-byte PDF is no usable
    // file.
    const bool written = device.write(pdf) == pdf.size();
    if (!written)
        result.error = QStringLiteral("Could not write the PDF: ") + device.errorString();
    // Closing comes after errorString() is read above, because QIODevice::close() resets that
    // string.
    if (openedHere)
        device.close();
    result.success = written;
    result.saved = written;
    return result;
}

ExportResult PdfExport::writeFile(const PdfLayout& layout, const QString& path)
{
    // Drawn in memory first, so a layout that cannot be drawn never touches the file.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportResult result = write(layout, buffer);
    return result.success ? writeExportFile(buffer.data(), path) : result;
}

QString PdfExport::fileName(const QString& scriptTitle)
{
    const QLatin1String extension(".pdf");
    // The match is case-sensitive: "Pilot.pdf" stays as it is, "Pilot.PDF" becomes
    // "Pilot.PDF.pdf", and an empty title gives ".pdf".
    return scriptTitle.endsWith(extension) ? scriptTitle : scriptTitle + extension;
}

std::optional<PdfLayout> PdfExport::layoutText(const QString& documentText,
                                               const std::optional<TitlePageFields>& titlePage,
                                               const PageLayoutOptions& options)
{
    const DocumentParseResult parsed = parseDocument(documentText);
    if (!parsed.ok())
        return std::nullopt;
    // Laid out completely before anything is drawn, so an empty script is refused up front.
    PdfLayout pages = layout(*parsed.document, titlePage ? &*titlePage : nullptr, options);
    if (pages.isEmpty())
        return std::nullopt;
    return pages;
}

ExportedFile PdfExport::draw(const std::optional<PdfLayout>& pages, const QString& scriptTitle)
{
    ExportedFile file;
    if (!pages) {
        file.result.error = NO_CONTENT;
        return file;
    }
    // The buffer writes straight into file.data, so the bytes need no copying afterwards.
    QBuffer buffer(&file.data);
    buffer.open(QIODevice::WriteOnly);
    const ExportResult written = write(*pages, buffer);
    if (!written.success) {
        // A failed export carries no partial bytes, and its name and media type stay unset.
        file.data.clear();
        file.result.error = written.error;
        return file;
    }
    // The `saved` flag from write() is not carried over, as it only meant the memory buffer.
    file.result.success = true;
    file.fileName = fileName(scriptTitle);
    file.mediaType = PDF_MEDIA_TYPE;
    return file;
}

ExportedFile PdfExport::build(const QString& documentText, const QString& scriptTitle,
                              const std::optional<TitlePageFields>& titlePage, const PageLayoutOptions& options)
{
    return draw(layoutText(documentText, titlePage, options), scriptTitle);
}

ExportResult PdfExport::saveDrawn(const ExportedFile& file, const QString& scriptTitle, const FileChooser& chooseFile)
{
    auto failed = [](const QString& error) {
        log::error(LOG_TAG, QStringLiteral("Error exporting PDF file: ") + error);
        return ExportResult{false, false, error};
    };
    if (!file.result.success)
        return failed(file.result.error);
    // Calling an empty std::function would throw, so a missing chooser becomes an ordinary
    // failure.
    if (!chooseFile)
        return failed(QStringLiteral("No destination for the PDF"));
    const std::optional<QString> path = chooseFile(file.fileName);
    if (!path)
        return ExportResult{true, false, QString()};
    const ExportResult saved = writeExportFile(file.data, *path);
    if (!saved.success)
        return failed(saved.error);
    log::info(LOG_TAG, QStringLiteral("Successfully exported PDF file: ") + scriptTitle);
    return ExportResult{true, true, QString()};
}

ExportResult PdfExport::exportPdf(const QString& documentText, const QString& scriptTitle,
                                  const std::optional<TitlePageFields>& titlePage, const FileChooser& chooseFile,
                                  const PageLayoutOptions& options)
{
    // build() finishes before saveDrawn() starts, so the calling thread does the drawing and then
    // runs the chooser.
    return saveDrawn(build(documentText, scriptTitle, titlePage, options), scriptTitle, chooseFile);
}

} // namespace lumora
