/*
 * Drives the window's small widgets directly, without building the main window: the toolbar strip,
 * layout menu, settings pages and user menu. Most tests share a fixture whose UIStore is the
 * meeting point: a click on a widget must show up in the store's state, and a change made through
 * the store must show up in the widget. Time passes only when a test advances the manual
 * scheduler, so delays are checked to the millisecond. Page layout and theme choices live outside
 * that store, in LocalSettings under a temporary home, and are read back through new objects to
 * show they were kept.
 */
#include "app/ui/editor_settings_page.h"
#include "app/ui/settings_view.h"
#include "app/ui/toolbar_strip.h"
#include "app/ui/user_menu.h"
#include "common/scheduler.h"
#include "editor/page_layout_preference.h"
#include "editor/script_store.h"
#include "editor/ui/layout_menu.h"
#include "kit/local_settings.h"
#include "kit/ui/theme.h"
#include "state/ui_store.h"
#include "support/temp_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// An interface state without preferences: every action changes the state and writes nothing.
class FrameWidgetsTest : public ::testing::Test {
protected:
    // Declared before ui because ui is given this scheduler twice and a callback that reads
    // script. Members are destroyed in reverse order, so the store goes first and never outlives
    // what it refers to.
    ManualScheduler scheduler;
    ScriptStore script;
    UIStore ui{{nullptr, [&] { return script.activeScriptId(); }, scheduler, scheduler}};
};

// Hands the event straight to the widget through sendEvent, which returns once it is handled. No
// real pointer or running event loop is needed, and the effect can be checked on the next line.
void pointerEnters(QWidget* w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &enter);
}

