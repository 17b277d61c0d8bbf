// Files handed to the program by a launch (the file manager, the command line) on the real window and
// database: screenplays become new scripts, a backup opens the Backup tab's import, a bad file is
// refused with its reason and changes nothing.
#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/backup_flow.h"
#include "app/launch_request.h"
#include "app/script_file_opener.h"
#include "app/ui/backup_settings_page.h"
#include "app/ui/main_window.h"
#include "backup_jobs.h"
#include "common/log.h"
#include "editor/script_store.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "state/ui_store.h"
#include "support/temp_home.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

// Sends plain argument strings through the program's own sorting of launch arguments, so tests
// cover that step as well as the opening.
std::vector<LaunchRequest> launch(const QStringList& arguments)
{
    return classifyLaunchArguments(arguments, QDir::currentPath());
}

// Every script of the tree, with its project.
std::vector<std::pair<QString, QString>> allScripts(const ProjectsStore& projects)
{
    // Private projects come first, then public ones, each in the order of the store. Comparing two
    // such lists therefore notices a changed order as well as an added or renamed script.
    std::vector<std::pair<QString, QString>> scripts;
    for (const auto* section : {&projects.privateProjects(), &projects.publicProjects()})
        for (const ProjectNode& project : *section)
            for (const ScriptNode& script : project.scripts)
                scripts.emplace_back(project.name, script.title);
    return scripts;
}

// Empty both when no script is open and when the open id is not in the project tree.
QString activeTitle(test::Window& w)
{
    const std::optional<QString>& id = w.script().activeScriptId();
    const ScriptNode* node = id ? w.window->context().projectsStore().findScript(*id) : nullptr;
    return node ? node->title : QString();
}

// Listens to both kinds of toast from the moment it is built. Build it after the window and before
// the launch, so that toasts from the start are not counted.
struct Toasts {
    explicit Toasts(Notifier& notifier)
        : plain(&notifier, &Notifier::toast), detailed(&notifier, &Notifier::detailedToast)
    {
    }
    QSignalSpy plain;
    QSignalSpy detailed;
    // Gives a default Toast when none has come, so a check on it fails instead of reading past the
    // end.
    Toast lastDetailed() const { return detailed.isEmpty() ? Toast{} : detailed.last().at(0).value<Toast>(); }
};

// One screenplay file and what must be found after opening it. The title is expected in the
// script's name, on its title page and in the toast.
struct OpenCase {
    const char* name;
    const char* file;
    const char* title;     // from the title page
    const char* someText;  // of the script
    size_t comments;       // the file's notes, now comments of the script
};

class OpenScreenplay : public testing::TestWithParam<OpenCase> {};

// The file must become a script with a new id beside the one that was open, in the same project,
// and must end up as the active script.
TEST_P(OpenScreenplay, BecomesANewScriptOfTheOpenScriptsProject)
{
    const OpenCase& c = GetParam();
    TempHome home;
    ManualScheduler scheduler;
    test::Window w(scheduler);
    ProjectsStore& projects = w.window->context().projectsStore();
    const std::optional<QString> before = w.script().activeScriptId();
    ASSERT_TRUE(before.has_value());
    // Noted before the launch, because opening the file changes which script is active.
    const std::optional<QString> project = projects.projectOfScript(*before);
    Toasts toasts(w.window->context().notifier());

    w.window->openLaunchRequests(launch({kFixtures + QString::fromLatin1(c.file)}));
    w.settle();

    const std::optional<QString> opened = w.script().activeScriptId();
    ASSERT_TRUE(opened.has_value());
    EXPECT_NE(opened, before);
    EXPECT_EQ(projects.projectOfScript(*opened), project);
    EXPECT_EQ(activeTitle(w), QString::fromUtf8(c.title));
    EXPECT_TRUE(w.script().getEditorContent().value_or(QString()).contains(QString::fromUtf8(c.someText)));
    ASSERT_TRUE(w.script().titlePage().has_value());
    EXPECT_EQ(w.script().titlePage()->title, QString::fromUtf8(c.title));
    // Success is reported with a plain toast, unlike the detailed one used for a file that can't
    // be opened. The ASSERT protects the calls to last() below.
    ASSERT_FALSE(toasts.plain.isEmpty());
    EXPECT_EQ(toasts.plain.last().at(0).value<ToastKind>(), ToastKind::Success);
    EXPECT_TRUE(toasts.plain.last().at(1).toString().contains(QString::fromUtf8(c.title)));
    EXPECT_EQ(w.script().notes().size(), c.comments);
}

