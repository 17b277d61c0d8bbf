// The first sync of a large account against the development backend: 1,000 scripts of about 20
// pages each (about 50 MB of records) pushed from one device (pull:0, the queue run alone), then
// pulled into an empty one by its full sync (pull:1). Reports
// the wall time and the longest block of the interface thread (longest_block_ms) during each.
// Needs a running backend (`make backend`, then the two lines of build/backend.env in the
// environment):
//   env $(cat build/backend.env) build/bench/sync_bench
#include "bench_screenplay.h"

#include "common/scheduler.h"
#include "editor/document.h"
#include "kit/interface_block_monitor.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"
#include "sync/auth_client.h"
#include "sync/backend_client.h"
#include "sync/backend_settings.h"
#include "sync/secret_store.h"
#include "sync/sync_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lumora;

namespace {

constexpr int kScripts = 1000;
constexpr int kBlocksPerScript = 330; // about 20 pages

// One installation: its own database, queue and engine on real time, signed in to the account.
struct Device {
    explicit Device(const BackendSettings& settings)
        : db(Database::open(dir.filePath(QStringLiteral("lumora.db")), scheduler)),
          queue(*db, scheduler),
          writer(*db, queue, scheduler),
          backend(settings, scheduler),
          auth(backend, secrets),
          manager(SyncEngine::Dependencies{*db, queue, auth, scheduler, [] { return QString(); }}, {})
    {
        // Cleared only after the manager has been built on the queue, so that runs start from
        // push() or fullSync() and not from the writes of the setup.
        queue.setTrigger(nullptr);
    }

    // Turns the auth client's callback into a plain return value. It must succeed before
    // writeLibrary() and fullSync(), which read the userId set here. The callback writes to a
    // local by reference, so the wait may not end before it has fired.
    bool signIn(const QString& email, const QString& password, bool create)
    {
        std::optional<AuthResult> result;
        const auto done = [&](const AuthResult& r) { result = r; };
        if (create)
            auth.signUp(email, password, nlohmann::json::object(), QString(), done);
        else
            auth.signInWithPassword(email, password, done);
        waitFor([&] { return result.has_value(); });
        if (!result->success || !result->user)
            return false;
        userId = QString::fromStdString((*result->user)["id"].get<std::string>());
        return true;
    }

    // The push half alone: one queue run, which sends everything in throttled rounds.
    FullSyncResult push()
    {
        std::optional<QueueRunResult> run;
        manager.engine().processQueue([&](const QueueRunResult& r) { run = r; });
        waitFor([&] { return run.has_value(); });
        FullSyncResult result;
        // Success means only that the run ended without an error text; items still queued do not
        // change it and show up in queueLeft.
        result.success = run->error.isEmpty();
        result.error = run->error;
        result.pushed = run->synced;
        result.queueLeft = db->count(Collection::SyncQueue);
        return result;
    }

    FullSyncResult fullSync()
    {
        std::optional<FullSyncResult> result;
        manager.runFullSync(userId, [&](const FullSyncResult& r) { result = r; });
        waitFor([&] { return result.has_value(); });
        return *result;
    }

    // Runs the event loop on the calling thread, so the timers and replies that lead to a callback
    // are delivered here. There is no overall time limit: the 50 ms bounds one pass over the
    // events, after which done() is asked again.
    static void waitFor(const std::function<bool()>& done)
    {
        while (!done())
            QEventLoop().processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // Members are built in this order and destroyed in reverse, and later ones hold on to earlier
    // ones, so a new member goes after all it uses. The directory comes first because it must
    // outlast the database file in it.
    QTemporaryDir dir;
    TimerScheduler scheduler;
    std::shared_ptr<Database> db;
    SyncQueue queue;
    DocumentWriter writer;
    MemorySecretStore secrets;
    BackendClient backend;
    AuthClient auth;
    SyncManager manager;
    QString userId;
};

void writeLibrary(Device& device)
{
    // The random part keeps separate runs apart on a backend that still holds earlier ones; the
    // script ids are built on it too.
    const QString projectId = QStringLiteral("project-bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    device.db->transaction([&] {
        device.writer.saveDocument(Collection::Projects, Record{{"id", projectId}, {"name", "Bench"}, {"isPrivate", true},
                                                                {"userId", device.userId}});
        for (int i = 0; i < kScripts; ++i) {
            // The second argument moves with i, from 24301 for script 0 to 25300 for script 999,
            // so no two scripts are generated from the same arguments.
            const QString content = serializeDocument(bench::screenplay_parts::generateScreenplay(kBlocksPerScript, 0x5eed + i));
            device.writer.saveDocument(Collection::Scripts,
                                       Record{{"id", QStringLiteral("%1-script-%2").arg(projectId).arg(i)},
                                              {"title", QStringLiteral("Script %1").arg(i)},
                                              {"projectId", projectId}, {"content", content}});
        }
    });
    // Flushed once the project and its 1,000 scripts are saved, and before the caller starts the
    // clock, so this cost stays out of the measurement.
    device.queue.flush();
}

void report(benchmark::State& state, const FullSyncResult& result, const InterfaceBlockMonitor& monitor, qint64 ms)
{
    if (!result.success)
        state.SkipWithError(result.error.toStdString().c_str());
    state.counters["wall_ms"] = double(ms);
    state.counters["longest_block_ms"] = double(monitor.longestBlockMs());
    state.counters["pushed"] = result.pushed;
    state.counters["pulled"] = result.pulled;
    state.counters["queue_left"] = result.queueLeft;
    state.SetLabel(monitor.longestBlockActivity().toStdString());
}

void BM_FirstFullSyncOfALargeAccount(benchmark::State& state)
{
    const BackendSettings settings = BackendSettings::fromBuildAndEnvironment();
    if (!settings.isConfigured()) {
        state.SkipWithError("no backend: start one with make backend and export build/backend.env");
        return;
    }
    const bool pull = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        // A new account for each iteration, so the sign-up meets no existing user and the push
        // starts from an empty account.
        const QString email = QStringLiteral("bench-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        const QString password = QStringLiteral("bench-password");
        auto writerDevice = std::make_unique<Device>(settings);
        if (!writerDevice->signIn(email, password, true)) {
            state.SkipWithError("sign-up failed");
            return;
        }
        writeLibrary(*writerDevice);
        std::unique_ptr<Device> reader;
        if (pull) {
            if (!writerDevice->push().success) {
                state.SkipWithError("the push before the pull failed");
                return;
            }
            // A second installation with its own temporary directory, hence an empty database; the
            // untimed push above has filled the account it reads.
            reader = std::make_unique<Device>(settings);
            reader->signIn(email, password, false);
        }
        Device& measured = pull ? *reader : *writerDevice;
        // Created after the setup, so blocks during sign-up, writing and the preparatory push do
        // not count towards the longest one.
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        QElapsedTimer wall;
        state.ResumeTiming();
        wall.start();
        const FullSyncResult result = pull ? measured.fullSync() : measured.push();
        const qint64 ms = wall.elapsed();
        report(state, result, monitor, ms);
    }
}
// One iteration is fixed because each repeats the whole setup with a new account; otherwise the
// library would choose the count itself.
BENCHMARK(BM_FirstFullSyncOfALargeAccount)->ArgName("pull")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin; offscreen lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
