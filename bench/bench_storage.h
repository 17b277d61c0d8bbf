#pragma once

// The local database of a benchmark: a file in a folder of its own, with the sync queue, the writer and
// the content store over it, on virtual time (nothing delayed runs unless the benchmark advances it).
#include "common/scheduler.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

#include <QTemporaryDir>

#include <memory>

namespace lumora::bench {

struct Storage {
    QTemporaryDir dir;
    ManualScheduler scheduler;
    std::shared_ptr<Database> db = Database::open(dir.filePath("lumora.db"), scheduler);
    SyncQueue queue{*db, scheduler};
    DocumentWriter writer{*db, queue, scheduler, [](int) {}};
    ContentStore content{writer, scheduler};
};

} // namespace lumora::bench
