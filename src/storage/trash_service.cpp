/*
 * Moves project and script records into the trash and back by setting or erasing `deletedAt`, and
 * deletes them for good along with the records that belong to a script. Soft deletes and restores
 * write to the database first and then queue the records as they were stored, so the sync payload
 * matches the local state. Permanent deletes go document by document through the writer instead,
 * and the project variant runs the script variant for each of its scripts. Standard exceptions end
 * in a log entry and a failed result, so callers must look at the return value.
 */
#include "storage/trash_service.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

namespace lumora {

namespace {

const QString kTag = QStringLiteral("DB Service");

// The collections whose records carry the `scriptId` of the script they belong to.
const QString* const kScriptOwnedCollections[] = {
    &Collection::Scenes, &Collection::Outlines, &Collection::Characters, &Collection::Locations,
    &Collection::Props,  &Collection::ScriptVersions, &Collection::Notes, &Collection::ScriptMetadata,
};

} // namespace

TrashService::TrashService(RecordAccess access, ContentStore& content) : m_access(access), m_content(content) {}

// Queues the whole record, not just the changed fields. It works on a copy, so a null added for
// the backend never gets into the caller's record.
void TrashService::queueUpdate(const QString& collection, const Record& record, bool clearDeletedAt)
{
    Record data = record;
    // A restored record has lost its `deletedAt` key, so its payload alone would not mention the
    // field. Soft deletes pass false because their record carries the new timestamp.
    if (clearDeletedAt)
        data["deletedAt"] = nullptr; // the backend clears the column only when told so
    m_access.queue.queue(collection, recordId(record), SyncOperation::Update, std::move(data));
}

void TrashService::logFailure(const QString& what, const std::exception& e)
{
    // An Error supplies its own message; other exceptions fall back to what(), read as UTF-8.
    const auto* error = dynamic_cast<const Error*>(&e);
    log::error(kTag, what + QLatin1Char(' ') + (error ? error->message() : QString::fromUtf8(e.what())));
}

bool TrashService::softDeleteProject(const QString& projectId)
{
    try {
        // Gives an unknown id its own warning. The test of `project` after the transaction covers
        // a record that disappears between the two.
        if (!m_access.db.findById(Collection::Projects, projectId)) {
            log::warn(kTag, QStringLiteral("Project %1 not found for soft delete").arg(projectId));
            return false;
        }
        // Read once, so the project and all its scripts carry the same deletion time.
        const qint64 now = m_access.clock.nowMs();
        const auto trash = [now](Record r) {
            r["deletedAt"] = now;
            records::markPending(r, now);
            return r;
        };
        // Declared outside the transaction, so the stored records are still at hand for queueing
        // once it is over.
        std::optional<Record> project;
        std::vector<Record> scripts;
        m_access.db.transaction([&] {
            project = m_access.db.modify(Collection::Projects, projectId, trash);
            // There is no filter on `deletedAt`, so a script already in the trash gets the new
            // time too. One trashed at 1000 whose project is trashed at 5000 ends up with 5000.
            for (const Record& s : m_access.db.find(Collection::Scripts, Selector().eq("projectId", projectId))) {
                // Only scripts that modify() returned are kept, so the queue and the logged count
                // leave out any that had vanished.
                if (std::optional<Record> stored = m_access.db.modify(Collection::Scripts, recordId(s), trash))
                    scripts.push_back(std::move(*stored));
            }
        });
        if (!project)
            return false; // removed in the meantime
        // Queueing waits until the transaction is through: if that throws, control goes to the
        // catch and no update is queued for a change that was not made.
        for (const Record& script : scripts)
            queueUpdate(Collection::Scripts, script, false);
        log::info(kTag, QStringLiteral("Soft deleted project %1 and %2 scripts").arg(projectId).arg(scripts.size()));
        queueUpdate(Collection::Projects, *project, false);
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error soft deleting project:"), e);
        return false;
    }
}

bool TrashService::restoreProject(const QString& projectId)
{
    try {
        if (!m_access.db.findById(Collection::Projects, projectId)) {
            log::warn(kTag, QStringLiteral("Project %1 not found for restore").arg(projectId));
            return false;
        }
        const qint64 now = m_access.clock.nowMs();
        // Erases the key instead of storing null; the null exists only in the sync payload that
        // queueUpdate builds.
        const auto restore = [now](Record r) {
            r.erase("deletedAt");
            records::markPending(r, now);
            return r;
        };
        std::optional<Record> project;
        std::vector<Record> scripts;
        m_access.db.transaction([&] {
            project = m_access.db.modify(Collection::Projects, projectId, restore);
            // Live scripts are passed over, as they would otherwise be marked pending and pushed
            // without a change. How a script got into the trash is not asked, so one deleted on
            // its own before the project comes back as well.
            const Selector trashed = Selector().eq("projectId", projectId).gt("deletedAt", 0);
            for (const Record& s : m_access.db.find(Collection::Scripts, trashed)) {
                if (std::optional<Record> stored = m_access.db.modify(Collection::Scripts, recordId(s), restore))
                    scripts.push_back(std::move(*stored));
            }
        });
        if (!project)
            return false;
        for (const Record& script : scripts)
            queueUpdate(Collection::Scripts, script, true);
        queueUpdate(Collection::Projects, *project, true);
        log::info(kTag, QStringLiteral("Restored project %1 and %2 scripts").arg(projectId).arg(scripts.size()));
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error restoring project:"), e);
        return false;
    }
}

bool TrashService::softDeleteScript(const QString& scriptId)
{
    try {
        const qint64 now = m_access.clock.nowMs();
        // One modify() serves as both lookup and change: an empty result means there is no such
        // script, so no separate check or explicit transaction is needed.
        const std::optional<Record> script = m_access.db.modify(Collection::Scripts, scriptId, [now](Record r) {
            r["deletedAt"] = now;
            records::markPending(r, now);
            return r;
        });
        if (!script) {
            log::warn(kTag, QStringLiteral("Script %1 not found for soft delete").arg(scriptId));
            return false;
        }
        log::info(kTag, QStringLiteral("Soft deleted script %1").arg(scriptId));
        queueUpdate(Collection::Scripts, *script, false);
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error soft deleting script:"), e);
        return false;
    }
}

RestoreScriptResult TrashService::restoreScript(const QString& scriptId, const QString& ownerUserId)
{
    RestoreScriptResult result;
    try {
        const std::optional<Record> found = m_access.db.findById(Collection::Scripts, scriptId);
        if (!found) {
            log::warn(kTag, QStringLiteral("Script %1 not found for restore").arg(scriptId));
            return result;
        }
        const QString projectId = stringField(*found, "projectId");
        const qint64 now = m_access.clock.nowMs();
        const auto restore = [now](Record r) {
            r.erase("deletedAt");
            records::markPending(r, now);
            return r;
        };
        std::optional<Record> restoredProject;
        std::optional<Record> recreatedProject;
        std::optional<Record> script;
        // The parent is looked up inside the transaction, so the choice rests on the state the
        // writes act on. A trashed parent is restored, a missing one is created, and a live one is
        // left untouched and not queued.
        m_access.db.transaction([&] {
            const std::optional<Record> parent = m_access.db.findById(Collection::Projects, projectId);
            if (parent && records::isTrashed(*parent)) {
                restoredProject = m_access.db.modify(Collection::Projects, projectId, restore);
            } else if (!parent) {
                // The stored id carries no readable name or owner, so the project comes back under a
                // plain name, owned by whoever restores it.
                Record project = Record::object();
                // Reusing the id keeps the script's `projectId` valid, so the script needs no new
                // parent reference.
                project["id"] = projectId;
                project["name"] = RESTORED_PROJECT_NAME;
                project["isPrivate"] = true;
                project["userId"] = ownerUserId;
                records::markPending(project, now);
                m_access.db.insert(Collection::Projects, project);
                recreatedProject = project;
            }
            script = m_access.db.modify(Collection::Scripts, scriptId, restore);
        });
        // The parent is queued ahead of the script that refers to it.
        if (restoredProject) {
            queueUpdate(Collection::Projects, *restoredProject, true);
            log::info(kTag, QStringLiteral("Also restored parent project %1").arg(projectId));
            result.restoredProjectId = projectId;
        }
        if (recreatedProject) {
            // The project was inserted anew, so it is pushed as a Create, and no null `deletedAt`
            // has to be sent.
            m_access.queue.queue(Collection::Projects, projectId, SyncOperation::Create, *recreatedProject);
            log::info(kTag, QStringLiteral("Recreated parent project %1 for script restoration").arg(projectId));
            result.recreatedProjectId = projectId;
        }
        // The script can vanish after the first lookup. `success` then stays false, yet the result
        // may still name a parent that was restored or recreated.
        if (!script)
            return result;
        log::info(kTag, QStringLiteral("Restored script %1").arg(scriptId));
        queueUpdate(Collection::Scripts, *script, true);
        result.success = true;
        return result;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error restoring script:"), e);
        // A new, empty result, because the parent ids may already be filled in when a later step
        // throws.
        return RestoreScriptResult{};
    }
}

bool TrashService::permanentlyDeleteScript(const QString& scriptId)
{
    try {
        // Everything that belongs to the script goes before the script itself: a failure half-way leaves the
        // script in the trash, where deleting it again finishes the job.
        std::vector<std::pair<const QString*, QString>> owned;
        // All ids are gathered before the first delete, so a failing query leaves every record in
        // place.
        for (const QString* collection : kScriptOwnedCollections) {
            for (const Record& r : m_access.db.find(*collection, Selector().eq("scriptId", scriptId)))
                owned.emplace_back(collection, recordId(r));
        }
        for (const auto& [collection, id] : owned)
            m_access.writer.deleteDocument(*collection, id);
        m_access.writer.deleteDocument(Collection::Scripts, scriptId);
        // Done after the record is gone, so cached content cannot go on answering for a deleted
        // script.
        m_content.invalidate(scriptId);
        log::info(kTag, QStringLiteral("Permanently deleted script %1").arg(scriptId));
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error permanently deleting script:"), e);
        return false;
    }
}

bool TrashService::permanentlyDeleteProject(const QString& projectId)
{
    try {
        // Takes live and trashed scripts alike. The sort gives repeated attempts the same order.
        const std::vector<Record> scripts =
            m_access.db.find(Collection::Scripts, Selector().eq("projectId", projectId), Sort{{"id"}});
        for (const Record& script : scripts) {
            // Stops at the first script that fails and keeps the project, so a new call can find
            // the remaining scripts. If the second of three fails, the first is gone while the
            // third and the project are untouched. The cause has already been logged by
            // permanentlyDeleteScript.
            if (!permanentlyDeleteScript(recordId(script)))
                return false;
        }
        m_access.writer.deleteDocument(Collection::Projects, projectId);
        log::info(kTag, QStringLiteral("Permanently deleted project %1 and %2 scripts").arg(projectId).arg(scripts.size()));
        return true;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error permanently deleting project:"), e);
        return false;
    }
}

} // namespace lumora
