#pragma once

#include "app/downloads.h"
#include "formats/title_page_fields.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class Notifier;
class ScriptStore;

enum class ImportFormat { Fountain, Fdx };
enum class ExportFormat { Pdf, Fountain, Fdx };

// The import and export behind the script toolbar's more-options menu: the file-type check, the
// import that replaces the open script's content, the three exports and every notification they
// show. No widgets: the menu asks the writer for files and confirmation, then calls in here.
class ScriptExchange {
public:
    struct Dependencies {
        ScriptStore& scripts;
        Notifier& notifier;
        Downloads downloads;
        // The open script's title and title page, read at export time.
        std::function<QString()> scriptTitle;
        std::function<std::optional<TitlePageFields>()> titlePage;
    };
    // Asked for the PDF destination with the suggested name; no value: the writer cancelled.
    using SaveChooser = std::function<std::optional<QString>(const QString& suggestedName)>;

    explicit ScriptExchange(Dependencies deps);

    // The check of a chosen file's name; shows the error notification and returns false when the name
    // does not end with the entry's extension (case does not count).
    bool acceptImportFile(ImportFormat format, const QString& fileName);
    // Reads the file and, on success, hands its content to the editor as an import (replacing the whole
    // script). Returns whether the script changed. Needs an open script.
    bool importFile(ImportFormat format, const QString& path);

    // Returns whether a file was written.
    bool exportScript(ExportFormat format, const SaveChooser& chooseSavePath = {});

private:
    bool exportDownload(ExportFormat format, const QString& content, const QString& title,
                        const std::optional<TitlePageFields>& titlePage);
    bool exportPdf(const QString& content, const QString& title, const std::optional<TitlePageFields>& titlePage,
                   const SaveChooser& chooseSavePath);

    Dependencies m_deps;
};

} // namespace lumora
