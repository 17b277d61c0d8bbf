// The scene sidebar after the scene list changed: one heading edited (what every typing pause that
// touches a heading brings), and the whole list replaced (switching scripts), at 200, 600 and 2,000
// scenes, with the sidebar shown. Each figure includes the layout the change leads to.
//   scene_sidebar_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar.h"
#include "state/ui_store.h"

#include <QApplication>
#include <QCoreApplication>

#include "bench_gui_main.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace lumora;

namespace {

QList<SceneEntity> scenes(int count, const QString& prefix)
{
    QList<SceneEntity> list;
    for (int i = 0; i < count; ++i) {
        SceneEntity s;
        s.id = prefix + QString::number(i);
        s.number = i + 1;
        s.title = QStringLiteral("INT. HALLWAY %1 - NIGHT").arg(i);
        s.excerpt = QStringLiteral("The lights flicker as she walks past the doors, counting them.");
        s.characters = {{QStringLiteral("c1"), QStringLiteral("ANNA"), QStringLiteral("violet")},
                        {QStringLiteral("c2"), QStringLiteral("MARCUS"), QStringLiteral("teal")}};
        s.documentOrder = i;
        list.append(s);
    }
    return list;
}

// Until every layout and show the change queued has run.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

struct Shown {
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    UIStore ui{{nullptr, [this] { return store.activeScriptId(); }, scheduler, scheduler}};
    std::unique_ptr<SceneSidebar> sidebar;

    explicit Shown(int count)
    {
        store.setActiveScript(QStringLiteral("s1"), QStringLiteral("{}"), std::nullopt);
        store.setScenes(scenes(count, QStringLiteral("a")));
        sidebar = std::make_unique<SceneSidebar>(store, ui);
        sidebar->resize(280, 900);
        sidebar->show();
        settle();
    }
};

void BM_OneHeadingEdited(benchmark::State& state)
{
    Shown s(int(state.range(0)));
    QList<SceneEntity> list = s.store.scenes();
    int round = 0;
    for (auto _ : state) {
        list[list.size() / 2].title = QStringLiteral("INT. HALLWAY - NIGHT %1").arg(++round);
        s.store.setScenes(list);
        settle();
    }
    state.counters["scenes"] = double(state.range(0));
}

void BM_ListReplaced(benchmark::State& state)
{
    Shown s(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        s.store.setScenes(scenes(int(state.range(0)), QStringLiteral("r%1-").arg(++round)));
        settle();
    }
    state.counters["scenes"] = double(state.range(0));
}

BENCHMARK(BM_OneHeadingEdited)->Arg(200)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListReplaced)->Arg(200)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_BENCHMARK_WIDGETS_MAIN()
