// Journeys through the real main window over a temporary home: start, act, start again, act. Each
// guards a fault a writer met in the frame.
#include "app/main_window_fixture.h"
#include "app/script_exchange.h"
#include "app/ui/compact_frame.h"
#include "app/ui/frame_layout.h"
#include "app/ui/backup_settings_page.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/more_options_menu.h"
#include "app/ui/script_view.h"
#include "editor/ui/history_dialogs.h"
#include "editor/ui/layout_menu.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/script_toolbar.h"
#include "editor/ui/title_page_panel.h"
#include "editor/ui/toolbar_button.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/trash_store.h"
#include "projects/ui/project_tree_view.h"
#include "projects/ui/trash_view.h"
#include "projects/tree_view_driver.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "support/temp_home.h"

#include <QSignalSpy>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using lumora::test::TempHome;
using lumora::test::Window;

namespace {

// Drives the main window by clicks, store calls and resizes, then reads widgets and stores back.
// The home lives as long as the test while start() replaces the window and its clock, so what a
// second start shows comes from what an earlier one stored. Widget pointers die with their window
// and have to be fetched again after each start(). Store changes are mostly followed by settle(),
// which runs the virtual clock on so that delayed work is done before the checks. The two disabled
// galleries save pictures instead of checking.
class MainWindowJourney : public ::testing::Test {
protected:
    // A new process each time: a scheduler of its own, so nothing of the last start runs on.
    void start(QSize size = {1200, 800})
    {
        // The old window must be gone before the new one is built. Assigning straight to current
        // would construct the new Window first, and two of them would share one home for a while.
        current.reset();
        // The clocks are kept until the test ends because Window holds a plain reference to its
        // own. Each sits behind a unique_ptr, so its address stays the same when the vector grows.
        m_clocks.push_back(std::make_unique<ManualScheduler>());
        current = std::make_unique<Window>(*m_clocks.back(), size);
    }
    // Needs an earlier start() in the same test; before that current is null.
    Window& w() { return *current; }
    ProjectsStore& projects() { return w().window->context().projectsStore(); }
    // Reads the first script of the first private project at the moment of the call. Once that
    // script is deleted this no longer finds it, so a test that needs the id afterwards has to
    // keep a copy first.
    QString sampleScriptId() { return projects().privateProjects().front().scripts.front().id; }
    QString sampleProjectId() { return projects().privateProjects().front().id; }
    TrashView* trashView() { return w().window->findChild<TrashView*>(); }

