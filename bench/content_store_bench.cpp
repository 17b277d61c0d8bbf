// Saving a feature-length script (1 MB of stored editor document) through the content store: the
// compression decision, the compression and the record write, as the editor's write-back does every
// couple of seconds while typing.
//   content_store_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "common/text.h"
#include "editor/document.h"

#include "bench_storage.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

using namespace lumora;

namespace {

// A deterministic screenplay document of about `bytes` UTF-8 bytes once serialised.
QString screenplayDocument(qsizetype bytes)
{
    static const QStringList words{"the", "door", "opens", "slowly", "she", "looks", "at", "him", "rain", "against",
                                   "window", "nothing", "then", "turns", "away", "light", "phone", "rings", "silence",
                                   "I", "don't", "know", "what", "we", "should", "do", "now", "—", "crème", "street"};
    static const QStringList names{"MARA", "JONAS", "ÉLODIE", "DETECTIVE RUIZ", "THE STRANGER"};
    std::mt19937 rng(42);
    const auto sentence = [&](int n) {
        QStringList s;
        for (int i = 0; i < n; ++i)
            s.append(words.at(rng() % words.size()));
        return s.join(' ') + '.';
    };
    Document doc;
    int scene = 0;
    while (utf8Length(serializeDocument(doc)) < bytes) {
        for (int k = 0; k < 50; ++k) {
            doc.blocks.push_back(Block::makeElement("heading", QStringLiteral("INT. ROOM %1 - NIGHT").arg(++scene)));
            doc.blocks.push_back(Block::makeElement("action", sentence(12 + int(rng() % 20))));
            for (int d = 0; d < 4; ++d) {
                doc.blocks.push_back(Block::makeElement("character", names.at(rng() % names.size())));
                doc.blocks.push_back(Block::makeElement("dialogue", sentence(6 + int(rng() % 14))));
            }
        }
    }
    return serializeDocument(doc);
}

struct Storage : bench::Storage {
    Storage()
    {
        db->insert(Collection::Scripts, Record{{"id", "script-1"}, {"title", "Feature"}, {"projectId", "project-1"},
                                               {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    }
};

// Two texts of about 1 MB that differ, so that every save really writes (the editor saves after a change).
std::array<QString, 2> twoTexts()
{
    const QString base = screenplayDocument(1 << 20);
    return {base, QString(base).replace(QStringLiteral("NIGHT"), QStringLiteral("DAWN"))};
}

void BM_SaveScript1MB(benchmark::State& state)
{
    Storage s;
    const std::array<QString, 2> texts = twoTexts();
    const QString& base = texts[0];
    int i = 0;
    for (auto _ : state) {
        s.content.saveScript(Record{{"id", "script-1"}, {"content", texts[i++ & 1]}});
        state.PauseTiming();
        s.queue.flush(); // the queue writes in its own batch 100 ms later
        state.ResumeTiming();
    }
    state.counters["utf8_bytes"] = double(utf8Length(base));
    state.counters["stored_bytes"] = double(ContentStore::prepare(base).storedSize);
}

// The save as the running program makes it: the compression done ahead on a worker (here before the
// timed part), so the interface thread pays for the record write only.
void BM_SaveScript1MBPreparedAhead(benchmark::State& state)
{
    Storage s;
    const std::array<QString, 2> texts = twoTexts();
    int i = 0;
    for (auto _ : state) {
        const QString& text = texts[i++ & 1];
        state.PauseTiming();
        s.content.prepareAhead(text)();
        state.ResumeTiming();
        s.content.saveScript(Record{{"id", "script-1"}, {"content", text}});
        state.PauseTiming();
        s.queue.flush();
        state.ResumeTiming();
    }
}

// The compression decision and the compression alone, without the database.
void BM_Prepare1MB(benchmark::State& state)
{
    const QString text = screenplayDocument(1 << 20);
    for (auto _ : state) {
        StoredContent stored = ContentStore::prepare(text);
        benchmark::DoNotOptimize(stored.text.constData());
    }
}

// The queue's batch write of that save's pushed record, for the whole picture of one save.
void BM_SaveScript1MBWithQueueWrite(benchmark::State& state)
{
    Storage s;
    const std::array<QString, 2> texts = twoTexts();
    int i = 0;
    for (auto _ : state) {
        s.content.saveScript(Record{{"id", "script-1"}, {"content", texts[i++ & 1]}});
        s.queue.flush();
    }
}

BENCHMARK(BM_Prepare1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveScript1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveScript1MBPreparedAhead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveScript1MBWithQueueWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
