/*
 * Runs the application's context over a temporary home and checks what one run leaves for the
 * next. Start boots a context on virtual time and settles it, so a test sees a run whose script
 * has already been opened; the end of its scope ends the run before the next one opens the same
 * database. The fixture shares the home and the clock between runs, and editDatabase changes
 * stored records while no run is alive. Captured log lines show which path a start took, so a
 * capture has to exist before the Start it observes.
 */
#include "app/app_context.h"

#include "common/error.h"
#include "common/log.h"
#include "projects/first_time_setup.h"
#include "projects/projects_store.h"
#include "state/ui_store.h"
#include "storage/database.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// One start of the program over the temporary home, on virtual time: boot, then let the script open.
class Start {
public:
    // An empty opener leaves the ordinary file database in use; a test passes its own to make
    // opening fail.
    explicit Start(ManualScheduler& scheduler, DatabaseProvider::Opener opener = {})
        : context(AppContextOptions{&scheduler, std::move(opener)}), m_scheduler(scheduler)
    {
        context.boot();
        settle();
    }

    // Everything due within the next second: the script opening and the delayed order writes.
    void settle() { m_scheduler.advance(1000); }

    // Gives null unless there is exactly one private project and no public one, so a non-null
    // result also proves that a start created nothing extra. It points into the store's list, so
    // don't keep it across changes to the tree.
    const ProjectNode* onlyProject()
    {
        const auto& projects = context.projectsStore().privateProjects();
        return projects.size() == 1 && context.projectsStore().publicProjects().empty() ? &projects.front() : nullptr;
    }

    // Declared before m_scheduler and so initialised first, which is why the constructor hands it
    // the parameter and not the member.
    AppContext context;

private:
    ManualScheduler& m_scheduler;
};

// The lines of the capture that start with one of the prefixes, in order.
QStringList linesStartingWith(const LogCapture& logs, const QStringList& prefixes)
{
    QStringList picked;
    for (const QString& line : logs.lines()) {
        for (const QString& prefix : prefixes) {
            if (line.startsWith(prefix)) {
                picked.append(line);
                // A line that matches several prefixes is taken once. With [Init] and [Auth], the
                // lines "[Init] a", "[X] b", "[Auth] c" give the first and the third.
                break;
            }
        }
    }
    return picked;
}

class AppContextTest : public ::testing::Test {
protected:
    // The file database of the home, opened by hand between runs.
    void editDatabase(const std::function<void(Database&)>& edit)
    {
        // The edit gets a clock of its own, so nothing it schedules lands on the clock the runs
        // share. The database is closed before returning because the next Start opens the same
        // file.
        ManualScheduler clock;
        std::shared_ptr<Database> db = Database::open(Database::defaultPath(), clock);
        edit(*db);
        db->close();
    }

    TempHome home;
    ManualScheduler scheduler;
};

TEST_F(AppContextTest, FirstStartOpensTheSampleAndASecondStartReopensItCreatingNothing)
{
    QString scriptId;
    QString projectId;
    QString userId;
    {
        LogCapture logs;
        Start first(scheduler);
        const ProjectNode* project = first.onlyProject();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->name, FirstTimeSetup::PROJECT_NAME);
        ASSERT_EQ(project->scripts.size(), 1u);
        EXPECT_EQ(project->scripts.front().title, FirstTimeSetup::SCRIPT_TITLE);
        projectId = project->id;
        scriptId = project->scripts.front().id;
        userId = first.context.userId();
        EXPECT_TRUE(userId.startsWith(QStringLiteral("user-")));
        EXPECT_EQ(first.context.scriptStore().activeScriptId(), scriptId);
        EXPECT_EQ(first.context.projectsStore().activeItemId(), scriptId);
        EXPECT_EQ(first.context.scriptStore().editorContent(), FirstTimeSetup::sampleDocument());
        EXPECT_TRUE(first.context.uiStore().state().preferencesLoaded);
        EXPECT_TRUE(first.context.hasDatabase());

        first.context.shutdown();
        first.context.shutdown(); // the window and the destructor may both ask
        const QStringList expected = {
            QStringLiteral("[Init] Initializing App..."),
            QStringLiteral("[Init] App initialized successfully"),
            QStringLiteral("[Auth] Created new anonymous user ID: ") + userId,
            QStringLiteral("[FirstTimeSetup] First-time user detected, creating sample project..."),
            QStringLiteral("[Shutdown] Starting graceful shutdown..."),
            QStringLiteral("[Shutdown] Closing database..."),
            QStringLiteral("[Shutdown] Database closed successfully"),
            QStringLiteral("[Shutdown] Graceful shutdown complete"),
        };
        // The exact comparison also proves absences: a second shutdown doing its work again would
        // repeat the [Shutdown] lines, and a [StatePersistence] line would mean that a first start
        // found something to restore.
        EXPECT_EQ(linesStartingWith(logs, {"[Init]", "[Auth]", "[FirstTimeSetup]", "[StatePersistence]", "[Shutdown]"}),
                  expected);
    }

    LogCapture logs;
    Start second(scheduler);
    EXPECT_EQ(second.context.userId(), userId);
    const ProjectNode* project = second.onlyProject();
    ASSERT_NE(project, nullptr);
    // The id is compared because a freshly created sample would carry the same name.
    EXPECT_EQ(project->id, projectId);
    ASSERT_EQ(project->scripts.size(), 1u);
    EXPECT_EQ(second.context.scriptStore().activeScriptId(), scriptId);
    // The tree comes back as it was left.
    EXPECT_TRUE(second.context.uiStore().isOpen(TreeUiState::Node::Project, projectId));
    // No [Auth] line is expected although that prefix is picked below: the user id was read back,
    // not created.
    const QStringList expected = {
        QStringLiteral("[Init] Initializing App..."),
        QStringLiteral("[Init] App initialized successfully"),
        QStringLiteral("[StatePersistence] Restoring active script: ") + scriptId,
        QStringLiteral("[FirstTimeSetup] Returning user, skipping sample project creation"),
    };
    EXPECT_EQ(linesStartingWith(logs, {"[Init]", "[Auth]", "[FirstTimeSetup]", "[StatePersistence]"}), expected);
}

