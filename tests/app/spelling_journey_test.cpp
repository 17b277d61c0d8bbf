/*
 * Follows spell checking through the main window: misspelled words typed into a script, the marks
 * on them, the context menu that accepts them and the settings card that controls the checker.
 * Start wraps one window and its helpers type at a known place, wait for the checker and report
 * which word is marked at a position. A second Start on the same home plays the part of a restart.
 * Marks are read through markedAt(), which waits first, unless a test wants to see an immediate
 * effect.
 */
#include "main_window_fixture.h"

#include "app/ui/editor_settings_page.h"
#include "app/ui/settings_view.h"
#include "app/ui/spelling_settings_card.h"
#include "common/constants.h"
#include "editor/spell_marks.h"
#include "editor/spell_service.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/spell_menu.h"
#include "kit/ui/theme.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

class Start : public test::Window {
public:
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000) {}

    ScriptEditor& editor() { return *window->editor(); }
    SpellService& spelling() { return window->context().spelling(); }

    // Waits in real time, up to 20 seconds, since the manual clock does not drive this signal. The
    // idle check comes first because a signal sent before the spy exists would be missed and the
    // wait would run out.
    void waitIdle()
    {
        SpellMarks* marks = editor().spellMarks();
        ASSERT_TRUE(marks);
        if (!marks->isIdle()) {
            QSignalSpy idle(marks, &SpellMarks::idle);
            ASSERT_TRUE(idle.wait(20000));
        }
    }

    // Types a line at the end of the first action element and leaves the caret after it.
    int typeLine(const QString& text)
    {
        // Skips empty blocks and those of other types, so repeated calls add to the same line and
        // positions returned earlier stay valid.
        QTextBlock b = editor().document()->firstBlock();
        while (b.isValid() && !(b.text().size() > 0 && DocumentBinding::scriptTypeOf(b) == QLatin1String("action")))
            b = b.next();
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock);
        editor().setTextCursor(c);
        // The text is typed after a leading space, so its first letter lies one past the old end
        // of the line.
        const int start = c.position() + 1;
        QTest::keyClicks(&editor(), QLatin1Char(' ') + text + QLatin1Char(' '));
        return start;
    }

    // Gives the marked word, or nothing when the position is unmarked. Because it waits first,
    // nothing means the word was accepted and not that it is still unchecked.
    std::optional<QString> markedAt(int position)
    {
        waitIdle();
        const auto mark = editor().spellMarks()->markAt(position);
        return mark ? std::optional<QString>(mark->word) : std::nullopt;
    }

    // Puts the caret just after the first letter of the word, builds the menu for that spot and
    // triggers the entry without showing the menu. The entry is found by object name, so the
    // visible wording does not matter.
    void chooseFromMenu(int position, const QString& entry)
    {
        QTextCursor c(editor().document());
        c.setPosition(position + 1);
        editor().setTextCursor(c);
        // The caller owns the returned menu, so it is freed when this helper ends.
        std::unique_ptr<QMenu> menu(editor().createContextMenu(editor().cursorRect(c).center()));
        QAction* action = menu->findChild<QAction*>(entry);
        ASSERT_TRUE(action);
        action->trigger();
    }

    EditorSettingsPage& editorSettings()
    {
        return *qobject_cast<EditorSettingsPage*>(frame().settingsView()->page(QStringLiteral("editor")));
    }
};

class SpellingJourney : public ::testing::Test {
protected:
    // Lives through the whole test and is shared by each window built in it, which is what carries
    // the stored settings and text over the restart.
    TempHome home;
    ManualScheduler scheduler;
};

