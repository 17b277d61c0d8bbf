/*
 * Moves the local data of earlier users to a newly signed-in account. transferDataOwnership does
 * all record changes in one database transaction, re-keying other accounts' projects first, then
 * re-owning projects, versions and guest notes through reown and copying preferences. The changed
 * projects are collected on the way and put in the sync queue only after the transaction has
 * succeeded.
 */
#include "sync/ownership_transfer.h"

#include "common/clock.h"
#include "common/log.h"
#include "storage/database.h"
#include "storage/record.h"
#include "storage/record_access.h"
#include "storage/sync_queue.h"
#include "sync/account_rekey.h"

namespace lumora {

namespace {
const QString kDbService = QStringLiteral("DB Service");

// What a new account's preferences take over from the record found.
constexpr const char* kCarriedPreferences[] = {
    "openProjectIds",     "openScriptIds",      "openSceneIds",     "openCharacterIds",
    "openLocationIds",    "openPropIds",        "privateSectionOpen", "publicSectionOpen",
    "showMainSidebar",    "showSceneSidebar",   "mainSidebarWidth", "sceneSidebarWidth",
    "activeScriptId",
};

// Re-owns every record of the collection whose `field` differs from (or, with onlyFrom, equals) the
// given id; returns the changed records.
std::vector<Record> reown(Database& db, const QString& collection, const char* field, const QString& newUserId,
                          const QString& onlyFrom, qint64 now, const std::function<void(Record&)>& also = {})
{
    std::vector<Record> changed;
    for (Record record : db.find(collection)) {
        const QString owner = stringField(record, field);
        // Records already owned by the new account are skipped, so they are not marked pending
        // again. An empty onlyFrom takes in every other owner, which is why the notes call must be
        // left out when there is no guest id. With onlyFrom "g", records of "g" change and those
        // of "c" stay.
        if (owner == newUserId || (!onlyFrom.isEmpty() && owner != onlyFrom))
            continue;
        record[field] = newUserId;
        // Runs before the record is marked and stored, so what it sets is saved by the same
        // upsert.
        if (also)
            also(record);
        records::markPending(record, now);
        db.upsert(collection, record);
        changed.push_back(std::move(record));
    }
    return changed;
}

// Gives the account a preferences record under its own id, unless it has one, which is left
// untouched.
void carryPreferences(Database& db, const QString& newUserId, qint64 now)
{
    const QString ownId = QStringLiteral("prefs-") + newUserId;
    if (db.findById(Collection::UserPreferences, ownId)) {
        log::info(kDbService, QStringLiteral("User already has preferences, keeping existing"));
        return;
    }
    const std::vector<Record> all = db.find(Collection::UserPreferences);
    if (all.empty())
        return;
    Record prefs{{"id", ownId}, {"userId", newUserId}};
    // Takes only the first record found and only the listed fields it has; absent ones stay
    // absent, and the source record is not changed.
    for (const char* field : kCarriedPreferences)
        if (all.front().contains(field))
            prefs[field] = all.front()[field];
    records::markPending(prefs, now);
    db.upsert(Collection::UserPreferences, prefs);
    log::info(kDbService, QStringLiteral("Created user preferences from existing"));
}
} // namespace

OwnershipTransferResult transferDataOwnership(Database& db, SyncQueue& queue, const Clock& clock,
                                              const QString& newUserId, const QString& guestId,
                                              const QString& newUserName)
{
    log::info(kDbService, QStringLiteral("Transferring ALL local data to account ") + newUserId);
    OwnershipTransferResult result;
    std::vector<Record> projects;
    try {
        db.transaction([&] {
            // Read once, so everything changed by this hand-over carries the same time.
            const qint64 now = clock.nowMs();
            // Must come before the projects are re-owned: after that every project names newUserId
            // and its former owner can no longer be told from userId.
            result.renamedIds = rekeyOtherAccountsProjects(db, newUserId, now);
            projects = reown(db, Collection::Projects, "userId", newUserId, QString(), now);
            result.transferredVersions = int(reown(db, Collection::ScriptVersions, "createdBy", newUserId, QString(), now).size());
            // Only what the guest wrote: another account's notes stay theirs.
            if (!guestId.isEmpty())
                result.transferredNotes = int(reown(db, Collection::Notes, "createdBy", newUserId, guestId, now,
                                                    [&](Record& note) { note["createdByName"] = newUserName; })
                                                  .size());
            carryPreferences(db, newUserId, now);
        });
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        log::error(kDbService, QStringLiteral("Error transferring data ownership: ") + message);
        // Builds a fresh result because the one above may already hold counts and renamed ids from
        // steps that were rolled back.
        return OwnershipTransferResult{false, 0, 0, 0, message, {}};
    }
    // Queued once the transaction holds: a rolled-back hand-over must leave no pushes behind.
    for (const Record& project : projects)
        queue.queue(Collection::Projects, recordId(project), SyncOperation::Update, project);
    result.success = true;
    result.transferredProjects = int(projects.size());
    log::info(kDbService, QStringLiteral("Data ownership transfer complete: %1 projects, %2 versions")
                              .arg(result.transferredProjects)
                              .arg(result.transferredVersions));
    return result;
}

} // namespace lumora