void pointerLeaves(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

TEST_F(FrameWidgetsTest, UnlockedToolbarShowsWhileThePointerIsInItsStripAndGoes500MsAfterItLeft)
{
    ToolbarStrip strip(ui, scheduler);
    strip.setToolbar(new QLabel(QStringLiteral("toolbar")));
    LayoutMenu menu(ui);
    strip.resize(400, ToolbarStrip::Height);
    strip.show();
    EXPECT_TRUE(strip.isRevealed()); // locked by default

    // The menu action only changes the store. The strip does not learn of it by itself here, so
    // the test passes the new value on with setPinned, and has to do so again after each change of
    // the lock.
    menu.lockToolbarsAction()->trigger();
    ASSERT_FALSE(ui.state().lockScriptToolbar);
    strip.setPinned(ui.state().lockScriptToolbar);
    EXPECT_FALSE(strip.isRevealed());

    pointerEnters(&strip);
    EXPECT_TRUE(strip.isRevealed());
    pointerLeaves(&strip);
    // The two advances stand on either side of the limit: one millisecond before the delay ends
    // the strip must still show, and the last millisecond must hide it.
    scheduler.advance(ToolbarStrip::HideDelayMs - 1);
    EXPECT_TRUE(strip.isRevealed());
    scheduler.advance(1);
    EXPECT_FALSE(strip.isRevealed());

    // Coming back within the delay keeps it; a menu of the toolbar being open keeps it too.
    pointerEnters(&strip);
    pointerLeaves(&strip);
    // 300 ms is inside the delay, so the return has to cancel the pending hide. The following 1000
    // ms would be more than enough for a hide that was left running to fire.
    scheduler.advance(300);
    pointerEnters(&strip);
    scheduler.advance(1000);
    EXPECT_TRUE(strip.isRevealed());
    // This store lock plays the part of an open toolbar menu. While it is set, the pointer leaving
    // does not hide the strip even after 1000 ms; once it is released with the pointer away, one
    // hide delay is enough.
    ui.setToolbarLocked(true);
    pointerLeaves(&strip);
    scheduler.advance(1000);
    EXPECT_TRUE(strip.isRevealed());
    ui.setToolbarLocked(false);
    scheduler.advance(ToolbarStrip::HideDelayMs);
    EXPECT_FALSE(strip.isRevealed());

    // Locking again shows it for good and resets the menu lock.
    menu.lockToolbarsAction()->trigger();
    strip.setPinned(ui.state().lockScriptToolbar);
    EXPECT_TRUE(strip.isRevealed());
    EXPECT_FALSE(ui.state().isToolbarLocked);
}

// The editor-only entry is derived from the two sidebars: it is checked only while both are
// hidden. Hiding the scene sidebar alone leaves it unchecked, hiding the main one too checks it,
// and triggering it then brings both back.
TEST_F(FrameWidgetsTest, LayoutMenuChecksFollowTheStoreAndEditorOnlyTogglesBothSidebars)
{
    LayoutMenu menu(ui);
    EXPECT_TRUE(menu.lockToolbarsAction()->isChecked());
    EXPECT_TRUE(menu.mainSidebarAction()->isChecked());
    EXPECT_TRUE(menu.sceneSidebarAction()->isChecked());
    EXPECT_FALSE(menu.editorOnlyAction()->isChecked());

    menu.sceneSidebarAction()->trigger();
    EXPECT_FALSE(ui.state().showSceneSidebar);
    EXPECT_FALSE(menu.editorOnlyAction()->isChecked());
    // Changed through the store rather than the menu, so the check mark can only be right if the
    // menu listens to the store.
    ui.setShowMainSidebar(false);
    EXPECT_TRUE(menu.editorOnlyAction()->isChecked());
    menu.editorOnlyAction()->trigger();
    EXPECT_TRUE(ui.state().showMainSidebar);
    EXPECT_TRUE(ui.state().showSceneSidebar);
    EXPECT_TRUE(menu.mainSidebarAction()->isChecked());
}

TEST_F(FrameWidgetsTest, EditorSettingsSwitchesWriteAndFollowTheirFields)
{
    // Pairs the name the page knows a switch by with a pointer to the matching state member, so
    // one loop can cover every switch. A new switch needs only a row in the table.
    struct Case {
        const char* field;
        bool UiState::*value;
    };
    const Case cases[] = {
        {"paginationEnabled", &UiState::paginationEnabled},
        {"outlineVisible", &UiState::outlineVisible},
        {"focusModeEnabled", &UiState::focusModeEnabled},
        {"commentingModeEnabled", &UiState::commentingModeEnabled},
        {"scrollSyncEnabled", &UiState::scrollSyncEnabled},
        {"showSceneNotes", &UiState::showSceneNotes},
        {"showOutlinesInSidebar", &UiState::showOutlinesInSidebar},
        {"lockScriptToolbar", &UiState::lockScriptToolbar},
    };
    EditorSettingsPage page(ui);
    for (const Case& c : cases) {
        QCheckBox* box = page.switchFor(QString::fromLatin1(c.field));
        ASSERT_NE(box, nullptr) << c.field;
        // Read before the click so the test expects a flip, whatever the default is. The table
        // therefore holds no default values that would have to be kept in step.
        const bool before = ui.state().*c.value;
        EXPECT_EQ(box->isChecked(), before) << c.field;
        box->click();
        EXPECT_EQ(ui.state().*c.value, !before) << c.field;
    }
    // Reset to Defaults brings every field back, and the switches with them.
    page.resetButton()->click();
    // A default-constructed state is the yardstick for the reset. The loop above flipped every
    // listed field, so each one has to be changed back for this to pass.
    const UiState defaults;
    for (const Case& c : cases) {
        EXPECT_EQ(ui.state().*c.value, defaults.*c.value) << c.field;
        EXPECT_EQ(page.switchFor(QString::fromLatin1(c.field))->isChecked(), defaults.*c.value) << c.field;
    }
}

TEST_F(FrameWidgetsTest, FontSizeSliderAndSizeChoiceShareTheSizeAndThePreviewUsesIt)
{
    EditorSettingsPage page(ui);
    QComboBox* sizes = page.fontSizeChoice();
    // One entry per pixel size, both ends included: 12 to 24 gives 24 - 12 + 1 = 13 entries, so
    // index 0 is 12px and index 8 is 20px.
    ASSERT_EQ(sizes->count(), MAX_FONT_SIZE - MIN_FONT_SIZE + 1);
    EXPECT_EQ(sizes->itemText(0), QStringLiteral("12px"));
    EXPECT_EQ(sizes->itemText(sizes->count() - 1), QStringLiteral("24px"));
    EXPECT_EQ(sizes->currentText(), QStringLiteral("16px"));
    EXPECT_EQ(page.fontSizeSlider()->minimum(), MIN_FONT_SIZE);
    EXPECT_EQ(page.fontSizeSlider()->maximum(), MAX_FONT_SIZE);

    // Slider and combo box are each moved once, and the other must follow with the store in
    // between: 20 set on the slider reaches the combo box, then index 0 of the combo box brings
    // the slider to 12.
    page.fontSizeSlider()->setValue(20);
    EXPECT_EQ(ui.state().editorFontSize, 20);
    EXPECT_EQ(sizes->currentText(), QStringLiteral("20px"));
    sizes->setCurrentIndex(0);
    EXPECT_EQ(ui.state().editorFontSize, 12);
    EXPECT_EQ(page.fontSizeSlider()->value(), 12);

    const QStringList expected = {QStringLiteral("INT. COFFEE SHOP - DAY"),
                                  QStringLiteral("JOHN enters, looking tired. He spots a familiar face in the corner."),
                                  QStringLiteral("JOHN"), QStringLiteral("(whispering)"), QStringLiteral("Is that... you?")};
    const QList<QLabel*> lines = page.preview()->findChildren<QLabel*>();
    // Fatal on a mismatch, because the loop below indexes expected with the position in lines.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->text(), expected[i]);
        // 12 is the size left by the last combo box choice above, not the default of 16, so the
        // preview must have followed the change.
        EXPECT_EQ(lines[i]->font().pixelSize(), 12) << i;
    }
}

