/*
 * Drives the scene sidebar as a user would, with a real editor and session behind it. A script
 * goes into the store, the session loads it, the editor shows the session, and the sidebar is
 * attached to the editor; advancing the manual scheduler then lets the scene lists be derived.
 * Tests send mouse and key events or call the sidebar directly, and read the outcome from the list
 * model, the store, the document and the signals. A reorder is requested through a queued call, so
 * tests deliver the posted events before they check it. A disabled test renders screenshots in
 * both themes.
 */
#include "editor/ui/scene_sidebar.h"

#include "common/scheduler.h"
#include "editor/editor_session.h"
#include "editor/scene_colors.h"
#include "editor/scene_navigation.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "editor/ui/scene_color_popover.h"
#include "editor/ui/scene_sidebar_list.h"
#include "editor/ui/script_editor.h"
#include "kit/notifier.h"
#include "kit/ui/theme.h"
#include "state/ui_store.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Drops whatever the session wants saved, so the tests run without storage.
class NullWriter final : public ScriptContentWriter {
public:
    void saveScriptContent(const QString&, const QString&, bool) override {}
    void saveCursorPosition(const QString&, const QString&) override {}
};

// As the blocks are listed in order, the place of a block in the list, counted from zero, is the
// number that cursorInBlock takes.
Block H(const QString& text) { return Block::makeElement(QStringLiteral("heading"), text); }
Block A(const QString& text) { return Block::makeElement(QStringLiteral("action"), text); }
Block C(const QString& text) { return Block::makeElement(QStringLiteral("character"), text); }
Block D(const QString& text) { return Block::makeElement(QStringLiteral("dialogue"), text); }
Block O(int level, const QString& text) { return Block::makeOutline(level, text); }

// Owns the whole chain from store to sidebar. The objects are held by pointer because open()
// builds them after the script is in the store, and because they have to be taken down in a set
// order.
class SceneSidebarTest : public ::testing::Test {
protected:
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    // The lambda asks the store each time it is called, so the interface state sees the script
    // that open() activates later. The store is declared above because the lambda reads it.
    UIStore ui{{nullptr, [&] { return store.activeScriptId(); }, scheduler, scheduler}};
    NullWriter writer;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<ScriptEditor> editor;
    std::unique_ptr<SceneSidebar> sidebar;

