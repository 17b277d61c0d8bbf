#pragma once

#include "app/downloads.h"
#include "editor/page_model.h"
#include "formats/title_page_fields.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class LocalSettings;
class Notifier;
class ScriptStore;

enum class ImportFormat { Fountain, Fdx };
enum class ExportFormat { Pdf, Fountain, Fdx };

// The import and export behind the script toolbar's more-options menu: the file-type check, the
// import that replaces the open script's content and title page, the three exports and every
// notification they show. No widgets: the menu asks the writer for files, confirmation and where to
// save, then calls in here.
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
        // The page layout the PDF is printed in; the Lumora layout when not given.
        std::function<PageLayoutOptions()> pageLayout = {};
    };
    // Asked where to save, with the suggested path (the folder of the last export, or the Downloads
    // folder, and the suggested file name); no value: the writer cancelled.
    using SaveChooser = std::function<std::optional<QString>(const QString& suggestedPath)>;

    // Where the last export went, kept in the local settings.
    static inline const QString LAST_EXPORT_FOLDER_KEY = QStringLiteral("lumora_last_export_folder");

    explicit ScriptExchange(Dependencies deps);

    // The check of a chosen file's name; shows the error notification and returns false when the name
    // does not end with the entry's extension (case does not count).
    bool acceptImportFile(ImportFormat format, const QString& fileName);
    // Reads the file and, on success, hands its content to the editor as an import (replacing the whole
    // script) and stores the file's title page, when it has one, as the script's. Returns whether the
    // script changed. Needs an open script.
    bool importFile(ImportFormat format, const QString& path);

    // Asks `chooseSavePath` where to write the export and writes it there; without a chooser the file
    // goes to the Downloads folder under a free name. A cancelled choice writes and shows nothing.
    // Fountain and FDX say where the file went. Returns whether a file was written.
    bool exportScript(ExportFormat format, const SaveChooser& chooseSavePath = {});

private:
    bool exportText(ExportFormat format, const QString& content, const QString& title,
                    const std::optional<TitlePageFields>& titlePage, const SaveChooser& chooseSavePath);
    bool exportPdf(const QString& content, const QString& title, const std::optional<TitlePageFields>& titlePage,
                   const SaveChooser& chooseSavePath);
    // The chooser asked with the full suggested path; remembers the folder of what it chose.
    SaveChooser destinationChooser(const SaveChooser& chooseSavePath);
    QString startFolder() const;

    Dependencies m_deps;
};

} // namespace lumora
