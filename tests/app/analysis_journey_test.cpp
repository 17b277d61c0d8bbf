// The statistics dialog and the timeline on the real window and database, across a restart, and the
// statistics of a real screenplay against the command line's.
#include "main_window_fixture.h"

#include "analysis/script_statistics.h"
#include "analysis/script_statistics_json.h"
#include "analysis/statistics_feed.h"
#include "analysis/ui/statistics_dialog.h"
#include "analysis/ui/timeline_panel.h"
#include "analysis/ui/timeline_strip.h"
#include "app/app_context.h"
#include "app/script_exchange.h"
#include "app/ui/analysis_views.h"
#include "app/ui/main_window.h"
#include "app/ui/more_options_menu.h"
#include "common/constants.h"
#include "editor/editor_session.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/script_toolbar.h"
#include "editor/ui/toolbar_button.h"
#include "kit/background_work.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "projects/ui/project_tree_view.h"
#include "state/ui_store.h"
#include "storage/record.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// Settling passes the write-back delay of the text and the derivation after it.
class Start : public test::Window {
public:
    // The margin is added to the editor's own delay constant, so if that delay changes, one
    // settle() still outlasts it.
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000) {}

    AnalysisViews& analysis() { return *window->analysis(); }
    ScriptEditor& editor() { return *window->editor(); }
    TimelinePanel& timeline() { return *analysis().timeline(); }
    QString openId() { return script().activeScriptId().value_or(QString()); }
    void click(const char* button) { window->scriptToolbar()->button(QString::fromLatin1(button))->click(); }
    // Recomputes the figures straight from the script store, without the dialog's feed, so a feed
    // that missed an update shows as a difference. It reads the store as it stands, so typed text
    // has to be settled first.
    ScriptStatistics expected()
    {
        return computeScriptStatistics(script().editorContent(), script().scenes(), script().characters(), script().locations());
    }
    void typeAtEnd(const QString& text)
    {
        // This cursor is separate from the editor's caret, which moves only when the cursor is set
        // on the editor. With an empty text no key is sent and just the caret moves; the new scene
        // step uses it that way.
        QTextCursor c(editor().document());
        c.movePosition(QTextCursor::End);
        editor().setTextCursor(c);
        QTest::keyClicks(&editor(), text);
    }
};