// The last argument names each run after its case. GoogleTest accepts only letters, digits and
// underscores there, so keep to these in the name field. The two titles differ in case, "Ferry"
// and "FERRY", which shows which file a title came from.
INSTANTIATE_TEST_SUITE_P(Files, OpenScreenplay,
                         testing::Values(OpenCase{"fountain", "short_script.fountain", "Ferry", "Fog rolls over", 1},
                                         OpenCase{"fdx", "short_script.fdx", "FERRY", "HARBOUR", 0}),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// Neither file has a title page, so each script takes its file name without the ending: "Harbour
// Lights.fountain" becomes "Harbour Lights". With no open script to give a project, both go to one
// named "Imported".
TEST(FileOpening, WithNoScriptOpenFilesGoToOneImportedProjectTitledByName)
{
    TempHome home;
    QTemporaryDir files;
    const QString first = test::writeTestFile(files.filePath("Harbour Lights.fountain"), "INT. PIER - NIGHT\n\nWaves.\n");
    const QString second = test::writeTestFile(files.filePath("second.fountain"), "EXT. BEACH - DAY\n\nSun.\n");
    ManualScheduler scheduler;
    test::Window w(scheduler);
    w.ui().navigateTo(View::Trash); // leaving the script view closes the script
    w.settle();
    ASSERT_FALSE(w.script().activeScriptId().has_value());

    w.window->openLaunchRequests(launch({first, second}));
    w.settle();

    const auto scripts = allScripts(w.window->context().projectsStore());
    const auto imported = std::count_if(scripts.begin(), scripts.end(),
                                        [](const auto& s) { return s.first == ScriptFileOpener::IMPORTED_PROJECT_NAME; });
    // Counts scripts, one for each file. The loop below counts projects, and finding 1 there shows
    // that the second file joined the project made for the first.
    EXPECT_EQ(imported, 2);
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), std::pair<QString, QString>("Imported", "Harbour Lights")), scripts.end());
    int importedProjects = 0;
    for (const ProjectNode& p : w.window->context().projectsStore().privateProjects())
        importedProjects += p.name == "Imported";
    EXPECT_EQ(importedProjects, 1);
    // Both were opened in turn: the last one is in the editor with its own text.
    EXPECT_EQ(activeTitle(w), "second");
    EXPECT_TRUE(w.script().getEditorContent().value_or(QString()).contains("BEACH"));
}

// One path that can't be opened, how to prepare it on disk, and a part of the reason the writer
// must be shown.
struct BadCase {
    const char* name;
    const char* file;
    QByteArray bytes; // written as the file; empty with `folder` or for a missing file
    bool folder;
    const char* reason;
};

class BadFile : public testing::TestWithParam<BadCase> {};

// Notes the scripts, the open script, its text and the current view, launches the bad path, and
// then compares all four. The one expected effect is a single detailed error toast that names the
// file.
TEST_P(BadFile, ShowsItsReasonAndChangesNothing)
{
    const BadCase& c = GetParam();
    TempHome home;
    QTemporaryDir files;
    const QString path = files.filePath(QString::fromLatin1(c.file));
    // A case that is neither a folder nor has bytes creates nothing, so its path is missing on
    // disk.
    if (c.folder)
        QDir().mkpath(path);
    else if (!c.bytes.isEmpty())
        test::writeTestFile(path, c.bytes);
    ManualScheduler scheduler;
    test::Window w(scheduler);
    // Taken after the window has started, so that the sample script is already in the list and
    // can't look like a change made by the launch.
    const auto scriptsBefore = allScripts(w.window->context().projectsStore());
    const std::optional<QString> open = w.script().activeScriptId();
    const QString content = w.script().getEditorContent().value_or(QString());
    const View view = w.ui().state().currentView;
    Toasts toasts(w.window->context().notifier());

    w.window->openLaunchRequests(launch({path}));
    w.settle();

    EXPECT_EQ(allScripts(w.window->context().projectsStore()), scriptsBefore);
    EXPECT_EQ(w.script().activeScriptId(), open);
    EXPECT_EQ(w.script().getEditorContent().value_or(QString()), content);
    EXPECT_EQ(w.ui().state().currentView, view);
    // Exactly one, so that a bad file is not reported twice. The toast is read only after this has
    // held.
    ASSERT_EQ(toasts.detailed.size(), 1);
    const Toast toast = toasts.lastDetailed();
    EXPECT_EQ(toast.kind, ToastKind::Error);
    EXPECT_EQ(toast.title, "Could not open " + QString::fromLatin1(c.file));
    EXPECT_TRUE(toast.description.contains(QString::fromLatin1(c.reason))) << toast.description.toStdString();
}

