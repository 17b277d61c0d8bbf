#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "common/constants.h"
#include "editor/document.h"
#include "editor/editor_session.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/scene_color_popover.h"
#include "editor/ui/scene_sidebar_list.h"
#include "editor/ui/script_editor.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "projects/script_integration.h"
#include "projects/script_loader.h"
#include "projects/ui/project_tree_view.h"
#include "projects/tree_view_driver.h"
#include "state/ui_store.h"
#include "storage/version_service.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages; internal linkage so no other test file can clash with it.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace lumora;
using lumora::test::TempHome;

namespace {

// One start of the program with its window on virtual time; the first start opens the sample script.
// Writes are given time to land: the write-back's wait, the saving indicator and the derivation.
class Start : public test::Window {
public:
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000) {}

    AppContext& context() { return window->context(); }
    ProjectsStore& projects() { return context().projectsStore(); }
    ScriptEditor& editor() { return *window->editor(); }
    SceneSidebar& sidebar() { return *window->findChild<SceneSidebar*>(); }
    QString openId() { return script().activeScriptId().value_or(QString()); }
    QString projectId() { return projects().privateProjects().front().id; }

    // Types at the end of the block, as the writer would after clicking there.
    void typeAtEndOf(int blockNumber, const QString& text)
    {
        QTextCursor c(editor().document()->findBlockByNumber(blockNumber));
        c.movePosition(QTextCursor::EndOfBlock);
        editor().setTextCursor(c);
        QTest::keyClicks(&editor(), text);
    }
    int firstHeadingBlock()
    {
        for (QTextBlock b = editor().document()->firstBlock(); b.isValid(); b = b.next())
            if (isSceneHeading(b))
                return b.blockNumber();
        return -1;
    }
    QString editorText() { return editor().document()->toPlainText(); }
    void open(const QString& scriptId)
    {
        context().scriptLoader().openScript(scriptId);
        advance(0);
    }

    QStringList treeSceneTitles(const QString& scriptId)
    {
        QStringList titles;
        if (const ScriptNode* node = projects().findScript(scriptId))
            for (const SceneNode& s : node->scenes)
                titles << s.title;
        return titles;
    }
    QStringList storeSceneTitles()
    {
        QStringList titles;
        for (const SceneEntity& s : script().scenes())
            titles << s.title;
        return titles;
    }
    QString footer() { return sidebar().findChild<QLabel*>(QStringLiteral("sceneCount"))->text(); }

    // The sidebar's list and where a scene's row is drawn in it.
    SceneSidebarList& sceneList() { return *sidebar().list(); }
    QRect sceneRow(const QString& sceneId) { return sceneList().visualRect(sidebar().indexOf(sceneId)); }
    // The scene titles as the sidebar's rows show them, top to bottom.
    QStringList sidebarSceneTitles()
    {
        QStringList titles;
        const SceneListModel& model = sidebar().model();
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.row(i).scene)
                titles << model.row(i).scene->title;
        return titles;
    }
    QString sceneIdTitled(const QString& title)
    {
        for (const SceneEntity& s : script().scenes())
            if (s.title == title)
                return s.id;
        return {};
    }
    void pickColorFromStrip(const QString& sceneId, const QString& color)
    {
        QTest::mouseClick(sceneList().viewport(), Qt::LeftButton, {}, sceneRow(sceneId).topLeft() + QPoint(8, 12));
        auto* popover = sidebar().findChild<SceneColorPopover*>();
        ASSERT_TRUE(popover && popover->isVisible());
        popover->findChild<QToolButton*>(QStringLiteral("swatch-") + color)->click();
    }
    void dragRowOnto(const QString& sceneId, const QString& targetId)
    {
        QWidget* viewport = sceneList().viewport();
        const QPoint from = sceneRow(sceneId).center();
        const QPoint to(from.x(), sceneRow(targetId).center().y());
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(0, 10));
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        // The drop, then the move it asks for, each right after the event before it.
        QCoreApplication::sendPostedEvents(&sidebar(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(&sidebar(), QEvent::MetaCall);
    }
    QList<int> treeSceneNumbers(const QString& scriptId)
    {
        QList<int> numbers;
        if (const ScriptNode* node = projects().findScript(scriptId))
            for (const SceneNode& s : node->scenes)
                numbers << s.number;
        return numbers;
    }
};