TEST_F(AppContextTest, TheTreeComesBackInTheOrderItWasLeftIn)
{
    QStringList leftOrder;
    {
        Start first(scheduler);
        ProjectsStore& tree = first.context.projectsStore();
        tree.createProject(QStringLiteral("B"), true, first.context.userId());
        tree.createProject(QStringLiteral("C"), true, first.context.userId());
        // Against the database's own order (ascending ids), so that only the stored order can explain it.
        QStringList ids;
        for (const ProjectNode& p : tree.privateProjects())
            ids.append(p.id);
        std::sort(ids.begin(), ids.end(), std::greater<>());
        // Fills the positions from the front, so a later move does not disturb the ones already
        // set. With ids a, b, c in the tree, the wanted order is c, b, a: moving c to 0 gives c,
        // a, b, then b to 1 gives c, b, a, and a already stands at 2.
        for (int i = 0; i < ids.size(); ++i)
            tree.reorderProject(ids[i], i, true);
        // Order writes are delayed, so the clock has to pass them before this run ends.
        first.settle();
        for (const ProjectNode& p : tree.privateProjects())
            leftOrder.append(p.id);
        ASSERT_EQ(leftOrder, ids);
    }
    Start second(scheduler);
    QStringList order;
    for (const ProjectNode& p : second.context.projectsStore().privateProjects())
        order.append(p.id);
    EXPECT_EQ(order, leftOrder);
}

// What happened to the remembered script between two starts, and what the second start makes of it.
struct RestoreCase {
    const char* name;
    // Runs on the database file after the first start has ended and before the second begins.
    std::function<void(Database&, const QString& projectId, const QString& scriptId)> change;
    QString logLine; // "<id>" stands for the remembered script
    bool newSample;  // a new sample project was created and opened
};

// AppContextTest brings the home and the clock, WithParamInterface brings GetParam(); the latter
// is not itself a test class, so the two can be combined.
class RestoreCases : public AppContextTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCases, ARememberedScriptThatCannotBeReopenedIsForgotten)
{
    const RestoreCase& c = GetParam();
    QString scriptId;
    QString projectId;
    {
        Start first(scheduler);
        ASSERT_NE(first.onlyProject(), nullptr);
        projectId = first.onlyProject()->id;
        scriptId = first.onlyProject()->scripts.front().id;
    }
    editDatabase([&](Database& db) { c.change(db, projectId, scriptId); });

    LogCapture logs;
    Start second(scheduler);
    // Works on a copy, since replace() changes the string in place and the parameter is const.
    EXPECT_TRUE(logs.contains(QString(c.logLine).replace(QStringLiteral("<id>"), scriptId))) << logs.lines().join('\n').toStdString();
    EXPECT_TRUE(logs.contains(QStringLiteral("[UIStore] Clearing lastActiveScriptId (script was deleted or not found)")));
    const std::optional<QString> active = second.context.scriptStore().activeScriptId();
    if (c.newSample) {
        ASSERT_NE(second.onlyProject(), nullptr);
        // A different id tells a new sample from the old project brought back out of the trash.
        EXPECT_NE(second.onlyProject()->id, projectId);
        EXPECT_EQ(active, second.onlyProject()->scripts.front().id);
    } else {
        EXPECT_EQ(active, std::nullopt);
        EXPECT_EQ(second.context.uiStore().state().lastActiveScriptId, std::nullopt);
    }

