/*
 * Builds a timeline panel next to a working script editor and scene sidebar and checks how the
 * panel sizes, zooms, scrolls and navigates. open() puts a script into the store, then wires
 * session, editor, sidebar and panel in that order, as the later ones take pointers from the
 * earlier. Tests act through clicks, wheel events, the editor's cursor or the UI store and read
 * the result from the strip, the panel's widgets or the store. Expected widths come from scene
 * weights, 1 plus half the number of characters, sharing 100 px per scene times the zoom level.
 */
#include "analysis/ui/timeline_panel.h"

#include "analysis/ui/timeline_strip.h"
#include "common/scheduler.h"
#include "editor/editor_session.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/script_editor.h"
#include "kit/ui/theme.h"
#include "state/ui_store.h"
#include "support/null_script_writer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

// googletest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below. Being static, it can't clash
// with a like-named helper in another test file.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace lumora;

namespace {

Block el(const char* type, const QString& text) { return Block::makeElement(QString::fromLatin1(type), text); }

// Scene i has i characters (up to 7), so the bars differ in width.
std::vector<Block> script(int scenes)
{
    // Seven names, hence the cap in the inner loop. A scene takes them from the front: index 2 has
    // ANNA and BEN, and its heading is block 6, after two blocks of scene 0 and four of scene 1.
    static const char* names[] = {"ANNA", "BEN", "AL", "DORA", "EVE", "FINN", "GUS"};
    std::vector<Block> blocks;
    for (int i = 0; i < scenes; ++i) {
        blocks.push_back(el("heading", QStringLiteral("INT. ROOM NUMBER %1 - DAY").arg(i + 1)));
        for (int c = 0; c < std::min(i, 7); ++c) {
            blocks.push_back(el("character", QString::fromLatin1(names[c])));
            blocks.push_back(el("dialogue", QStringLiteral("Line.")));
        }
        blocks.push_back(el("action", QStringLiteral("Something happens.")));
    }
    return blocks;
}

class TimelinePanelTest : public ::testing::Test {
protected:
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    // The callback runs when the UI store asks, not here, so it sees the script that open() makes
    // active later.
    UIStore ui{{nullptr, [&] { return store.activeScriptId(); }, scheduler, scheduler}};
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<ScriptEditor> editor;
    std::unique_ptr<SceneSidebar> sidebar;
    std::unique_ptr<TimelinePanel> panel;

