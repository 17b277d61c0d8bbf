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

std::optional<PdfLayout> PdfExport::layoutText(const QString& documentText,
                                               const std::optional<TitlePageFields>& titlePage)
{
    const DocumentParseResult parsed = parseDocument(documentText);
    if (!parsed.ok())
        return std::nullopt;
    // Laid out completely before anything is drawn, so an empty script is refused up front.
    PdfLayout pages = layout(*parsed.document, titlePage ? &*titlePage : nullptr);
    if (pages.isEmpty())
        return std::nullopt;
    return pages;
}

namespace {

ExportedFile drawn(const PdfLayout& pages, const QString& scriptTitle)
{
    ExportedFile file;
    QBuffer buffer(&file.data);
    buffer.open(QIODevice::WriteOnly);
    const ExportResult written = PdfExport::write(pages, buffer);
    if (!written.success) {
        file.data.clear();
        file.result.error = written.error;
        return file;
    }
    file.result.success = true;
    file.fileName = PdfExport::fileName(scriptTitle);
    file.mediaType = PDF_MEDIA_TYPE;
    return file;
}

ExportResult exportFailed(const QString& error)
{
    log::error(LOG_TAG, QStringLiteral("Error exporting PDF file: ") + error);
    return ExportResult{false, false, error};
}

} // namespace

ExportedFile PdfExport::build(const QString& documentText, const QString& scriptTitle,
                              const std::optional<TitlePageFields>& titlePage)
{
    const std::optional<PdfLayout> pages = layoutText(documentText, titlePage);
    if (!pages) {
        ExportedFile file;
        file.result.error = NO_CONTENT;
        return file;
    }
    return drawn(*pages, scriptTitle);
}

ExportResult PdfExport::exportLayout(const std::optional<PdfLayout>& pages, const QString& scriptTitle,
                                     const FileChooser& chooseFile)
{
    if (!pages)
        return exportFailed(NO_CONTENT);
    const ExportedFile file = drawn(*pages, scriptTitle);
    if (!file.result.success)
        return exportFailed(file.result.error);
    if (!chooseFile)
        return exportFailed(QStringLiteral("No destination for the PDF"));
    const std::optional<QString> path = chooseFile(file.fileName);
    if (!path)
        return ExportResult{true, false, QString()};
    const ExportResult saved = writeExportFile(file.data, *path);
    if (!saved.success)
        return exportFailed(saved.error);
    log::info(LOG_TAG, QStringLiteral("Successfully exported PDF file: ") + scriptTitle);
    return ExportResult{true, true, QString()};
}

ExportResult PdfExport::exportPdf(const QString& documentText, const QString& scriptTitle,
                                  const std::optional<TitlePageFields>& titlePage, const FileChooser& chooseFile)
{
    return exportLayout(layoutText(documentText, titlePage), scriptTitle, chooseFile);
}

} // namespace lumora
