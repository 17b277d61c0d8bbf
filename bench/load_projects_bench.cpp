// Rebuilding the sidebar tree from the database at start-up and after every change of user or restore,
// and the tree view's first fill over it: 1,000 and 10,000 scripts in 100 projects, each script with
// its scenes, characters, locations and props; and unfolding one project that holds 10,000 scripts.
// The memory counters: the heap the tree, the view or the unfolded rows hold, and the process's peak
// resident size so far.
//   load_projects_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "bench_gui_main.h"
#include "common/ids.h"
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/ui/project_tree_view.h"
#include "state/ui_store.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/entity_service.h"
#include "storage/note_service.h"
#include "storage/project_service.h"
#include "storage/record_access.h"
#include "storage/scene_service.h"
#include "storage/script_metadata_service.h"
#include "storage/script_service.h"
#include "storage/sync_queue.h"
#include "storage/trash_service.h"

#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <map>
#include <memory>

using namespace lumora;

namespace {

constexpr int PROJECTS = 100;
constexpr int SCENES_PER_SCRIPT = 40;
constexpr int CHARACTERS_PER_SCRIPT = 12;
constexpr int PLACES_PER_SCRIPT = 6;
// Stored (already compressed) text per script: about a third of a feature script after compression.
constexpr int CONTENT_CHARS = 20000 / 3;

// The heap in use: what the tree and the view hold, whatever the allocator keeps from earlier frees.
double heapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

Record bookkeeping(Record r)
{
    r["syncStatus"] = "synced";
    r["localModifiedAt"] = 1;
    return r;
}

struct Library {
    QTemporaryDir dir;
    ManualScheduler scheduler;
    std::shared_ptr<Database> db = Database::open(dir.filePath("lumora.db"), scheduler);
    SyncQueue queue{*db, scheduler};
    DocumentWriter writer{*db, queue, scheduler, [](int) {}};
    RecordAccess access{*db, writer, queue, scheduler};
    ContentStore content{writer, scheduler};
    ProjectService projects{access};
    ScriptService scripts{access, content};
    SceneService scenes{access};
    EntityService characters{access, EntityService::Kind::Character};
    EntityService locations{access, EntityService::Kind::Location};
    EntityService props{access, EntityService::Kind::Prop};
    NoteService notes{access};
    ScriptMetadataService metadata{access};
    TrashService trash{access, content};
    ScriptStore scriptStore;
    UIStore ui{{nullptr, [this] { return scriptStore.activeScriptId(); }, scheduler, scheduler}};
    ProjectsStore store{{projects, scripts, scenes, characters, locations, props, trash}, scriptStore, ui};
    ScriptLoader loader{{*db, scripts, metadata, scenes, notes}, store, scriptStore, ui, scheduler};
    Notifier notifier;
    QStringList projectIds;

    Library(int projectCount, int scriptsPerProject)
    {
        const QString text(CONTENT_CHARS, QChar(u'鬼'));
        std::vector<Record> projectRecords;
        std::map<QString, std::vector<Record>> byCollection;
        for (int p = 0; p < projectCount; ++p) {
            const QString projectId = generateId("project");
            projectIds.append(projectId);
            projectRecords.push_back(bookkeeping(Record{{"id", projectId}, {"name", QStringLiteral("Project %1").arg(p)},
                                                        {"isPrivate", true}, {"userId", "user-1"}}));
            QStringList scriptOrder;
            for (int s = 0; s < scriptsPerProject; ++s) {
                const QString scriptId = generateId("script");
                scriptOrder.prepend(scriptId);
                byCollection[Collection::Scripts].push_back(
                    bookkeeping(Record{{"id", scriptId}, {"title", QStringLiteral("Draft %1").arg(s)},
                                       {"projectId", projectId}, {"content", text}, {"isCompressed", true}}));
                addDerived(scriptId, byCollection);
            }
            ui.updateScriptOrder(projectId, scriptOrder);
        }
        ui.updateProjectOrder(ProjectSection::Private, projectIds);
        db->insertMany(Collection::Projects, projectRecords);
        for (const auto& [collection, records] : byCollection)
            db->insertMany(collection, records);
    }