    // Declared first so that it is destroyed last: members go in reverse order, the window, then
    // the clocks it refers to, then the home.
    TempHome home;
    std::vector<std::unique_ptr<ManualScheduler>> m_clocks;
    std::unique_ptr<Window> current;
};

TEST_F(MainWindowJourney, ARestoredScriptNeverBringsTheSkeletonBackWhateverViewIsVisited)
{
    start(); // the first start opens the sample script and remembers it
    ASSERT_TRUE(w().script().activeScriptId());
    for (int run = 0; run < 2; ++run) {
        start();
        ASSERT_FALSE(w().window->isLoading()) << "start " << run;
        ASSERT_TRUE(w().script().activeScriptId()) << "the last script is open again, start " << run;
        MainSidebar* sidebar = w().frame().mainSidebar();
        for (QPushButton* entry : {sidebar->favoritesEntry(), sidebar->trashEntry(), sidebar->settingsEntry()}) {
            entry->click();
            w().settle();
            EXPECT_FALSE(w().window->isLoading()) << entry->objectName().toStdString();
        }
        // Script comes last on purpose: the check after the loop reads the state of the script
        // view, so that has to be the view the visits end in.
        for (const View view : {View::Scenes, View::Characters, View::Locations, View::Project, View::Script}) {
            w().ui().navigateTo(view);
            w().settle();
            EXPECT_FALSE(w().window->isLoading()) << viewName(view).toStdString();
        }
        // Back in the script view with no script: the welcome card, not the skeleton.
        EXPECT_EQ(w().frame().scriptView()->viewState(), ScriptView::State::NoScript);
        // The visits left no script open. Opening it again gives the next run a last script to
        // restore, which its second assertion needs.
        w().window->context().scriptLoader().openScript(sampleScriptId());
        w().settle();
    }
}

TEST_F(MainWindowJourney, TheTrashBadgeCountsTrashedScriptsAndAnEmptiedProjectLeavesNoTrace)
{
    start();
    const QString projectId = sampleProjectId();
    const QString scriptId = sampleScriptId();
    QLabel* badge = w().frame().mainSidebar()->trashBadge();
    // One project with one script is deleted, and the badge must read 1: it counts scripts, so the
    // project itself does not make it 2.
    projects().deleteProject(projectId, true);
    w().settle();
    // isVisibleTo() asks whether the badge would show if its parent did, so the answer does not
    // depend on whether the sidebar itself is on screen.
    EXPECT_TRUE(badge->isVisibleTo(badge->parentWidget()));
    EXPECT_EQ(badge->text(), QStringLiteral("1"));

    w().frame().mainSidebar()->trashEntry()->click();
    // Answers yes in place of the modal question, which would otherwise hold the test inside
    // deletePermanently().
    trashView()->setConfirm([](const ConfirmRequest&) { return true; });
    // This was the project's last script, so the project's record has to leave the trash with it.
    // That is checked at once and again after a new start.
    trashView()->deletePermanently(scriptId, false);
    EXPECT_FALSE(badge->isVisibleTo(badge->parentWidget()));
    EXPECT_TRUE(w().window->context().trashStore().trashedProjects().empty());

    start();
    badge = w().frame().mainSidebar()->trashBadge();
    EXPECT_FALSE(badge->isVisibleTo(badge->parentWidget()));
    w().frame().mainSidebar()->trashEntry()->click();
    EXPECT_TRUE(trashView()->showsEmptyList());
    EXPECT_TRUE(w().window->context().trashStore().trashedProjects().empty()) << "no project record is left in the trash";
}

TEST_F(MainWindowJourney, AClickOnTheTitlePageToggleRowOpensAndClosesIt)
{
    for (int run = 0; run < 2; ++run) {
        start();
        auto* panel = w().window->findChild<TitlePagePanel*>();
        ASSERT_NE(panel, nullptr);
        // The clicks below only toggle, so the starting state is asserted first; from an open
        // title page both expectations would be reversed. The second click leaves it collapsed
        // again.
        ASSERT_TRUE(w().script().isTitlePageCollapsed()) << "a script opens with its title page collapsed";
        QTest::mouseClick(panel->toggleRow(), Qt::LeftButton);
        EXPECT_FALSE(w().script().isTitlePageCollapsed()) << "start " << run;
        QTest::mouseClick(panel->toggleRow(), Qt::LeftButton);
        EXPECT_TRUE(w().script().isTitlePageCollapsed()) << "start " << run;
    }
}

TEST_F(MainWindowJourney, TheCompactLayoutGivesTreeAndTrashTheirCompactFormAndOpensTheHistoryDrawer)
{
    start({1200, 800});
    auto* tree = w().window->findChild<ProjectTreeView*>();
    EXPECT_FALSE(tree->isCompact());
    // 1200 gives the desktop layout and 700 the compact one. The tree pointer from before the
    // resize is used again after it, so the switch has to keep the same widget and change its
    // form, not build another.
    w().resize(700);
    EXPECT_TRUE(tree->isCompact());
    ToolbarButton* history = w().window->scriptToolbar()->button(QStringLiteral("toggleHistoryPanel"));
    history->click();
    CompactFrame* compact = w().frame().compactFrame();
    EXPECT_TRUE(compact->historyDrawer()->isVisible());
    // The drawer shows the frame's own right panel, the same object and not a second copy.
    EXPECT_EQ(compact->historyDrawer()->panel(), w().frame().rightPanel());
    history->click();
    EXPECT_FALSE(compact->historyDrawer()->isVisible());

    // Starting compact: a trashed script's row buttons show without a pointer over them.
    projects().deleteScript(sampleScriptId(), sampleProjectId());
    // Here the compact form has to come from the start itself, as no resize follows that could
    // bring it about.
    start({700, 800});
    EXPECT_TRUE(w().window->findChild<ProjectTreeView*>()->isCompact());
    w().ui().navigateTo(View::Trash);
    // An ASSERT because front() on an empty list is undefined; a failure ends the test before the
    // next line.
    ASSERT_EQ(trashView()->rows().size(), 1u);
    EXPECT_TRUE(trashView()->rows().front()->findChild<QToolButton*>(QStringLiteral("rowRestoreButton"))->isVisible());
}

TEST_F(MainWindowJourney, SidebarsKeepTheirSharesOfTheWidthAndLeaveNoGapWhenTheWindowChanges)
{
    // A failed ASSERT in here leaves just the lambda, and the test goes on with its next width.
    // The ASSERTs also guard the optionals that are dereferenced below them.
    const auto expectShares = [this](const char* when) {
        FrameLayout& d = w().desktop();
        ASSERT_TRUE(d.mainSidebarPercent()) << when;
        ASSERT_TRUE(d.secondarySidebarPercent()) << when;
        // The tolerance leaves room for whole pixels: in a width of 1000 one pixel is 0.1 percent,
        // so 0.5 allows about five.
        EXPECT_NEAR(*d.mainSidebarPercent(), 17, 0.5) << when;
        EXPECT_NEAR(*d.secondarySidebarPercent(), 22, 0.5) << when;
        // The panels fill their places: nothing blank between the scene sidebar and the editor.
        QWidget* scenes = w().frame().secondarySidebarOf(View::Script);
        EXPECT_EQ(scenes->width(), scenes->parentWidget()->width()) << when;
        const QList<int> sizes = d.outerSplitter()->sizes();
        // Three panels have two handles between them. With handles one pixel wide in a splitter of
        // 1200, the sizes must add up to 1198; any other sum means a gap or an overlap.
        EXPECT_EQ(sizes[0] + sizes[1] + sizes[2] + 2 * d.outerSplitter()->handleWidth(), d.outerSplitter()->width()) << when;
    };
    start({1200, 800});
    // The widths are percentages and are set just once. Each later resize has to keep the share
    // and not the pixels: 17 percent is 204 of 1200 but 272 of 1600.
    w().ui().setMainSidebarWidth(17);
    w().ui().setSceneSidebarWidth(22);
    w().settle();
    expectShares("stored");
    w().resize(1600);
    expectShares("wider");
    w().resize(1000);
    expectShares("narrower");

    start({1000, 800});
    expectShares("started narrow");
    w().resize(1400);
    expectShares("widened after the start");
}

TEST_F(MainWindowJourney, ExportNamesFallBackToUntitledAndLoseHiddenCharacters)
{
    QDir downloads(home.file(QStringLiteral("downloads")));
    // The variable belongs to the whole process, so it is unset at the end of the test to keep
    // later tests from exporting into this home.
    qputenv("LUMORA_DOWNLOADS", downloads.path().toUtf8());
    const auto exportAs = [this](const QString& title) {
        projects().renameScript(sampleScriptId(), title, sampleProjectId());
        w().settle();
        EXPECT_TRUE(w().window->context().scriptExchange().exportScript(ExportFormat::Fountain)) << title.toStdString();
    };
    start();
    // Both titles are names of folders, so both fall back to Untitled. The second export finds
    // that name taken and gets " (1)" instead of overwriting the first.
    exportAs(QStringLiteral(".."));
    exportAs(QStringLiteral("."));
    // entryList() sorts by name, and a space sorts before a dot, which puts "Untitled
    // (1).fountain" ahead of "Untitled.fountain".
    EXPECT_EQ(downloads.entryList(QDir::Files),
              (QStringList{QStringLiteral("Untitled (1).fountain"), QStringLiteral("Untitled.fountain")}));

    start();
    // A title of blanks falls back as well. The two files of the first start are still there, so
    // this one becomes "Untitled (2)".
    exportAs(QStringLiteral("   "));
    // The null character disappears and each slash turns into a dash, while dots inside a name
    // stay: the result is "Pilot-..-x".
    exportAs(QStringLiteral("Pilot") + QChar(0) + QStringLiteral("/../x"));
    // U+202E makes the text after it display from right to left, which could hide the real ending.
    // It is dropped, and .fountain still goes after "txt.exe".
    exportAs(QStringLiteral("Draft \u202Etxt.exe"));
    EXPECT_EQ(downloads.entryList(QDir::Files),
              (QStringList{QStringLiteral("Draft txt.exe.fountain"), QStringLiteral("Pilot-..-x.fountain"),
                           QStringLiteral("Untitled (1).fountain"), QStringLiteral("Untitled (2).fountain"),
                           QStringLiteral("Untitled.fountain")}));
    qunsetenv("LUMORA_DOWNLOADS");
}

TEST_F(MainWindowJourney, EnterInADestructiveConfirmationKeepsWhatItWouldDestroy)
{
    // Answers the next modal question with Enter, as a writer typing on would.
    const auto pressEnterOnTheQuestion = [] {
        // Has to be queued before the call that asks. The question blocks that call in an event
        // loop of its own, and the timer fires inside it; queued afterwards, it would come too
        // late to answer.
        QTimer::singleShot(0, [] {
            QWidget* modal = QApplication::activeModalWidget();
            // Fails the test when no question came up, so a script that survives merely because
            // nothing was asked does not pass.
            ASSERT_NE(modal, nullptr);
            QTest::keyClick(modal, Qt::Key_Return);
        });
    };
    start();
    const QString scriptId = sampleScriptId();
    projects().deleteScript(scriptId, sampleProjectId());
    w().frame().mainSidebar()->trashEntry()->click();
    pressEnterOnTheQuestion();
    trashView()->deletePermanently(scriptId, false);
    EXPECT_NE(trashView()->rowFor(scriptId), nullptr);

    // The new start shows that the script is still in the stored trash, and then puts the same key
    // to emptying the trash and to the other form of deletePermanently().
    start();
    w().frame().mainSidebar()->trashEntry()->click();
    ASSERT_NE(trashView()->rowFor(scriptId), nullptr);
    pressEnterOnTheQuestion();
    trashView()->emptyTrash();
    pressEnterOnTheQuestion();
    trashView()->deletePermanently(scriptId, true);
    EXPECT_NE(trashView()->rowFor(scriptId), nullptr);
    EXPECT_EQ(w().window->context().trashStore().trashedScriptCount(), 1);
}

TEST_F(MainWindowJourney, InANarrowSidebarTheHoverControlsNeverCoverTheName)
{
    // A function and not a pointer, since the test starts twice and the first tree goes with its
    // window.
    const auto tree = [this] { return w().window->findChild<ProjectTreeView*>(); };
    const auto clickTheName = [&] {
        const QString id = sampleScriptId();
        test::TreeViewDriver rows(*tree());
        // Hovering brings out the row's controls and may take room from the name, so the
        // rectangles are read after it.
        rows.hover(id);
        const QRect label = tree()->partRect(id, TreeRowPart::Label);
        ASSERT_GE(label.width(), 40) << "the name keeps room to be read and clicked";
        // Every control shown sits beside the name, never over it, and inside the row.
        for (const TreeRowPart part : {TreeRowPart::Favorite, TreeRowPart::Actions, TreeRowPart::Grip}) {
            const QRect control = tree()->partRect(id, part);
            EXPECT_FALSE(control.intersects(label)) << int(part);
            // A control that does not fit has an empty rectangle. It overlaps nothing, but
            // QRect::contains() answers false for a null one, so the check is left out for it.
            if (!control.isEmpty()) {
                EXPECT_TRUE(tree()->rowRect(id).contains(control)) << int(part);
            }
        }
        // The click lands in the middle of the name. If the star lay over it, the script would
        // become a favourite, which is what the callers check next.
        QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, label.center());
        w().settle();
    };
    const auto isFavorite = [this] { return !projects().getFavoriteScripts().empty(); };