TEST(AnalysisJourney, StatisticsAndTimelineFollowTheScriptAcrossARestart)
{
    // Home and scheduler outlive both runs, and the inner scopes destroy the first window before
    // the second start reads what it stored.
    TempHome home;
    ManualScheduler scheduler;
    QString scriptId;
    int scenesBefore = 0;
    {
        Start start(scheduler);
        scriptId = start.openId();
        ASSERT_FALSE(scriptId.isEmpty());
        scenesBefore = int(start.script().scenes().size());
        ASSERT_GT(scenesBefore, 0);

        start.click("statistics");
        StatisticsDialog* dialog = start.analysis().statisticsDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(dialog->feed().statistics(), start.expected());
        // Two empty results would also be equal, so this makes sure there was something to count.
        EXPECT_GT(dialog->feed().statistics().totalWords, 0);
        start.click("statistics"); // a second click raises the same dialog
        EXPECT_EQ(start.window->findChildren<StatisticsDialog*>().size(), 1);

        // isVisibleTo asks whether the panel would show along with the window, so the answer does
        // not depend on the window itself being on screen.
        EXPECT_FALSE(start.timeline().isVisibleTo(start.window.get()));
        EXPECT_EQ(start.window->scriptToolbar()->button("toggleTimelinePanel")->toolTip(), QStringLiteral("Timeline"));
        start.click("toggleTimelinePanel");
        EXPECT_TRUE(start.timeline().isVisibleTo(start.window.get()));
        EXPECT_EQ(start.timeline().strip()->scenes().size(), scenesBefore);
        // The panel sits under the editor and its bottom strip.
        EXPECT_GE(start.timeline().mapTo(start.window.get(), QPoint()).y(),
                  start.editor().mapTo(start.window.get(), QPoint(0, start.editor().height())).y() - 1);

        // Hiding the character dots makes the panel lower, and the editor takes the room.
        QWidget* slot = start.timeline().parentWidget();
        // Measures the container around the panel, so the check covers the room given back to the
        // editor and not just the panel's own size.
        const int tall = slot->height();
        start.timeline().button(QStringLiteral("charactersToggle"))->click();
        // The panel's layout, then the area around it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(slot->height(), tall - 24);
        start.timeline().button(QStringLiteral("charactersToggle"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(slot->height(), tall);

        // A new scene typed at the end reaches both once the text is written and derived.
        start.typeAtEnd(QString());
        // Starts a new block first; otherwise the heading would be typed onto the script's last
        // line.
        QTest::keyClick(&start.editor(), Qt::Key_Return);
        QTest::keyClick(&start.editor(), Qt::Key_Backtab, Qt::ShiftModifier); // the new action becomes a heading
        QTest::keyClicks(&start.editor(), QStringLiteral("EXT. LIGHTHOUSE - NIGHT"));
        start.settle();
        ASSERT_EQ(start.script().scenes().size(), scenesBefore + 1);
        EXPECT_EQ(dialog->feed().statistics().totalScenes, scenesBefore + 1);
        EXPECT_EQ(dialog->feed().statistics(), start.expected());
        EXPECT_EQ(start.timeline().strip()->scenes().size(), scenesBefore + 1);

        // Clicking the new bar goes to its scene.
        TimelineStrip* strip = start.timeline().strip();
        // Bars count from zero, so the old scene count is the index of the new last bar: with 5
        // scenes before, bars 0 to 4 are the old ones and 5 is the new one.
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->barRect(scenesBefore).center().toPoint());
        // The position comes from the editing session rather than the widget's cursor, so this
        // shows that the click reached the session. findBlock then turns the character position
        // into the line that holds it.
        const QTextBlock at = start.editor().document()->findBlock(start.editor().session()->document().selection().position());
        EXPECT_EQ(at.text(), QStringLiteral("EXT. LIGHTHOUSE - NIGHT"));
    }
    {
        Start again(scheduler);
        ASSERT_EQ(again.openId(), scriptId);
        ASSERT_EQ(again.script().scenes().size(), scenesBefore + 1);
        // Neither the dialog nor the panel is remembered.
        EXPECT_FALSE(again.analysis().statisticsDialog());
        EXPECT_FALSE(again.timeline().isVisibleTo(again.window.get()));

        QAction* viewEntry = again.window->findChild<QAction*>(QStringLiteral("toggleTimelineAction"));
        ASSERT_TRUE(viewEntry && viewEntry->isEnabled());
        viewEntry->trigger();
        EXPECT_TRUE(viewEntry->isChecked());
        EXPECT_TRUE(again.timeline().isVisibleTo(again.window.get()));
        EXPECT_EQ(again.timeline().strip()->scenes().back().title, QStringLiteral("EXT. LIGHTHOUSE - NIGHT"));
        again.timeline().button(QStringLiteral("closeTimeline"))->click();
        // The panel was closed by its own button, so the check mark has to follow the panel and
        // not just clicks on the entry.
        EXPECT_FALSE(viewEntry->isChecked());

        // With another script open, the project tree's Statistics entry of the first script's scenes
        // group opens that script and shows its figures.
        ProjectsStore& projects = again.window->context().projectsStore();
        const QString other = projects.createScript(QStringLiteral("Second"), projects.privateProjects().front().id);
        again.settle();
        ASSERT_EQ(again.openId(), other);
        auto* tree = again.window->findChild<ProjectTreeView*>();
        // toggleScript flips the state, so calling it for a script already open in the tree would
        // fold it.
        if (!again.ui().state().openScripts.contains(scriptId))
            again.ui().toggleScript(scriptId);
        // The test owns this menu, and the entry taken from it below is a plain pointer, so the
        // menu has to live until the entry has been triggered.
        std::unique_ptr<QMenu> menu = tree->buildActionsMenu(ProjectTreeView::groupId(scriptId, "scenes"));
        ASSERT_TRUE(menu);
        // value(0) gives null for an empty menu instead of reading past the end, so the assertion
        // below can report it.
        QAction* statistics = menu->actions().value(0);
        ASSERT_TRUE(statistics && statistics->isEnabled());
        EXPECT_EQ(statistics->text(), QStringLiteral("Statistics"));
        statistics->trigger();
        again.settle();
        EXPECT_EQ(again.openId(), scriptId);
        StatisticsDialog* dialog = again.analysis().statisticsDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(dialog->feed().statistics(), again.expected());
        EXPECT_EQ(dialog->feed().statistics().totalScenes, scenesBefore + 1);
    }
}

QString corpusFile(const char* name)
{
    // An unset and an empty variable both fall back to the built-in folder. With
    // LUMORA_CORPUS_DIR=/data the name big-fish.fountain gives /data/fountain/big-fish.fountain.
    const QString configured = qEnvironmentVariable("LUMORA_CORPUS_DIR");
    return (configured.isEmpty() ? QStringLiteral(LUMORA_DEFAULT_CORPUS_DIR) : configured) + QStringLiteral("/fountain/")
           + QString::fromLatin1(name);
}

TEST(AnalysisJourney, TheDialogAndTheCommandLineAgreeOnARealScreenplay)
{
    const QString path = corpusFile("big-fish.fountain");
    if (!QFile::exists(path))
        GTEST_SKIP() << "no " << path.toStdString();
    TempHome home;
    ManualScheduler scheduler;
    Start start(scheduler);
    auto* menu = start.window->findChild<MoreOptionsMenu*>(QStringLiteral("moreOptionsMenu"));
    ASSERT_TRUE(menu);
    // Real confirmation and file dialogs would wait for a person; these replacements agree at once
    // and hand over the fixed path.
    menu->setConfirmation([](QWidget*, const std::function<void()>& run) { run(); });
    menu->setFileChooser([path](QWidget*) { return path; });
    // The spy is connected before the import starts. wait() looks for a signal that arrives while
    // it waits, so the import has to finish through the event loop, within 60 seconds of real
    // time.
    QSignalSpy imported(start.window->context().scriptExchange().work(), &BackgroundWork::finished);
    menu->action("importFountain")->trigger();
    ASSERT_TRUE(imported.wait(60'000));
    start.settle();
    start.click("statistics");
    const ScriptStatistics& shown = start.analysis().statisticsDialog()->feed().statistics();
    ASSERT_GT(shown.totalPages, 50);

    QProcess cli;
    // The command line reads the screenplay file itself, not the window's database. It gets the
    // open script's id so that both sides work under the same one when the whole records are
    // compared.
    cli.start(QStringLiteral(LUMORA_CLI_PATH), {"stats", path, "--script-id", start.openId()});
    ASSERT_TRUE(cli.waitForFinished(60'000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const Record printed = Record::parse(cli.readAllStandardOutput().toStdString());
    EXPECT_EQ(printed, scriptStatisticsJson(shown));
    // Equal records could both lack a field; naming one shows that the output really holds the
    // page count.
    EXPECT_EQ(printed["totalPages"], shown.totalPages);
}

// Screenshots of the window with the timeline open, for looking at by hand:
// QT_QPA_PLATFORM=offscreen app_tests --gtest_also_run_disabled_tests --gtest_filter='AnalysisJourney*Gallery*'
// writes them to /tmp/lumora-analysis.
TEST(AnalysisJourney, DISABLED_Gallery)
{
    TempHome home;
    ManualScheduler scheduler;
    Start start(scheduler);
    QDir().mkpath(QStringLiteral("/tmp/lumora-analysis"));
    start.click("toggleTimelinePanel");
    start.settle();
    for (ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, theme);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        start.window->grab().save(QStringLiteral("/tmp/lumora-analysis/window-%1.png").arg(name));
    }
    // The theme belongs to the whole application, so it is put back for tests that run later in
    // the same process.
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
