#pragma once

#include "storage/record_access.h"

#include <QString>

namespace lumora {

class ContentStore;

struct RestoreScriptResult {
    bool success = false;
    QString restoredProjectId;  // the parent project came out of the trash with the script
    QString recreatedProjectId; // the parent project no longer existed and was created again
};

// Moving projects and scripts to the trash (a `deletedAt` on the record), back out of it, and removing
// them for good with everything that belongs to a script. Each operation is one transaction; its pushes
// are queued once it has committed. Failures are logged and answered with false, never thrown.
class TrashService {
public:
    static inline const QString RESTORED_PROJECT_NAME = QStringLiteral("Restored Project");

    TrashService(RecordAccess access, ContentStore& content);

    // The project and every one of its scripts (trashed or not) get deletedAt now.
    bool softDeleteProject(const QString& projectId);
    // The project and each of its trashed scripts leave the trash.
    bool restoreProject(const QString& projectId);
    bool permanentlyDeleteProject(const QString& projectId);

    bool softDeleteScript(const QString& scriptId);
    // The script leaves the trash; a trashed parent project leaves it too (without its other scripts), a
    // missing one is created again as a private project named RESTORED_PROJECT_NAME owned by ownerUserId.
    RestoreScriptResult restoreScript(const QString& scriptId, const QString& ownerUserId);
    // Removes the script's scenes, outlines, characters, locations, props, versions, notes and title page,
    // then the script; each removal queues a remote delete.
    bool permanentlyDeleteScript(const QString& scriptId);

private:
    void queueUpdate(const QString& collection, const Record& record, bool clearDeletedAt);
    void logFailure(const QString& what, const std::exception& e);

    RecordAccess m_access;
    ContentStore& m_content;
};

} // namespace lumora
