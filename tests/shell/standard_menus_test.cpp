/*
 * Builds the standard menus on a real main window and checks their texts, shortcuts and effects.
 * Each test gets a fresh window from the fixture, with a line edit as its central widget, and
 * fires the returned actions through trigger() instead of mouse or keyboard input. Edit commands
 * depend on which widget has the focus, so the test for them first waits until the line edit
 * really has it. Language changes reach beyond one window, so the test that switches to German
 * also switches back.
 */
#include "shell/app_config.h"
#include "shell/ui/standard_menus.h"
#include "kit/i18n.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Separators are left out, so the expected lists hold commands only. The ampersands that mark the
// mnemonics stay in the texts and are compared too.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList out;
    for (const QAction* a : actions) {
        if (!a->isSeparator())
            out.append(a->text());
    }
    return out;
}

class StandardMenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_actions = installStandardMenus(&m_window, makeAppConfig());
        // The window owns the line edit, first as its parent and then through setCentralWidget(),
        // so the fixture keeps a plain pointer and never deletes it.
        m_edit = new QLineEdit(&m_window);
        m_window.setCentralWidget(m_edit);
    }

    // Focus only settles once the window is active, which the platform reports asynchronously.
    bool showFocused()
    {
        m_window.show();
        m_window.activateWindow();
        // Focus requested before the window is active is remembered by Qt and given on activation.
        // The loop below tests the condition before its first wait, so focus that has already
        // arrived is not missed.
        m_edit->setFocus();
        QSignalSpy spy(qApp, &QApplication::focusChanged);
        const QDeadlineTimer deadline(3000);
        while (QApplication::focusWidget() != m_edit) {
            if (deadline.hasExpired())
                return false;
            spy.wait(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return true;
    }

    QMainWindow m_window;
    QLineEdit* m_edit = nullptr;
    StandardMenuActions m_actions;
};

// The window's own menus follow the interface language while the window is open, and come back.
TEST_F(StandardMenusTest, FollowTheInterfaceLanguage)
{
    // The same action pointers are read again after each switch, so the menus must be retranslated
    // in place; rebuilding them would leave this list pointing at old actions.
    const QList<QAction*> menus = m_window.menuBar()->actions();
    i18n::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(texts(menus), QStringList({"&Datei", "&Bearbeiten", "&Ansicht", "&Fenster", "&Hilfe"}));
    EXPECT_EQ(m_actions.undo->text(), QStringLiteral("&Rückgängig"));
    EXPECT_EQ(m_actions.fullScreen->text(), QStringLiteral("Vollbild"));
    EXPECT_EQ(m_actions.about->text(), QStringLiteral("&Über Lumora"));
    // Going back to English also matters to the other tests, which compare against the English
    // texts.
    i18n::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(texts(menus), QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));
    EXPECT_EQ(m_actions.about->text(), QStringLiteral("&About Lumora"));
}

TEST_F(StandardMenusTest, OfferTheStandardMenusAndNothingElse)
{
    const QList<QAction*> menus = m_window.menuBar()->actions();
    EXPECT_EQ(texts(menus), QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));
    EXPECT_EQ(texts(menus[0]->menu()->actions()), QStringList({"&Quit"}));
    EXPECT_EQ(texts(menus[1]->menu()->actions()),
              QStringList({"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Select &All"}));
    EXPECT_EQ(texts(menus[2]->menu()->actions()), QStringList({"Enter Full Screen"}));
    EXPECT_EQ(texts(menus[3]->menu()->actions()), QStringList({"Mi&nimize", "&Zoom"}));
    EXPECT_EQ(texts(menus[4]->menu()->actions()), QStringList({"&About Lumora"}));

    EXPECT_EQ(m_actions.quit->shortcut().toString(), "Ctrl+Q");
    // Undo, Copy and Select All have platform-dependent bindings, sometimes several, so the whole
    // list is compared with Qt's own instead of a fixed key.
    EXPECT_EQ(m_actions.undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    EXPECT_EQ(m_actions.copy->shortcuts(), QKeySequence::keyBindings(QKeySequence::Copy));
    EXPECT_EQ(m_actions.selectAll->shortcuts(), QKeySequence::keyBindings(QKeySequence::SelectAll));
    EXPECT_FALSE(m_actions.fullScreen->shortcut().isEmpty());
}

TEST_F(StandardMenusTest, EditCommandsActOnTheFocusedWidget)
{
    ASSERT_TRUE(showFocused());
    QTest::keyClicks(m_edit, QStringLiteral("scene one"));

    m_actions.selectAll->trigger();
    EXPECT_EQ(m_edit->selectedText(), "scene one");
    // Cutting puts \"scene one\" on the clipboard and empties the field, and two pastes then give
    // it twice. One undo takes back just the second paste, and redo brings it in again.
    m_actions.cut->trigger();
    EXPECT_EQ(m_edit->text(), "");
    m_actions.paste->trigger();
    m_actions.paste->trigger();
    EXPECT_EQ(m_edit->text(), "scene onescene one");
    m_actions.undo->trigger();
    EXPECT_EQ(m_edit->text(), "scene one");
    m_actions.redo->trigger();
    EXPECT_EQ(m_edit->text(), "scene onescene one");
    m_actions.selectAll->trigger();
    m_actions.copy->trigger();
    // With the field emptied, the text can only come back from the clipboard, which shows that
    // copy replaced the shorter text left there by cut.
    m_edit->clear();
    m_actions.paste->trigger();
    EXPECT_EQ(m_edit->text(), "scene onescene one");

    // A widget without the command is left alone.
    m_window.menuBar()->setFocus();
    m_actions.selectAll->trigger();
    EXPECT_EQ(m_edit->text(), "scene onescene one");
}

TEST_F(StandardMenusTest, WindowCommandsChangeTheWindowState)
{
    m_window.show();
    m_actions.zoom->trigger();
    EXPECT_TRUE(m_window.isMaximized());
    m_actions.zoom->trigger();
    EXPECT_FALSE(m_window.isMaximized());

    m_actions.fullScreen->trigger();
    EXPECT_TRUE(m_window.isFullScreen());
    QMenu* view = m_window.menuBar()->actions()[2]->menu();
    // The menu is never opened here, so the signal Qt sends before showing it is emitted by hand,
    // giving the label its chance to follow the window state.
    Q_EMIT view->aboutToShow();
    EXPECT_EQ(m_actions.fullScreen->text(), "Exit Full Screen");
    m_actions.fullScreen->trigger();
    EXPECT_FALSE(m_window.isFullScreen());

    m_actions.minimize->trigger();
    EXPECT_TRUE(m_window.isMinimized());
}

TEST_F(StandardMenusTest, QuitClosesEveryWindowSoEachSeesItsCloseRequest)
{
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    // Closing the last window would otherwise ask the test application itself to quit. The earlier
    // setting is put back at the end because it belongs to the whole application.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window.show();
    m_actions.quit->trigger();
    EXPECT_FALSE(m_window.isVisible());
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

} // namespace