    void open(const std::vector<Block>& blocks, int width = 800)
    {
        Document d;
        d.blocks = blocks;
        store.setActiveScript(QStringLiteral("s1"), serializeDocument(d), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor = std::make_unique<ScriptEditor>();
        editor->resize(700, 500);
        editor->attachSession(session.get());
        sidebar = std::make_unique<SceneSidebar>(store, ui);
        sidebar->attachEditor(editor.get());
        panel = std::make_unique<TimelinePanel>(store, ui);
        panel->setNavigation(sidebar->navigation());
        panel->resize(width, panel->sizeHint().height());
        panel->show();
        scheduler.advance(1000);
    }
    void TearDown() override
    {
        // Goes in the reverse order of open(), so that a user is gone before what it points to:
        // the panel before the sidebar that gave it its navigation, the editor before its session.
        // A repeated call finds null pointers and does nothing.
        panel.reset();
        sidebar.reset();
        if (editor)
            editor->attachSession(nullptr);
        editor.reset();
        session.reset();
    }
    TimelineStrip& strip() { return *panel->strip(); }
    void cursorInBlock(int block)
    {
        const int pos = session->document().textDocument()->findBlockByNumber(block).position();
        session->document().setSelection(pos, pos);
    }
    int headingBlock(int scene)
    {
        return sceneHeadingBlocks(*session->document().textDocument())[size_t(scene)];
    }
    void wheel(int dy, Qt::KeyboardModifiers modifiers)
    {
        // A scroll area receives wheel events through its viewport. dy is the angle delta in
        // eighths of a degree, 120 for one notch of a common mouse, and a positive value turns
        // away from the user. sendEvent delivers before it returns, so callers can check the
        // result at once.
        QWidget* target = panel->scrollArea()->viewport();
        QWheelEvent e(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(TimelinePanelTest, ShowsOneBarPerSceneWithItsDots)
{
    open(script(8));
    ASSERT_EQ(strip().scenes().size(), 8);
    EXPECT_FALSE(panel->showsEmptyState());
    // Weights 1 + 0.5 × (0..7), 22 in all, share a budget of 800; the first is raised to 60.
    EXPECT_EQ(strip().barWidths()[0], 60);
    // About 163.6 px. The first bar's share is 1 / 22 × 800 = 36.4, and raising it to 60 takes
    // nothing from this one.
    EXPECT_DOUBLE_EQ(strip().barWidths()[7], 4.5 / 22 * 800);
    // The 32 is a margin of 16 px on either side of the row, the same 16 that shifts the marker in
    // the next test.
    EXPECT_EQ(strip().minimumWidth(), int(std::ceil(timelineRowWidth(strip().barWidths()))) + 32);
    EXPECT_EQ(strip().height(), 72);

    // A 60 px bar shows only its number and offers the hover box; a wide one with its whole title none.
    const QPointF first = strip().barRect(0).center();
    EXPECT_EQ(strip().hoverTextAt(first), QStringLiteral("Scene 1\nINT. ROOM NUMBER 1 - DAY"));
    EXPECT_EQ(strip().hoverTextAt(strip().barRect(7).center()),
              QStringLiteral("Scene 8\nINT. ROOM NUMBER 8 - DAY\nCharacters: ANNA, BEN, AL, DORA, EVE, FINN, GUS"));
    EXPECT_EQ(strip().hoverTextAt(strip().dotRect(7, 2).center()), QStringLiteral("AL"));
    // This point lies in the left margin, over neither a bar nor a dot.
    EXPECT_TRUE(strip().hoverTextAt(QPointF(2, 2)).isEmpty());
}

TEST_F(TimelinePanelTest, ClickingABarGoesToItsSceneAndTheMarkerFollowsTheCursor)
{
    open(script(4));
    // Weight 1 of 7 gives 57 px of 400, raised to 60; half of that is 30, and 16 is the margin.
    EXPECT_EQ(strip().markerX(), 30 + 16); // the cursor starts in the first scene
    QTest::mouseClick(&strip(), Qt::LeftButton, {}, strip().barRect(2).center().toPoint());
    EXPECT_EQ(session->document().selection().blockNumber(), headingBlock(2));
    EXPECT_EQ(strip().activeCentre(), timelineBarCentre(strip().barWidths(), 2));

    // One block below the heading is a character's name: the scene must count as active from its
    // inner blocks too.
    cursorInBlock(headingBlock(1) + 1);
    EXPECT_EQ(strip().activeCentre(), timelineBarCentre(strip().barWidths(), 1));
    // Without scroll sync there is no active scene, so no marker.
    ui.setScrollSyncEnabled(false);
    sidebar->navigation()->setScrollSyncEnabled(false);
    EXPECT_FALSE(strip().markerX());
}

TEST_F(TimelinePanelTest, ScrollsToAnActiveSceneOutOfView)
{
    // At the 150% set below, 30 scenes share 4500 px in a panel 600 wide, so scene 25 starts well
    // out of view.
    open(script(30), 600);
    ui.zoomTimelineIn();
    ui.zoomTimelineIn();
    cursorInBlock(headingBlock(25));
    const double c = *strip().activeCentre();
    ASSERT_TRUE(panel->scrollTarget());
    // Half a viewport left of the bar's centre puts the bar in the middle. The target is compared,
    // not the scroll bar's value, so it doesn't matter how far the scrolling has got.
    EXPECT_EQ(*panel->scrollTarget(), int(std::lround(c - panel->scrollArea()->viewport()->width() / 2.0)));
}

TEST_F(TimelinePanelTest, ZoomButtonsWheelAndBounds)
{
    open(script(3));
    QLabel* zoom = panel->zoomLabel();
    EXPECT_EQ(zoom->text(), QStringLiteral("100%"));
    EXPECT_FALSE(panel->button(QStringLiteral("zoomOut"))->isEnabled());
    panel->button(QStringLiteral("zoomOut"))->click(); // disabled: nothing
    EXPECT_EQ(ui.state().timelineZoomLevel, 1);
    panel->button(QStringLiteral("zoomIn"))->click();
    EXPECT_EQ(zoom->text(), QStringLiteral("125%"));
    // The weights 1, 1.5 and 2 share 300 px, so the middle bar has 1.5 / 4.5 × 300 = 100 px at
    // 100% and 125 here.
    EXPECT_EQ(strip().barWidths()[1], 125);

    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(zoom->text(), QStringLiteral("150%"));
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(zoom->text(), QStringLiteral("100%"));
    wheel(120, Qt::NoModifier); // a plain wheel scrolls, never zooms
    EXPECT_EQ(zoom->text(), QStringLiteral("100%"));
    // Steps of 25 need 36 turns from 100% to 1000%; the last four push against the upper bound.
    for (int i = 0; i < 40; ++i)
        wheel(120, Qt::ControlModifier);
    EXPECT_EQ(zoom->text(), QStringLiteral("1000%"));
    EXPECT_FALSE(panel->button(QStringLiteral("zoomIn"))->isEnabled());
    EXPECT_TRUE(panel->button(QStringLiteral("zoomOut"))->isEnabled());
    EXPECT_EQ(strip().barWidths()[1], 1000); // weight 1.5 of 4.5, of 100 × 3 × 10
}

TEST_F(TimelinePanelTest, APlainWheelTurnScrollsSideways)
{
    open(script(20), 400);
    QScrollBar* bar = panel->scrollArea()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    wheel(-120, Qt::NoModifier);
    // The angle delta is taken as pixels one to one, with its sign turned round: a notch towards
    // the user moves right.
    EXPECT_EQ(bar->value(), 120);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(ui.state().timelineZoomLevel, 1);
}

TEST_F(TimelinePanelTest, HeaderTogglesCharactersAndCloses)
{
    open(script(3));
    ui.setShowTimelinePanel(true);
    QToolButton* characters = panel->button(QStringLiteral("charactersToggle"));
    EXPECT_EQ(characters->toolTip(), QStringLiteral("Hide Characters"));
    characters->click();
    EXPECT_FALSE(panel->showsCharacters());
    EXPECT_EQ(characters->toolTip(), QStringLiteral("Show Characters"));
    EXPECT_EQ(strip().height(), 48);
    EXPECT_TRUE(strip().hoverTextAt(strip().dotRect(2, 0).center()).isEmpty());
    characters->click();
    EXPECT_EQ(strip().height(), 72);

    EXPECT_EQ(panel->button(QStringLiteral("closeTimeline"))->toolTip(), QStringLiteral("Hide Timeline"));
    panel->button(QStringLiteral("closeTimeline"))->click();
    EXPECT_FALSE(ui.state().showTimelinePanel);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("timelineCaption"))->text(), QStringLiteral("Timeline"));
}

TEST_F(TimelinePanelTest, AScriptWithoutScenesSaysSo)
{
    open({el("action", QStringLiteral("Nothing yet."))});
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("emptyText"))->text(), QStringLiteral("No scenes to display"));
}

// Screenshots for looking at by hand: QT_QPA_PLATFORM=offscreen analysis_tests
// --gtest_also_run_disabled_tests --gtest_filter='*Gallery*' writes them to /tmp/lumora-timeline.
TEST_F(TimelinePanelTest, DISABLED_Gallery)
{
    QDir().mkpath(QStringLiteral("/tmp/lumora-timeline"));
    open(script(12), 900);
    cursorInBlock(headingBlock(3));
    for (ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, theme);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // The dark round begins at the 400% the light one ended with, so it has to zoom back
        // first. Twelve steps of 25 then lead from 100% to 400% again.
        while (ui.state().timelineZoomLevel > 1)
            ui.zoomTimelineOut();
        panel->grab().save(QStringLiteral("/tmp/lumora-timeline/100-%1.png").arg(name));
        for (int i = 0; i < 12; ++i)
            ui.zoomTimelineIn();
        panel->grab().save(QStringLiteral("/tmp/lumora-timeline/400-%1.png").arg(name));
    }
    // Clears the first set of objects so that open() can build a second one in the same test;
    // googletest calls TearDown again at the end for that one.
    TearDown();
    open({el("action", QStringLiteral("Nothing yet."))}, 900);
    panel->grab().save(QStringLiteral("/tmp/lumora-timeline/empty-dark.png"));
    // The theme belongs to the whole application and would otherwise stay dark for later tests.
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