    // Each step needs the one before it: the script has to be active when the session is made, and
    // the editor needs its session when the sidebar is attached.
    void open(const std::vector<Block>& blocks)
    {
        Document d;
        d.blocks = blocks;
        store.setActiveScript(QStringLiteral("s1"), serializeDocument(d), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor = std::make_unique<ScriptEditor>();
        editor->resize(700, 500);
        editor->attachSession(session.get());
        sidebar = std::make_unique<SceneSidebar>(store, ui);
        sidebar->resize(280, 600);
        sidebar->attachEditor(editor.get());
        // Load, then the derivation behind its delay.
        scheduler.advance(1000);
    }

    void TearDown() override
    {
        // The sidebar goes first because it is attached to the editor, and the editor lets go of
        // the session before either is destroyed. A test may already have destroyed the editor,
        // hence the check.
        sidebar.reset();
        if (editor)
            editor->attachSession(nullptr);
        editor.reset();
        session.reset();
    }

    void cursorInBlock(int block)
    {
        const int pos = session->document().textDocument()->findBlockByNumber(block).position();
        session->document().setSelection(pos, pos);
    }

    // The id is read from the store at the time of the call. Retyping a heading or renumbering
    // gives a scene a new id, so a test that follows one scene through a change keeps something
    // else, such as a persistent index.
    QString sceneId(int i) const { return store.scenes()[i].id; }
    SceneSidebarList& list() const { return *sidebar->list(); }
    // An item view takes its mouse input on the viewport, so events and coordinates refer to this
    // widget and not to the list around it.
    QWidget* viewport() const { return sidebar->list()->viewport(); }
    // Where an entry is drawn in the list's viewport.
    QRect rectOf(const QString& id) const { return list().visualRect(sidebar->indexOf(id)); }
    QVariant shown(const QString& id, int role = Qt::DisplayRole) const { return sidebar->indexOf(id).data(role); }
};

// Block numbers used by the tests: 0 the act, 1 the kitchen heading, 5 the garden heading, 6 the
// inner outline, 7 "Crickets." and 8 the attic heading. The inner outline lies inside the garden
// scene, after its heading.
const std::vector<Block> kScript = {
    O(1, "# ACT ONE"),      H("INT. KITCHEN - DAY"), A("Steam rises."), C("ANNA"), D("Tea?"),
    H("EXT. GARDEN - NIGHT (FLASHBACK)"), O(2, "## Turn"), A("Crickets."),  H("int. attic - day"),
};

TEST_F(SceneSidebarTest, ListsScenesAndOutlinesInDocumentOrderWithTheirParts)
{
    open(kScript);
    ASSERT_EQ(store.scenes().size(), 3);
    ASSERT_EQ(store.outlines().size(), 2);
    // The inner outline is listed after the garden scene because entries follow the place of their
    // own line, even when an outline line lies within a scene.
    EXPECT_EQ(sidebar->entryIds(), (QStringList{store.outlines()[0].id, sceneId(0), sceneId(1),
                                                store.outlines()[1].id, sceneId(2)}));
    const QString garden = sceneId(1);
    EXPECT_EQ(shown(garden).toString(), QStringLiteral("GARDEN"));
    EXPECT_EQ(shown(garden, SceneListModel::HeadingPartsRole).toStringList(), (QStringList{"EXT", "NIGHT", "FLASHBACK"}));
    // The excerpt comes from the action line although an outline line stands between it and the
    // heading.
    EXPECT_EQ(shown(garden, SceneListModel::ExcerptRole).toString(), QStringLiteral("Crickets."));
    EXPECT_EQ(shown(sceneId(0), SceneListModel::CharactersRole).toStringList(), QStringList{"ANNA"});
    // A lower-case heading has no type: all of it before the time is the location.
    EXPECT_EQ(shown(sceneId(2)).toString(), QStringLiteral("INT. ATTIC"));
    EXPECT_EQ(sidebar->findChild<QLabel*>(QStringLiteral("sceneCount"))->text(), QStringLiteral("3 scenes"));
}

TEST_F(SceneSidebarTest, HighlightsTheActiveSceneOnlyWhileScrollSyncIsOn)
{
    open(kScript);
    cursorInBlock(0); // above the first heading: the first scene
    EXPECT_EQ(sidebar->highlightedId(), sceneId(0));
    // Block 7 lies below the inner outline, which does not end a scene, so the garden is still the
    // active one.
    cursorInBlock(7);
    EXPECT_EQ(sidebar->highlightedId(), sceneId(1));

    ui.setScrollSyncEnabled(false);
    EXPECT_FALSE(sidebar->highlightedId());
    // The cursor moves on to the attic while syncing is off. Switching it on again must highlight
    // that scene and not the garden, which was highlighted last.
    cursorInBlock(8);
    EXPECT_FALSE(sidebar->highlightedId());
    ui.setScrollSyncEnabled(true);
    EXPECT_EQ(sidebar->highlightedId(), sceneId(2));
}

TEST_F(SceneSidebarTest, DoubleClickPutsTheCursorAtTheHeading)
{
    open(kScript);
    cursorInBlock(0);
    sidebar->show();
    // The point lies 60 px into the row, in its body; a click near the left edge would open the
    // colour choice instead.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, rectOf(sceneId(2)).topLeft() + QPoint(60, 10));
    const QTextBlock at = session->document().blockAtCursor();
    EXPECT_EQ(at.text(), QStringLiteral("int. attic - day"));
    EXPECT_EQ(session->document().selection().position(), at.position());
    EXPECT_EQ(sidebar->highlightedId(), sceneId(2));

    // An outline entry does nothing on double-click.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, rectOf(store.outlines()[1].id).topLeft() + QPoint(60, 10));
    EXPECT_EQ(session->document().blockAtCursor().text(), QStringLiteral("int. attic - day"));
}

TEST_F(SceneSidebarTest, HeaderTogglesAreBoundToTheInterfaceState)
{
    open(kScript);
    auto* menuButton = sidebar->findChild<QToolButton*>(QStringLiteral("sceneSidebarMenu"));
    ASSERT_TRUE(menuButton && menuButton->menu());
    QAction* outlines = menuButton->menu()->findChild<QAction*>(QStringLiteral("headerMenu.showOutlines"));
    QAction* comments = menuButton->menu()->findChild<QAction*>(QStringLiteral("headerMenu.showComments"));
    QAction* sync = menuButton->menu()->findChild<QAction*>(QStringLiteral("headerMenu.scrollSync"));
    ASSERT_TRUE(outlines && comments && sync);
    EXPECT_TRUE(outlines->isChecked());

    const QStringList numbersBefore{QString::number(store.scenes()[0].number), QString::number(store.scenes()[2].number)};
    // Triggering a checkable action toggles it as a click in the menu would. Both directions of
    // the binding are tested: the action changes the state here, and the state changes the action
    // for scroll sync below.
    outlines->trigger();
    EXPECT_FALSE(ui.state().showOutlinesInSidebar);
    EXPECT_EQ(sidebar->entryIds(), (QStringList{sceneId(0), sceneId(1), sceneId(2)}));
    // Hiding outlines takes rows away but leaves the scene numbers as they are.
    EXPECT_EQ(store.scenes()[2].number, 3);

    sync->trigger();
    EXPECT_FALSE(ui.state().scrollSyncEnabled);
    ui.setScrollSyncEnabled(true);
    EXPECT_TRUE(sync->isChecked());

    // Comments of a scene are shown while the toggle is on.
    Record note;
    note["id"] = "n1";
    note["sceneId"] = sceneId(1).toStdString();
    note["content"] = "Louder crickets";
    note["color"] = "blue";
    store.setNotes({note});
    // Reads the model again at each call, so the same expression serves before and after the
    // toggle.
    auto noteTexts = [&] { return shown(sceneId(1), SceneListModel::NotesRole).toStringList(); };
    EXPECT_EQ(noteTexts(), QStringList{"Louder crickets"});
    comments->trigger();
    EXPECT_FALSE(ui.state().showSceneNotes);
    EXPECT_TRUE(noteTexts().isEmpty());
}

TEST_F(SceneSidebarTest, DroppingTheFirstSceneBelowTheThirdMovesItInTheText)
{
    open({H("INT. A"), A("a"), H("INT. B"), O(1, "# ACT"), A("b"), H("INT. C")});
    QSignalSpy requests(sidebar.get(), &SceneSidebar::sceneReorderRequested);
    // The id is kept now because sceneId(0) names another scene once the move is done.
    const QString a = sceneId(0);
    sidebar->dropEntry(a, sceneId(2));
    // The provisional order shows at once; the move follows right after the current event.
    EXPECT_EQ(sidebar->entryIds().last(), a);
    // Delivers the queued calls waiting for the sidebar without running an event loop.
    QCoreApplication::sendPostedEvents(sidebar.get(), QEvent::MetaCall);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 0);
    EXPECT_EQ(requests.at(0).at(1).toInt(), 2);
    QStringList numbers;
    for (const SceneEntity& s : store.scenes())
        numbers << QStringLiteral("%1 %2").arg(s.number).arg(s.title);
    EXPECT_EQ(numbers, (QStringList{"1 INT. B", "2 INT. C", "3 INT. A"}));
    // The act stands below heading B and moved up with it, so it is now listed second.
    EXPECT_EQ(sidebar->entryIds(), (QStringList{sceneId(0), store.outlines()[0].id, sceneId(1), sceneId(2)}));
    EXPECT_EQ(session->document().textDocument()->lastBlock().text(), QStringLiteral("a"));

