/*
 * Runs the whole main window on a hand-driven clock and checks what the user sees while the AI
 * writes scenes and once the lines arrive. No generator runs: the tests set the state of AIStore
 * themselves, and the editor, the progress overlay and the scene list respond to it. Text changes
 * show in the document at once, whereas the scene list and the saved script are checked after
 * settle(). Scrolling and fading move only as the clock is advanced, which lets a test stop
 * halfway through them.
 */
#include "main_window_fixture.h"

#include "ai/ai_store.h"
#include "ai/ui/ai_progress_overlay.h"
#include "ai/ui/ai_scene_dialog.h"
#include "app/ui/ai_scenes_wiring.h"
#include "common/constants.h"
#include "editor/line_fade.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/script_editor.h"
#include "kit/notifier.h"
#include "kit/ui/smooth_scroller.h"
#include "kit/ui/theme.h"
#include "support/temp_home.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// Adds shortcuts to the parts of the window these tests touch. They are looked up on each call, so
// nothing is kept beyond the window's life.
class Start : public test::Window {
public:
    // The wait is a second longer than the save debounce, so that an edit is stored by the time it
    // is over.
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000) {}

    AppContext& context() { return window->context(); }
    AIStore& ai() { return context().aiStore(); }
    ScriptEditor& editor() { return *window->editor(); }
    SceneSidebar& sidebar() { return *window->findChild<SceneSidebar*>(); }
    QStringList blockTexts()
    {
        QStringList texts;
        for (QTextBlock b = editor().document()->firstBlock(); b.isValid(); b = b.next())
            texts << b.text();
        return texts;
    }
    // Reads the script store's scenes, not the document: after an edit, settle() has to come
    // first, while blockTexts() shows the change right away.
    QStringList sceneTitles()
    {
        QStringList titles;
        for (const SceneEntity& s : script().scenes())
            titles << s.title;
        return titles;
    }
};

class AiScenesJourney : public ::testing::Test {
protected:
    // Outlives the windows a test opens, so the second window in the restart test finds what the
    // first one saved.
    TempHome home;
    ManualScheduler scheduler;
};

TEST_F(AiScenesJourney, AGuestIsAskedToSignInInsteadOfGettingTheDialog)
{
    Start start(scheduler);
    // Has to listen before the click, as a spy records only signals sent after it was made.
    QSignalSpy toasts(&start.context().notifier(), &Notifier::toast);
    start.sidebar().findChild<QToolButton*>(QStringLiteral("generateScenes"))->click();
    // Runs what is already due without moving the clock on.
    start.advance(0);
    EXPECT_TRUE(start.window->authDialog()) << "the sign-in dialog opens";
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(1).toString(), QStringLiteral("AI features require authorization"));
    EXPECT_FALSE(start.window->aiScenes()->dialog()->isVisible());
    EXPECT_FALSE(start.ai().isBusy());
}

// Lines handed over by the generator go into the open script as one undo step each, the scene list
// follows, and they are in the script after a restart.
TEST_F(AiScenesJourney, GeneratedLinesReachTheEditorAndStayAfterARestart)
{
    // Declared outside the inner block because the titles are compared again after the first
    // window is gone.
    QStringList before;
    {
        Start start(scheduler);
        ASSERT_TRUE(start.script().activeScriptId());
        before = start.sceneTitles();
        // The rewrite below works on scene index 1, so the script needs at least two.
        ASSERT_GE(before.size(), 2);
        start.ai().setPendingContent(GeneratedLines{{QStringLiteral("heading"), QStringLiteral("INT. NEW ROOM - NIGHT")},
                                                    {QStringLiteral("action"), QStringLiteral("A lamp flickers.")}});
        EXPECT_FALSE(start.ai().pendingContent()) << "taken by the editor";
        // New lines go to the end of the script, so the last two blocks are the ones to compare.
        EXPECT_EQ(start.blockTexts().mid(start.blockTexts().size() - 2),
                  (QStringList{QStringLiteral("INT. NEW ROOM - NIGHT"), QStringLiteral("A lamp flickers.")}));
        start.settle();
        EXPECT_EQ(start.sceneTitles(), before + QStringList{QStringLiteral("INT. NEW ROOM - NIGHT")});

        // Rewriting the second scene replaces its block only, and one undo brings the old one back.
        const QStringList beforeRewrite = start.blockTexts();
        // The rewritten scene is named by its id in the store, not by its position, and the new
        // lines carry its heading as well as its text.
        start.ai().setPendingRegeneration(PendingRegeneration{
            start.script().scenes().at(1).id,
            {{QStringLiteral("heading"), QStringLiteral("EXT. ROOFTOP - DAWN")}, {QStringLiteral("action"), QStringLiteral("Wind.")}}});
        start.settle();
        QStringList titles = before + QStringList{QStringLiteral("INT. NEW ROOM - NIGHT")};
        titles[1] = QStringLiteral("EXT. ROOFTOP - DAWN");
        EXPECT_EQ(start.sceneTitles(), titles);
        start.editor().undo();
        // Comparing the whole text shows that one undo takes back the new heading and the new
        // action together and leaves the other scenes alone.
        EXPECT_EQ(start.blockTexts(), beforeRewrite);
        // The rewritten scene must be back and saved before the window closes, or the second
        // window would open with the old one.
        start.editor().redo();
        start.settle();
        EXPECT_EQ(start.sceneTitles(), titles);
    }
    // The first window ended with the block above, so this one has to load the script from
    // storage. Its own clock carries over no pending work from the first.
    ManualScheduler secondClock;
    Start second(secondClock);
    QStringList titles = before + QStringList{QStringLiteral("INT. NEW ROOM - NIGHT")};
    titles[1] = QStringLiteral("EXT. ROOFTOP - DAWN");
    EXPECT_EQ(second.sceneTitles(), titles);
    EXPECT_TRUE(second.blockTexts().contains(QStringLiteral("A lamp flickers.")));
}

