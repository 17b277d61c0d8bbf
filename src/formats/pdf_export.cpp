#include "formats/pdf_export.h"

#include "common/log.h"
#include "formats/export_file.h"

#include <QBuffer>

namespace lumora {

namespace {

const QString LOG_TAG = QStringLiteral("ScriptExport");
const QString NO_CONTENT = QStringLiteral("No content to export");

} // namespace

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
    return scriptTitle.endsWith(extension) ? scriptTitle : scriptTitle + extension;
}

ExportedFile PdfExport::build(const QString& documentText, const QString& scriptTitle,
                              const std::optional<TitlePageFields>& titlePage, const PageLayoutOptions& options)
{
    ExportedFile file;
    const DocumentParseResult parsed = parseDocument(documentText);
    if (!parsed.ok()) {
        file.result.error = NO_CONTENT;
        return file;
    }
    // Laid out completely before anything is drawn, so an empty script is refused up front.
    const PdfLayout pages = layout(*parsed.document, titlePage ? &*titlePage : nullptr, options);
    if (pages.isEmpty()) {
        file.result.error = NO_CONTENT;
        return file;
    }
    QBuffer buffer(&file.data);
    buffer.open(QIODevice::WriteOnly);
    const ExportResult written = write(pages, buffer);
    if (!written.success) {
        file.data.clear();
        file.result.error = written.error;
        return file;
    }
    file.result.success = true;
    file.fileName = fileName(scriptTitle);
    file.mediaType = PDF_MEDIA_TYPE;
    return file;
}

ExportResult PdfExport::exportPdf(const QString& documentText, const QString& scriptTitle,
                                  const std::optional<TitlePageFields>& titlePage, const FileChooser& chooseFile,
                                  const PageLayoutOptions& options)
{
    auto failed = [&](const QString& error) {
        log::error(LOG_TAG, QStringLiteral("Error exporting PDF file: ") + error);
        return ExportResult{false, false, error};
    };
    const ExportedFile file = build(documentText, scriptTitle, titlePage, options);
    if (!file.result.success)
        return failed(file.result.error);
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

} // namespace lumora
