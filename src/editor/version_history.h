#pragma once

#include "storage/record.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class ScriptStore;
class VersionService;
struct VersionOptions;

// The version actions of the open script, as the history panel calls them: each keeps the snapshots
// loaded in ScriptStore and its flags (isCreatingVersion, isRestoringVersion) in step with the records.
// Failures are logged by the version service and reported as nothing or false. UI thread only.
class VersionHistory {
public:
    // currentUserId names the author of a snapshot ("unknown" when it answers empty).
    VersionHistory(VersionService& service, ScriptStore& store, std::function<QString()> currentUserId = {});

    // Loads the script's snapshots into the store, newest first.
    void loadVersions(const QString& scriptId);

    // A manual snapshot of the open script's content; an empty or missing title gives "Version <n>".
    std::optional<Record> createSnapshot(const std::optional<QString>& title = std::nullopt);
    // Takes a manual "Autosave" snapshot first when backup is set and there is content, then writes the
    // version's text to the script and reloads the editor with it.
    bool restoreVersion(const QString& versionId, bool backup = true);
    bool deleteVersion(const QString& versionId);
    bool renameVersion(const QString& versionId, const QString& title);

    // The counts stored with a snapshot of the open script.
    static int sceneCount(const ScriptStore& store);
    static int characterCount(const ScriptStore& store);

private:
    QString currentUser() const;
    // Cursor, author and counts of the open script for a snapshot of content.
    VersionOptions snapshotOptions(const QString& content) const;

    VersionService& m_service;
    ScriptStore& m_store;
    std::function<QString()> m_currentUserId;
};

} // namespace lumora