// While the AI writes the editor shows where the text will come: a box after the last element for new
// scenes, a wash over the scene being rewritten. The view glides there, but the writer's own scrolling
// wins, and the box pulses only while it is in view.
TEST_F(AiScenesJourney, ThePlaceholderAndTheOverlayShowWhatTheAIWrites)
{
    Start start(scheduler);
    // The overlay is a child of the viewport, so its rectangles are in viewport coordinates and
    // move against the text as the view scrolls.
    auto* overlay = start.editor().viewport()->findChild<AiProgressOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isVisible());
    QScrollBar* bar = start.editor().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the sample script is longer than the view";
    // Begins at the top so that the glide to the end has a distance to cover.
    bar->setValue(0);

    start.ai().setIsGenerating(true);
    start.advance(100);
    EXPECT_EQ(bar->value(), 0) << "the view waits 100 ms";
    // Stops halfway through the glide, where the value must lie strictly between both ends; a jump
    // would already be at the maximum.
    start.advance(SmoothScroller::DurationMs / 2);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum()) << "it glides rather than jumps";
    start.advance(SmoothScroller::DurationMs);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the script comes into view";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->card()->isVisible());
    EXPECT_TRUE(overlay->isPulsing());
    EXPECT_EQ(overlay->cardText(), QStringLiteral("Generating new scenes..."));
    QTextDocument* doc = start.editor().document();
    // The layout gives document coordinates; taking off the scroll value turns them into the
    // viewport coordinates the overlay uses.
    const int lastBottom = int(doc->documentLayout()->blockBoundingRect(doc->lastBlock()).bottom()) - bar->value();
    EXPECT_GE(overlay->coveredRect().top(), lastBottom);
    EXPECT_TRUE(overlay->coveredRect().contains(overlay->card()->geometry())) << "the card sits inside the box";

    bar->setValue(0);
    // Generation is still on at this point, so being hidden here comes from the scroll position
    // alone.
    EXPECT_FALSE(overlay->isVisible()) << "scrolled out of view";
    EXPECT_FALSE(overlay->isPulsing()) << "nothing animates out of sight";
    start.ai().setIsGenerating(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->card()->isVisible());

    // The writer scrolling while the view glides keeps the place they chose.
    start.ai().setIsGenerating(true);
    // 100 ms of waiting and a third of the glide, so the view is moving when the writer steps in.
    // Setting the bar to 10 stands for that scroll; a glide still alive would have carried it to
    // the end during the full duration that follows.
    start.advance(100 + SmoothScroller::DurationMs / 3);
    ASSERT_GT(bar->value(), 0);
    bar->setValue(10);
    start.advance(SmoothScroller::DurationMs);
    EXPECT_EQ(bar->value(), 10);
    start.ai().setIsGenerating(false);

    // A copy, so the title can be compared later even if the store rebuilds its list of scenes.
    const SceneEntity second = start.script().scenes().at(1);
    start.ai().setRegeneratingSceneId(second.id);
    start.advance(SmoothScroller::DurationMs);
    EXPECT_TRUE(overlay->isRegenerating());
    EXPECT_FALSE(overlay->isPulsing()) << "only the placeholder breathes";
    EXPECT_EQ(overlay->coveredRect().top(), 32) << "the heading is brought to just below the top";
    EXPECT_EQ(overlay->cardText(), QStringLiteral("Regenerating...\n") + second.title);
    // Index 1 is the second scene, the one being rewritten; the list holds the block number of
    // each heading.
    const std::vector<int> headings = sceneHeadingBlocks(*doc);
    const int headingTop =
        int(doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(headings[1])).top()) - bar->value();
    EXPECT_EQ(overlay->coveredRect().top(), headingTop);
    // Scrolling back by 40 moves the text 40 px down in the viewport, so the top goes from 32 to
    // 72.
    bar->setValue(bar->value() - 40);
    EXPECT_EQ(overlay->coveredRect().top(), headingTop + 40) << "it follows scrolling";
    start.ai().setRegeneratingSceneId(std::nullopt);
    EXPECT_FALSE(overlay->isVisible());
}

