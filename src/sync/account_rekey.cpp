/*
 * Gives new ids to projects that another owner has already pushed, and to what hangs below them. A
 * reading pass gathers the records and fills a map from old id to new id; the records are then
 * removed and inserted again with the references listed in kReferences translated through that
 * map. The map has to be complete before the first translation, because a parent and its children
 * refer to each other. Preferences and queue items follow last, and only if something moved. The
 * same ownership test tells callers beforehand whether a given script would move.
 */
#include "sync/account_rekey.h"

#include "common/ids.h"
#include "common/log.h"
#include "editor/entity_extraction.h"
#include "storage/database.h"
#include "storage/record.h"
#include "storage/record_access.h"
#include "sync/sync_columns.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace lumora {

namespace {
const QString kDbService = QStringLiteral("DB Service");


// Fields of each collection that hold ids of other records (single ids and lists).
const std::pair<const QString*, std::vector<const char*>> kReferences[] = {
    {&Collection::Projects, {"scriptIds"}},
    {&Collection::Scripts, {"projectId", "sceneIds", "characterIds", "locationIds", "propIds"}},
    {&Collection::Scenes, {"scriptId", "characterIds"}},
    {&Collection::Notes, {"scriptId", "sceneId"}},
    {&Collection::UserPreferences,
     {"openProjectIds", "openScriptIds", "openSceneIds", "openCharacterIds", "openLocationIds", "openPropIds",
      "activeScriptId"}},
};

// A record as it was read, still under its old id. The collection pointer is not owned, so the
// name it refers to must outlive the list that collect() returns.
struct Moved {
    const QString* collection;
    Record record;
};

// A project the backend holds under another account: pushed once (it has a remote time) by an owner
// that is not the new one. A guest never pushes, so the guest's projects never qualify.
bool heldByAnotherAccount(const Record& project, const QString& newUserId)
{
    // A project without an owner is never held by another account, even if it carries a remote
    // time.
    const QString owner = stringField(project, "userId");
    return !owner.isEmpty() && owner != newUserId && hasField(project, "remoteModifiedAt");
}

// Keeps the lowercase prefix in front of the first hyphen: "script-17" leads to
// generateId("script"). An id that starts with a digit has no such prefix and gets a plain UUID.
QString freshIdLike(const QString& oldId)
{
    static const QRegularExpression prefixed(QStringLiteral("^([a-z]+)-"));
    const QRegularExpressionMatch match = prefixed.match(oldId);
    return match.hasMatch() ? generateId(match.captured(1)) : uuidV4();
}

// Applies the id rule of the collection to the new script id and the record's own fields. A record
// that lacks a field its rule tests for falls through to a fresh id at the end.
QString newIdOf(const QString& collection, const Record& record, const QString& newScriptId)
{
    if (collection == Collection::ScriptMetadata)
        return QStringLiteral("metadata-") + newScriptId;
    if (collection == Collection::Scenes && hasField(record, "number") && hasField(record, "title"))
        return sceneEntityId(newScriptId, int(intField(record, "number")), stringField(record, "title"));
    if (collection == Collection::Outlines && hasField(record, "level") && hasField(record, "title"))
        return outlineEntityId(newScriptId, int(intField(record, "level")), stringField(record, "title"),
                               int(intField(record, "documentOrder")));
    if (collection == Collection::Characters && hasField(record, "name"))
        return characterEntityId(newScriptId, stringField(record, "name"));
    if (collection == Collection::Locations && hasField(record, "name"))
        return locationEntityId(newScriptId, stringField(record, "name"));
    return freshIdLike(recordId(record));
}

// Handles a single id and a list of ids alike. The look-up falls back on the present value, so
// references to records that do not move survive.
void repoint(Record& record, const char* field, const QHash<QString, QString>& ids)
{
    if (!record.contains(field))
        return;
    auto& value = record[field];
    if (value.is_string()) {
        value = ids.value(QString::fromStdString(value.get<std::string>()), QString::fromStdString(value.get<std::string>()));
    } else if (value.is_array()) {
        // With a map of a to b, the list [a, c] becomes [b, c]; items that are not strings are
        // skipped.
        for (auto& item : value)
            if (item.is_string())
                item = ids.value(QString::fromStdString(item.get<std::string>()), QString::fromStdString(item.get<std::string>()));
    }
}

void repointAll(const QString& collection, Record& record, const QHash<QString, QString>& ids)
{
    for (const auto& [refCollection, fields] : kReferences)
        if (*refCollection == collection)
            for (const char* field : fields)
                repoint(record, field, ids);
}

// Collects the records of the projects to move and gives each its new id.
std::vector<Moved> collect(Database& db, const QString& newUserId, QHash<QString, QString>& ids)
{
    std::vector<Moved> moved;
    // Ids handed out so far to script-owned records, across all projects and scripts of this run.
    QSet<QString> taken;
    for (Record project : db.find(Collection::Projects)) {
        if (!heldByAnotherAccount(project, newUserId))
            continue;
        ids.insert(recordId(project), freshIdLike(recordId(project)));
        for (Record script : db.find(Collection::Scripts, Selector().eq("projectId", recordId(project)))) {
            // Chosen before the script's rows are visited, since their derived ids are built from
            // it.
            const QString newScriptId = freshIdLike(recordId(script));
            ids.insert(recordId(script), newScriptId);
            for (const QString& collection : scriptOwnedCollections()) {
                for (Record owned : db.find(collection, Selector().eq("scriptId", recordId(script)))) {
                    QString newId = newIdOf(collection, owned, newScriptId);
                    // Two records that derive the same id (a repeated scene heading) cannot share it.
                    if (taken.contains(collection + newId))
                        newId = freshIdLike(recordId(owned));
                    // The collection name is part of the key, so equal ids in two different
                    // collections do not count as a clash.
                    taken.insert(collection + newId);
                    ids.insert(recordId(owned), newId);
                    moved.push_back({&collection, std::move(owned)});
                }
            }
            // The script is moved away only here, after its id has served every query for its
            // rows; the project below waits for its scripts in the same way.
            moved.push_back({&Collection::Scripts, std::move(script)});
        }
        moved.push_back({&Collection::Projects, std::move(project)});
    }
    return moved;
}

// Matches on documentId alone, whatever collection an item belongs to. By the time this runs the
// old ids are gone locally, so such an item has no record left to refer to.
void dropQueueItemsOf(Database& db, const QHash<QString, QString>& ids)
{
    for (const Record& item : db.find(Collection::SyncQueue))
        if (ids.contains(stringField(item, "documentId")))
            db.remove(Collection::SyncQueue, recordId(item));
}
} // namespace

