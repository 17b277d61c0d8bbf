#include "app/script_exchange.h"

#include "common/log.h"
#include "editor/script_store.h"
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"
#include "formats/fountain_import.h"
#include "formats/fountain_writer.h"
#include "formats/pdf_export.h"
#include "kit/i18n.h"
#include "kit/notifier.h"

#include <exception>

namespace lumora {

namespace {

QString toolbarText(const QString& key)
{
    return i18n::text(QStringLiteral("scriptToolbar"), key);
}

} // namespace

ScriptExchange::ScriptExchange(Dependencies deps) : m_deps(std::move(deps)) {}

bool ScriptExchange::acceptImportFile(ImportFormat format, const QString& fileName)
{
    const bool fountain = format == ImportFormat::Fountain;
    if (fileName.toLower().endsWith(fountain ? QLatin1String(".fountain") : QLatin1String(".fdx")))
        return true;
    m_deps.notifier.error(toolbarText(fountain ? QStringLiteral("import.invalidFileType")
                                               : QStringLiteral("import.invalidFileTypeFDX")));
    return false;
}

bool ScriptExchange::importFile(ImportFormat format, const QString& path)
{
    if (!m_deps.scripts.activeScriptId())
        return false;
    ImportResult result;
    try {
        result = format == ImportFormat::Fountain ? importFountainFile(path) : importFdxFile(path);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("ScriptImport"), QStringLiteral("Unexpected import failure: ") + QString::fromUtf8(e.what()));
        m_deps.notifier.error(toolbarText(QStringLiteral("import.error")));
        return false;
    }
    if (!result.success) {
        m_deps.notifier.error(result.error.isEmpty() ? toolbarText(QStringLiteral("import.error")) : result.error);
        return false;
    }
    if (result.content.isEmpty())
        return false;
    // The editor takes the import as a whole new state; its change handling then derives and saves.
    m_deps.scripts.setEditorContent(result.content);
    m_deps.scripts.setImportContent(result.content);
    m_deps.notifier.success(toolbarText(QStringLiteral("import.success")));
    return true;
}

bool ScriptExchange::exportScript(ExportFormat format, const SaveChooser& chooseSavePath)
{
    const std::optional<QString> content = m_deps.scripts.getEditorContent();
    if (!m_deps.scripts.activeScriptId() || !content || content->isEmpty()) {
        m_deps.notifier.error(toolbarText(QStringLiteral("export.noContent")));
        return false;
    }
    const QString title = m_deps.scriptTitle ? m_deps.scriptTitle() : QString();
    const std::optional<TitlePageFields> titlePage = m_deps.titlePage ? m_deps.titlePage() : std::nullopt;
    try {
        if (format == ExportFormat::Pdf)
            return exportPdf(*content, title, titlePage, chooseSavePath);
        return exportDownload(format, *content, title, titlePage);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("ScriptExport"), QStringLiteral("Unexpected export failure: ") + QString::fromUtf8(e.what()));
        m_deps.notifier.error(toolbarText(QStringLiteral("export.error")));
        return false;
    }
}

bool ScriptExchange::exportDownload(ExportFormat format, const QString& content, const QString& title,
                                    const std::optional<TitlePageFields>& titlePage)
{
    const bool fountain = format == ExportFormat::Fountain;
    const ExportedFile file = fountain ? exportFountain(content, title, titlePage) : exportFdx(content, title, titlePage);
    DownloadResult saved;
    if (file.result.success) {
        saved = m_deps.downloads.save(file.fileName, file.data);
        if (!saved.success)
            log::error(QStringLiteral("ScriptExport"), saved.error);
    }
    const bool ok = file.result.success && saved.success;
    if (fountain) {
        // Fountain shows its own message on failure and nothing on success.
        if (!ok) {
            const QString error = file.result.success ? saved.error : file.result.error;
            m_deps.notifier.error(error.isEmpty() ? toolbarText(QStringLiteral("export.failed")) : error);
        }
        return ok;
    }
    // FDX keeps the conversion message in the log only.
    if (ok)
        m_deps.notifier.success(toolbarText(QStringLiteral("export.success")));
    else
        m_deps.notifier.error(toolbarText(QStringLiteral("export.error")));
    return ok;
}

bool ScriptExchange::exportPdf(const QString& content, const QString& title,
                               const std::optional<TitlePageFields>& titlePage, const SaveChooser& chooseSavePath)
{
    const SaveChooser chooser = chooseSavePath ? chooseSavePath : [this](const QString& name) -> std::optional<QString> {
        return m_deps.downloads.freePath(name);
    };
    const ExportResult result = PdfExport::exportPdf(content, title, titlePage, chooser);
    if (!result.success) {
        m_deps.notifier.error(result.error.isEmpty() ? toolbarText(QStringLiteral("export.pdfFailed")) : result.error);
        return false;
    }
    return result.saved; // a cancelled save dialog shows nothing
}

} // namespace lumora
