/*
 * Exercises the shortcuts settings page against a real store: what it shows before and after
 * loading, and how it records, refuses, clears and resets bindings. A click on a field starts
 * recording, key events then go to the page, and an accepted combination is written to the store,
 * whose save hook counts the writes. The field texts are read back to show that the page follows
 * the store. A manual clock decides when a click outside may end a recording, so the timing is
 * tested without real waiting.
 */
#include "app/ui/shortcuts_settings_page.h"

#include "app/ui/key_dispatch_filter.h"
#include "common/scheduler.h"
#include "kit/i18n.h"
#include "state/action_dispatch.h"
#include "state/shortcuts_store.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Shared by the conflict and global action tests, whose default bindings for Pagination and Focus
// Mode both use these three modifiers.
const auto kCtrlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// Returns one entry for each label with that object name, so comparing against a full list also
// catches a label left behind when the page rebuilds itself.
QStringList labelTexts(const QWidget& root, const QString& objectName)
{
    QStringList texts;
    for (const QLabel* l : root.findChildren<QLabel*>(objectName))
        texts.append(l->text());
    return texts;
}

// The page in a window beside a plain button, over a store of Windows bindings and a manual clock.
class ShortcutsPageTest : public ::testing::Test {
protected:
    // Adding the widgets to the layout makes the window their parent, so the window deletes both.
    // The window is shown and made active because the tests move keyboard focus between its
    // children.
    ShortcutsPageTest()
    {
        store.setSaveHook([this] { ++saves; });
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(outside);
        layout->addWidget(page);
        window.resize(700, 900);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Loads with no saved bindings, so each test starts from the Windows defaults. Tests call it
    // themselves because the state before loading is tested too.
    void load() { store.initializeShortcuts(QStringLiteral("user-1"), std::nullopt); }
    // Null until the bindings are loaded, so call load() before using the result.
    QLineEdit* field(const char* id) const { return page->fieldOf(QString::fromLatin1(id)); }
    QLabel* warning(const char* id) const { return page->warningOf(QString::fromLatin1(id)); }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Returns void because ASSERT_EQ needs that; a failure here leaves this helper, not the
    // calling test.
    void startRecording(const char* id)
    {
        click(field(id));
        ASSERT_EQ(page->recordingId(), QString::fromLatin1(id));
    }

    // The page holds on to the store and the clock, so both are declared before the window.
    // Members are destroyed in reverse order, and the window therefore deletes the page while they
    // still exist.
    ShortcutsStore store{ShortcutPlatform::Windows};
    ManualScheduler clock;
    // Counts calls of the store's save hook, so a test can tell a stored change from one that was
    // only displayed.
    int saves = 0;
    QWidget window;
    QPushButton* outside = new QPushButton(QStringLiteral("Elsewhere"));
    ShortcutsSettingsPage* page = new ShortcutsSettingsPage(store, clock);
};

TEST_F(ShortcutsPageTest, ShowsLoadingUntilTheBindingsAreLoadedThenEveryCategory)
{
    EXPECT_EQ(labelTexts(*page, QStringLiteral("shortcutsTitle")), QStringList{QStringLiteral("Keyboard Shortcuts")});
    EXPECT_EQ(labelTexts(*page, QStringLiteral("shortcutsLoading")), QStringList{QStringLiteral("Loading shortcuts...")});
    EXPECT_EQ(field("formatBold"), nullptr);

    load();
    // Loading replaces the placeholder in the page already built; the title is checked again to
    // show it is still there exactly once.
    EXPECT_TRUE(labelTexts(*page, QStringLiteral("shortcutsLoading")).isEmpty());
    EXPECT_EQ(labelTexts(*page, QStringLiteral("shortcutsTitle")), QStringList{QStringLiteral("Keyboard Shortcuts")});
    EXPECT_EQ(labelTexts(*page, QStringLiteral("shortcutsDescription")),
              QStringList{QStringLiteral("Customize keyboard shortcuts. Click a shortcut to change it.")});
    EXPECT_EQ(labelTexts(*page, QStringLiteral("shortcutsCategory")),
              (QStringList{QStringLiteral("PROJECT & SCRIPTS"), QStringLiteral("INTERFACE & LAYOUT"),
                           QStringLiteral("SCRIPT FORMATTING"), QStringLiteral("TEXT FORMATTING")}));
    // Cutting at the closing tag leaves the opening tag and the heading in the first piece, so the
    // rest of the help text can change without touching this check.
    const QStringList info = page->findChild<QWidget*>(QStringLiteral("shortcutsInfoBox"))
                                 ->findChildren<QLabel*>().first()->text().split(QStringLiteral("</b>"));
    EXPECT_EQ(info.first(), QStringLiteral("<b>To change a shortcut:"));
    EXPECT_EQ(page->resetAllButton()->text(), QStringLiteral("Reset All to Defaults"));

    // Counts the fields of all four categories together, so adding or removing a configurable
    // action changes this number.
    EXPECT_EQ(page->findChildren<QLineEdit*>(QStringLiteral("shortcutField")).size(), 29);
    QLineEdit* bold = field("formatBold");
    EXPECT_TRUE(bold->isReadOnly());
    EXPECT_EQ(bold->width(), 128);
    EXPECT_EQ(bold->text(), QStringLiteral("Ctrl+B"));
    // An action whose default binding is disabled still gets a field, with this text in place of a
    // combination.
    EXPECT_EQ(field("toggleScrollSync")->text(), QStringLiteral("Not set"));
    const QWidget* row = page->findChild<QWidget*>(QStringLiteral("shortcutRow_insertPageBreak"));
    EXPECT_EQ(row->findChild<QToolButton*>(QStringLiteral("shortcutInfo"))->toolTip(),
              QStringLiteral("Insert a page break"));
    EXPECT_TRUE(row->findChildren<QLabel*>().first()->text() == QStringLiteral("Page Break"));
    EXPECT_EQ(page->resetButtonOf(QStringLiteral("insertPageBreak"))->toolTip(), QStringLiteral("Reset to default"));
}

// Capitals follow the language's own rules: Turkish i becomes İ, not I.
TEST(ShortcutsPageLanguage, CategoryTitlesAreCapitalisedTheWayTheLanguageWritesThem)
{
    // Holds the current default locale. Language and locale are global to the process, so both are
    // put back before the check below and later tests see the usual ones.
    const QLocale before;
    i18n::setLanguage(QStringLiteral("tr"));
    QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
    ShortcutsStore store{ShortcutPlatform::Windows};
    ManualScheduler clock;
    ShortcutsSettingsPage page(store, clock);
    // The page was built before this call, so the titles are created under the Turkish settings
    // when the bindings arrive.
    store.initializeShortcuts(QStringLiteral("user-1"), std::nullopt);
    const QStringList titles = labelTexts(page, QStringLiteral("shortcutsCategory"));
    i18n::setLanguage(QStringLiteral("en"));
    QLocale::setDefault(before);
    EXPECT_TRUE(titles.contains(QStringLiteral("METİN BİÇİMLENDİRME"))) << titles.join(QLatin1Char('|')).toStdString();
}

// Follows one combination through refusal, cancelling, release by its owner and acceptance.
// Ctrl+Alt+Shift+G belongs to Pagination at first, so Scroll Sync can take it only after
// Pagination is cleared.
TEST_F(ShortcutsPageTest, ConflictNamesTheOtherActionUntilItIsCleared)
{
    load();
    startRecording("toggleScrollSync");
    EXPECT_EQ(field("toggleScrollSync")->text(), QStringLiteral("Press keys..."));
    EXPECT_TRUE(field("toggleScrollSync")->property("recording").toBool());
    // A modifier alone changes nothing.
    QTest::keyClick(field("toggleScrollSync"), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(field("toggleScrollSync")->text(), QStringLiteral("Press keys..."));

    QTest::keyClick(field("toggleScrollSync"), Qt::Key_G, kCtrlAltShift);
    EXPECT_EQ(page->recordingId(), QStringLiteral("toggleScrollSync")); // still recording: try another
    EXPECT_EQ(field("toggleScrollSync")->text(), QStringLiteral("Ctrl+Alt+Shift+G"));
    EXPECT_FALSE(warning("toggleScrollSync")->isHidden());
    EXPECT_EQ(warning("toggleScrollSync")->toolTip(), QStringLiteral("Already used by\"Pagination\""));
    // The refused combination is only displayed; the store still holds the disabled binding.
    EXPECT_FALSE(store.getShortcut(QStringLiteral("toggleScrollSync")).enabled);

    // Escape drops the attempt: the field goes back to the stored state and the warning
    // disappears.
    QTest::keyClick(field("toggleScrollSync"), Qt::Key_Escape);
    EXPECT_EQ(page->recordingId(), std::nullopt);
    EXPECT_EQ(field("toggleScrollSync")->text(), QStringLiteral("Not set"));
    EXPECT_TRUE(warning("toggleScrollSync")->isHidden());
    EXPECT_FALSE(field("toggleScrollSync")->property("recording").toBool());

    startRecording("togglePagination");
    // Backspace clears the binding and ends the recording in one step, which frees the combination
    // for the next attempt.
    QTest::keyClick(field("togglePagination"), Qt::Key_Backspace);
    EXPECT_EQ(page->recordingId(), std::nullopt);
    EXPECT_EQ(field("togglePagination")->text(), QStringLiteral("Not set"));

    startRecording("toggleScrollSync");
    QTest::keyClick(field("toggleScrollSync"), Qt::Key_G, kCtrlAltShift);
    EXPECT_EQ(page->recordingId(), std::nullopt);
    // The stored form is lower case with the modifiers in alphabetical order, while the field
    // shows Ctrl first.
    EXPECT_EQ(store.getShortcutString(QStringLiteral("toggleScrollSync")), QStringLiteral("alt+ctrl+shift+g"));
    EXPECT_EQ(field("toggleScrollSync")->text(), QStringLiteral("Ctrl+Alt+Shift+G"));
    // One save for clearing Pagination and one for the accepted combination; the conflict and the
    // Escape saved nothing.
    EXPECT_EQ(saves, 2);
}

TEST_F(ShortcutsPageTest, ReservedCombinationWarnsAndDeleteClears)
{
    load();
    startRecording("formatItalic");
    QTest::keyClick(field("formatItalic"), Qt::Key_T, Qt::ControlModifier);
    // A reserved combination is refused even though no action is named as its owner, and the old
    // binding stays in the store.
    EXPECT_EQ(warning("formatItalic")->toolTip(), QStringLiteral("This shortcut is reserved by the browser"));
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatItalic")), QStringLiteral("ctrl+i"));
    // A free combination after the refused one is taken; the warning goes with the recording.
    QTest::keyClick(field("formatItalic"), Qt::Key_J, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(store.getShortcutString(QStringLiteral("formatItalic")), QStringLiteral("alt+shift+j"));
    EXPECT_TRUE(warning("formatItalic")->isHidden());

    startRecording("formatItalic");
    QTest::keyClick(field("formatItalic"), Qt::Key_Delete);
    EXPECT_FALSE(store.getShortcut(QStringLiteral("formatItalic")).enabled);
}

// The key press before recording proves that the combination does run the action through the
// filter. Without it, an unchanged count during recording would prove nothing.
TEST_F(ShortcutsPageTest, KeysWhileRecordingNeverReachTheGlobalActions)
{
    load();
    int runs = 0;
    ActionDispatcher global(store, ShortcutScope::Global);
    global.setTable(ActionTable{{QStringLiteral("toggleFocusMode"), [&runs] {
                                     ++runs;
                                     return ActionOutcome::done();
                                 }}});
    GlobalKeyFilter filter(global, &window);
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_F, kCtrlAltShift);
    ASSERT_EQ(runs, 1);

    startRecording("toggleScrollSync");
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_F, kCtrlAltShift);
    EXPECT_EQ(runs, 1);
    // Focus moved to the plain button, yet the page still received the keys: it reports the
    // conflict with Focus Mode's own binding.
    EXPECT_EQ(warning("toggleScrollSync")->toolTip(), QStringLiteral("Already used by\"Focus Mode\""));
}

TEST_F(ShortcutsPageTest, ClicksOutsideStopRecordingOnlyFrom100Ms)
{
    load();
    startRecording("formatBold");
    // At 99 ms the click is still ignored; one more millisecond reaches the 100 ms from which
    // clicks count.
    clock.advance(99);
    click(outside);
    EXPECT_EQ(page->recordingId(), QStringLiteral("formatBold"));
    clock.advance(1);
    click(field("formatItalic")); // another field: recording moves there, it does not just stop
    EXPECT_EQ(page->recordingId(), QStringLiteral("formatItalic"));
    EXPECT_EQ(field("formatBold")->text(), QStringLiteral("Ctrl+B"));
    // Waits the full 100 ms again after recording moved to this field.
    clock.advance(100);
    click(field("formatItalic")); // the same field again stops
    EXPECT_EQ(page->recordingId(), std::nullopt);

    startRecording("formatBold");
    clock.advance(100);
    click(outside);
    EXPECT_EQ(page->recordingId(), std::nullopt);

    // Leaving the tab ends recording: the keys belong to the window again.
    startRecording("formatBold");
    page->hide();
    EXPECT_EQ(page->recordingId(), std::nullopt);
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(field("formatBold")->text(), QStringLiteral("Ctrl+B"));
    // Starting, moving and stopping a recording without an accepted key leaves the store unsaved.
    EXPECT_EQ(saves, 0);
}

TEST_F(ShortcutsPageTest, ResetButtonsRestoreDefaultsAfterConfirmation)
{
    load();
    // Changes the store directly, past the page, so the field text checked below shows that the
    // page listens to it.
    store.updateShortcut(QStringLiteral("formatBold"), {QStringLiteral("j"), {QStringLiteral("alt")}, true});
    store.updateShortcut(QStringLiteral("formatItalic"), ShortcutBinding::disabled());
    EXPECT_EQ(field("formatBold")->text(), QStringLiteral("Alt+J"));

    click(page->resetButtonOf(QStringLiteral("formatBold")));
    EXPECT_EQ(field("formatBold")->text(), QStringLiteral("Ctrl+B"));

    QStringList asked;
    bool answer = false;
    // Replaces the question with a callback that notes the message. It captures answer by
    // reference, so the same callback first declines and later accepts.
    page->setConfirmation([&](const QString& message) {
        asked.append(message);
        return answer;
    });
    click(page->resetAllButton());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Are you sure you want to reset all shortcuts to defaults?")});
    EXPECT_EQ(field("formatItalic")->text(), QStringLiteral("Not set"));
    answer = true;
    click(page->resetAllButton());
    EXPECT_EQ(field("formatItalic")->text(), QStringLiteral("Ctrl+I"));
    // Two direct updates, the single reset and the accepted reset of all make four; the declined
    // one saved nothing.
    EXPECT_EQ(saves, 4);
}

} // namespace
} // namespace lumora
