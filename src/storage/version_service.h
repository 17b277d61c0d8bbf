#pragma once

#include "storage/record_access.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumora {

class ContentStore;

// Retention of old snapshots beyond MAX_VERSIONS_PER_SCRIPT.
inline constexpr int DAILY_RETENTION_DAYS = 30;
inline constexpr int WEEKLY_RETENTION_DAYS = 365;

// Words of a serialised editor document: the `text` of every node under `root`, depth-first, joined
// with blanks, trimmed and split at white space. A text that does not parse counts 0. Read in one pass
// without building the document.
int countDocumentWords(const QString& documentJson);

// What goes into a snapshot besides the document text.
struct VersionOptions {
    std::optional<QString> title; // "Version <n>" when absent or empty
    std::optional<QString> cursorPosition;
    QString createdBy;            // "unknown" when empty
    bool isAutoSave = false;
    std::optional<qint64> sceneCount;
    std::optional<qint64> characterCount;
    std::optional<qint64> wordCount;
};

// A stored snapshot (content as stored, possibly compressed), or why there is none.
struct VersionResult {
    bool success = false;
    QString error;
    std::optional<Record> version;
};

struct RestoreResult {
    bool success = false;
    QString error;
    QString title;                         // of the restored version
    QString content;                       // the document text to load into the editor
    std::optional<QString> cursorPosition; // the version's, when it has one
    std::optional<Record> backup;          // the snapshot taken before restoring
};

struct VersionChangeResult {
    bool success = false;
    QString error;
};

struct PruneResult {
    bool success = false;
    QString error;
    QStringList removedIds; // newest first
};

// The `script_versions` collection: numbered snapshots of a script's document. Every operation catches
// its own errors, logs them and reports them in its result; none throws. Used on the UI thread.
class VersionService {
public:
    VersionService(RecordAccess access, ContentStore& content);

    // The highest versionNumber of the script plus one; 1 when it has none or the read fails.
    int nextVersionNumber(const QString& scriptId) const;

    // Stores a snapshot through saveDocument with id "version-<scriptId>-<n>-<now>", the content
    // compressed when that pays. Logs with the "DB Service" tag.
    VersionResult createScriptVersion(const QString& scriptId, const QString& content, const VersionOptions& options);

    // A snapshot taken by hand (isAutoSave is forced off); needs a script and non-empty content.
    VersionResult createSnapshot(const QString& scriptId, const QString& content, VersionOptions options);

    // The script's snapshots, newest createdAt first (then highest number), content as stored.
    std::vector<Record> listVersions(const QString& scriptId) const;
    // One snapshot with its content decompressed; nothing when absent or when the content does not decode.
    std::optional<Record> loadVersion(const QString& versionId) const;

    // Takes a manual "Autosave" snapshot of currentContent first when backup is wanted and there is
    // content, then writes the version's text into the script record through the content store and
    // forgets the store's cached forms of the script. The caller loads result.content into the editor.
    // A failed backup stops the restore before anything is overwritten.
    RestoreResult restoreVersion(const QString& scriptId, const QString& versionId, const QString& currentContent,
                                 const VersionOptions& backupOptions = {}, bool createBackup = true);

    // Removes the snapshot and queues the remote delete.
    VersionChangeResult deleteVersion(const QString& versionId);
    // Sets the title (pending) and queues an update of `id` and `title`. A blank title is refused.
    VersionChangeResult renameVersion(const QString& versionId, const QString& title);

    // Beyond the newest MAX_VERSIONS_PER_SCRIPT: keeps the first snapshot of each UTC day younger than
    // DAILY_RETENTION_DAYS and the first of each week (named by its Sunday) younger than
    // WEEKLY_RETENTION_DAYS; removes the rest locally only, since the backend keeps its own copies.
    PruneResult pruneVersions(const QString& scriptId);

private:
    mutable RecordAccess m_access;
    ContentStore& m_content;
};

} // namespace lumora
