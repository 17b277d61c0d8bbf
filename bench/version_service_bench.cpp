// The automatic snapshot path: storing a snapshot of a 300-page script (compressed on the way) and the
// thinning that follows it, on a script with 1000 stored snapshots spread over two years; and the word
// count the tracker takes of every saved text.
//   version_service_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "common/scheduler.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/record_access.h"
#include "storage/sync_queue.h"
#include "storage/version_service.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lumora;

namespace {

// In milliseconds, 86,400,000. The LL keeps products such as 730 * kDay in 64 bits; that one is
// 63,072,000,000, far beyond a 32-bit int.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

// A serialised document of `blocks` action blocks, about 55 lines a page.
QString documentOf(int blocks)
{
    // The running number at the end of each text makes every block different, so the compressor is
    // not handed one block repeated exactly.
    Record children = Record::array();
    for (int i = 0; i < blocks; ++i) {
        children.push_back(Record{{"type", "action"},
                                  {"children", Record::array({Record{{"type", "text"},
                                                                     {"text", "She crosses the room to the window "
                                                                              "and waits, line "
                                                                                  + std::to_string(i)}}})}});
    }
    return QString::fromStdString(Record{{"root", Record{{"type", "root"}, {"children", children}}}}.dump());
}

struct Store {
    Store()
        : db(Database::open(dir.filePath("lumora.db"), scheduler)), queue(*db, scheduler), writer(*db, queue, scheduler),
          content(writer, scheduler), access{*db, writer, queue, scheduler}, versions(access, content)
    {
        // The history goes straight into the database, past the writer and the version service, so
        // building it creates no snapshots through the code being measured.
        std::vector<Record> history;
        const qint64 now = scheduler.nowMs();
        for (int i = 0; i < 1000; ++i) {
            // Newest first: i = 0 is version 1000, created now, and i = 999 is version 1. The step
            // is 63,072,000 ms, about 17.5 hours, which puts the oldest some 729 days back.
            history.push_back(Record{{"id", "old-" + std::to_string(i)}, {"scriptId", "script-1"},
                                     {"versionNumber", 1000 - i}, {"title", "Autosave"}, {"content", "{}"},
                                     {"createdAt", now - i * (730 * kDay / 1000)}, {"createdBy", "user-1"},
                                     {"isAutoSave", true}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        }
        db->insertMany(Collection::ScriptVersions, history);
    }

    // Declaration order matters: the directory and scheduler come before the database, and each
    // later member is built from those above it.
    QTemporaryDir dir;
    ManualScheduler scheduler;
    std::shared_ptr<Database> db;
    SyncQueue queue;
    DocumentWriter writer;
    ContentStore content;
    RecordAccess access;
    VersionService versions;
};

void BM_AutomaticSnapshotOf300Pages(benchmark::State& state)
{
    // One store serves all iterations, so each starts from what the previous snapshot and thinning
    // left; only the first meets the full history of 1000.
    Store store;
    const QString doc = documentOf(300 * 55);
    VersionOptions options;
    options.isAutoSave = true;
    options.title = QStringLiteral("Autosave");
    for (auto _ : state) {
        // Time is moved by hand here, one minute an iteration, so successive snapshots are not
        // taken at the same instant.
        store.scheduler.advance(60'000);
        VersionResult created = store.versions.createScriptVersion("script-1", doc, options);
        PruneResult pruned = store.versions.pruneVersions("script-1");
        benchmark::DoNotOptimize(created.success);
        benchmark::DoNotOptimize(pruned.removedIds);
    }
    // Size of the uncompressed text in UTF-8, for 300 * 55 = 16,500 blocks.
    state.counters["documentBytes"] = double(doc.toUtf8().size());
}
BENCHMARK(BM_AutomaticSnapshotOf300Pages)->Unit(benchmark::kMillisecond);

// What the version tracker pays after every content save: the words of the saved text counted.
void BM_CountWordsOf300Pages(benchmark::State& state)
{
    const QString doc = documentOf(300 * 55);
    for (auto _ : state)
        benchmark::DoNotOptimize(countDocumentWords(doc));
    state.counters["documentBytes"] = double(doc.toUtf8().size());
}
BENCHMARK(BM_CountWordsOf300Pages)->Unit(benchmark::kMillisecond);

void BM_ThinningOf1000Snapshots(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Thinning changes the stored history, so every iteration needs a new store; a second pass
        // over the same one would find it already thinned. Building it is kept off the clock.
        Store store;
        state.ResumeTiming();
        PruneResult pruned = store.versions.pruneVersions("script-1");
        benchmark::DoNotOptimize(pruned.removedIds);
    }
}
BENCHMARK(BM_ThinningOf1000Snapshots)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
