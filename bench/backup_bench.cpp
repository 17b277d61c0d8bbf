// Writing and restoring the backup of a large library: 50 scripts of 1 MB of text each. And how long
// the interface thread is held up while a library of 1,000 scripts (stored compressed, as the editor
// keeps them) is backed up from the settings: the export run on the interface thread as one call,
// against the settings' export on its worker (longest_block_ms, the longest time the event loop did
// not answer).
//   backup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   backup_bench --benchmark_filter=InterfaceBlock
#include "app/backup_flow.h"
#include "common/scheduler.h"
#include "kit/interface_block_monitor.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"
#include "storage/backup_service.h"
#include "storage/database.h"
#include "storage/text_compressor.h"

#include "bench_gui_main.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace lumora;

namespace {

constexpr int kScripts = 50;
constexpr qsizetype kScriptBytes = 1024 * 1024;
constexpr int kLibraryScripts = 1000;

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

// A library of scripts whose stored texts content() gives.
struct Library {
    Library(int scripts, bool compressed, const std::function<QString(int)>& content)
    {
        db = Database::open(dir.filePath("lumora.db"), clock);
        db->insert(Collection::Projects, Record{{"id", "project-1"}, {"name", "Library"}, {"isPrivate", true},
                                               {"userId", "user-1"}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        std::vector<Record> records;
        for (int i = 0; i < scripts; ++i)
            records.push_back(Record{{"id", QStringLiteral("script-%1").arg(i)}, {"title", "Script"},
                                     {"projectId", "project-1"}, {"content", content(i)}, {"isCompressed", compressed},
                                     {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        db->insertMany(Collection::Scripts, records);
    }
    QTemporaryDir dir;
    QTemporaryDir downloads;
    TimerScheduler clock;
    std::shared_ptr<Database> db;
};

Library& library()
{
    static Library lib(kScripts, false, [](int i) { return screenplayText(kScriptBytes, unsigned(i)); });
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

// 1,000 different scripts, each stored compressed as the editor stores it (about 60 KB).
Library& writerLibrary()
{
    static Library lib(kLibraryScripts, true,
                       [](int i) { return TextCompressor::compress(screenplayText(160 * 1024, unsigned(1000 + i))); });
    return lib;
}

// Runs start on the event loop and keeps the loop running until done is called; the figure is the
// longest time the loop went without answering meanwhile.
template <typename Start>
void measureInterfaceBlock(benchmark::State& state, Start start)
{
    for (auto _ : state) {
        InterfaceBlockMonitor monitor(std::chrono::hours(1));
        QEventLoop loop;
        QTimer::singleShot(50, &loop, [&] { start([&loop] { QTimer::singleShot(50, &loop, &QEventLoop::quit); }); });
        loop.exec();
        state.counters["longest_block_ms"] = double(monitor.longestBlockMs());
    }
}

// The export as the settings ran it before it had a worker: everything in one call on this thread.
void BM_InterfaceBlockExportOnInterfaceThread(benchmark::State& state)
{
    Library& lib = writerLibrary();
    measureInterfaceBlock(state, [&](const std::function<void()>& done) {
        BackupService service(*lib.db, lib.clock);
        const BackupExportResult result = service.exportBackup();
        const DownloadResult saved = Downloads(lib.downloads.path()).save(result.filename, result.text.toUtf8());
        if (!result.success || !saved.success)
            state.SkipWithError("export failed");
        done();
    });
}
BENCHMARK(BM_InterfaceBlockExportOnInterfaceThread)->Unit(benchmark::kMillisecond)->Iterations(1);

// The Backup section's flow over the library, as the settings view has it.
struct SettingsBackup {
    explicit SettingsBackup(Library& lib)
        : service(*lib.db, lib.clock), settings(lib.dir.path()),
          flow({service, settings, notifier, lib.clock, Downloads(lib.downloads.path()), {}})
    {
    }
    // The longest interface block from start() until the flow's finished signal.
    void measure(benchmark::State& state, void (BackupFlow::*finished)(bool), const std::function<void()>& start)
    {
        measureInterfaceBlock(state, [&](const std::function<void()>& done) {
            QObject::connect(&flow, finished, &flow, [&state, done](bool ok) {
                if (!ok)
                    state.SkipWithError("the backup job failed");
                done();
            });
            start();
        });
    }
    BackupService service;
    LocalSettings settings;
    Notifier notifier;
    BackupFlow flow;
};

void BM_InterfaceBlockExportFromSettings(benchmark::State& state)
{
    SettingsBackup backup(writerLibrary());
    backup.measure(state, &BackupFlow::exportFinished, [&] { backup.flow.exportBackup(); });
}
BENCHMARK(BM_InterfaceBlockExportFromSettings)->Unit(benchmark::kMillisecond)->Iterations(1);

// The library's own backup, restored over it in replace mode.
const QString& libraryBackupFile()
{
    static const QString path = [] {
        Library& lib = writerLibrary();
        return BackupService(*lib.db, lib.clock).writeBackupFile(lib.dir.path()).filePath;
    }();
    return path;
}

void BM_InterfaceBlockImportOnInterfaceThread(benchmark::State& state)
{
    Library& lib = writerLibrary();
    const QString file = libraryBackupFile();
    measureInterfaceBlock(state, [&](const std::function<void()>& done) {
        if (!BackupService(*lib.db, lib.clock).importBackupFile(file, BackupImportMode::Replace).success)
            state.SkipWithError("import failed");
        done();
    });
}
BENCHMARK(BM_InterfaceBlockImportOnInterfaceThread)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InterfaceBlockImportFromSettings(benchmark::State& state)
{
    const QString file = libraryBackupFile();
    SettingsBackup backup(writerLibrary());
    backup.measure(state, &BackupFlow::importFinished, [&] { backup.flow.importBackup(file, BackupImportMode::Replace); });
}
BENCHMARK(BM_InterfaceBlockImportFromSettings)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

LUMORA_BENCHMARK_MAIN_WITH(QCoreApplication)