    // Dropping a scene on the outline entry between two scenes asks for the scene place it implies.
    requests.clear();
    // The list is now B, the act, C, A. Dropping A on the act puts it between B and the act, which
    // makes it the second scene: a request from 2 to 1.
    sidebar->dropEntry(sceneId(2), store.outlines()[0].id);
    QCoreApplication::sendPostedEvents(sidebar.get(), QEvent::MetaCall);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 2);
    EXPECT_EQ(requests.at(0).at(1).toInt(), 1);
}

TEST_F(SceneSidebarTest, DraggingWithTheMouseStaysVerticalAndDropsOnTheNearestEntry)
{
    open({H("INT. A"), A("a"), H("INT. B"), A("b"), H("INT. C"), A("c")});
    sidebar->show();
    QSignalSpy requests(sidebar.get(), &SceneSidebar::sceneReorderRequested);
    const QRect first = rectOf(sceneId(0));
    const QRect last = rectOf(sceneId(2));
    const QPoint start(60, first.center().y());
    // The press is at half the height of the first row, and the distances below are measured from
    // here.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, start);
    // Less than 8 px is no drag.
    QTest::mouseMove(viewport(), start + QPoint(0, 5));
    EXPECT_FALSE(list().isDragging());
    QTest::mouseMove(viewport(), start + QPoint(0, 10));
    EXPECT_TRUE(list().isDragging());
    // The only label looked for in the viewport is the picture of the row that follows the pointer
    // during a drag.
    auto* copy = viewport()->findChild<QLabel*>();
    ASSERT_TRUE(copy);
    // Sideways movement is not followed.
    const QPoint target(200, last.center().y());
    // The pointer goes from x 60 to x 200 on its way down, yet the copy has to keep the x of the
    // row it was taken from.
    QTest::mouseMove(viewport(), target);
    EXPECT_EQ(copy->x(), first.x());
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, target);
    EXPECT_FALSE(list().isDragging());
    QCoreApplication::sendPostedEvents(sidebar.get(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(sidebar.get(), QEvent::MetaCall);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 0);
    EXPECT_EQ(requests.at(0).at(1).toInt(), 2);
    EXPECT_EQ(store.scenes().last().title, QStringLiteral("INT. A"));
}

