/*
 * Carries scripts between files and the editor: an import is read into an ImportResult and applied
 * to the script store, an export takes the editor's content and turns it into a PDF, Fountain or
 * FDX file. The import and the PDF export are split in two halves. The first works on captured
 * values and may run on the worker; the second, handed back as a function, touches the stores, the
 * notifier and the save dialog on the interface thread. With no scheduler, m_work stays null and
 * both halves run in turn on the calling thread.
 */
#include "app/script_exchange.h"

#include "common/log.h"
#include "editor/script_store.h"
#include "formats/fdx_reader.h"
#include "formats/export_file.h"
#include "formats/fdx_writer.h"
#include "formats/fountain_import.h"
#include "formats/fountain_writer.h"
#include "formats/import_file.h"
#include "formats/pdf_export.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace lumora {

namespace {

QString toolbarText(const QString& key)
{
    return i18n::text(QStringLiteral("scriptToolbar"), key);
}

} // namespace

ScriptExchange::ScriptExchange(Dependencies deps) : m_deps(std::move(deps))
{
    if (m_deps.scheduler)
        m_work = std::make_unique<BackgroundWork>(*m_deps.scheduler);
}

// Out of line: a running job is cancelled and waited for before the dependencies it uses go.
ScriptExchange::~ScriptExchange() = default;

bool ScriptExchange::acceptImportFile(ImportFormat format, const QString& fileName)
{
    // Only the name is looked at, in lower case: "Draft.FDX" passes for Fdx, "draft.fdx.txt" does
    // not. importFile does not repeat this check, so the caller has to run it first.
    const bool fountain = format == ImportFormat::Fountain;
    if (fileName.toLower().endsWith(fountain ? QLatin1String(".fountain") : QLatin1String(".fdx")))
        return true;
    m_deps.notifier.error(toolbarText(fountain ? QStringLiteral("import.invalidFileType")
                                               : QStringLiteral("import.invalidFileTypeFDX")));
    return false;
}

bool ScriptExchange::importFile(ImportFormat format, const QString& path)
{
    // Taken before the reading starts, so that the finished job can tell whether the same script
    // is still the active one.
    const std::optional<QString> scriptId = m_deps.scripts.activeScriptId();
    if (!scriptId)
        return false;
    // Holds format and path by value, because the worker may run it after importFile has returned.
    // The direct path passes a null progress, as there is no job to report to.
    const auto read = [format, path](WorkProgress* progress) {
        return format == ImportFormat::Fountain ? importFountainFile(path, progress) : importFdxFile(path, progress);
    };
    if (!m_work) {
        try {
            return applyImport(read(nullptr));
        } catch (const std::exception& e) {
            importFailed(QString::fromUtf8(e.what()));
            return false;
        }
    }
    // The return value tells whether the job started, not how the import ends. The first function
    // runs on the worker and returns the step for the interface thread, where an empty function
    // means that nothing is left to do; the second receives the reason when the job fails.
    return m_work->start(
        [this, read, scriptId](WorkProgress& progress) -> std::function<void()> {
            ImportResult result = read(&progress);
            // Nothing is written before the interface thread takes the result, so a cancel is safe
            // up to here.
            if (result.error == IMPORT_CANCELLED || !progress.passPointOfNoReturn())
                return {};
            // A file that could not be parsed also comes through here, so that applyImport shows
            // its error on the interface thread.
            return [this, result = std::move(result), scriptId] {
                // Another script opened meanwhile: the import was meant for the one that is gone.
                if (m_deps.scripts.activeScriptId() != scriptId) {
                    m_deps.notifier.error(toolbarText(QStringLiteral("import.error")));
                    return;
                }
                applyImport(result);
            };
        },
        [this](const QString& reason) { importFailed(reason); });
}

// The technical reason goes to the log only; the writer sees the general import message.
void ScriptExchange::importFailed(const QString& reason)
{
    log::error(QStringLiteral("ScriptImport"), QStringLiteral("Unexpected import failure: ") + reason);
    m_deps.notifier.error(toolbarText(QStringLiteral("import.error")));
}