// Handed-over lines fade in on the editor's clock and leave the text, the undo steps and the timers
// as they would be without the fade.
TEST_F(AiScenesJourney, GeneratedLinesFadeInWithoutTouchingTheText)
{
    Start start(scheduler);
    LineFade* fade = start.editor().lineFade();
    ASSERT_TRUE(fade);
    // Blocks count from 0, so the old block count is also the number of the first new block, and
    // before - 1 is the last old one.
    const int before = start.editor().document()->blockCount();
    start.ai().setPendingContent(GeneratedLines{{QStringLiteral("heading"), QStringLiteral("INT. NEW ROOM - NIGHT")},
                                                {QStringLiteral("action"), QStringLiteral("A lamp flickers.")}});
    ASSERT_EQ(start.editor().document()->blockCount(), before + 2);
    EXPECT_TRUE(fade->isRunning());
    EXPECT_EQ(fade->opacityOfBlock(before), 0.0);
    EXPECT_EQ(fade->opacityOfBlock(before - 1), 1.0) << "old text never fades";
    // The first line has now had the delay and its whole fade. The second starts StaggerMs later
    // and is still partly faded; one more stagger finishes it, and with it the run.
    start.advance(LineFade::StartDelayMs + LineFade::FadeMs);
    EXPECT_EQ(fade->opacityOfBlock(before), 1.0);
    EXPECT_LT(fade->opacityOfBlock(before + 1), 1.0);
    start.advance(LineFade::StaggerMs);
    EXPECT_FALSE(fade->isRunning());
    start.editor().undo();
    EXPECT_EQ(start.editor().document()->blockCount(), before) << "one undo takes the new lines out";
}

// Writes the placeholder and the overlay (a long heading too) in both themes and a narrow window to
// /tmp for a look; not part of the suite.
TEST_F(AiScenesJourney, DISABLED_WritesScreenshots)
{
    Start start(scheduler);
    start.ai().setPendingContent(GeneratedLines{
        {QStringLiteral("heading"),
         QStringLiteral("INT. THE ABANDONED OBSERVATORY ON THE NORTHERN RIDGE ABOVE THE VILLAGE - LATE NIGHT (FLASHBACK)")},
        {QStringLiteral("action"), QStringLiteral("Dust hangs in the beam of a torch.")}});
    start.settle();
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        Theme::apply(*qApp, choice);
        for (const int width : {1200, 760}) {
            start.resize(width);
            const QString suffix = QStringLiteral("%1-%2").arg(QString::fromLatin1(name)).arg(width);
            start.ai().setIsGenerating(true);
            start.advance(1000);
            start.editor().grab().save(QStringLiteral("/tmp/ai-placeholder-%1.png").arg(suffix));
            start.ai().setIsGenerating(false);
            // The last scene is the one with the long heading added above, which shows how the
            // card copes with a title of that length.
            start.ai().setRegeneratingSceneId(start.script().scenes().last().id);
            start.advance(1000);
            start.editor().grab().save(QStringLiteral("/tmp/ai-overlay-long-%1.png").arg(suffix));
            start.ai().setRegeneratingSceneId(std::nullopt);
            start.ai().setRegeneratingSceneId(start.script().scenes().at(1).id);
            start.advance(1000);
            start.editor().grab().save(QStringLiteral("/tmp/ai-overlay-%1.png").arg(suffix));
            start.ai().setRegeneratingSceneId(std::nullopt);
        }
    }
    // Early in the fade of three new lines.
    start.ai().setPendingContent(GeneratedLines{{QStringLiteral("heading"), QStringLiteral("EXT. PIER - DAWN")},
                                                {QStringLiteral("action"), QStringLiteral("Gulls wheel over the water.")},
                                                {QStringLiteral("action"), QStringLiteral("A boat slips its mooring.")}});
    // 60 ms past the delay the fade has only begun. The view then goes to the end, where the new
    // lines stand.
    start.advance(LineFade::StartDelayMs + 60);
    start.editor().verticalScrollBar()->setValue(start.editor().verticalScrollBar()->maximum());
    // Dark, because the loop above ended with that theme.
    start.editor().grab().save(QStringLiteral("/tmp/ai-fade-dark.png"));
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
