// The scene sidebar after the scene list changed, at 200, 600 and 2,000 scenes, with the sidebar shown:
// one heading edited (what a typing pause that touches a heading brings), a scene inserted at the top
// (every number below it changes), and the whole list replaced (switching scripts). The ids are the
// derived ones, so a heading edit or a renumbering gives the scenes new ids as it does in the program.
// Each figure includes the layout and the repaint of the sidebar that the change leads to.
//   scene_sidebar_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "common/scheduler.h"
#include "editor/entity_extraction.h"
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

const QString kScript = QStringLiteral("script-bench");

SceneEntity scene(int number, const QString& title)
{
    SceneEntity s;
    s.number = number;
    s.title = title;
    s.id = sceneEntityId(kScript, number, title);
    s.excerpt = QStringLiteral("The lights flicker as she walks past the doors, counting them.");
    s.characters = {{QStringLiteral("c1"), QStringLiteral("ANNA"), QStringLiteral("violet")},
                    {QStringLiteral("c2"), QStringLiteral("MARCUS"), QStringLiteral("teal")}};
    s.documentOrder = number - 1;
    return s;
}

QList<SceneEntity> scenes(int count, const QString& place)
{
    QList<SceneEntity> list;
    for (int i = 0; i < count; ++i)
        list.append(scene(i + 1, QStringLiteral("INT. %1 %2 - NIGHT").arg(place).arg(i)));
    return list;
}

// As the derivation numbers them: in order, from 1.
void renumber(QList<SceneEntity>& list)
{
    for (int i = 0; i < list.size(); ++i) {
        list[i].number = i + 1;
        list[i].documentOrder = i;
        list[i].id = sceneEntityId(kScript, i + 1, list[i].title);
    }
}

// Until every layout the change queued has run and the sidebar is painted.
void settle(QWidget& shown)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    shown.repaint();
}

struct Shown {
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    UIStore ui{{nullptr, [this] { return store.activeScriptId(); }, scheduler, scheduler}};
    std::unique_ptr<SceneSidebar> sidebar;

    explicit Shown(int count)
    {
        store.setActiveScript(kScript, QStringLiteral("{}"), std::nullopt);
        store.setScenes(scenes(count, QStringLiteral("HALLWAY")));
        sidebar = std::make_unique<SceneSidebar>(store, ui);
        sidebar->resize(280, 900);
        sidebar->show();
        settle(*sidebar);
    }
};

void BM_HeadingEdited(benchmark::State& state)
{
    Shown s(int(state.range(0)));
    QList<SceneEntity> list = s.store.scenes();
    const qsizetype middle = list.size() / 2;
    int round = 0;
    for (auto _ : state) {
        // Indexed each time: a reference kept into the list would write through the copy the store shares.
        SceneEntity& edited = list[middle];
        edited.title = QStringLiteral("INT. HALLWAY - NIGHT %1").arg(++round);
        edited.id = sceneEntityId(kScript, edited.number, edited.title);
        s.store.setScenes(list);
        settle(*s.sidebar);
    }
    state.counters["scenes"] = double(state.range(0));
}

void BM_SceneInsertedAtTop(benchmark::State& state)
{
    Shown s(int(state.range(0)));
    const QList<SceneEntity> before = s.store.scenes();
    QList<SceneEntity> after = before;
    after.prepend(scene(1, QStringLiteral("EXT. ROOF - DAWN")));
    renumber(after);
    for (auto _ : state) {
        s.store.setScenes(after);
        settle(*s.sidebar);
        state.PauseTiming();
        s.store.setScenes(before);
        settle(*s.sidebar);
        state.ResumeTiming();
    }
    state.counters["scenes"] = double(state.range(0));
}

void BM_ListSwitched(benchmark::State& state)
{
    Shown s(int(state.range(0)));
    const QList<SceneEntity> lists[2] = {scenes(int(state.range(0)) + 1, QStringLiteral("GARDEN")),
                                         scenes(int(state.range(0)), QStringLiteral("HALLWAY"))};
    int round = 0;
    for (auto _ : state) {
        s.store.setScenes(lists[round++ % 2]);
        settle(*s.sidebar);
    }
    state.counters["scenes"] = double(state.range(0));
}

BENCHMARK(BM_HeadingEdited)->Arg(200)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneInsertedAtTop)->Arg(200)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSwitched)->Arg(200)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_BENCHMARK_WIDGETS_MAIN()