// The binary case passes its length of 16 because the bytes contain zeros: built from the pointer
// alone, the array would end at the first zero, after 8 bytes. The case names become test names,
// so they use letters and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    testing::Values(BadCase{"missing_fountain", "gone.fountain", {}, false, "does not exist"},
                    BadCase{"missing_backup", "gone.lumora", {}, false, "does not exist"},
                    BadCase{"a_folder", "drafts.fdx", {}, true, "a folder"},
                    BadCase{"binary_under_a_fountain_name", "photo.fountain", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                            false, "not a Fountain text file"},
                    BadCase{"broken_fdx", "broken.fdx", "<FinalDraft><Content><Paragraph", false, ""},
                    BadCase{"fdx_of_another_kind", "notes.fdx", "<?xml version=\"1.0\"?><html><body/></html>", false, ""}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Builds the window directly instead of through the fixture, so that the clock stands still and
// the first script is still loading when the request comes in.
TEST(FileOpening, RequestsWaitUntilNothingIsLoading)
{
    TempHome home;
    ManualScheduler scheduler;
    // The window owns the context, which keeps a pointer to the scheduler; the scheduler is
    // declared earlier so that it outlives both.
    auto window = std::make_unique<MainWindow>(std::make_unique<AppContext>(AppContextOptions{&scheduler, {}}));
    window->show();
    // The new guest's sample script is still on its way into the editor.
    ASSERT_TRUE(window->context().scriptStore().isLoadingScript());
    // The request is only queued here, as the pending flag shows. It is carried out while the
    // clock moves on, once loading has ended.
    window->openLaunchRequests(launch({kFixtures + "short_script.fountain"}));
    EXPECT_TRUE(window->hasPendingLaunchRequests());
    scheduler.advance(1000);
    EXPECT_FALSE(window->hasPendingLaunchRequests());
    // The new guest's sample project came first and kept its script; the file joined it.
    const auto scripts = allScripts(window->context().projectsStore());
    // One sample script and one file. A request carried out too early could have disturbed the
    // sample, which is why the total is checked and not only the open script.
    EXPECT_EQ(scripts.size(), 2u);
    const std::optional<QString> open = window->context().scriptStore().activeScriptId();
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(window->context().projectsStore().findScript(*open)->title, "Ferry");
    window.reset();
}

