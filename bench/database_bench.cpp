// The local database on its real file (WAL, synchronous=FULL): writing a feature-length script record,
// and finding records by an indexed field among 20,000.
//   database_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "common/scheduler.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

// About `bytes` of serialised editor document: action and dialogue paragraphs with quotes to escape.
QString documentText(int bytes, int variant)
{
    QString text = QStringLiteral(R"({"root":{"children":[)");
    int i = 0;
    // The text is plain ASCII, so size() equals the byte count. The last paragraph and the closing
    // part go past the target.
    while (text.size() < bytes) {
        // Every paragraph ends with a comma, which is valid JSON only because the page break below
        // closes the list. Each arg() fills the lowest marker left: type, index, variant. Index 0
        // gives an action, 1 and 2 dialogue, 3 an action again. Variants 1 and 2 differ in each
        // paragraph but have equal length.
        text += QStringLiteral(R"({"type":"script-paragraph","scriptType":"%1","children":[{"type":"text","text":)"
                               R"("He says \"line %2 of draft %3\" and walks to the window, slowly.","format":0}]},)")
                    .arg(i % 3 ? QStringLiteral("dialogue") : QStringLiteral("action"))
                    .arg(i)
                    .arg(variant);
        ++i;
    }
    text += QStringLiteral(R"({"type":"page-break"}]}})");
    return text;
}

// The id is fixed, so repeated saves hit one record instead of adding rows.
Record script(const QString& content)
{
    return Record{{"id", "script-bench"}, {"title", "Feature"}, {"projectId", "project-bench"}, {"content", content}};
}

// The member order matters: open() needs the folder and the clock, and destruction in reverse
// releases the database before its clock goes and its folder is deleted.
struct Fixture {
    QTemporaryDir dir;
    ManualScheduler clock;
    std::shared_ptr<Database> db = Database::open(dir.filePath(QStringLiteral("lumora.db")), clock);
};

// The store's own write: validation, JSON text and one committed, synced transaction.
void BM_WriteScriptRecord1MB(benchmark::State& state)
{
    Fixture f;
    const QString texts[] = {documentText(1 << 20, 1), documentText(1 << 20, 2)};
    Record first = script(texts[0]);
    // This record goes straight into the database, not through a DocumentWriter, so its sync
    // fields are set by hand.
    first["syncStatus"] = "pending";
    first["localModifiedAt"] = 1;
    f.db->insert(Collection::Scripts, first);
    int i = 0;
    for (auto _ : state) {
        // The row starts with texts[0] and the first index is 1, so each write changes the
        // content. Building the Record is part of the measured time.
        const Record content{{"content", texts[++i % 2]}};
        benchmark::DoNotOptimize(f.db->setFields(Collection::Scripts, "script-bench", content));
    }
    // Counts the nominal 1 MB per write, not the slightly longer text.
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_WriteScriptRecord1MB)->Unit(benchmark::kMillisecond);

// saveDocument as autosave calls it, with its queue item (a snapshot of the whole record) written too.
void BM_SaveDocumentScript1MB(benchmark::State& state)
{
    Fixture f;
    SyncQueue queue(*f.db, f.clock);
    DocumentWriter writer(*f.db, queue, f.clock);
    const QString texts[] = {documentText(1 << 20, 1), documentText(1 << 20, 2)};
    int i = 0;
    for (auto _ : state) {
        writer.saveDocument(Collection::Scripts, Record{{"id", "script-bench"}, {"title", "Feature"},
                                                        {"projectId", "project-bench"}, {"content", texts[++i % 2]}});
        // The manual clock is never advanced here, so this call is what writes the queue item,
        // inside the measured time.
        queue.flush();
        state.PauseTiming();
        // Each save leaves an item holding the whole script. Removing the items untimed keeps the
        // queue table from growing from one iteration to the next, which would make the result
        // depend on the iteration count.
        f.db->removeMany(Collection::SyncQueue, [&] {
            QStringList ids;
            for (const SyncQueueItem& item : queue.storedItems())
                ids.append(item.id);
            return ids;
        }());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_SaveDocumentScript1MB)->Unit(benchmark::kMillisecond);

// 20,000 scenes in 200 scripts.
Fixture& sceneFixture()
{
    // Built on the first call and shared by the three lookup benchmarks, which only read it. They
    // fetch it before their loops, so the inserts are not timed.
    static Fixture* f = [] {
        auto* fixture = new Fixture;
        std::vector<Record> scenes;
        // documentOrder runs against the insertion order: n = 0 gets 99 and n = 99 gets 0, so a
        // sorted result cannot simply be the insertion order. Titles depend on n alone, so each
        // one occurs once in every script, 200 times in all.
        for (int s = 0; s < 200; ++s) {
            for (int n = 0; n < 100; ++n)
                scenes.push_back(Record{{"id", QStringLiteral("scene-%1-%2").arg(s).arg(n)},
                                        {"number", n + 1},
                                        {"title", QStringLiteral("INT. ROOM %1 - DAY").arg(n)},
                                        {"excerpt", "She opens the door and looks in."},
                                        {"documentOrder", 99 - n},
                                        {"scriptId", QStringLiteral("script-%1").arg(s)},
                                        {"syncStatus", "synced"},
                                        {"localModifiedAt", 1}});
        }
        fixture->db->insertMany(Collection::Scenes, scenes);
        return fixture;
    }();
    return *f;
}

// A script's scenes in document order, as the scene list loads them.
void BM_FindScenesByScriptIndexed20k(benchmark::State& state)
{
    Database& db = *sceneFixture().db;
    int s = 0;
    for (auto _ : state) {
        auto scenes = db.find(Collection::Scenes, Selector().eq("scriptId", QStringLiteral("script-%1").arg(++s % 200)),
                              {{"documentOrder"}});
        // Every script has exactly 100 scenes; another count marks the run as an error instead of
        // passing off its time as a result.
        if (scenes.size() != 100)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(scenes);
    }
}
BENCHMARK(BM_FindScenesByScriptIndexed20k)->Unit(benchmark::kMicrosecond);

// The same number of matches found through a field without index, for scale.
void BM_FindScenesByTitleScan20k(benchmark::State& state)
{
    Database& db = *sceneFixture().db;
    int n = 0;
    for (auto _ : state) {
        // Cycles through the 100 titles, starting with ROOM 1 and reaching ROOM 0 at the hundredth
        // query.
        auto scenes = db.find(Collection::Scenes, Selector().eq("title", QStringLiteral("INT. ROOM %1 - DAY").arg(++n % 100)));
        if (scenes.size() != 200)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(scenes);
    }
}
BENCHMARK(BM_FindScenesByTitleScan20k)->Unit(benchmark::kMicrosecond);

void BM_FindByIdAmong20k(benchmark::State& state)
{
    Database& db = *sceneFixture().db;
    int n = 0;
    for (auto _ : state) {
        ++n;
        // Both parts come from the same counter, so 200 different ids are visited before they
        // repeat: n = 150 asks for scene-150-50. All of them exist.
        benchmark::DoNotOptimize(db.findById(Collection::Scenes, QStringLiteral("scene-%1-%2").arg(n % 200).arg(n % 100)));
    }
}
BENCHMARK(BM_FindByIdAmong20k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