    start();
    // Asks for 8 percent, 96 of the 1200 pixels; the name must still keep its 40.
    w().ui().setMainSidebarWidth(8);
    w().settle();
    clickTheName();
    EXPECT_FALSE(isFavorite());

    // The width is not set again, so the narrow sidebar has to come from the stored value and hold
    // from the first layout on.
    start();
    clickTheName();
    EXPECT_FALSE(isFavorite());
    // Wide enough, the star shows and is what favourites.
    w().ui().setMainSidebarWidth(20);
    w().settle();
    test::TreeViewDriver(*tree()).click(sampleScriptId(), TreeRowPart::Favorite);
    w().settle();
    EXPECT_TRUE(isFavorite());
}

TEST_F(MainWindowJourney, TheTrashEmptyButtonStaysInViewWhateverTheSidebarsWidths)
{
    start();
    projects().deleteScript(sampleScriptId(), sampleProjectId());
    for (int run = 0; run < 2; ++run) {
        // The script is deleted once, before the loop. The second run finds it in the stored trash
        // and repeats the widths in a window of 1600.
        if (run == 1)
            start({1600, 800});
        w().frame().mainSidebar()->trashEntry()->click();
        for (const double main : {8.0, 13.0, 20.0}) {
            w().ui().setMainSidebarWidth(main);
            w().settle();
            QWidget* list = trashView()->listPanel();
            QPushButton* empty = trashView()->emptyButton();
            ASSERT_TRUE(empty->isVisible());
            // isVisible() stays true for a button that its parent cuts off, so its rectangle is
            // mapped into the slot around the list and must lie wholly within it.
            const QRect inSlot(empty->mapTo(list->parentWidget(), QPoint()), empty->size());
            EXPECT_TRUE(list->parentWidget()->rect().contains(inSlot)) << "main sidebar " << main << "%, start " << run;
            // Equal widths rule out both a list that runs over its slot and one that leaves a
            // blank strip.
            EXPECT_EQ(list->width(), list->parentWidget()->width()) << "main sidebar " << main << "%, start " << run;
        }
    }
}

