/*
 * Sets up the record services for tests so that they work on the same database, writer, queue and
 * clock. Tests seed rows with the put helpers, act through the services, and read results back
 * with stored() or as short string lists from idsOf() and queuedSummary(), which are easy to
 * compare. The seeding helpers use upsert, so a second call with the same id replaces the row.
 */
#pragma once

#include "storage/content_store.h"
#include "storage/entity_service.h"
#include "storage/local_db_fixture.h"
#include "storage/note_service.h"
#include "storage/preferences_service.h"
#include "storage/project_service.h"
#include "storage/record_access.h"
#include "storage/scene_service.h"
#include "storage/script_metadata_service.h"
#include "storage/script_service.h"
#include "storage/trash_service.h"

#include <algorithm>

namespace lumora::test {

inline const QString GUEST_ID = QStringLiteral("user-0a0a0a0a-aaa");

// Every record service over one real database in a temporary folder, on virtual time. The guest is
// GUEST_ID.
class RecordServicesFixture : public LocalDbFixture {
public:
    // Members are built in the order they are declared, after those of the base class. Since
    // access uses the base members, and the services below use access and content, these two must
    // stay first.
    RecordAccess access{*db, writer, queue, scheduler};
    ContentStore content{writer, scheduler};
    // The service learns who the guest is through this function, so tests can choose a fixed id.
    ProjectService projects{access, [](const QString& id) { return id == GUEST_ID; }};
    ScriptService scripts{access, content};
    SceneService scenes{access};
    // One class serves characters, locations and props, and the kind tells them apart.
    EntityService characters{access, EntityService::Kind::Character};
    EntityService locations{access, EntityService::Kind::Location};
    EntityService props{access, EntityService::Kind::Prop};
    NoteService notes{access};
    ScriptMetadataService metadata{access};
    PreferencesService preferences{access};
    TrashService trash{access, content};

    // Records written straight into the database (no queue item), as if stored long ago.
    void putProject(const QString& id, const QString& name, bool isPrivate, const QString& userId,
                    std::optional<qint64> deletedAt = std::nullopt)
    {
        // Starting from projectRecord supplies the required fields. deletedAt is set only when
        // given, and a record that has it counts as being in the trash.
        Record r = projectRecord(id, userId);
        r["name"] = name;
        r["isPrivate"] = isPrivate;
        if (deletedAt)
            r["deletedAt"] = *deletedAt;
        db->upsert(Collection::Projects, r);
    }

    void putScript(const QString& id, const QString& title, const QString& projectId,
                   std::optional<qint64> deletedAt = std::nullopt)
    {
        Record r = scriptRecord(id, projectId);
        r["title"] = title;
        if (deletedAt)
            r["deletedAt"] = *deletedAt;
        db->upsert(Collection::Scripts, r);
    }

    void putScene(const QString& id, const QString& scriptId, int documentOrder, const QStringList& characterIds = {})
    {
        // The number is one more than the document order, so an order of 4 gives number 5. The id
        // is part of the title to keep titles distinct.
        Record r{{"id", id}, {"number", documentOrder + 1}, {"title", "INT. ROOM " + id}, {"documentOrder", documentOrder},
                 {"scriptId", scriptId}, {"syncStatus", "synced"}, {"localModifiedAt", 1}};
        // With no characters the field is left out, not stored as an empty array, so tests also
        // cover scenes that lack it.
        if (!characterIds.isEmpty()) {
            r["characterIds"] = Record::array();
            for (const QString& c : characterIds)
                r["characterIds"].push_back(c);
        }
        db->upsert(Collection::Scenes, r);
    }

    void putEntity(const QString& collection, const QString& id, const QString& name, const QString& scriptId)
    {
        db->upsert(collection, Record{{"id", id}, {"name", name}, {"scriptId", scriptId}, {"syncStatus", "synced"},
                                      {"localModifiedAt", 1}});
    }

    std::optional<Record> stored(const QString& collection, const QString& id) const
    {
        return db->findById(collection, id);
    }

    // Keeps the order of the records, so comparing the ids checks sorting as well as membership.
    static QStringList idsOf(const std::vector<Record>& records)
    {
        QStringList ids;
        for (const Record& r : records)
            ids.append(recordId(r));
        return ids;
    }

    // The queued items as "<operation> <collection>/<id>", oldest first.
    QStringList queuedSummary()
    {
        // Reading through flushedItems() writes out the buffer first, so recent changes are
        // included, for example as "create projects/project-1".
        QStringList lines;
        for (const SyncQueueItem& item : flushedItems())
            lines.append(syncOperationName(item.operation) + QLatin1Char(' ') + item.collectionName + QLatin1Char('/')
                         + item.documentId);
        return lines;
    }
};

} // namespace lumora::test