bool ScriptExchange::applyImport(const ImportResult& result)
{
    if (!result.success) {
        // The reader's own message is shown when it gave one, the general text otherwise.
        m_deps.notifier.error(result.error.isEmpty() ? toolbarText(QStringLiteral("import.error")) : result.error);
        return false;
    }
    // A successful read without any content stops before the editor is touched: the script keeps
    // its text and no toast appears.
    if (result.content.isEmpty())
        return false;
    // The editor takes the import as a whole new state; its change handling then derives and saves.
    // The file's title page is the script's from now on, written at once beside the content.
    m_deps.scripts.setEditorContent(result.content);
    m_deps.scripts.setImportContent(result.content);
    // The notes come after the content, because the text runs they belong to are part of it.
    if (!result.comments.empty() && m_deps.addImportedComments)
        m_deps.addImportedComments(result.comments);
    // A title page that cannot be stored is only logged. The content is already in the editor by
    // now, so the import still counts as a success and returns true.
    if (result.titlePage && m_deps.replaceTitlePage && !m_deps.replaceTitlePage(*result.titlePage))
        log::error(QStringLiteral("ScriptImport"), QStringLiteral("The title page of the file could not be stored"));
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
    // Both callbacks are optional: without them the export goes on with an empty title and no
    // title page.
    const QString title = m_deps.scriptTitle ? m_deps.scriptTitle() : QString();
    const std::optional<TitlePageFields> titlePage = m_deps.titlePage ? m_deps.titlePage() : std::nullopt;
    // The catch covers what runs on this thread, which is the text exports and a PDF made without
    // a worker. A background PDF fails after this call has returned and reports through the
    // function given to start.
    try {
        // The wrapped chooser can be called even when the caller passed none, so the exporters
        // need not test for it.
        if (format == ExportFormat::Pdf)
            return exportPdf(*content, title, titlePage, destinationChooser(chooseSavePath));
        return exportText(format, *content, title, titlePage, destinationChooser(chooseSavePath));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("ScriptExport"), QStringLiteral("Unexpected export failure: ") + QString::fromUtf8(e.what()));
        m_deps.notifier.error(toolbarText(QStringLiteral("export.error")));
        return false;
    }
}

// Lays the pages out on the calling thread even when there is a worker, since the caller needs the
// result at once.
std::optional<PdfLayout> ScriptExchange::printLayout()
{
    const std::optional<QString> content = m_deps.scripts.getEditorContent();
    const QString printText = i18n::text(QStringLiteral("desktop.print"), QStringLiteral("noContent"));
    if (!m_deps.scripts.activeScriptId() || !content || content->isEmpty()) {
        m_deps.notifier.error(printText);
        return std::nullopt;
    }
    const std::optional<TitlePageFields> titlePage = m_deps.titlePage ? m_deps.titlePage() : std::nullopt;
    const PageLayoutOptions options = m_deps.pageLayout ? m_deps.pageLayout() : PageLayoutOptions{};
    std::optional<PdfLayout> pages = PdfExport::layoutText(*content, titlePage, options);
    // Content that is not empty can still give no pages; the writer then gets the same message as
    // for an empty script.
    if (!pages || pages->isEmpty()) {
        m_deps.notifier.error(printText);
        return std::nullopt;
    }
    return pages;
}

QString ScriptExchange::startFolder() const
{
    const QString remembered = m_deps.settings ? m_deps.settings->value(LAST_EXPORT_FOLDER_KEY) : QString();
    // A remembered folder counts only while it still exists. Once it is deleted or its drive is
    // gone, the Downloads folder takes its place.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return m_deps.downloads.folder();
}

