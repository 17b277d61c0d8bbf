// Rebuilding the sidebar tree from the database at start-up and after every change of user or restore:
// 200 projects of 10 scripts, each script with its scenes, characters, locations and props.
//   load_projects_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "common/ids.h"
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"
#include "state/tree_ui_state.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/entity_service.h"
#include "storage/project_service.h"
#include "storage/record_access.h"
#include "storage/scene_service.h"
#include "storage/script_service.h"
#include "storage/sync_queue.h"
#include "storage/trash_service.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lumora;

namespace {

constexpr int PROJECTS = 200;
constexpr int SCRIPTS_PER_PROJECT = 10;
constexpr int SCENES_PER_SCRIPT = 40;
constexpr int CHARACTERS_PER_SCRIPT = 12;
constexpr int PLACES_PER_SCRIPT = 6;

class OrderOnly final : public TreeUiState {
public:
    SidebarOrder order;
    SidebarOrder uiOrderObject() const override { return order; }
    void updateProjectOrder(ProjectSection, const QStringList&) override {}
    void updateScriptOrder(const QString&, const QStringList&) override {}
    void moveScriptBetweenProjects(const QString&, const QStringList&, const QString&, const QStringList&) override {}
    void addProjectToOrder(ProjectSection, const QString&) override {}
    void addScriptToOrder(const QString&, const QString&) override {}
    void removeProjectFromOrder(const QString&) override {}
    void removeScriptFromOrder(const QString&, const QString&) override {}
    bool isOpen(Node, const QString&) const override { return false; }
    void toggle(Node, const QString&) override {}
    std::optional<QString> lastActiveScriptId() const override { return std::nullopt; }
    void savePreferences() override {}
    void showScriptView() override {}
};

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
    TrashService trash{access, content};
    OrderOnly ui;
    ScriptStore scriptStore;
    ProjectsStore store{{projects, scripts, scenes, characters, locations, props, trash}, scriptStore, ui};

    // contentBytes of stored (already compressed) text per script; 0 for none.
    explicit Library(int contentBytes)
    {
        const QString text(contentBytes, QChar(u'鬼'));
        std::vector<Record> projectRecords, scriptRecords, sceneRecords, characterRecords, locationRecords, propRecords;
        for (int p = 0; p < PROJECTS; ++p) {
            const QString projectId = generateId("project");
            projectRecords.push_back(bookkeeping(Record{{"id", projectId}, {"name", QStringLiteral("Project %1").arg(p)},
                                                        {"isPrivate", p % 3 != 0}, {"userId", "user-1"}}));
            order(p % 3 != 0).append(projectId);
            for (int s = 0; s < SCRIPTS_PER_PROJECT; ++s) {
                const QString scriptId = generateId("script");
                Record script{{"id", scriptId}, {"title", QStringLiteral("Draft %1").arg(s)}, {"projectId", projectId}};
                if (contentBytes > 0) {
                    script["content"] = text;
                    script["isCompressed"] = true;
                }
                scriptRecords.push_back(bookkeeping(script));
                ui.order.scripts[projectId].prepend(scriptId);
                Record ids = Record::array();
                for (int c = 0; c < CHARACTERS_PER_SCRIPT; ++c) {
                    const QString id = generateDerivedId("char", scriptId, QStringLiteral("NAME %1").arg(c));
                    ids.push_back(id);
                    characterRecords.push_back(bookkeeping(
                        Record{{"id", id}, {"name", QStringLiteral("NAME %1").arg(c)}, {"scriptId", scriptId}}));
                }
                for (int n = 0; n < SCENES_PER_SCRIPT; ++n) {
                    Record cast = Record::array();
                    for (int c = 0; c < 3; ++c)
                        cast.push_back(ids[size_t((n + c) % CHARACTERS_PER_SCRIPT)]);
                    sceneRecords.push_back(bookkeeping(Record{
                        {"id", generateDerivedId("scene", scriptId, QString::number(n))}, {"number", n + 1},
                        {"title", QStringLiteral("INT. ROOM %1 - NIGHT").arg(n)}, {"excerpt", "The door opens."},
                        {"characterIds", cast}, {"documentOrder", n}, {"scriptId", scriptId}}));
                }
                for (int l = 0; l < PLACES_PER_SCRIPT; ++l) {
                    locationRecords.push_back(bookkeeping(Record{{"id", generateDerivedId("loc", scriptId, QString::number(l))},
                                                                 {"name", QStringLiteral("Room %1").arg(l)}, {"scriptId", scriptId}}));
                    propRecords.push_back(bookkeeping(Record{{"id", generateDerivedId("prop", scriptId, QString::number(l))},
                                                             {"name", QStringLiteral("Thing %1").arg(l)}, {"scriptId", scriptId}}));
                }
            }
        }
        db->insertMany(Collection::Projects, projectRecords);
        db->insertMany(Collection::Scripts, scriptRecords);
        db->insertMany(Collection::Scenes, sceneRecords);
        db->insertMany(Collection::Characters, characterRecords);
        db->insertMany(Collection::Locations, locationRecords);
        db->insertMany(Collection::Props, propRecords);
    }

    QStringList& order(bool isPrivate) { return isPrivate ? ui.order.privateProjects : ui.order.publicProjects; }
};

void loadAll(benchmark::State& state, int contentBytes)
{
    Library library(contentBytes);
    for (auto _ : state) {
        library.store.loadProjectsFromDB("user-1");
        benchmark::DoNotOptimize(library.store.privateProjects().data());
    }
    if (library.store.privateProjects().size() + library.store.publicProjects().size() != PROJECTS)
        state.SkipWithError("tree incomplete");
    state.counters["scripts"] = PROJECTS * SCRIPTS_PER_PROJECT;
}

// Script records without text, and with 20 KB of stored text each (about a third of a feature script
// after compression), which every script listing reads along.
void BM_LoadProjectsFromDB(benchmark::State& state) { loadAll(state, 0); }
void BM_LoadProjectsFromDBWithContent(benchmark::State& state) { loadAll(state, 20000 / 3); }

BENCHMARK(BM_LoadProjectsFromDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProjectsFromDBWithContent)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