TEST_F(SceneSidebarTest, FollowsTheEditorToItsNextSessionAndForgetsAnEditorThatGoes)
{
    open(kScript);
    ASSERT_TRUE(sidebar->navigation());
    // Without a session there is no document to navigate, so the navigation and the highlight both
    // go. Attaching the same session again has to bring them back.
    editor->attachSession(nullptr);
    EXPECT_FALSE(sidebar->navigation());
    EXPECT_FALSE(sidebar->highlightedId());
    editor->attachSession(session.get());
    ASSERT_TRUE(sidebar->navigation());
    cursorInBlock(8);
    EXPECT_EQ(sidebar->highlightedId(), sceneId(2));
    editor->attachSession(nullptr);
    editor.reset();
    EXPECT_FALSE(sidebar->navigation());
    // The store still lists the scene but the editor is gone, so the call has nothing to navigate.
    // The test ends here: returning normally is all that is asked.
    sidebar->goToScene(sceneId(0));
}

TEST_F(SceneSidebarTest, PanelStatesAndTheAiNotice)
{
    // This sidebar is made before open() is called, so the store has no active script yet.
    SceneSidebar empty(store, ui);
    // No open script: no header, only the hint.
    EXPECT_FALSE(empty.findChild<QToolButton*>(QStringLiteral("sceneSidebarMenu"))->isVisibleTo(&empty));
    EXPECT_TRUE(empty.entryIds().isEmpty());

    open({A("Only action.")});
    EXPECT_TRUE(sidebar->entryIds().isEmpty());
    auto* noScenes = sidebar->findChild<QLabel*>(QStringLiteral("noScenes"));
    ASSERT_TRUE(noScenes);
    EXPECT_TRUE(noScenes->isVisibleTo(sidebar.get()));
    EXPECT_EQ(noScenes->text(), QStringLiteral("No scenes yet"));

    Notifier notifier;
    sidebar->setNotifier(&notifier);
    QSignalSpy toasts(&notifier, &Notifier::toast);
    QSignalSpy generate(sidebar.get(), &SceneSidebar::generateRequested);
    bool signedIn = false;
    int asked = 0;
    // The sidebar asks this callback at each click and does not keep the answer, which is why a
    // change of signedIn takes effect and asked reaches 2.
    sidebar->setAiAccess([&] {
        ++asked;
        return signedIn;
    });
    auto* button = sidebar->findChild<QToolButton*>(QStringLiteral("generateScenes"));
    button->click();
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(1).toString(), QStringLiteral("AI features require authorization"));
    EXPECT_EQ(generate.count(), 0);
    signedIn = true;
    button->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(generate.count(), 1);
    // Still one message: the second click was allowed and added none.
    EXPECT_EQ(toasts.count(), 1);
}

