#pragma once

#include "app/downloads.h"
#include "editor/page_model.h"
#include "formats/import_result.h"
#include "formats/pdf_layout.h"
#include "formats/title_page_fields.h"
#include "kit/background_work.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class LocalSettings;
class Notifier;
class Scheduler;
class ScriptStore;

enum class ImportFormat { Fountain, Fdx };
enum class ExportFormat { Pdf, Fountain, Fdx };

// The import and export behind the script toolbar's more-options menu: the file-type check, the
// import that replaces the open script's content and title page, the three exports and every
// notification they show. No widgets: the menu asks the writer for files, confirmation and where to
// save, then calls in here.
//
// Given a scheduler, the reading and parsing of an imported file and the PDF's layout and drawing run
// on a worker thread (work() shows their progress and can cancel them: a cancelled import leaves the
// script as it was, a cancelled PDF writes nothing); the script changes, and the save dialog opens,
// on the interface thread when they are done.
class ScriptExchange {
public:
    struct Dependencies {
        ScriptStore& scripts;
        Notifier& notifier;
        Downloads downloads;
        // The open script's title and title page, read at export time.
        std::function<QString()> scriptTitle;
        std::function<std::optional<TitlePageFields>()> titlePage;
        // Makes an imported file's title page the open script's and stores it; false when that failed.
        std::function<bool(const TitlePageFields&)> replaceTitlePage = {};
        // Remembers the folder of the last export across runs; may be null (the Downloads folder is
        // then where every save dialog starts).
        LocalSettings* settings = nullptr;
        // Where the long work's delays come from; null: every step runs on the calling thread.
        Scheduler* scheduler = nullptr;
        // The page layout the PDF is printed in; the Lumora layout when not given.
        std::function<PageLayoutOptions()> pageLayout = {};
        // Creates the notes of the comments an imported file brought (their runs are in its content).
        std::function<void(const std::vector<ImportedComment>&)> addImportedComments = {};
    };
    // Asked where to save, with the suggested path (the folder of the last export, or the Downloads
    // folder, and the suggested file name); no value: the writer cancelled.
    using SaveChooser = std::function<std::optional<QString>(const QString& suggestedPath)>;

    // Where the last export went, kept in the local settings.
    static inline const QString LAST_EXPORT_FOLDER_KEY = QStringLiteral("lumora_last_export_folder");

    explicit ScriptExchange(Dependencies deps);
    ~ScriptExchange();

    // The check of a chosen file's name; shows the error notification and returns false when the name
    // does not end with the entry's extension (case does not count).
    bool acceptImportFile(ImportFormat format, const QString& fileName);
    // Reads the file and, on success, hands its content to the editor as an import (replacing the whole
    // script) and stores the file's title page, when it has one, as the script's. Returns whether the
    // script changed. Needs an open script. In the background (with a scheduler) it returns whether the
    // import started; the script changes when work() has finished, and only if the same script is
    // still open then.
    bool importFile(ImportFormat format, const QString& path);

    // Asks `chooseSavePath` where to write the export and writes it there; without a chooser the file
    // goes to the Downloads folder under a free name. A cancelled choice writes and shows nothing.
    // Fountain and FDX say where the file went. Returns whether a file was written, or for a PDF laid
    // out in the background whether the export started (asking and writing follow when work() ends).
    bool exportScript(ExportFormat format, const SaveChooser& chooseSavePath = {});

    // Makes the title page the open script's and stores it, as an import does; false when that failed
    // or nothing stores title pages.
    bool replaceTitlePage(const TitlePageFields& fields) const
    {
        return m_deps.replaceTitlePage && m_deps.replaceTitlePage(fields);
    }

    // The open script's pages as the PDF export lays them out, for printing; nothing (and the error
    // toast shown) when no script with content is open.
    std::optional<PdfLayout> printLayout();

    // The import or PDF export running in the background; null without a scheduler.
    BackgroundWork* work() const { return m_work.get(); }

private:
    bool exportText(ExportFormat format, const QString& content, const QString& title,
                    const std::optional<TitlePageFields>& titlePage, const SaveChooser& chooseSavePath);
    bool exportPdf(const QString& content, const QString& title, const std::optional<TitlePageFields>& titlePage,
                   const SaveChooser& chooseSavePath);
    bool pdfExported(const ExportResult& result);
    bool applyImport(const ImportResult& result);
    void importFailed(const QString& reason);
    // The chooser asked with the full suggested path; remembers the folder of what it chose.
    SaveChooser destinationChooser(const SaveChooser& chooseSavePath);
    QString startFolder() const;

    Dependencies m_deps;
    std::unique_ptr<BackgroundWork> m_work;
};

} // namespace lumora
