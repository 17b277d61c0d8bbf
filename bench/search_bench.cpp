// Search across a library of 1,000 scripts of about 20 pages with 5,000 comments: a rare word (in three
// scripts), a common one (everywhere) and the queries typed letter by letter, over the derived texts and,
// for comparison, by reading every stored content as the plain algorithm does. Counters p50_ms and p99_ms
// are the median and 99th percentile of single queries. The save benchmarks give the cost the derived
// texts add to a content save: the trigger that drops a row, and the derivation done later off the
// interface thread.
#include "bench_screenplay.h"
#include "bench_storage.h"

#include "projects/search_index.h"
#include "projects/search_service.h"
#include "storage/record.h"
#include "storage/sqlite_connection.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace lumora;

namespace {

constexpr int kScripts = 1000;
constexpr int kBlocksPerScript = 400; // about 20 pages
constexpr int kNotesPerScript = 5;
const QString kUser = QStringLiteral("user-bench-0000");

QString scriptId(int i)
{
    return QStringLiteral("script-%1").arg(i, 6, 10, QLatin1Char('0'));
}

struct Library {
    bench::Storage storage;
    SearchIndex index{*storage.db};
    SearchService service{*storage.db, index};

    Library()
    {
        Database& db = *storage.db;
        db.upsert(Collection::Projects, Record{{"id", "project-1"}, {"name", "Bench"}, {"isPrivate", true},
                                               {"userId", kUser.toStdString()}, {"syncStatus", "synced"},
                                               {"localModifiedAt", 1}});
        for (int i = 0; i < kScripts; ++i) {
            Document doc = bench::screenplay_parts::generateScreenplay(kBlocksPerScript, 1000 + std::uint64_t(i));
            if (i % 333 == 7) // the rare word, in three scripts
                doc.blocks[std::size_t(kBlocksPerScript / 2)].children.front().text += QStringLiteral(" quillfeather");
            const QString id = scriptId(i);
            db.upsert(Collection::Scripts, Record{{"id", id.toStdString()}, {"title", "Script"}, {"projectId", "project-1"},
                                                  {"syncStatus", "synced"}, {"localModifiedAt", 1}});
            storage.content.saveScript(Record{{"id", id.toStdString()}, {"content", serializeDocument(doc).toStdString()}});
            db.transaction([&] {
                for (int n = 0; n < kNotesPerScript; ++n)
                    db.upsert(Collection::Notes,
                              Record{{"id", QStringLiteral("note-%1-%2").arg(i).arg(n).toStdString()},
                                     {"scriptId", id.toStdString()}, {"content", "Tighten the rain beat here"},
                                     {"color", "yellow"}, {"inlineMarkId", QStringLiteral("mark-%1-%2").arg(i).arg(n).toStdString()},
                                     {"createdBy", kUser.toStdString()}, {"createdByName", "Bench"}, {"createdAt", 1},
                                     {"updatedAt", 1}, {"isResolved", n == 4}, {"syncStatus", "synced"},
                                     {"localModifiedAt", 1}});
            });
        }
        storage.queue.flush();
        index.refreshAll();
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

void report(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

template <typename Run>
void measure(benchmark::State& state, const QStringList& queries, Run run)
{
    std::vector<double> ms;
    QElapsedTimer t;
    std::size_t results = 0;
    for (auto _ : state) {
        for (const QString& q : queries) {
            t.start();
            results = run(SearchQuery{q, kUser, 30, scriptId(500)}).size();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["results"] = double(results);
    report(state, ms);
}

void BM_RareWord(benchmark::State& state)
{
    Library& lib = library();
    measure(state, {"quillfeather"}, [&](const SearchQuery& q) { return lib.service.search(q); });
}

void BM_CommonWord(benchmark::State& state)
{
    Library& lib = library();
    measure(state, {"rain"}, [&](const SearchQuery& q) { return lib.service.search(q); });
}

// What the dialog asks while the rare word is typed (from its second letter on).
void BM_TypingRareWord(benchmark::State& state)
{
    Library& lib = library();
    QStringList prefixes;
    for (int n = 2; n <= 12; ++n)
        prefixes.push_back(QStringLiteral("quillfeather").left(n));
    measure(state, prefixes, [&](const SearchQuery& q) { return lib.service.search(q); });
}

void BM_RareWordReadingEveryContent(benchmark::State& state)
{
    Library& lib = library();
    measure(state, {"quillfeather"}, [&](const SearchQuery& q) { return lib.service.searchContents(q); });
}

void BM_CommonWordReadingEveryContent(benchmark::State& state)
{
    Library& lib = library();
    measure(state, {"rain"}, [&](const SearchQuery& q) { return lib.service.searchContents(q); });
}

// A content save of one 20-page script as the editor makes it, with the search triggers in place
// (argument 1) or dropped (0) on a database of its own.
void BM_ContentSave(benchmark::State& state)
{
    bench::Storage storage;
    Database& db = *storage.db;
    if (state.range(0) == 0)
        db.withConnection([](SqliteConnection& c) {
            c.exec("DROP TRIGGER _lumora_search_script_changed; DROP TRIGGER _lumora_search_script_added; "
                   "DROP TRIGGER _lumora_search_list_script_changed; DROP TRIGGER _lumora_search_list_script_added");
        });
    db.upsert(Collection::Scripts, Record{{"id", "script-1"}, {"title", "Script"}, {"projectId", "project-1"},
                                          {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    Document doc = bench::screenplay_parts::generateScreenplay(kBlocksPerScript);
    SearchIndex index(db);
    int n = 0;
    for (auto _ : state) {
        doc.blocks.front().children.front().text = QStringLiteral("EDIT %1").arg(++n);
        const QString content = serializeDocument(doc);
        storage.content.saveScript(Record{{"id", "script-1"}, {"content", content.toStdString()}});
        if (state.range(0) == 2) // and the derivation the next search (or the warm-up) does
            index.refresh({QStringLiteral("script-1")});
    }
}

// An older database: every script's text derived once, as the warm-up does after the start.
void BM_DeriveWholeLibrary(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        lib.index.texts().clear();
        benchmark::DoNotOptimize(lib.index.refreshAll());
    }
}

} // namespace

BENCHMARK(BM_RareWord)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonWord)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingRareWord)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RareWordReadingEveryContent)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonWordReadingEveryContent)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentSave)->Arg(0)->Arg(1)->Arg(2)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeriveWholeLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