// An edit reaches the list as changes of the rows it touches: the list is never reset, so what the
// writer looks at (the scroll position, the current row) stays put.
TEST_F(SceneSidebarTest, AnEditChangesItsRowsAndLeavesTheRestOfTheListAlone)
{
    // Each scene takes two blocks, so the heading of scene i is block 2 * i.
    std::vector<Block> blocks;
    for (int i = 0; i < 30; ++i) {
        blocks.push_back(H(QStringLiteral("INT. ROOM %1 - DAY").arg(i)));
        blocks.push_back(A("Dust."));
    }
    open(blocks);
    sidebar->show();
    ASSERT_EQ(sidebar->entryIds().size(), 30);
    QScrollBar* bar = list().verticalScrollBar();
    // The list has to be taller than its viewport, or the scroll position could not change and the
    // checks on it would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // A persistent index follows its row object through insertions, so it shows whether the row
    // itself survived, whatever happens to the scene's id.
    const QPersistentModelIndex twenty = sidebar->indexOf(sceneId(20));
    list().setCurrentIndex(twenty);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    QSignalSpy resets(&sidebar->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&sidebar->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&sidebar->model(), &QAbstractItemModel::rowsRemoved);

    // Retyping a heading gives its scene a new id; its row shows the new heading in place.
    QTextCursor c(editor->document()->findBlockByNumber(10));
    c.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(c);
    // The leading space belongs to the typed text and turns the time "DAY" into "DAY LATER". Block
    // 10 is the heading of scene 5.
    QTest::keyClicks(editor.get(), QStringLiteral(" LATER"));
    scheduler.advance(3000);
    ASSERT_EQ(store.scenes()[5].title, QStringLiteral("INT. ROOM 5 - DAY LATER"));
    EXPECT_EQ(shown(sceneId(5), SceneListModel::HeadingPartsRole).toStringList(), (QStringList{"INT", "DAY LATER"}));
    EXPECT_EQ(resets.count() + inserted.count() + removed.count(), 0);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(list().currentIndex(), QModelIndex(twenty));

    // A scene put in front renumbers all the others (new ids all): one row is inserted.
    QList<SceneEntity> scenes = store.scenes();
    SceneEntity first = scenes.front();
    first.title = QStringLiteral("EXT. ROOF - DAWN");
    // With another title and no excerpt, the copy no longer has the content of the scene it was
    // made from and counts as new.
    first.excerpt.reset();
    scenes.prepend(first);
    for (int i = 0; i < scenes.size(); ++i) {
        scenes[i].number = i + 1;
        scenes[i].documentOrder = i;
        // No id survives, so the rows can be matched only by what the scenes contain.
        scenes[i].id = QStringLiteral("renumbered-%1").arg(i);
    }
    store.setScenes(scenes);
    EXPECT_EQ(resets.count() + removed.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    // The row moves from 20 to 21. Rows count from 0 and scene numbers from 1, so its number goes
    // from 21 to 22.
    EXPECT_EQ(twenty.row(), 21);
    EXPECT_EQ(twenty.data(SceneListModel::NumberRole).toInt(), 22);
    EXPECT_EQ(sidebar->entryIds().size(), 31);
}

// A row whose text takes another line after an edit is laid out again: it grows and the rows below
// move down, in the same list.
TEST_F(SceneSidebarTest, ARowThatTakesAnotherLineGrowsAndMovesTheRowsBelow)
{
    open({H("INT. A"), A("Short."), H("INT. B"), A("b")});
    sidebar->show();
    const QRect before = rectOf(sceneId(0));
    const int nextTop = rectOf(sceneId(1)).top();
    QSignalSpy resets(&sidebar->model(), &QAbstractItemModel::modelReset);
    QList<SceneEntity> scenes = store.scenes();
    // The title and id stay the same, so the change must be shown by the existing row. The sidebar
    // is 280 px wide, too narrow for this sentence on one line.
    scenes[0].excerpt = QStringLiteral("A much longer excerpt that cannot fit on one line of a sidebar this narrow.");
    store.setScenes(scenes);
    EXPECT_EQ(resets.count(), 0);
    const QRect after = rectOf(sceneId(0));
    EXPECT_GT(after.height(), before.height());
    // The next row has to move down by exactly the height gained, which leaves neither a gap nor
    // an overlap.
    EXPECT_EQ(rectOf(sceneId(1)).top() - nextTop, after.height() - before.height());
    // A point just above the new bottom edge has to hit the grown row, so hit testing follows the
    // new layout as well as drawing.
    EXPECT_EQ(list().indexAt(QPoint(60, after.bottom() - 2)), sidebar->indexOf(sceneId(0)));
}

// Clicking a row's strip opens the colour choice for that row only; the context menu offers the same
// colours and regenerating; the regenerate button shows under the pointer and is off while AI is busy.
TEST_F(SceneSidebarTest, TheStripTheMenuAndTheRegenerateButtonActOnTheirRow)
{
    open(kScript);
    sidebar->show();
    QSignalSpy colors(sidebar.get(), &SceneSidebar::colorChosen);
    QSignalSpy regenerate(sidebar.get(), &SceneSidebar::regenerateRequested);
    sidebar->setAiAccess([] { return true; });
    const QString garden = sceneId(1);
    const QRect row = rectOf(garden);

    EXPECT_FALSE(sidebar->findChild<SceneColorPopover*>()) << "no popover before it is asked for";
    // 8 px from the left edge is on the strip; the body point used further down is at 60 px.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(8, 12));
    auto* popover = sidebar->findChild<SceneColorPopover*>();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->findChild<QLabel*>()->text(), QStringLiteral("Scene Color"));
    popover->findChild<QToolButton*>(QStringLiteral("swatch-rose"))->click();
    ASSERT_EQ(colors.count(), 1);
    EXPECT_EQ(colors.at(0).at(0).toString(), garden);
    EXPECT_TRUE(colors.at(0).at(1).toBool());
    // The value has to be read as the type it was sent with, since value() gives a default one,
    // here an empty optional, when it cannot convert. This check with a set colour therefore also
    // backs the empty one below.
    EXPECT_EQ(colors.at(0).at(2).value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("rose")));
    EXPECT_FALSE(popover->isVisible());

    const QPoint body = row.topLeft() + QPoint(60, 12);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, body, viewport()->mapToGlobal(body));
    // The event is handled before this call returns, so the menu has to open without blocking for
    // the test to go on.
    QApplication::sendEvent(viewport(), &menuEvent);
    auto* menu = sidebar->findChild<QMenu*>(QStringLiteral("sceneMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Scene Color"));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("rose")));
    // Entry 0 is the title of the menu, so the choice that removes the colour is entry 1.
    menu->actions().at(1)->trigger(); // "No color"
    ASSERT_EQ(colors.count(), 2);
    EXPECT_EQ(colors.at(1).at(2).value<std::optional<QString>>(), std::nullopt);
    menu->findChild<QAction*>(QStringLiteral("regenerate"))->trigger();
    // An open popup takes the mouse input, so it is closed before the clicks on the row.
    menu->close();
    ASSERT_EQ(regenerate.count(), 1);

    // The button sits at the top right of the body, left of the drag handle.
    const QPoint button(row.right() - 24 - 2 - 10, row.top() + 6 + 10);
    // The pointer has to be over the row first, because the button shows only there.
    QTest::mouseMove(viewport(), button);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, button);
    ASSERT_EQ(regenerate.count(), 2);
    EXPECT_EQ(regenerate.at(1).at(0).toString(), garden);
    // The pointer has not moved and the same spot is clicked again, so only the busy state can
    // keep the count at 2.
    sidebar->setAiBusy(true);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(regenerate.count(), 2);
}