// The questions that are not the trash's: Enter answers the safe button wherever something would be
// lost, and the confirm button where nothing is.
TEST(DestructiveConfirmations, EnterAnswersTheSafeButton)
{
    struct Case {
        const char* name;
        // A function, so each dialog is built when its turn comes; the loop then owns it, as none
        // has a parent.
        std::function<QDialog*()> make;
        QDialog::DialogCode enter;
    };
    // The same dialog can go either way: BackupImportDialog rejects on Enter for Replace and
    // accepts for Merge, and ConfirmDialog rejects when its fourth argument is true and accepts
    // when it is false.
    const Case cases[] = {
        {"import over the script", [] { return static_cast<QDialog*>(new ImportScriptDialog); }, QDialog::Rejected},
        {"backup replacing the work",
         [] { return static_cast<QDialog*>(new BackupImportDialog(QStringLiteral("work.lumora"), BackupImportMode::Replace)); },
         QDialog::Rejected},
        {"backup merged into the work",
         [] { return static_cast<QDialog*>(new BackupImportDialog(QStringLiteral("work.lumora"), BackupImportMode::Merge)); },
         QDialog::Accepted},
        {"deleting a version",
         [] { return static_cast<QDialog*>(new ConfirmDialog(QStringLiteral("Delete"), QString(), QStringLiteral("Delete"), true, nullptr)); },
         QDialog::Rejected},
        {"restoring a version",
         [] { return static_cast<QDialog*>(new ConfirmDialog(QStringLiteral("Restore"), QString(), QStringLiteral("Restore"), false, nullptr)); },
         QDialog::Accepted},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        // An import dialog confirms through its own connection; accepting is what it would do.
        if (auto* import = qobject_cast<ImportScriptDialog*>(dialog.get()))
            QObject::connect(import->confirmButton(), &QPushButton::clicked, import, &QDialog::accept);
        // show() returns at once, where exec() would block before the key press. A dialog's result
        // starts at 0, which equals Rejected, so without the connection above an import confirmed
        // by Enter would look like one refused.
        dialog->show();
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), c.enter) << c.name;
    }
}