ScriptExchange::SaveChooser ScriptExchange::destinationChooser(const SaveChooser& chooseSavePath)
{
    if (!chooseSavePath) {
        // Straight into the Downloads folder, which may not exist yet on a fresh machine.
        return [this](const QString& name) -> std::optional<QString> {
            QDir().mkpath(m_deps.downloads.folder());
            return m_deps.downloads.freePath(name);
        };
    }
    // The caller's chooser is copied in, because a background PDF export calls it long after
    // exportScript has returned.
    return [this, chooseSavePath](const QString& name) -> std::optional<QString> {
        // A free, safe name in the start folder: the dialog never proposes to replace a file.
        std::optional<QString> path = chooseSavePath(Downloads(startFolder()).freePath(name));
        // The folder is stored as soon as the writer has chosen, before anything is written:
        // "/home/a/out/Draft.pdf" leaves "/home/a/out", even if the write then fails.
        if (path && m_deps.settings)
            m_deps.settings->setValue(LAST_EXPORT_FOLDER_KEY, QFileInfo(*path).absolutePath());
        return path;
    };
}

bool ScriptExchange::exportText(ExportFormat format, const QString& content, const QString& title,
                                const std::optional<TitlePageFields>& titlePage, const SaveChooser& chooseSavePath)
{
    const bool fountain = format == ExportFormat::Fountain;
    // The conversion comes before the question where to save, so a script that cannot be converted
    // never opens the dialog.
    const ExportedFile file = fountain ? exportFountain(content, title, titlePage) : exportFdx(content, title, titlePage);
    if (!file.result.success) {
        // Fountain shows the conversion's own message; FDX keeps it in the log only.
        const QString error = fountain && !file.result.error.isEmpty() ? file.result.error
                                                                        : toolbarText(fountain ? QStringLiteral("export.failed")
                                                                                               : QStringLiteral("export.error"));
        m_deps.notifier.error(error);
        return false;
    }
    const std::optional<QString> path = chooseSavePath(file.fileName);
    if (!path)
        return false; // cancelled: nothing written, nothing said
    const ExportResult saved = writeExportFile(file.data, *path);
    if (!saved.success) {
        log::error(QStringLiteral("ScriptExport"), saved.error);
        m_deps.notifier.error(fountain ? saved.error : toolbarText(QStringLiteral("export.error")));
        return false;
    }
    m_deps.notifier.success(toolbarText(QStringLiteral("export.savedTo")).arg(QDir::toNativeSeparators(*path)));
    return true;
}

bool ScriptExchange::exportPdf(const QString& content, const QString& title,
                               const std::optional<TitlePageFields>& titlePage, const SaveChooser& chooseSavePath)
{
    // Read here and copied into the job, so the worker never calls back into the program for the
    // layout and a later change does not affect a running export.
    const PageLayoutOptions options = m_deps.pageLayout ? m_deps.pageLayout() : PageLayoutOptions{};
    if (!m_work)
        return pdfExported(PdfExport::exportPdf(content, title, titlePage, chooseSavePath, options));
    // Layout and drawing both run on the worker: the PDF writer reads the faces straight from the
    // resources and needs no font database.
    return m_work->start(
        [this, content, title, titlePage, chooseSavePath, options](WorkProgress& progress) -> std::function<void()> {
            const std::optional<PdfLayout> pages = PdfExport::layoutText(content, titlePage, options);
            // A cancel made during the layout is noticed here and spares the drawing.
            if (progress.isCancelled())
                return {};
            ExportedFile file = PdfExport::draw(pages, title);
            // Only the save dialog and the write are left, both on the interface thread.
            if (!progress.passPointOfNoReturn())
                return {};
            // The result of pdfExported is dropped, because exportPdf returned long ago; what
            // counts here is the toast it shows on failure.
            return [this, file = std::move(file), title, chooseSavePath] {
                pdfExported(PdfExport::saveDrawn(file, title, chooseSavePath));
            };
        },
        [this](const QString& reason) {
            log::error(QStringLiteral("ScriptExport"), QStringLiteral("Unexpected export failure: ") + reason);
            m_deps.notifier.error(toolbarText(QStringLiteral("export.error")));
        });
}

bool ScriptExchange::pdfExported(const ExportResult& result)
{
    if (!result.success) {
        m_deps.notifier.error(result.error.isEmpty() ? toolbarText(QStringLiteral("export.pdfFailed")) : result.error);
        return false;
    }
    // success and saved are separate: a cancelled dialog is a success with nothing saved, so it
    // returns false without an error.
    return result.saved; // a cancelled save dialog shows nothing
}

} // namespace lumora