// Makes a real backup first, then launches with it and with a second path. The window must switch
// to the Backup tab and run the import there, with the question answered by a callback.
TEST(FileOpening, ABackupOpensTheBackupTabsImportForIt)
{
    TempHome home;
    // The export goes to a scratch Downloads folder, chosen before the window builds its backup flow.
    QTemporaryDir downloads;
    // A variable that is unset comes back as a null array, one that is set but empty does not. The
    // guard needs that difference to put things back exactly.
    const QByteArray savedDownloads = qgetenv("LUMORA_DOWNLOADS");
    qputenv("LUMORA_DOWNLOADS", downloads.path().toUtf8());
    // Runs on every way out, including a failed ASSERT, so the scratch folder never leaks into
    // later tests. The window is declared later and is therefore gone before the variable is
    // restored.
    const auto restore = qScopeGuard([&] {
        if (savedDownloads.isNull())
            qunsetenv("LUMORA_DOWNLOADS");
        else
            qputenv("LUMORA_DOWNLOADS", savedDownloads);
    });
    ManualScheduler scheduler;
    test::Window w(scheduler);
    BackupFlow& flow = w.window->context().backupFlow();
    LogCapture log;
    ASSERT_TRUE(test::exportNow(flow));
    const QString prefix = QStringLiteral("[Backup Service] Backup exported successfully: ");
    const QStringList lines = log.lines().filter(prefix);
    ASSERT_EQ(lines.size(), 1);
    // Takes what follows the prefix in the log line: "... exported successfully: a.lumora" gives
    // "a.lumora". Text before the prefix, if the log adds some, is skipped by searching for its
    // position.
    const QString name = lines.first().mid(lines.first().indexOf(prefix) + prefix.size()).trimmed();
    const QString backup = QDir(downloads.path()).filePath(name);
    ASSERT_TRUE(QFileInfo::exists(backup)) << backup.toStdString();

    QString askedFor;
    // The name parameter hides the outer name on purpose of the comparison below: askedFor gets
    // what the page asks about, name stays what the log reported.
    w.window->backupPage()->setImportConfirmation([&](QWidget*, const QString& name, BackupImportMode) {
        askedFor = name;
        return std::optional<BackupImportMode>(BackupImportMode::Merge);
    });
    QSignalSpy imported(&flow, &BackupFlow::importFinished);
    // second.lumora was never created. The question must be about the first backup, and askedFor
    // would hold the other name if the page had gone on to ask about that one.
    w.window->openLaunchRequests(launch({backup, QDir(downloads.path()).filePath("second.lumora")}));
    w.settle();

    EXPECT_EQ(w.ui().state().currentView, View::Settings);
    EXPECT_EQ(w.ui().state().settingsTab, "backup");
    EXPECT_EQ(askedFor, name);
    // settle() brings up the tab and the question, but the import itself ends through the event
    // loop in real time, so it has to be awaited separately.
    ASSERT_TRUE(imported.wait(60'000));
    EXPECT_TRUE(imported.at(0).at(0).toBool());
}

// Everything after the "#" carries the tokens. The log must hold the link up to that point, as
// proof that it arrived, and no part of the rest.
TEST(FileOpening, AReturnLinkReachesTheAccountsWithoutItsTokensInTheLog)
{
    TempHome home;
    ManualScheduler scheduler;
    test::Window w(scheduler);
    LogCapture log;
    w.window->openLaunchRequests(launch({"lumora://auth/callback#access_token=secret"}));
    EXPECT_TRUE(log.contains("[Auth] Return link received: lumora://auth/callback"));
    EXPECT_FALSE(log.contains("secret"));
}

// Three windows in turn on one home. The first opens the Fountain file, the second finds it open
// again and adds the .fdx, and the third finds that one open with the earlier script still in the
// tree.
TEST(FileOpeningJourney, OpenedFilesStayScriptsAcrossRestarts)
{
    TempHome home;
    ManualScheduler scheduler;
    const auto titles = [](test::Window& w) {
        QStringList list;
        for (const auto& [project, title] : allScripts(w.window->context().projectsStore()))
            list << title;
        return list;
    };
    {
        // The 3000 ms for settling are meant to pass the delayed writes of the content and title
        // page before the window closes; the next window has only the database to read from.
        test::Window start(scheduler, {1200, 800}, 3000);
        start.window->openLaunchRequests(launch({kFixtures + "short_script.fountain"}));
        start.settle();
        ASSERT_EQ(activeTitle(start), "Ferry");
    }
    {
        test::Window again(scheduler, {1200, 800}, 3000);
        // The imported script was the open one, so it opens again with its text and title page.
        EXPECT_EQ(activeTitle(again), "Ferry");
        EXPECT_TRUE(again.script().getEditorContent().value_or(QString()).contains("Fog rolls over"));
        ASSERT_TRUE(again.script().titlePage().has_value());
        EXPECT_EQ(again.script().titlePage()->author, "Ines Varga");
        // Opened while the restored script is active, so a restart must bring back the most
        // recently opened script and not the first one.
        again.window->openLaunchRequests(launch({kFixtures + "short_script.fdx"}));
        again.settle();
        EXPECT_EQ(activeTitle(again), "FERRY");
    }
    {
        test::Window last(scheduler, {1200, 800}, 3000);
        EXPECT_EQ(activeTitle(last), "FERRY");
        EXPECT_TRUE(last.script().getEditorContent().value_or(QString()).contains("HARBOUR"));
        EXPECT_TRUE(titles(last).contains("Ferry"));
        EXPECT_EQ(titles(last).size(), 3); // the sample and the two files
    }
}

} // namespace