// A word added to the dictionary and one ignored in the script stay unflagged after a restart; a word
// only ignored is flagged again in another script.
TEST_F(SpellingJourney, AddedAndIgnoredWordsStayAcceptedAfterARestart)
{
    // Declared outside the block because the same positions are checked again in the reopened
    // script.
    int added = 0, ignored = 0;
    {
        Start start(scheduler);
        added = start.typeLine(QStringLiteral("Zorblax"));
        ignored = start.typeLine(QStringLiteral("Quuxiar"));
        start.settle();
        // Both words must be flagged first, or finding them unflagged later would say nothing
        // about the menu entries.
        ASSERT_EQ(start.markedAt(added), std::optional<QString>(QStringLiteral("Zorblax")));
        ASSERT_EQ(start.markedAt(ignored), std::optional<QString>(QStringLiteral("Quuxiar")));
        start.chooseFromMenu(added, spell_menu::ADD_NAME);
        start.chooseFromMenu(ignored, spell_menu::IGNORE_NAME);
        EXPECT_FALSE(start.markedAt(added));
        EXPECT_FALSE(start.markedAt(ignored));
        start.settle();
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    // Makes sure the typed text came back, since a missing word would also have no mark.
    ASSERT_TRUE(second.editor().document()->toPlainText().contains(QStringLiteral("Zorblax")));
    EXPECT_FALSE(second.markedAt(added));
    EXPECT_FALSE(second.markedAt(ignored));
    // The text stored is the text typed: no mark ever reached it.
    const int fresh = second.typeLine(QStringLiteral("Zorblax Quuxiar Blorf"));
    EXPECT_FALSE(second.markedAt(fresh));
    // "Blorf" starts 16 characters in: seven letters and a space, twice. Its mark shows that
    // checking still works while the two accepted words pass.
    EXPECT_EQ(second.markedAt(fresh + 16), std::optional<QString>(QStringLiteral("Blorf")));
}

// The Spelling card: switching checking off takes the marks away and is kept over a restart, and the
// dictionary list holds the installed languages and names the one without a dictionary.
TEST_F(SpellingJourney, TheSpellingSettingsAreKeptAndFollowed)
{
    {
        Start start(scheduler);
        SpellingSettingsCard* card = start.editorSettings().spellingCard();
        ASSERT_TRUE(card);
        // The card stands just above "Reset".
        QLayout* page = card->frame()->parentWidget()->layout();
        // The button sits inside a row widget, so it is that parent, not the button, that is
        // looked up in the page's layout.
        EXPECT_EQ(page->indexOf(card->frame()) + 1, page->indexOf(start.editorSettings().resetButton()->parentWidget()));
        EXPECT_TRUE(card->enabledSwitch()->isChecked());
        EXPECT_EQ(card->languageChoice()->currentData().toString(), "en");
        // Chinese cannot be chosen, but the note below the list names it.
        EXPECT_EQ(card->languageChoice()->findData(QStringLiteral("zh")), -1);
        EXPECT_TRUE(card->note()->text().contains(QStringLiteral("中文")));
        const int at = start.typeLine(QStringLiteral("Blorf"));
        ASSERT_TRUE(start.markedAt(at));
        card->enabledSwitch()->setChecked(false);
        // Asks for the mark directly, without waiting: switching checking off must remove marks at
        // once.
        EXPECT_FALSE(start.editor().spellMarks()->markAt(at));
        EXPECT_FALSE(card->languageChoice()->isEnabled());
        start.settle();
    }
    ManualScheduler secondClock;
    Start second(secondClock);
    SpellingSettingsCard* card = second.editorSettings().spellingCard();
    EXPECT_FALSE(card->enabledSwitch()->isChecked());
    // The stored setting has to reach the service as well as the switch on the card.
    EXPECT_FALSE(second.spelling().isEnabled());
    card->enabledSwitch()->setChecked(true);
    const int de = card->languageChoice()->findData(QStringLiteral("de"));
    // The German dictionary must be in the list, as a missing entry gives -1 and no language would
    // be chosen.
    ASSERT_GE(de, 0);
    card->languageChoice()->setCurrentIndex(de);
    EXPECT_EQ(second.spelling().language(), "de");
    const int at = second.typeLine(QStringLiteral("Strße"));
    // The mark covers the whole word, with the ß inside it.
    EXPECT_EQ(second.markedAt(at), std::optional<QString>(QStringLiteral("Strße")));
}

// Not a check: the editor with flagged words, the menu on one and the Spelling card, in both themes,
// for looking at by eye. Run with --gtest_also_run_disabled_tests; the PNGs go to $LUMORA_GALLERY_DIR
// (default /tmp).
TEST_F(SpellingJourney, DISABLED_Screenshots)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    for (const ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        // The theme is applied before the window is built, so everything in the pictures is
        // created under it.
        Theme::apply(*app, theme);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        ManualScheduler clock;
        Start start(clock);
        // Both passes share one home, so the script may already hold the line from the first pass;
        // the position is taken anew for the line just typed.
        const int at = start.typeLine(QStringLiteral("She walkd into the rian, Zorblax behind her, a well-knwon face."));
        start.settle();
        start.waitIdle();
        QTextCursor c(start.editor().document());
        // Five characters in is just after the "w" of "walkd": "She " takes four. The menu is
        // therefore built on a flagged word.
        c.setPosition(at + 5);
        start.editor().setTextCursor(c);
        start.editor().viewport()->update();
        ASSERT_TRUE(start.window->grab().save(dir + QStringLiteral("/spelling_window_") + name + QStringLiteral(".png")));
        std::unique_ptr<QMenu> menu(start.editor().createContextMenu(start.editor().cursorRect(c).center()));
        // The menu is never popped up, so it has to be given its size before it is grabbed.
        menu->adjustSize();
        ASSERT_TRUE(menu->grab().save(dir + QStringLiteral("/spelling_menu_") + name + QStringLiteral(".png")));
        QWidget& settings = start.editorSettings();
        settings.resize(760, 1600);
        settings.show();
        // Delivers the pending layout requests now, because the picture is taken without returning
        // to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(start.editorSettings().spellingCard()->frame()->grab().save(
            dir + QStringLiteral("/spelling_card_") + name + QStringLiteral(".png")));
    }
    // The theme belongs to the whole application, so the light one is set again for tests that
    // follow.
    Theme::apply(*app, ThemeChoice::Light);
}

} // namespace