    // Forgotten for good: a third start does not look for it again.
    second.context.shutdown();
    LogCapture thirdLogs;
    Start third(scheduler);
    // Looks for the bare id, so a mention of the old script in any captured line fails the test,
    // whatever its wording.
    EXPECT_FALSE(thirdLogs.contains(scriptId)) << thirdLogs.lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AppContext, RestoreCases,
    ::testing::Values(
        RestoreCase{"ScriptDeleted",
                    [](Database& db, const QString&, const QString& scriptId) { db.remove(Collection::Scripts, scriptId); },
                    QStringLiteral("[StatePersistence] Script <id> not found in loaded projects (may be deleted)"), false},
        RestoreCase{"ScriptInTheTrash",
                    [](Database& db, const QString&, const QString& scriptId) {
                        // The record stays in the database and is merely marked as deleted, yet
                        // the start has to report it just like a removed one.
                        db.setFields(Collection::Scripts, scriptId, Record{{"deletedAt", 5}});
                    },
                    QStringLiteral("[StatePersistence] Script <id> not found in loaded projects (may be deleted)"), false},
        RestoreCase{"EveryProjectInTheTrash",
                    [](Database& db, const QString& projectId, const QString& scriptId) {
                        // With its one project marked as well, the tree comes up empty, which
                        // leads to a new sample instead of no open script.
                        db.setFields(Collection::Projects, projectId, Record{{"deletedAt", 5}});
                        db.setFields(Collection::Scripts, scriptId, Record{{"deletedAt", 5}});
                    },
                    QStringLiteral("[StatePersistence] No projects found - clearing lastActiveScriptId"), true},
        RestoreCase{"StoredTextUnreadable",
                    [](Database& db, const QString&, const QString& scriptId) {
                        // The record still lists normally, so the start finds the script and fails
                        // later, when the text flagged as compressed cannot be unpacked. That is
                        // why the loader's message is expected here.
                        db.setFields(Collection::Scripts, scriptId,
                                     Record{{"isCompressed", true}, {"content", "\x01not a compressed text"}});
                    },
                    QStringLiteral("[ScriptLoader] Error loading script:"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppContextTest, WithoutItsDatabaseTheInterfaceStillWorksAndKeepsNothing)
{
    LogCapture logs;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit an opener.
    const auto refuse = []() -> std::shared_ptr<Database> { throw Error(QStringLiteral("disk is read-only")); };
    {
        Start run(scheduler, refuse);
        EXPECT_FALSE(run.context.hasDatabase());
        EXPECT_TRUE(logs.contains(QStringLiteral("[Init] Error initializing App: disk is read-only")));
        EXPECT_FALSE(logs.contains(QStringLiteral("[Init] App initialized successfully")));
        ASSERT_NE(run.onlyProject(), nullptr);
        EXPECT_EQ(run.context.scriptStore().activeScriptId(), run.onlyProject()->scripts.front().id);
    }
    // Checked after the scope because the run's destructor does the shutdown; the capture is
    // declared outside so that it outlives the run.
    EXPECT_TRUE(logs.contains(QStringLiteral("[Shutdown] Database closed successfully")));
    EXPECT_FALSE(QFile::exists(Database::defaultPath()));

    Start next(scheduler, refuse);
    EXPECT_TRUE(logs.contains(QStringLiteral("[FirstTimeSetup] First-time user detected")));
}

TEST_F(AppContextTest, LeavingTheScriptViewClosesTheScriptAndTheTreeSelection)
{
    Start run(scheduler);
    ASSERT_TRUE(run.context.scriptStore().activeScriptId().has_value());
    run.context.uiStore().navigateTo(View::Settings);
    EXPECT_EQ(run.context.scriptStore().activeScriptId(), std::nullopt);
    EXPECT_EQ(run.context.projectsStore().activeItemId(), std::nullopt);
    run.context.uiStore().navigateTo(View::Script);
    EXPECT_EQ(run.context.scriptStore().activeScriptId(), std::nullopt);
}

TEST_F(AppContextTest, ShutdownOnItsOwnSchedulerWaitsForAHandlerThatReportsLater)
{
    AppContext context; // wall-clock scheduler: the wait runs the event loop until the report comes
    bool reported = false;
    // The handler returns before it has reported, so the completion is copied into the delayed
    // call; a captured reference could dangle by then. Capturing reported by reference works
    // because shutdown() waits for the report while this function is still on the stack.
    context.shutdownCoordinator().registerHandler([&](const ShutdownCoordinator::Completion& done) {
        context.scheduler().callAfter(0, [&reported, done] {
            reported = true;
            done(true, {});
        });
    });
    LogCapture logs;
    context.shutdown();
    EXPECT_TRUE(reported);
    EXPECT_FALSE(context.shutdownCoordinator().isShuttingDown());
    // The closing line has to come last, so the wait for the handler cannot have been logged as
    // finished too early.
    EXPECT_EQ(logs.lines().last(), QStringLiteral("[Shutdown] Graceful shutdown complete"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[Shutdown] Database closed successfully")));
}

} // namespace
