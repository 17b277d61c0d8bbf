#pragma once

#include "formats/import_result.h"
#include "formats/title_page_fields.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace lumora {

class Notifier;
class ProjectsStore;
class ScriptLoader;
class ScriptStore;

// Opens a screenplay file handed to the program (by the file manager, the command line or File >
// Import) as a new script: it goes into the open script's project, or into the "Imported" project when
// no script is open (made on first need), is titled from the file's title page or else its name, and
// opens in the editor with the file's content and title page. A file that is missing or cannot be read
// shows a toast with the reason and changes nothing. Files are opened one after another, each once the
// one before is in the editor. UI thread only; the dependencies outlive it.
class ScriptFileOpener : public QObject {
    Q_OBJECT
public:
    enum class Format { Fountain, Fdx };

    struct Dependencies {
        ProjectsStore& projects;
        ScriptLoader& loader;
        ScriptStore& scripts;
        Notifier& notifier;
        std::function<QString()> userId;
        // Makes the title page the open script's and stores it; false when that failed.
        std::function<bool(const TitlePageFields&)> replaceTitlePage;
        // Turns the file's notes into comments of the open script; may be empty.
        std::function<void(const std::vector<ImportedComment>&)> addImportedComments = {};
    };

    static inline const QString IMPORTED_PROJECT_NAME = QStringLiteral("Imported");

    explicit ScriptFileOpener(Dependencies deps, QObject* parent = nullptr);

    // Queues the file; it is read when its turn comes.
    void open(Format format, const QString& path);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // One file has been dealt with: scriptId is the new script, empty when the file was refused.
    void opened(const QString& path, const QString& scriptId);

private:
    struct Pending {
        Format format;
        QString path;
    };
    void openNext();
    // The new script's id; empty (and the toast shown) when the file was refused or nothing could be made.
    QString importAsNewScript(const Pending& file);
    ImportResult readFile(const Pending& file) const;
    QString targetProject();
    void finish(const Pending& file, const QString& scriptId);
    void refuse(const QString& path, const QString& reason);

    Dependencies m_deps;
    std::deque<Pending> m_queue;
    bool m_busy = false;
};

// The title of a script imported from a file: the title page's title (its first line), else the file
// name without its extension.
QString importedScriptTitle(const ImportResult& result, const QString& path);

} // namespace lumora