// The page layout card writes the local preference at once and follows it; the industry options are
// offered only with the industry layout; the choice survives a restart.
TEST_F(FrameWidgetsTest, PageLayoutCardChoosesTheLayoutAndItsOptions)
{
    lumora::test::TempHome home;
    LocalSettings settings(home.path());
    PageLayoutPreference preference(settings);
    EXPECT_EQ(preference.options(), PageLayoutOptions{}) << "Lumora by default";
    EXPECT_EQ(EditorSettingsPage(ui).pageLayoutChoice(), nullptr) << "no card without a preference";

    EditorSettingsPage page(ui, nullptr, &preference);
    QComboBox* layout = page.pageLayoutChoice();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->itemText(0), QStringLiteral("Lumora"));
    EXPECT_EQ(layout->itemText(1), QStringLiteral("Industry standard"));
    QCheckBox* scenes = page.pageLayoutOption(QStringLiteral("sceneNumbers"));
    ASSERT_NE(scenes, nullptr);
    // The Lumora layout is in force at first, so the industry options exist but cannot be used.
    // They become available once the layout changes below.
    EXPECT_FALSE(scenes->isEnabled());
    EXPECT_FALSE(page.paperChoice()->isEnabled());

    int changes = 0;
    QObject::connect(&preference, &PageLayoutPreference::changed, [&] { ++changes; });
    layout->setCurrentIndex(1);
    EXPECT_EQ(preference.options().style, PageLayoutStyle::Industry);
    EXPECT_TRUE(scenes->isEnabled());
    scenes->click();
    page.paperChoice()->setCurrentIndex(1);
    page.pageLayoutOption(QStringLiteral("twoLinesBeforeHeading"))->click();
    // One signal for each of the four steps: layout, scene numbers, paper and the two lines before
    // a heading. A higher count would mean that a step wrote the preference more than once.
    EXPECT_EQ(changes, 4);
    // Style and paper come first, then three switches. The two true values belong to the two boxes
    // clicked above, and the false one is the option left alone.
    const PageLayoutOptions chosen{PageLayoutStyle::Industry, PaperSize::A4, true, false, true};
    EXPECT_EQ(preference.options(), chosen);
    EXPECT_EQ(PageLayoutPreference(settings).options(), chosen) << "stored in the local settings";

    // Empty braces mean the default options. The change comes from outside the card, so its combo
    // box and check box have to update from the preference's signal.
    preference.setOptions({});
    EXPECT_EQ(layout->currentIndex(), 0) << "the card follows the preference";
    EXPECT_FALSE(scenes->isChecked());
}

