// What the sidebar's two-second status poll and the queue list cost on the interface thread as the
// queue grows. The pending items are only counted on the retryCount index and the list takes 25 rows
// off the createdAt index, so both stay nearly flat in the queue's length; the poll reads every failed
// item (without its data), so its cost follows the number of failed items instead.
#include "bench_storage.h"

#include "storage/record.h"
#include "sync/sync_engine.h"
#include "sync/sync_status.h"

#include <benchmark/benchmark.h>

namespace lumora::bench {
namespace {

// A queue of n script updates, each carrying 20 KB of text, of which the first `failed` have failed.
void fillQueue(Storage& s, int n, int failed)
{
    std::vector<Record> records;
    records.reserve(std::size_t(n));
    const std::string text(20'000, 'x');
    for (int i = 0; i < n; ++i) {
        SyncQueueItem item;
        item.createdAt = 1'700'000'000'000 + i;
        item.id = QStringLiteral("scripts-script-%1-%2-abcde").arg(i).arg(item.createdAt);
        item.collectionName = Collection::Scripts;
        item.documentId = QStringLiteral("script-%1").arg(i);
        item.operation = SyncOperation::Update;
        item.data = Record{{"id", item.documentId}, {"content", text}};
        item.retryCount = i < failed ? MAX_RETRY_COUNT : 1;
        records.push_back(item.toRecord());
    }
    s.db->insertMany(Collection::SyncQueue, records);
}

std::string label(const benchmark::State& state)
{
    return std::to_string(state.range(0)) + " queued, " + std::to_string(state.range(1)) + " failed";
}

void BM_SyncStatusPoll(benchmark::State& state)
{
    Storage s;
    fillQueue(s, int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readSyncStatus(*s.db, ConnectionState::Online, false, false));
    state.SetLabel(label(state));
}
BENCHMARK(BM_SyncStatusPoll)->Args({500, 5})->Args({5000, 5})->Args({5000, 50})->Unit(benchmark::kMicrosecond);

void BM_SyncQueueListRead(benchmark::State& state)
{
    Storage s;
    fillQueue(s, int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readRecentQueueItems(*s.db));
    state.SetLabel(label(state));
}
BENCHMARK(BM_SyncQueueListRead)->Args({500, 5})->Args({5000, 5})->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace lumora::bench

BENCHMARK_MAIN();
