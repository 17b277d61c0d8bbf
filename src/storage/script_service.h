#pragma once

#include "storage/record_access.h"
#include "storage/tree_summaries.h"

#include <optional>
#include <vector>

namespace lumora {

class ContentStore;

// A script record read for the editor, or why it could not be read.
struct ScriptReadResult {
    std::optional<Record> script; // content decompressed
    QString error;                // set when the record exists but its text could not be read
};

// The `scripts` collection; texts go through the content store. Reads never throw (they log and return
// empty); saves throw lumora::Error.
class ScriptService {
public:
    ScriptService(RecordAccess access, ContentStore& content);

    // Throws "Script ID is required" or the save's failure.
    void saveScript(const Record& script);

    // Scripts of the project that are not in the trash, by id.
    std::vector<Record> listScripts(const QString& projectId) const;
    // The scripts of all these projects that are not in the trash, without their text, by id within each
    // project: what a listing shows, read in a few queries instead of one per project.
    std::vector<ScriptSummary> listScriptSummaries(const QStringList& projectIds) const;
    // Including the trashed ones, by id.
    std::vector<Record> listAllScripts(const QString& projectId) const;
    // The record with its content decompressed; nothing when absent or unreadable.
    std::optional<Record> loadScript(const QString& id) const;
    // As loadScript, telling an unreadable text apart from a missing record.
    ScriptReadResult readScript(const QString& id) const;
    // Every script in the trash, of any project and owner, by id.
    std::vector<Record> listTrashedScripts() const;
    // As loadScript, but nothing (warning "Script <id> is not in trash") for a script not in the trash.
    std::optional<Record> loadTrashedScript(const QString& id) const;

    // isFavorite := flag; false when the script does not exist or the write fails.
    bool setFavorite(const QString& scriptId, bool isFavorite);

    ContentStore& contentStore() { return m_content; }

private:
    std::optional<Record> decompressed(Record script, const QString& errorMessage) const;

    mutable RecordAccess m_access;
    ContentStore& m_content;
};

} // namespace lumora
