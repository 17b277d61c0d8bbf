// How long the interface thread stays blocked while the writer works on the real main window: a fresh
// data folder, the generated screenplay put into the open script, then each action of the table below,
// with the event loop running in real time afterwards so that every delayed step (the write-back, the
// derivation, the list updates) happens as it does for a writer. The figure of each benchmark is the
// longest block seen (longest_block_ms) and the event it was mostly spent in.
//   interface_blocks_bench --benchmark_filter=Heading
// Set LUMORA_BLOCK_LOG_MS as well to see every block over that threshold as it happens.
#include "app/app_context.h"
#include "app/backup_flow.h"
#include "app/ui/main_window.h"
#include "common/ids.h"
#include "common/scheduler.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "kit/interface_block_monitor.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "state/ui_store.h"
#include "storage/database.h"
#include "storage/record.h"
#include "storage/text_compressor.h"

#include "bench_screenplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

#include <time.h>

using namespace lumora;

namespace {

// One run of the program over a data folder of its own.
class Session {
public:
    explicit Session(const QString& home) { window = startWindow(home); }

    static std::unique_ptr<MainWindow> startWindow(const QString& home)
    {
        qputenv("LUMORA_HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
        // Backups go to the Downloads folder under HOME.
        qputenv("HOME", home.toUtf8());
        auto w = std::make_unique<MainWindow>();
        w->resize(1400, 900);
        w->show();
        return w;
    }

    ScriptEditor& editor() { return *window->editor(); }

    // The caret at the end of the first block that matches.
    template <typename Match>
    void placeCaretAtFirst(Match match)
    {
        QTextCursor cursor(editor().document());
        for (QTextBlock b = editor().document()->begin(); b.isValid(); b = b.next()) {
            if (match(b)) {
                cursor.setPosition(b.position() + b.length() - 1);
                break;
            }
        }
        editor().setTextCursor(cursor);
        editor().setFocus();
    }

    std::unique_ptr<MainWindow> window;
};

void runFor(int milliseconds) { QTest::qWait(milliseconds); }

// The event loop left to itself: QTest::qWait polls every few milliseconds, which would be most of what
// an idle measurement sees.
void idleFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(benchmark::State& state, const InterfaceBlockMonitor& monitor)
{
    state.counters["longest_block_ms"] = double(monitor.longestBlockMs());
    state.SetLabel(monitor.longestBlockActivity().toStdString());
}

// A data folder whose open script holds the generated screenplay of about `blocks` blocks, written.
QString prepareHome(QTemporaryDir& dir, int blocks)
{
    Session s(dir.path());
    runFor(500);
    ScriptStore& scripts = s.window->context().scriptStore();
    const QString content = serializeDocument(bench::screenplay(blocks));
    scripts.setEditorContent(content);
    scripts.setImportContent(content);
    runFor(4000);
    return dir.path();
}

// The action timed: everything from opening a big script to the list updates after a typing pause.
template <typename Act>
void measure(benchmark::State& state, int settleMs, Act act)
{
    QTemporaryDir dir;
    prepareHome(dir, int(state.range(0)));
    for (auto _ : state) {
        Session s(dir.path());
        runFor(3000);
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        act(s);
        runFor(settleMs);
        report(state, monitor);
    }
    state.counters["blocks"] = double(state.range(0));
}

void BM_StartWithBigScript(benchmark::State& state)
{
    QTemporaryDir dir;
    prepareHome(dir, int(state.range(0)));
    for (auto _ : state) {
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        Session s(dir.path());
        runFor(6000);
        report(state, monitor);
    }
    state.counters["blocks"] = double(state.range(0));
}

void BM_EditSceneHeading(benchmark::State& state)
{
    measure(state, 4000, [](Session& s) {
        s.placeCaretAtFirst([](const QTextBlock& b) { return b.text().startsWith(QStringLiteral("INT. ")); });
        QTest::keyClick(&s.editor(), Qt::Key_X);
    });
}

void BM_EnterWithPagination(benchmark::State& state)
{
    measure(state, 1500, [](Session& s) {
        UIStore& ui = s.window->context().uiStore();
        if (!ui.state().paginationEnabled)
            ui.togglePagination();
        runFor(1000);
        const int middle = s.editor().document()->blockCount() / 2;
        s.placeCaretAtFirst([middle](const QTextBlock& b) { return b.blockNumber() == middle; });
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(&s.editor(), Qt::Key_Return);
            runFor(50);
        }
    });
}

// A heading put above the first scene: every scene after it gets a new number, and so a new id, and the
// whole list is written again once the write-back and the derivation have come round.
void BM_InsertSceneAtTop(benchmark::State& state)
{
    measure(state, 4000, [](Session& s) {
        s.placeCaretAtFirst([](const QTextBlock& b) { return isSceneHeading(b); });
        QTextCursor c = s.editor().textCursor();
        c.movePosition(QTextCursor::StartOfBlock);
        s.editor().setTextCursor(c);
        QTest::keyClick(&s.editor(), Qt::Key_Return); // an empty heading above, the cursor below it
        QTest::keyClick(&s.editor(), Qt::Key_Up);
        QTest::keyClicks(&s.editor(), QStringLiteral("INT. TOP - DAY"));
    });
}

// A letter typed in the last dialogue: the lists derive as before, so what the interface pays for after
// the keystroke is mostly the content save of the whole script (serialised, compressed, written).
void BM_ContentSaveAfterTyping(benchmark::State& state)
{
    measure(state, 4000, [](Session& s) {
        QTextBlock last = s.editor().document()->lastBlock();
        while (last.isValid() && last.text().isEmpty())
            last = last.previous();
        QTextCursor c(last);
        c.movePosition(QTextCursor::EndOfBlock);
        s.editor().setTextCursor(c);
        s.editor().setFocus();
        QTest::keyClick(&s.editor(), Qt::Key_X);
    });
}

// What a focused, idle editor costs: timer events (each one a wake-up of the interface thread) and the
// process's CPU time over five seconds of doing nothing with the script open.
class TimerEventCounter : public QObject {
public:
    int count = 0;
    int paints = 0;
    QMap<QString, int> timersByReceiver;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++count;
            const QObject* owner = watched->parent() ? watched->parent() : watched;
            ++timersByReceiver[QString::fromLatin1(owner->metaObject()->className())];
        } else if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    std::string summary() const
    {
        QStringList parts;
        for (auto it = timersByReceiver.begin(); it != timersByReceiver.end(); ++it)
            parts << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
        return parts.join(' ').toStdString();
    }
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void BM_IdleFocusedEditor(benchmark::State& state)
{
    QTemporaryDir dir;
    prepareHome(dir, int(state.range(0)));
    constexpr int kIdleMs = 5000;
    for (auto _ : state) {
        Session s(dir.path());
        runFor(3000);
        s.window->activateWindow();
        s.placeCaretAtFirst([](const QTextBlock& b) { return b.text().startsWith(QStringLiteral("INT. ")); });
        // Past every delayed step of the opening and of placing the caret (its cursor write-back too).
        runFor(5000);
        TimerEventCounter counter;
        qApp->installEventFilter(&counter);
        const double cpuBefore = processCpuMs();
        idleFor(kIdleMs);
        const double cpuMs = processCpuMs() - cpuBefore;
        qApp->removeEventFilter(&counter);
        state.counters["focused"] = s.editor().hasFocus() ? 1 : 0;
        state.counters["timer_events_per_s"] = counter.count * 1000.0 / kIdleMs;
        state.counters["paint_events_per_s"] = counter.paints * 1000.0 / kIdleMs;
        state.SetLabel(counter.summary());
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpuMs / kIdleMs;
    }
    state.counters["blocks"] = double(state.range(0));
}

// A data folder with two scripts: the generated screenplay of `small` blocks (open at start) and one of
// `big` blocks.
struct TwoScripts {
    QString home;
    QString bigId;
};

TwoScripts prepareTwoScripts(QTemporaryDir& dir, int small, int big)
{
    prepareHome(dir, small);
    Session s(dir.path());
    runFor(3000);
    AppContext& context = s.window->context();
    const QString firstId = context.scriptStore().activeScriptId().value_or(QString());
    const QString projectId = context.projectsStore().privateProjects().front().id;
    const QString bigId = context.projectsStore().createScript(QStringLiteral("The Long One"), projectId);
    runFor(2000);
    const QString content = serializeDocument(bench::screenplay(big));
    context.scriptStore().setEditorContent(content);
    context.scriptStore().setImportContent(content);
    runFor(4000);
    context.scriptLoader().openScript(firstId);
    runFor(3000);
    return {dir.path(), bigId};
}

void BM_SwitchToBigScript(benchmark::State& state)
{
    QTemporaryDir dir;
    const TwoScripts data = prepareTwoScripts(dir, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        Session s(data.home);
        runFor(4000);
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        s.window->context().scriptLoader().openScript(data.bigId);
        runFor(6000);
        report(state, monitor);
    }
}

// A library written straight into the data folder's database: `projects` projects of `perProject`
// scripts each, every script holding the stored text of a short screenplay and its scene records.
QString prepareLibrary(QTemporaryDir& dir, int projects, int perProject)
{
    QString userId;
    {
        Session s(dir.path());
        runFor(1500);
        userId = s.window->context().userId();
    }
    ManualScheduler scheduler;
    std::shared_ptr<Database> db = Database::open(dir.filePath(QStringLiteral("lumora.db")), scheduler);
    const QString stored = TextCompressor::compress(serializeDocument(bench::screenplay(200)));
    std::vector<Record> projectRecords, scriptRecords, sceneRecords;
    for (int p = 0; p < projects; ++p) {
        const QString projectId = generateId(QStringLiteral("project"));
        projectRecords.push_back(Record{{"id", projectId}, {"name", QStringLiteral("Project %1").arg(p)},
                                        {"isPrivate", true}, {"userId", userId}, {"syncStatus", "synced"},
                                        {"localModifiedAt", 1}});
        for (int i = 0; i < perProject; ++i) {
            const QString scriptId = generateId(QStringLiteral("script"));
            scriptRecords.push_back(Record{{"id", scriptId}, {"title", QStringLiteral("Draft %1").arg(i)},
                                           {"projectId", projectId}, {"content", stored}, {"isCompressed", true},
                                           {"syncStatus", "synced"}, {"localModifiedAt", 1}});
            for (int n = 0; n < 10; ++n)
                sceneRecords.push_back(Record{{"id", generateDerivedId(QStringLiteral("scene"), scriptId, QString::number(n))},
                                              {"number", n + 1}, {"title", QStringLiteral("INT. ROOM %1 - NIGHT").arg(n)},
                                              {"excerpt", "The door opens."}, {"documentOrder", n},
                                              {"scriptId", scriptId}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        }
    }
    db->insertMany(Collection::Projects, projectRecords);
    db->insertMany(Collection::Scripts, scriptRecords);
    db->insertMany(Collection::Scenes, sceneRecords);
    return dir.path();
}

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return 0;
}

void BM_StartWithLibrary(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString home = prepareLibrary(dir, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        QElapsedTimer shown;
        shown.start();
        Session s(home);
        state.counters["window_ms"] = double(shown.elapsed());
        runFor(6000);
        report(state, monitor);
    }
    state.counters["scripts"] = double(state.range(0) * state.range(1));
}

void BM_ExpandBigProject(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString home = prepareLibrary(dir, 1, int(state.range(0)));
    for (auto _ : state) {
        Session s(home);
        runFor(5000);
        const QString projectId = s.window->context().projectsStore().privateProjects().back().id;
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        s.window->context().uiStore().toggleProject(projectId);
        runFor(4000);
        report(state, monitor);
    }
    state.counters["peak_rss_mb"] = double(peakResidentKb()) / 1024.0;
    state.counters["scripts"] = double(state.range(0));
}

void BM_BackupExport(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString home = prepareLibrary(dir, int(state.range(0)) / 10, 10);
    for (auto _ : state) {
        Session s(home);
        runFor(5000);
        InterfaceBlockMonitor monitor(std::chrono::milliseconds(1000000));
        s.window->context().backupFlow().exportBackup();
        runFor(15000);
        report(state, monitor);
    }
    state.counters["scripts"] = double(state.range(0));
}

// 4,000 blocks are about 120 pages, 10,000 about 300, 33,000 about 1,000.
#define LUMORA_BLOCK_SIZES ->Arg(4000)->Arg(10000)->Arg(33000)->Iterations(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_StartWithBigScript) LUMORA_BLOCK_SIZES;
BENCHMARK(BM_EditSceneHeading) LUMORA_BLOCK_SIZES;
BENCHMARK(BM_EnterWithPagination) LUMORA_BLOCK_SIZES;
BENCHMARK(BM_InsertSceneAtTop) LUMORA_BLOCK_SIZES;
BENCHMARK(BM_ContentSaveAfterTyping) LUMORA_BLOCK_SIZES;
BENCHMARK(BM_SwitchToBigScript)->Args({4000, 10000})->Args({4000, 33000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithLibrary)->Args({100, 10})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandBigProject)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupExport)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFocusedEditor)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InterfaceBlockMonitor::startFromEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