    static void addDerived(const QString& scriptId, std::map<QString, std::vector<Record>>& out)
    {
        Record ids = Record::array();
        for (int c = 0; c < CHARACTERS_PER_SCRIPT; ++c) {
            const QString id = generateDerivedId("char", scriptId, QStringLiteral("NAME %1").arg(c));
            ids.push_back(id);
            out[Collection::Characters].push_back(bookkeeping(
                Record{{"id", id}, {"name", QStringLiteral("NAME %1").arg(c)}, {"scriptId", scriptId}}));
        }
        for (int n = 0; n < SCENES_PER_SCRIPT; ++n) {
            Record cast = Record::array();
            for (int c = 0; c < 3; ++c)
                cast.push_back(ids[size_t((n + c) % CHARACTERS_PER_SCRIPT)]);
            out[Collection::Scenes].push_back(bookkeeping(Record{
                {"id", generateDerivedId("scene", scriptId, QString::number(n))}, {"number", n + 1},
                {"title", QStringLiteral("INT. ROOM %1 - NIGHT").arg(n)}, {"excerpt", "The door opens."},
                {"characterIds", cast}, {"documentOrder", n}, {"scriptId", scriptId}}));
        }
        for (int l = 0; l < PLACES_PER_SCRIPT; ++l) {
            out[Collection::Locations].push_back(bookkeeping(Record{{"id", generateDerivedId("loc", scriptId, QString::number(l))},
                                                                    {"name", QStringLiteral("Room %1").arg(l)}, {"scriptId", scriptId}}));
            out[Collection::Props].push_back(bookkeeping(Record{{"id", generateDerivedId("prop", scriptId, QString::number(l))},
                                                                {"name", QStringLiteral("Thing %1").arg(l)}, {"scriptId", scriptId}}));
        }
    }

    bool complete(int scripts) const
    {
        size_t n = 0;
        for (const ProjectNode& p : store.privateProjects())
            n += p.scripts.size();
        return n == size_t(scripts);
    }
};

// One library per shape for the whole run: building 10,000 scripts' records takes longer than the reads.
Library& library(int projectCount, int scriptsPerProject)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Library>> libraries;
    auto& slot = libraries[{projectCount, scriptsPerProject}];
    if (!slot)
        slot = std::make_unique<Library>(projectCount, scriptsPerProject);
    return *slot;
}

void BM_LoadTreeData(benchmark::State& state)
{
    const int scripts = int(state.range(0));
    Library& lib = library(PROJECTS, scripts / PROJECTS);
    double before = 0;
    for (auto _ : state) {
        // From an empty tree, as at start-up: the previous tree is let go outside the timing.
        state.PauseTiming();
        lib.store.loadProjectsFromDB("nobody");
        before = heapMegabytes();
        state.ResumeTiming();
        lib.store.loadProjectsFromDB("user-1");
        benchmark::DoNotOptimize(lib.store.privateProjects().data());
    }
    if (!lib.complete(scripts))
        state.SkipWithError("tree incomplete");
    state.counters["scripts"] = scripts;
    state.counters["tree_heap_MB"] = heapMegabytes() - before;
    state.counters["peak_MB"] = peakMegabytes();
}

// The view built over a loaded tree and painted once, every project unfolded (the worst expansion a
// restart can bring back).
void BM_FirstFillOfTheView(benchmark::State& state)
{
    const int scripts = int(state.range(0));
    Library& lib = library(PROJECTS, scripts / PROJECTS);
    lib.store.loadProjectsFromDB("user-1");
    for (const QString& id : lib.projectIds) {
        if (!lib.ui.state().openProjects.contains(id))
            lib.ui.toggleProject(id);
    }
    double viewMegabytes = 0;
    // The heap is measured outside the timing: walking it takes longer than the fill.
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heapMegabytes();
        state.ResumeTiming();
        auto view = std::make_unique<ProjectTreeView>(lib.store, lib.ui, lib.loader, lib.notifier);
        view->resize(280, 800);
        view->show();
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        viewMegabytes = heapMegabytes() - before;
        view.reset();
        state.ResumeTiming();
    }
    state.counters["scripts"] = scripts;
    state.counters["view_heap_MB"] = viewMegabytes;
    state.counters["peak_MB"] = peakMegabytes();
}

// One project of 10,000 scripts, unfolded from the chevron's toggle to the next picture.
void BM_UnfoldLargeProject(benchmark::State& state)
{
    Library& lib = library(1, int(state.range(0)));
    lib.store.loadProjectsFromDB("user-1");
    const QString id = lib.projectIds.front();
    if (lib.ui.state().openProjects.contains(id))
        lib.ui.toggleProject(id);
    ProjectTreeView view(lib.store, lib.ui, lib.loader, lib.notifier);
    view.resize(280, 800);
    view.show();
    view.grab();
    double viewMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heapMegabytes();
        state.ResumeTiming();
        lib.ui.toggleProject(id);
        benchmark::DoNotOptimize(view.grab());
        state.PauseTiming();
        viewMegabytes = heapMegabytes() - before;
        lib.ui.toggleProject(id);
        view.grab();
        state.ResumeTiming();
    }
    state.counters["scripts"] = double(state.range(0));
    state.counters["unfolded_heap_MB"] = viewMegabytes;
    state.counters["peak_MB"] = peakMegabytes();
}

BENCHMARK(BM_LoadTreeData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFillOfTheView)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnfoldLargeProject)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_BENCHMARK_WIDGETS_MAIN()