// The keys: arrows move the current row, Enter goes to its scene, Alt with an arrow moves the scene.
TEST_F(SceneSidebarTest, TheKeyboardWalksTheListGoesToAndMovesScenes)
{
    open(kScript);
    sidebar->show();
    // The cursor starts in the attic scene, so its arrival at the kitchen heading has to come from
    // the Enter key.
    cursorInBlock(8);
    QSignalSpy requests(sidebar.get(), &SceneSidebar::sceneReorderRequested);
    list().setFocus();
    // The act is the first row and not a scene. The down key still stops at it like any row, and
    // the next row is scene 0.
    list().setCurrentIndex(sidebar->indexOf(store.outlines()[0].id));
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(list().currentIndex(), sidebar->indexOf(sceneId(0)));
    QTest::keyClick(&list(), Qt::Key_Return);
    EXPECT_EQ(session->document().blockAtCursor().text(), QStringLiteral("INT. KITCHEN - DAY"));

    // Enter left the kitchen as the current row, so Alt with the down arrow asks to move scene 0
    // to place 1, past the garden.
    QTest::keyClick(&list(), Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::sendPostedEvents(sidebar.get(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(sidebar.get(), QEvent::MetaCall);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 0);
    EXPECT_EQ(requests.at(0).at(1).toInt(), 1);
    EXPECT_EQ(store.scenes()[1].title, QStringLiteral("INT. KITCHEN - DAY"));
}

// Screenshots of a 40-scene script in both themes. Run with --gtest_also_run_disabled_tests
// --gtest_filter='SceneSidebarScreens.*'; the PNGs go to $LUMORA_GALLERY_DIR (default /tmp).
TEST(SceneSidebarScreens, DISABLED_WritesScreenshots)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    const QStringList places{"KITCHEN", "GARDEN", "CITY STREET", "ATTIC", "OFFICE OF THE LATE MR. HARGREAVES"};
    const QStringList times{"DAY", "NIGHT", "DUSK", "CONTINUOUS"};
    const QStringList people{"ANNA", "JOHN", "NARRATOR", "MRS. PEEL"};
    std::vector<Block> blocks;
    for (int i = 0; i < 40; ++i) {
        // An outline comes before scenes 0, 12, 24 and 36, named ACT 1 to ACT 4, with levels 1, 2,
        // 1, 2.
        if (i % 12 == 0)
            blocks.push_back(O(1 + (i / 12) % 2, QStringLiteral("# ACT %1").arg(i / 12 + 1)));
        // Every third scene is EXT. Places repeat after five scenes and times after four, so a
        // pair comes back only after twenty. Scene 3, counted from zero, becomes "EXT. ATTIC -
        // CONTINUOUS (FLASHBACK)".
        QString heading = QStringLiteral("%1. %2 - %3").arg(i % 3 ? "INT" : "EXT", places[i % 5], times[i % 4]);
        if (i % 7 == 3)
            heading += QStringLiteral(" (FLASHBACK)");
        blocks.push_back(H(heading));
        blocks.push_back(A(i % 4 == 1 ? QStringLiteral("The kettle screams while rain hammers the window and "
                                                      "nobody moves to take it off the stove.")
                                      : QStringLiteral("Scene %1 begins.").arg(i + 1)));
        blocks.push_back(C(people[i % 4]));
        blocks.push_back(D(QStringLiteral("Line.")));
        if (i % 3 == 0) {
            // The reply goes to the next name, wrapping at the end of the list: in scene 3 MRS.
            // PEEL speaks and ANNA replies.
            blocks.push_back(C(people[(i + 1) % 4]));
            blocks.push_back(D(QStringLiteral("Reply.")));
        }
    }
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        // The theme is set before the widgets of this round are built.
        Theme::apply(*qApp, choice);
        ManualScheduler scheduler{1'000'000};
        ScriptStore store;
        UIStore ui{{nullptr, [&] { return store.activeScriptId(); }, scheduler, scheduler}};
        NullWriter writer;
        Document d;
        d.blocks = blocks;
        store.setActiveScript(QStringLiteral("s1"), serializeDocument(d), std::nullopt);
        EditorSession session(store, scheduler, writer);
        ScriptEditor editor;
        editor.attachSession(&session);
        {
            // The inner scope destroys the sidebar before the editor lets go of its session, the
            // same order as in the fixture's TearDown.
            SceneSidebar sidebar(store, ui);
            sidebar.resize(300, 900);
            sidebar.attachEditor(&editor);
            scheduler.advance(1000);
            QList<SceneEntity> scenes = store.scenes();
            const QStringList colors = SceneColors::names();
            // Every third scene gets a colour and the others stay without one. The index wraps at
            // the end of the palette: with 17 names, scene 18 takes entry 1.
            for (int i = 0; i < scenes.size(); i += 3)
                scenes[i].color = colors[i % colors.size()];
            store.setScenes(scenes);
            Record note;
            note["id"] = "n1";
            note["sceneId"] = scenes[1].id.toStdString();
            note["content"] = "Make the kettle louder here.";
            note["color"] = "blue";
            store.setNotes({note});
            // Scene 0 with its outline and reply fills blocks 0 to 6 and the heading of scene 1 is
            // block 7, so block 8 is that scene's action line. The highlighted scene is thus also
            // the one with the note.
            const int pos = session.document().textDocument()->findBlockByNumber(8).position();
            session.document().setSelection(pos, pos);
            sidebar.show();
            // The pointer over the fourth scene: its regenerate button and drag handle show.
            auto* list = sidebar.list();
            QTest::mouseMove(list->viewport(), list->visualRect(sidebar.indexOf(scenes[3].id)).center());
            const QString name = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
            sidebar.grab().save(dir + QStringLiteral("/scene-sidebar-%1.png").arg(name));
        }
        editor.attachSession(nullptr);
    }
    // The theme belongs to the whole application, so it is set back to light and tests that run
    // later do not inherit the dark one.
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
