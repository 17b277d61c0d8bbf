/*
 * Turns files handed to the program into new scripts, one at a time. open queues a file, and
 * openNext takes the front one whenever m_busy is clear. importAsNewScript reads it, creates a
 * script and asks the loader to open that script; the loader's callback puts the content in, and
 * finish then clears m_busy and starts the next file. A refused file never reaches finish:
 * openNext itself clears m_busy and emits opened with an empty id.
 */
#include "app/script_file_opener.h"

#include "app/launch_request.h"
#include "common/error.h"
#include "common/log.h"
#include "editor/script_store.h"
#include "formats/fdx_reader.h"
#include "formats/fountain_import.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Launch");

QString openText(const char* key)
{
    return i18n::text(QStringLiteral("desktop.open"), QString::fromLatin1(key));
}

// A Fountain file is text: NUL bytes near its start (where every binary format has them) mean some
// other file under the wrong name.
bool looksLikeText(const QString& path)
{
    QFile file(path);
    // peek looks at no more than the first 8192 bytes. An empty file passes; one that cannot be
    // opened counts as not being text.
    return file.open(QIODevice::ReadOnly) && !file.peek(8192).contains('\0');
}

} // namespace

QString importedScriptTitle(const ImportResult& result, const QString& path)
{
    if (result.titlePage) {
        // "Night Train\nA Screenplay" gives "Night Train". A blank first line falls through to the
        // file name, even if later lines have text.
        const QString title = result.titlePage->title.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!title.isEmpty())
            return title;
    }
    // Only the last extension is dropped, so "draft.v2.fdx" gives "draft.v2". A file named just
    // ".fountain" has an empty base and keeps its full name.
    const QString base = QFileInfo(path).completeBaseName().trimmed();
    return base.isEmpty() ? QFileInfo(path).fileName() : base;
}

ScriptFileOpener::ScriptFileOpener(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

void ScriptFileOpener::open(Format format, const QString& path)
{
    m_queue.push_back({format, path});
    if (!m_busy)
        openNext();
}

void ScriptFileOpener::openNext()
{
    // A refused file clears m_busy and the loop goes on to the next; an import under way leaves it
    // set, which ends the loop until finish calls openNext again.
    while (!m_queue.empty() && !m_busy) {
        const Pending file = m_queue.front();
        m_queue.pop_front();
        // Has to be set before the import begins: the loader's callback may run before
        // importAsNewScript returns, and finish clears the flag.
        m_busy = true;
        if (importAsNewScript(file).isEmpty()) {
            m_busy = false;
            Q_EMIT opened(file.path, {});
        }
    }
}

ImportResult ScriptFileOpener::readFile(const Pending& file) const
{
    if (const QString problem = openFileProblem(file.path); !problem.isEmpty())
        return ImportResult{false, {}, problem, std::nullopt, {}};
    if (file.format == Format::Fountain && !looksLikeText(file.path))
        return ImportResult{false, {}, openText("notText"), std::nullopt, {}};
    return file.format == Format::Fountain ? importFountainFile(file.path) : importFdxFile(file.path);
}

QString ScriptFileOpener::importAsNewScript(const Pending& file)
{
    ImportResult result;
    try {
        result = readFile(file);
    } catch (const std::exception& e) {
        // An exception becomes a failed result, so that it is refused in the same place as a file
        // the reader rejected.
        result = ImportResult{false, {}, QString::fromUtf8(e.what()), std::nullopt, {}};
    }
    // Refusing comes before createScript, so an unusable file leaves no empty script in the tree.
    if (!result.success || result.content.isEmpty()) {
        refuse(file.path, result.error.isEmpty() ? i18n::text(QStringLiteral("scriptToolbar"), QStringLiteral("import.error"))
                                                 : result.error);
        return {};
    }
    const QString title = importedScriptTitle(result, file.path);
    QString scriptId;
    try {
        scriptId = m_deps.projects.createScript(title, targetProject());
    } catch (const Error& e) {
        refuse(file.path, e.message());
        return {};
    }
    log::info(kTag, QStringLiteral("Importing %1 as the new script %2").arg(file.path, scriptId));
    m_deps.loader.openScript(scriptId, [this, file, scriptId, result, title](const ScriptLoadResult& load) {
        // The active script is compared as well, because the content goes into whichever script is
        // open; if the writer has moved to another one, that one must not be overwritten.
        if (load.success && m_deps.scripts.activeScriptId() == scriptId) {
            // The editor takes the file as a whole new state; its change handling derives and saves.
            m_deps.scripts.setEditorContent(result.content);
            m_deps.scripts.setImportContent(result.content);
            if (!result.comments.empty() && m_deps.addImportedComments)
                m_deps.addImportedComments(result.comments);
            if (result.titlePage && m_deps.replaceTitlePage && !m_deps.replaceTitlePage(*result.titlePage))
                log::error(kTag, QStringLiteral("The title page of %1 could not be stored").arg(file.path));
            log::info(kTag, QStringLiteral("Opened %1 as the new script %2").arg(file.path, scriptId));
            m_deps.notifier.success(openText("imported").arg(title));
        } else {
            // The script exists, empty; the writer sees it in the tree and can import into it again.
            log::error(kTag, QStringLiteral("The new script %1 could not be opened: %2").arg(scriptId, load.error));
            m_deps.notifier.error(i18n::text(QStringLiteral("scriptToolbar"), QStringLiteral("import.error")));
        }
        // Runs after success and failure alike; otherwise m_busy would stay set and the queue
        // would stand still.
        finish(file, scriptId);
    });
    return scriptId;
}

QString ScriptFileOpener::targetProject()
{
    // When the open script's project is not found, the file goes to the "Imported" project, just
    // as if no script were open.
    if (const std::optional<QString>& open = m_deps.scripts.activeScriptId()) {
        if (std::optional<QString> project = m_deps.projects.projectOfScript(*open))
            return *project;
    }
    // One "Imported" project gathers what is opened while no script is: a second file joins the first.
    for (const ProjectNode& project : m_deps.projects.privateProjects()) {
        if (project.name == IMPORTED_PROJECT_NAME)
            return project.id;
    }
    return m_deps.projects.createProject(IMPORTED_PROJECT_NAME, true, m_deps.userId ? m_deps.userId() : QString());
}

void ScriptFileOpener::finish(const Pending& file, const QString& scriptId)
{
    // Cleared before the signal, so a slot that calls open can start its file at once; the
    // openNext below then finds m_busy set again or takes what is left.
    m_busy = false;
    Q_EMIT opened(file.path, scriptId);
    openNext();
}

void ScriptFileOpener::refuse(const QString& path, const QString& reason)
{
    reportUnopenedFile(m_deps.notifier, path, reason);
}

} // namespace lumora
