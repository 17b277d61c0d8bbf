// Writing and restoring the backup of a large library: 50 scripts of 1 MB of text each.
//   backup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "common/scheduler.h"
#include "storage/backup_service.h"
#include "storage/database.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace lumora;

namespace {

constexpr int kScripts = 50;
constexpr qsizetype kScriptBytes = 1024 * 1024;

// A deterministic screenplay-like ASCII text of exactly `bytes` bytes.
QString screenplayText(qsizetype bytes, unsigned seed)
{
    static const QStringList words{"the", "door", "opens", "slowly", "she", "looks", "at", "him", "rain", "against",
                                   "window", "nothing", "then", "turns", "away", "light", "phone", "rings", "silence",
                                   "INT.", "ROOM", "NIGHT", "MARA", "JONAS", "we", "should", "do", "now", "street"};
    std::mt19937 rng(seed);
    QString text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text += words.at(rng() % words.size());
        text += (rng() % 11 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(bytes);
    return text;
}

struct Library {
    Library()
    {
        db = Database::open(dir.filePath("lumora.db"), clock);
        db->insert(Collection::Projects, Record{{"id", "project-1"}, {"name", "Library"}, {"isPrivate", true},
                                               {"userId", "user-1"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        for (int i = 0; i < kScripts; ++i)
            db->insert(Collection::Scripts,
                       Record{{"id", QStringLiteral("script-%1").arg(i)}, {"title", "Script"}, {"projectId", "project-1"},
                              {"content", screenplayText(kScriptBytes, unsigned(i))}, {"syncStatus", "synced"},
                              {"localModifiedAt", 1}});
    }
    QTemporaryDir dir;
    ManualScheduler clock;
    std::shared_ptr<Database> db;
};

Library& library()
{
    static Library lib;
    return lib;
}

void BM_ExportBackup(benchmark::State& state)
{
    Library& lib = library();
    BackupService service(*lib.db, lib.clock);
    qint64 bytes = 0;
    for (auto _ : state) {
        BackupExportResult result = service.exportBackup();
        if (!result.success)
            state.SkipWithError(result.error.toStdString().c_str());
        bytes = result.text.toUtf8().size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RestoreBackupReplace(benchmark::State& state)
{
    Library& lib = library();
    const QString text = BackupService(*lib.db, lib.clock).exportBackup().text;
    QTemporaryDir dir;
    ManualScheduler clock;
    auto target = Database::open(dir.filePath("restore.db"), clock);
    BackupService service(*target, clock);
    for (auto _ : state) {
        BackupImportResult result = service.importBackup(text, BackupImportMode::Replace);
        if (!result.success || result.imported.scripts != kScripts)
            state.SkipWithError(result.error.toStdString().c_str());
    }
}
BENCHMARK(BM_RestoreBackupReplace)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
