#pragma once

#include "common/scheduler.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"
#include "support/temp_home.h"

#include <memory>

namespace lumora::test {

// Valid records of the collections the tests use most, with every required field.
inline Record projectRecord(const QString& id, const QString& userId = QStringLiteral("user-1"))
{
    return Record{{"id", id}, {"name", "Project"}, {"isPrivate", true}, {"userId", userId},
                  {"syncStatus", "synced"}, {"localModifiedAt", 1}};
}

inline Record scriptRecord(const QString& id, const QString& projectId = QStringLiteral("project-1"))
{
    return Record{{"id", id}, {"title", "Title"}, {"projectId", projectId}, {"syncStatus", "synced"},
                  {"localModifiedAt", 1}};
}

inline Record noteRecord(const QString& id, const QString& scriptId = QStringLiteral("script-1"))
{
    return Record{{"id", id}, {"scriptId", scriptId}, {"content", "note"}, {"color", "amber"},
                  {"inlineMarkId", "comment-" + id}, {"createdBy", "user-1"}, {"createdByName", "Ann"},
                  {"createdAt", 5}, {"updatedAt", 5}, {"syncStatus", "synced"}, {"localModifiedAt", 1}};
}

// A database in a private temporary folder on virtual time, with its sync queue and document writer.
class LocalDbFixture {
public:
    explicit LocalDbFixture(DatabaseOptions options = {})
        : path(home.file(QStringLiteral("lumora.db"))),
          db(Database::open(path, scheduler, options)),
          queue(*db, scheduler),
          writer(*db, queue, scheduler, [this](int ms) { pauses.push_back(ms); })
    {
    }

    // The stored sync queue after writing out the buffer.
    std::vector<SyncQueueItem> flushedItems()
    {
        queue.flush();
        return queue.storedItems();
    }

    TempHome home;
    ManualScheduler scheduler;
    QString path;
    std::shared_ptr<Database> db;
    SyncQueue queue;
    std::vector<int> pauses;
    DocumentWriter writer;
};

} // namespace lumora::test