// Not a check: pictures of the frame in both themes for looking at by eye. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*Gallery*'; the PNGs go to $LUMORA_GALLERY_DIR.
TEST_F(MainWindowJourney, DISABLED_FrameGallery)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    const auto save = [&dir](const QPixmap& picture, const QString& name) { picture.save(dir + QLatin1Char('/') + name); };
    start();
    // A long title, a favourite, a trashed script with a long name for the trash list.
    const QString id = sampleScriptId();
    projects().createScript(QStringLiteral("A Very Long Screenplay Title That Will Not Fit Anywhere"), sampleProjectId());
    projects().toggleScriptFavorite(id, sampleProjectId());
    w().settle();
    // Each theme runs the same steps on the same script, so a round has to end with that script
    // restored and the window wide again.
    for (const auto& [theme, name] : {std::pair{ThemeChoice::Light, QStringLiteral("light")}, std::pair{ThemeChoice::Dark, QStringLiteral("dark")}}) {
        Theme::apply(*qApp, theme);
        w().ui().navigateToScript();
        w().window->context().scriptLoader().openScript(id);
        w().settle();
        for (const double main : {8.0, 13.0, 20.0}) {
            w().ui().setMainSidebarWidth(main);
            w().settle();
            // The pointer is put over the row so that its hover controls are in the picture at
            // each width.
            test::TreeViewDriver(*w().window->findChild<ProjectTreeView*>()).hover(id);
            save(w().frame().mainSidebar()->grab(), QStringLiteral("frame-sidebar-%1-%2.png").arg(int(main)).arg(name));
        }
        auto* menu = w().window->findChild<LayoutMenu*>();
        // The menu is not opened here, so it is polished and given its size by hand before the
        // grab.
        menu->ensurePolished();
        menu->resize(menu->sizeHint());
        save(menu->grab(), QStringLiteral("frame-layout-menu-%1.png").arg(name));
        save(w().window->windowIcon().pixmap(64), QStringLiteral("frame-icon-64-%1.png").arg(name));
        save(w().window->scriptToolbar()->grab(), QStringLiteral("frame-script-toolbar-%1.png").arg(name));
        w().resize(700);
        w().window->scriptToolbar()->button(QStringLiteral("toggleHistoryPanel"))->click();
        w().settle();
        save(w().window->grab(), QStringLiteral("frame-compact-history-%1.png").arg(name));
        // Closes the history drawer before going wide, so that the same toggle opens it again in
        // the next theme and does not close it.
        w().ui().closeMobileSidebars();
        w().resize(1200);
        projects().deleteScript(id, sampleProjectId());
        w().settle();
        w().frame().mainSidebar()->trashEntry()->click();
        w().settle();
        save(w().window->grab(), QStringLiteral("frame-trash-%1.png").arg(name));
        // The trash's own question, pictured and then answered with Escape.
        QTimer::singleShot(0, [&save, name = name] {
            // Runs inside the question that deletePermanently() opens below, the one moment at
            // which the dialog can be grabbed.
            QWidget* modal = QApplication::activeModalWidget();
            save(modal->grab(), QStringLiteral("frame-confirm-%1.png").arg(name));
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        trashView()->deletePermanently(id, false);
        // Escape kept the script in the trash, so it can be restored here for the next theme to
        // open and delete again.
        w().window->context().trashStore().restoreScript(id);
        w().settle();
    }
    // The theme is applied to the application, which outlives this test, so the light one is put
    // back.
    Theme::apply(*qApp, ThemeChoice::Light);
}

TEST_F(MainWindowJourney, DISABLED_StickyHeaderGallery)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    QString fountain = QStringLiteral("# Act One\n\n");
    // Thirty scenes make the script longer than the window, so there is something to scroll under
    // the header.
    for (int i = 1; i <= 30; ++i)
        fountain += QStringLiteral("INT. ROOM %1 - DAY\n\nLine %1 of the action, long enough to wrap once or twice in a narrow window.\n\n").arg(i);
    QFile file(home.file(QStringLiteral("acts.fountain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fountain.toUtf8());
    // Closing writes out what is still buffered; the import opens the file by its name and must
    // find the whole text.
    file.close();
    for (const int width : {1200, 700}) {
        start({width, 800});
        // Set up before the import starts, so that a quick finish is not missed.
        QSignalSpy imported(w().window->context().scriptExchange().work(), &BackgroundWork::finished);
        ASSERT_TRUE(w().window->context().scriptExchange().importFile(ImportFormat::Fountain, file.fileName()));
        // The import finishes in real time, not on the virtual clock, so this waits up to 30
        // seconds; settle() then runs the delayed work that follows.
        ASSERT_TRUE(imported.wait(30'000));
        w().settle();
        ScriptEditor* editor = w().window->editor();
        // Fountain's sections are read as action; the first becomes an act here.
        QString content = w().script().getEditorContent().value_or(QString());
        // replace() changes nothing unless the text matches exactly, so key order and spacing must
        // follow the editor's own JSON. A change of that format needs the same change here, or the
        // pictures lose their act.
        content.replace(QStringLiteral("\"text\":\"# Act One\",\"type\":\"text\",\"version\":1}],\"direction\":null,\"format\":\"\",\"indent\":0,\"type\":\"script-paragraph\",\"version\":1,\"scriptType\":\"action\"}"),
                        QStringLiteral("\"text\":\"Act One\",\"type\":\"text\",\"version\":1}],\"direction\":null,\"format\":\"\",\"indent\":0,\"type\":\"outline\",\"version\":1,\"outlineLevel\":1}"));
        w().script().setEditorContent(content);
        w().script().setImportContent(content);
        w().settle();
        editor->setOutlinesVisible(true);
        w().settle();
        // The offsets lie 15 pixels apart from 40 to 85 to show the header step by step near the
        // top; 120 and 400 show it further down.
        for (const int y : {0, 40, 55, 70, 85, 120, 400}) {
            editor->verticalScrollBar()->setValue(y);
            w().settle();
            editor->grab().save(dir + QStringLiteral("/sticky-%1-%2.png").arg(width).arg(y));
        }
    }
}

} // namespace