QList<int> oneTo(qsizetype n)
{
    QList<int> numbers;
    for (int i = 1; i <= n; ++i)
        numbers << i;
    return numbers;
}

class WritingJourney : public ::testing::Test {
protected:
    TempHome home;
    ManualScheduler scheduler;
};

// Restoring a version less than two seconds after typing: the words typed are written first, so the
// backup snapshot taken before the restore holds them and restoring that backup brings them back.
TEST_F(WritingJourney, WordsTypedJustBeforeARestoreAreInTheBackup)
{
    QString scriptId;
    {
        Start start(scheduler);
        scriptId = start.openId();
        ASSERT_FALSE(scriptId.isEmpty());
        const std::optional<Record> before = start.context().scriptIntegration().history().createSnapshot(
            QStringLiteral("Before"));
        ASSERT_TRUE(before);

        start.typeAtEndOf(start.editor().document()->blockCount() - 1, QStringLiteral(" Words typed late."));
        start.advance(SAVE_DEBOUNCE_TIME / 2);
        ASSERT_TRUE(start.context().scriptIntegration().history().restoreVersion(recordId(*before)));
        start.settle();
        EXPECT_FALSE(start.editorText().contains(QStringLiteral("Words typed late.")));

        // The backup: the manual snapshot titled "Autosave" taken by the restore.
        std::optional<QString> backup;
        for (const Record& v : start.context().scriptIntegration().versions().listVersions(scriptId))
            if (stringField(v, "title") == QLatin1String("Autosave") && !boolField(v, "isAutoSave"))
                backup = recordId(v);
        ASSERT_TRUE(backup);
        ASSERT_TRUE(start.context().scriptIntegration().history().restoreVersion(*backup, false));
        start.settle();
        EXPECT_TRUE(start.editorText().contains(QStringLiteral("Words typed late.")));
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    EXPECT_EQ(second.openId(), scriptId);
    EXPECT_TRUE(second.editorText().contains(QStringLiteral("Words typed late.")))
        << "the restored backup was written back";
}

// Switching scripts within the write-back's and the derivation's waits: the left script's last text is
// derived all the same, so its stored scenes and the project tree follow it, also after a restart.
TEST_F(WritingJourney, TheScriptLeftJustAfterAnEditHasItsListsDerived)
{
    QString sample;
    QString other;
    QString retitled;
    {
        Start start(scheduler);
        sample = start.openId();
        const QStringList titles = start.storeSceneTitles();
        ASSERT_FALSE(titles.isEmpty());
        retitled = titles.front() + QStringLiteral(" LATER");

        other = start.projects().createScript(QStringLiteral("Second"), start.projectId());
        start.settle();
        ASSERT_EQ(start.openId(), other);
        QTest::keyClicks(&start.editor(), QStringLiteral("Some action."));
        start.settle();

        start.open(sample);
        start.settle();
        ASSERT_EQ(start.storeSceneTitles(), titles);
        start.typeAtEndOf(start.firstHeadingBlock(), QStringLiteral(" LATER"));
        start.advance(1000);
        // The second script has text: opening it asks for its own derivation within the wait.
        start.open(other);
        start.settle();
        EXPECT_EQ(start.treeSceneTitles(sample).value(0), retitled);
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    EXPECT_EQ(second.treeSceneTitles(sample).value(0), retitled) << "the stored scenes of the left script";
    second.open(sample);
    EXPECT_EQ(second.storeSceneTitles().value(0), retitled) << "shown as stored before any derivation";
}

// The sidebar shows the open script's lists in every state: a new script has none (not the last
// script's), a reopened one has its own at once, and the footer counts what is listed.
TEST_F(WritingJourney, TheSceneSidebarShowsTheOpenScriptsLists)
{
    QString sample;
    int scenes = 0;
    {
        Start start(scheduler);
        sample = start.openId();
        scenes = int(start.script().scenes().size());
        ASSERT_GT(scenes, 1);
        EXPECT_EQ(start.footer(), QStringLiteral("%1 scenes").arg(scenes));

        const QString fresh = start.projects().createScript(QStringLiteral("Fresh"), start.projectId());
        start.advance(0);
        ASSERT_EQ(start.openId(), fresh);
        EXPECT_TRUE(start.sidebar().entryIds().isEmpty());
        EXPECT_EQ(start.footer(), QStringLiteral("0 scenes"));
        auto* noScenes = start.sidebar().findChild<QLabel*>(QStringLiteral("noScenes"));
        EXPECT_TRUE(noScenes->isVisibleTo(&start.sidebar()));
        start.settle();
        EXPECT_TRUE(start.sidebar().entryIds().isEmpty());

        // Back to the sample: its stored lists at once, before its derivation comes round.
        start.open(sample);
        EXPECT_TRUE(start.script().isCalculatingEntities());
        EXPECT_EQ(start.script().scenes().size(), scenes);
        EXPECT_EQ(start.footer(), QStringLiteral("%1 scenes").arg(scenes));
        start.settle();
        EXPECT_EQ(start.footer(), QStringLiteral("%1 scenes").arg(scenes));

        // The fresh script goes to the trash while it is not open; the sample keeps its own lists.
        start.projects().deleteScript(fresh, start.projectId());
        start.settle();
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    ASSERT_EQ(second.openId(), sample);
    EXPECT_EQ(second.script().scenes().size(), scenes);
    EXPECT_EQ(second.footer(), QStringLiteral("%1 scenes").arg(scenes));
}

// Dragging a scene in the sidebar moves it in the text, the stored scenes and the project tree.
TEST_F(WritingJourney, TheProjectTreeFollowsASceneDraggedInTheSidebar)
{
    QString sample;
    QStringList moved;
    {
        Start start(scheduler);
        sample = start.openId();
        const QStringList titles = start.storeSceneTitles();
        ASSERT_GE(titles.size(), 3);
        ASSERT_EQ(start.treeSceneTitles(sample), titles);
        moved = titles;
        moved.move(0, 2);

        start.sidebar().dropEntry(start.script().scenes()[0].id, start.script().scenes()[2].id);
        QCoreApplication::sendPostedEvents(&start.sidebar(), QEvent::MetaCall);
        ASSERT_EQ(start.storeSceneTitles(), moved);
        EXPECT_EQ(start.treeSceneTitles(sample), moved);

        // The tree's scene rows, unfolded, stand in the new order.
        UIStore& ui = start.context().uiStore();
        if (!ui.state().openProjects.contains(start.projectId()))
            ui.toggleProject(start.projectId());
        ui.toggleScript(sample);
        ui.toggleScenes(sample);
        test::TreeViewDriver tree(*start.window->findChild<ProjectTreeView*>());
        int lastY = -1;
        for (const SceneEntity& s : start.script().scenes()) {
            ASSERT_TRUE(tree.shown(s.id)) << s.title.toStdString();
            EXPECT_EQ(tree.label(s.id), s.title);
            EXPECT_GT(tree.top(s.id), lastY);
            lastY = tree.top(s.id);
        }
        start.settle();
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    EXPECT_EQ(second.treeSceneTitles(sample), moved);
    EXPECT_EQ(second.storeSceneTitles(), moved);
}

// A scene dragged and another coloured with the mouse in the sidebar's rows: after a restart the rows
// show both, and they still act (the colour is taken off again through the row's context menu).
TEST_F(WritingJourney, WhatIsDoneInTheSceneSidebarIsThereAfterARestart)
{
    QStringList moved;
    QString coloured;
    {
        Start start(scheduler);
        const QStringList titles = start.storeSceneTitles();
        ASSERT_GE(titles.size(), 4);
        ASSERT_EQ(start.sidebarSceneTitles(), titles);
        ASSERT_TRUE(start.sceneList().isVisible());
        moved = titles;
        moved.move(0, 2);

        start.dragRowOnto(start.script().scenes()[0].id, start.script().scenes()[2].id);
        ASSERT_EQ(start.storeSceneTitles(), moved);
        EXPECT_EQ(start.sidebarSceneTitles(), moved);
        start.settle();

        // A scene the move left in its place: the moved ones are given other ids by the next derivation,
        // and a colour keyed to the id they had at first would not be found again.
        coloured = moved[3];
        start.pickColorFromStrip(start.sceneIdTitled(coloured), QStringLiteral("teal"));
        start.settle();
        EXPECT_EQ(start.script().scenes()[3].color, std::optional<QString>(QStringLiteral("teal")));
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    EXPECT_EQ(second.sidebarSceneTitles(), moved);
    const QString id = second.sceneIdTitled(coloured);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(second.sidebar().indexOf(id).data(SceneListModel::ColorRole).toString(), QStringLiteral("teal"));

    const QPoint body = second.sceneRow(id).topLeft() + QPoint(60, 12);
    QWidget* viewport = second.sceneList().viewport();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, body, viewport->mapToGlobal(body));
    QApplication::sendEvent(viewport, &menuEvent);
    auto* menu = second.sidebar().findChild<QMenu*>(QStringLiteral("sceneMenu"));
    ASSERT_TRUE(menu);
    menu->actions().at(1)->trigger(); // "No color"
    menu->close();
    second.settle();
    EXPECT_FALSE(second.script().scenes()[3].color);
    EXPECT_FALSE(second.sidebar().indexOf(second.sceneIdTitled(coloured)).data(SceneListModel::ColorRole).isValid());
}

// A heading typed above every scene gives every scene after it a new number and so a new id: the
// stored scenes are all rewritten (on the worker threads, as in the running program), none of the old
// ones stays behind, and the text is kept whole.
TEST_F(WritingJourney, ASceneInsertedAtTheTopRenumbersEveryStoredScene)
{
    const QString opening = QStringLiteral("INT. NEW OPENING - DAWN");
    QString sample;
    QStringList expected;
    QString text;
    {
        Start start(scheduler);
        start.context().scriptIntegration().useWorkerThreads(true);
        sample = start.openId();
        const QStringList titles = start.storeSceneTitles();
        ASSERT_GE(titles.size(), 3);
        const int first = start.firstHeadingBlock();
        ASSERT_GT(first, 0) << "the sample opens with an action before its first scene";
        QTextCursor c(start.editor().document()->findBlockByNumber(first - 1));
        c.movePosition(QTextCursor::EndOfBlock);
        start.editor().setTextCursor(c);
        QTest::keyClick(&start.editor(), Qt::Key_Return);
        QTest::keyClick(&start.editor(), Qt::Key_Backtab, Qt::ShiftModifier); // the new action becomes a heading
        QTest::keyClicks(&start.editor(), opening);
        ASSERT_EQ(start.firstHeadingBlock(), first);
        start.settle();
        expected = QStringList{opening} + titles;
        // The calculation and the save come back through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !start.script().isCalculatingEntities(); }, 10000));
        ASSERT_EQ(start.storeSceneTitles(), expected);
        EXPECT_EQ(start.treeSceneTitles(sample), expected);
        EXPECT_EQ(start.treeSceneNumbers(sample), oneTo(expected.size()));
        text = start.editorText();
        start.window->close(); // the lists still being saved are waited for
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    ASSERT_EQ(second.openId(), sample);
    EXPECT_EQ(second.editorText(), text);
    EXPECT_EQ(second.treeSceneTitles(sample), expected) << "no scene stored under its old number";
    EXPECT_EQ(second.treeSceneNumbers(sample), oneTo(expected.size()));
    EXPECT_EQ(second.storeSceneTitles(), expected);
    QSet<QString> ids;
    for (const SceneEntity& s : second.script().scenes())
        ids.insert(s.id);
    EXPECT_EQ(ids.size(), expected.size());
}

// A long script whose save is still being compressed when the window closes: the close waits for it,
// and the next start shows every word.
TEST_F(WritingJourney, ALongScriptClosedRightAfterTypingKeepsEveryWord)
{
    QString text;
    {
        Start start(scheduler);
        start.context().scriptIntegration().useWorkerThreads(true);
        Document feature;
        for (int scene = 1; scene <= 300; ++scene) {
            feature.blocks.push_back(Block::makeElement("heading", QStringLiteral("INT. ROOM %1 - NIGHT").arg(scene)));
            feature.blocks.push_back(Block::makeElement("action", QStringLiteral("Rain against the window of room %1.").arg(scene)));
        }
        start.script().setImportContent(serializeDocument(feature));
        start.settle();
        start.typeAtEndOf(start.editor().document()->blockCount() - 1, QStringLiteral(" The last words."));
        start.advance(SAVE_DEBOUNCE_TIME); // the save is now with the worker
        text = start.editorText();
        start.window->close();
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    EXPECT_EQ(second.editorText(), text);
    EXPECT_TRUE(second.editorText().endsWith(QStringLiteral("room 300. The last words.")));
}

} // namespace
