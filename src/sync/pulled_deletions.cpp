/*
 * Applies a list of rows deleted on the backend to the local database, or puts a row back when a
 * newer local change beats its deletion. deletionsOf() checks and orders the list; apply() then
 * takes one entry at a time, and a row ends in remove() or keep(). The order matters because a
 * script decides for the rows it owns, and m_keptKeys carries that decision to those rows' own
 * entries later in the list. One object therefore has to see the whole list.
 */
#include "sync/pulled_deletions.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/sync_queue_item.h"
#include "sync/sync_columns.h"

#include <algorithm>

namespace lumora {

namespace {
const QString kSync = QStringLiteral("Sync");


// The separator keeps pairs apart: without it "ab" + "c" and "a" + "bc" would give the same key.
QString keyOf(const QString& collection, const QString& id)
{
    return collection + QChar(0x1f) + id;
}

// A record that is neither pending nor in conflict loses to the deletion whatever its time. The
// comparison is strict: against a deletion at 1000, a change at 1000 loses and one at 1001 wins.
bool changedAfter(const Record& record, qint64 deletedAt)
{
    const QString status = stringField(record, "syncStatus");
    if (status != QLatin1String(SyncStatus::Pending) && status != QLatin1String(SyncStatus::Conflict))
        return false;
    return intField(record, "localModifiedAt") > deletedAt;
}
} // namespace

std::vector<PulledDeletion> deletionsOf(const nlohmann::json& answer)
{
    std::vector<PulledDeletion> deletions;
    // find() on a json value that is not an object gives end(), so an answer of another shape
    // yields an empty list.
    const auto list = answer.find(DELETIONS_KEY);
    if (list == answer.end() || !list->is_array())
        return deletions;
    for (const auto& entry : *list) {
        // The types are checked first because get<>() throws on a mismatch, and one bad entry
        // would then lose the whole list.
        const bool wellFormed = entry.is_object() && entry.contains("table") && entry["table"].is_string()
                                && entry.contains("id") && entry["id"].is_string() && entry.contains("deleted_at")
                                && entry["deleted_at"].is_number_integer();
        const QString table = wellFormed ? QString::fromStdString(entry["table"].get<std::string>()) : QString();
        if (!wellFormed || !isSyncedCollection(table) || entry["id"].get<std::string>().empty()) {
            log::warn(kSync, QStringLiteral("Skipping malformed deletion: ") + QString::fromStdString(entry.dump()).left(200));
            continue;
        }
        deletions.push_back({table, QString::fromStdString(entry["id"].get<std::string>()), entry["deleted_at"].get<qint64>()});
    }
    const auto rank = [](const PulledDeletion& d) {
        return d.table == Collection::Projects ? 0 : d.table == Collection::Scripts ? 1 : 2;
    };
    // Stable, so entries of equal rank keep their order: notes, scripts, projects becomes
    // projects, scripts, notes.
    std::stable_sort(deletions.begin(), deletions.end(),
                     [&](const PulledDeletion& x, const PulledDeletion& y) { return rank(x) < rank(y); });
    return deletions;
}

void PulledDeletions::apply(const PulledDeletion& deletion)
{
    // A row's own deletion may be later than the one its script survived, so comparing times again
    // could remove it; the key prevents that.
    if (m_keptKeys.contains(keyOf(deletion.table, deletion.id)))
        return;
    if (deletion.table == Collection::Scripts)
        applyToScript(deletion.id, deletion.deletedAt);
    else if (deletion.table == Collection::Projects)
        applyToProject(deletion.id, deletion.deletedAt);
    else
        applyToRecord(deletion.table, deletion.id, deletion.deletedAt);
}

std::vector<PulledDeletions::Requeue> PulledDeletions::takeRequeued()
{
    return std::exchange(m_requeued, {});
}

// Returns whether the script stays.
bool PulledDeletions::applyToScript(const QString& scriptId, qint64 deletedAt)
{
    const std::optional<Record> script = m_db.findById(Collection::Scripts, scriptId);
    // The pointers refer to the static list of scriptOwnedCollections(), which outlives this
    // vector.
    std::vector<std::pair<const QString*, Record>> owned;
    bool changed = script && changedAfter(*script, deletedAt);
    for (const QString& collection : scriptOwnedCollections()) {
        for (Record& r : m_db.find(collection, Selector().eq("scriptId", scriptId))) {
            changed = changed || changedAfter(r, deletedAt);
            owned.emplace_back(&collection, std::move(r));
        }
    }
    // Queue items can remain although no record does, so they are still dropped.
    if (!script && owned.empty()) {
        dropQueueItems(Collection::Scripts, scriptId);
        return false;
    }
    // One changed row is enough to keep the whole script, but only if the script record itself is
    // here; rows without it are removed below.
    if (changed && script) {
        // The backend lost the script's rows with it: all of them go back, not only the changed ones.
        keep(Collection::Scripts, *script, deletedAt);
        for (auto& [collection, record] : owned)
            keep(*collection, std::move(record), deletedAt);
        return true;
    }
    for (const auto& [collection, record] : owned)
        remove(*collection, recordId(record));
    remove(Collection::Scripts, scriptId);
    m_removedScripts << scriptId;
    return false;
}

void PulledDeletions::applyToProject(const QString& projectId, qint64 deletedAt)
{
    bool scriptKept = false;
    // applyToScript() stands first in the `||` so that it runs for each script; the other way
    // round, the first kept script would end the handling of the rest.
    for (const Record& script : m_db.find(Collection::Scripts, Selector().eq("projectId", projectId), Sort{{"id"}}))
        scriptKept = applyToScript(recordId(script), deletedAt) || scriptKept;
    const std::optional<Record> project = m_db.findById(Collection::Projects, projectId);
    // An unchanged project stays when one of its scripts does, since that script refers to it by
    // `projectId`.
    if (project && (scriptKept || changedAfter(*project, deletedAt)))
        keep(Collection::Projects, *project, deletedAt);
    else
        remove(Collection::Projects, projectId);
}

void PulledDeletions::applyToRecord(const QString& collection, const QString& id, qint64 deletedAt)
{
    const std::optional<Record> record = m_db.findById(collection, id);
    if (record && changedAfter(*record, deletedAt))
        keep(collection, *record, deletedAt);
    else
        remove(collection, id);
}

void PulledDeletions::remove(const QString& collection, const QString& id)
{
    // Counts rows that were really there; the queue items go either way.
    if (m_db.remove(collection, id))
        ++m_removed;
    dropQueueItems(collection, id);
}

// Gives the record the later of its own time and deletedAt + 1: with a deletion at 900, a change
// at 500 becomes 901 and one at 1200 stays 1200. A record in conflict becomes pending again.
void PulledDeletions::keep(const QString& collection, Record record, qint64 deletedAt)
{
    const QString id = recordId(record);
    log::info(kSync, QStringLiteral("Keeping %1/%2: changed here after its deletion on another device").arg(collection, id));
    // Later than the deletion, or the backend would let the deletion win over this copy.
    record["localModifiedAt"] = std::max(intField(record, "localModifiedAt"), deletedAt + 1);
    record["syncStatus"] = SyncStatus::Pending;
    m_db.upsert(collection, record);
    // The complete record put in m_requeued below takes the place of whatever was queued for it
    // before.
    dropQueueItems(collection, id);
    m_keptKeys.insert(keyOf(collection, id));
    m_requeued.push_back({collection, std::move(record)});
    ++m_kept;
}

void PulledDeletions::dropQueueItems(const QString& collection, const QString& id)
{
    // The queue is indexed once, at the first drop, and take() uses an entry up. Items queued
    // after that read are not found here.
    if (!m_queueItems) {
        m_queueItems.emplace();
        for (const Record& item : m_db.find(Collection::SyncQueue))
            (*m_queueItems)[keyOf(stringField(item, "collectionName"), stringField(item, "documentId"))] << recordId(item);
    }
    const QStringList items = m_queueItems->take(keyOf(collection, id));
    for (const QString& itemId : items)
        m_db.remove(Collection::SyncQueue, itemId);
}

} // namespace lumora