TEST_F(FrameWidgetsTest, SettingsViewShowsTheStoredTabAndTheFirstForAnUnknownOne)
{
    SettingsView view(ui);
    ASSERT_EQ(view.tabList()->count(), 4);
    EXPECT_EQ(view.tabList()->item(0)->text(), QStringLiteral("Editor"));
    EXPECT_EQ(view.tabList()->item(3)->text(), QStringLiteral("Profile"));
    EXPECT_EQ(view.currentTab(), QStringLiteral("editor"));
    EXPECT_NE(dynamic_cast<EditorSettingsPage*>(view.page(QStringLiteral("editor"))), nullptr);

    view.tabList()->setCurrentRow(2);
    EXPECT_EQ(ui.state().settingsTab, QStringLiteral("shortcuts"));
    EXPECT_EQ(view.currentTab(), QStringLiteral("shortcuts"));
    // An unknown tab name can reach the store, for instance from stored state, and the view must
    // then fall back to its first page and select row 0 in the list as well.
    ui.setSettingsTab(QStringLiteral("nonsense"));
    EXPECT_EQ(view.currentTab(), QStringLiteral("editor"));
    EXPECT_EQ(view.tabList()->currentRow(), 0);
}

TEST(UserMenu, ThemeChoiceAppliesAtOnceAndIsKept)
{
    lumora::test::TempHome home;
    LocalSettings settings(home.path());
    Theme& theme = Theme::instance();
    // Theme is a single object shared by the whole process, so the choice is put back at the end
    // to keep this test from colouring later ones. The fatal check on the menu size comes before
    // the first change, so leaving there needs no restoring.
    const ThemeChoice before = theme.choice();
    UserMenu menu(settings);
    const QList<QAction*> choices = menu.themeMenu()->actions();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0]->text(), QStringLiteral("Light"));
    EXPECT_EQ(choices[2]->text(), QStringLiteral("System"));

    choices[1]->trigger();
    EXPECT_EQ(theme.choice(), ThemeChoice::Dark);
    EXPECT_EQ(theme.resolved(), ResolvedTheme::Dark);
    EXPECT_EQ(Theme::loadChoice(settings), ThemeChoice::Dark);
    EXPECT_TRUE(choices[1]->isChecked());
    choices[0]->trigger();
    // Reads through a new LocalSettings on the same home, as the next start would, instead of
    // asking the object the menu wrote to.
    EXPECT_EQ(Theme::loadChoice(LocalSettings(home.path())), ThemeChoice::Light);
    EXPECT_FALSE(choices[1]->isChecked());
    theme.setChoice(before);
}

} // namespace

namespace {

// Not a check: the page layout card in both layouts, for looking at by eye. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*Gallery*'; the PNGs go to $LUMORA_GALLERY_DIR.
TEST_F(FrameWidgetsTest, DISABLED_PageLayoutCardGallery)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    lumora::test::TempHome home;
    LocalSettings settings(home.path());
    PageLayoutPreference preference(settings);
    EditorSettingsPage page(ui, nullptr, &preference);
    page.resize(720, 1500);
    page.show();
    // The card is reached as the parent of its combo box, so the pictures show only the card and
    // not the whole page. Moving the combo box into a nested container would shrink what is
    // grabbed.
    QWidget* card = page.pageLayoutChoice()->parentWidget();
    card->grab().save(dir + QStringLiteral("/page-layout-card-lumora.png"));
    preference.setOptions({PageLayoutStyle::Industry, PaperSize::A4, false, true, true});
    card->grab().save(dir + QStringLiteral("/page-layout-card-industry.png"));
}

} // namespace