// Goes by the project's owner and remote time; the script's own owner plays no part. A script or
// project that cannot be found gives false.
bool scriptMovesOnHandOver(const Database& db, const QString& scriptId, const QString& newUserId)
{
    try {
        const std::optional<Record> script = db.findById(Collection::Scripts, scriptId);
        const std::optional<Record> project =
            script ? db.findById(Collection::Projects, stringField(*script, "projectId")) : std::nullopt;
        return project && heldByAnotherAccount(*project, newUserId);
    } catch (const std::exception& e) {
        log::error(kDbService, QStringLiteral("Error reading script %1: %2").arg(scriptId, QString::fromUtf8(e.what())));
        return false;
    }
}

QHash<QString, QString> rekeyOtherAccountsProjects(Database& db, const QString& newUserId, qint64 now)
{
    QHash<QString, QString> ids;
    // Collecting only reads, so without a project to move the function ends before any write.
    const std::vector<Moved> moved = collect(db, newUserId, ids);
    if (moved.empty())
        return ids;
    // Parents first on insert, children first on removal, so that nothing points at a missing record
    // halfway (the order collect() produced is children first).
    for (const Moved& m : moved)
        db.remove(*m.collection, recordId(m.record));
    // For rows r1 and r2 of script s in project p, collect() yields r1, r2, s, p, and this loop
    // inserts p, s, r2, r1.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        Record record = it->record;
        // The look-up uses the old id that the copied record still carries; every collected record
        // has an entry in the map.
        record["id"] = ids.value(recordId(record));
        repointAll(*it->collection, record, ids);
        // heldByAnotherAccount() asks for this field, so a project inserted without it is not
        // picked up again by a later run.
        record.erase("remoteModifiedAt");
        records::markPending(record, now);
        db.insert(*it->collection, record);
    }
    for (Record prefs : db.find(Collection::UserPreferences)) {
        // The copy shows whether any id was replaced; untouched preferences are neither written
        // nor marked as pending.
        const Record before = prefs;
        repointAll(Collection::UserPreferences, prefs, ids);
        if (prefs == before)
            continue;
        // Only the new account's own preferences can be pushed now; another account's are refused by
        // the backend and come back from it when that account signs in again.
        if (stringField(prefs, "userId") == newUserId)
            records::markPending(prefs, now);
        db.upsert(Collection::UserPreferences, prefs);
    }
    dropQueueItemsOf(db, ids);
    log::info(kDbService, QStringLiteral("Gave %1 records of another account new ids").arg(moved.size()));
    return ids;
}

} // namespace lumora
