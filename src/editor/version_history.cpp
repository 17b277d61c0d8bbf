/*
 * Sends each snapshot action to the version service first and mirrors in the store only what the
 * service reports as done, so the loaded list follows the records. The open script's id, text and
 * cursor are read from the store, which also holds the busy flags raised around creating and
 * restoring. Both of those fill in a snapshot's author, cursor and counts through one shared
 * helper.
 */
#include "editor/version_history.h"

#include "editor/script_store.h"
#include "storage/version_service.h"

namespace lumora {

VersionHistory::VersionHistory(VersionService& service, ScriptStore& store, std::function<QString()> currentUserId)
    : m_service(service), m_store(store), m_currentUserId(std::move(currentUserId))
{
}

QString VersionHistory::currentUser() const
{
    // Calling an empty std::function would throw, so a missing callback yields an empty id.
    return m_currentUserId ? m_currentUserId() : QString();
}

int VersionHistory::sceneCount(const ScriptStore& store)
{
    return int(store.scenes().size());
}

int VersionHistory::characterCount(const ScriptStore& store)
{
    return int(store.characters().size());
}

void VersionHistory::loadVersions(const QString& scriptId)
{
    // An empty id clears the list without asking the service.
    m_store.setScriptVersions(scriptId.isEmpty() ? std::vector<Record>{} : m_service.listVersions(scriptId));
}

VersionOptions VersionHistory::snapshotOptions(const QString& content) const
{
    VersionOptions options;
    options.cursorPosition = m_store.cursorPosition();
    options.createdBy = currentUser();
    options.sceneCount = sceneCount(m_store);
    options.characterCount = characterCount(m_store);
    // Words are counted in the text passed in, while scenes and characters come from the store's
    // lists.
    options.wordCount = countDocumentWords(content);
    return options;
}

std::optional<Record> VersionHistory::createSnapshot(const std::optional<QString>& title)
{
    const QString scriptId = m_store.activeScriptId().value_or(QString());
    const QString content = m_store.editorContent().value_or(QString());
    VersionOptions options = snapshotOptions(content);
    // "  Draft 2 " is stored as "Draft 2"; a title of spaces alone leaves the option unset.
    if (title && !title->trimmed().isEmpty())
        options.title = title->trimmed();
    m_store.setIsCreatingVersion(true);
    const VersionResult result = m_service.createSnapshot(scriptId, content, options);
    // Compared again after the call: the snapshot joins the list only if its script is still the
    // active one. With no script open the comparison is false.
    if (result.success && m_store.activeScriptId() == scriptId)
        m_store.addScriptVersion(*result.version);
    m_store.setIsCreatingVersion(false);
    return result.success ? result.version : std::nullopt;
}

bool VersionHistory::restoreVersion(const QString& versionId, bool backup)
{
    const QString scriptId = m_store.activeScriptId().value_or(QString());
    // Raised first: the editor then writes what it still holds back, and the backup takes that text.
    m_store.setIsRestoringVersion(true);
    const QString current = m_store.editorContent().value_or(QString());
    const RestoreResult result = m_service.restoreVersion(scriptId, versionId, current, snapshotOptions(current), backup);
    // Listed before success is checked, since a backup that was made stays even if the restore
    // fails.
    if (result.backup)
        m_store.addScriptVersion(*result.backup);
    if (result.success) {
        m_store.setEditorContent(result.content);
        if (result.cursorPosition)
            m_store.setCursorPosition(result.cursorPosition);
        // The editor reloads from the import; the reload is then written back like any edit.
        m_store.setImportContent(result.content);
    }
    m_store.setIsRestoringVersion(false);
    return result.success;
}

bool VersionHistory::deleteVersion(const QString& versionId)
{
    if (!m_service.deleteVersion(versionId).success)
        return false;
    // Reached only after the service succeeded, so a failed delete keeps its entry listed.
    m_store.removeScriptVersions({versionId});
    return true;
}

bool VersionHistory::renameVersion(const QString& versionId, const QString& title)
{
    if (!m_service.renameVersion(versionId, title).success)
        return false;
    m_store.renameScriptVersion(versionId, title);
    return true;
}

} // namespace lumora
