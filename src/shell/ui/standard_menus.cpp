/*
 * Builds the menu bar and wires its actions to the window, the application or the focused widget.
 * installStandardMenus() creates the menus and actions, mostly without text, and retranslate()
 * then sets the words, both at once and after each language change. Edit commands are dispatched
 * by slot name at the moment they are triggered, so they follow the focus without knowing the
 * widget types. The handlers hold plain pointers to the window, menus and actions, and rely on the
 * window as connection context to end with it.
 */
#include "shell/ui/standard_menus.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

#include "kit/i18n.h"

namespace lumora {

namespace {

// Edit commands go to the focused widget when it has the matching slot (line and text edits,
// spin boxes, ...). Editors that handle the key themselves claim it first through ShortcutOverride,
// so these actions only fire for keys nobody else took.
void sendToFocusWidget(const char* slot)
{
    // No widget has focus while another application is active, for one; the command then does
    // nothing.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    // indexOfMethod() wants the full signature, so "undo" is looked up as "undo()", while
    // invokeMethod() takes the bare name. A widget without such a method is passed over silently.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

// The platform's keys for a standard command, or the usual Linux desktop keys where the platform
// theme has none (the generic and offscreen themes bind no Quit key, for one).
void setStandardShortcut(QAction* action, QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    // A standard command can have several key bindings, and all of them are kept; fallback counts
    // only when the list is empty.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        action->setShortcut(fallback);
    else
        action->setShortcuts(keys);
}

// The triggered handler keeps slot as a pointer and does not copy the text, so it must outlive the
// action, as the string literals passed in this file do.
QAction* addEditAction(QMenu* menu, const QString& text, QKeySequence::StandardKey key, const char* slot)
{
    QAction* action = menu->addAction(text);
    action->setShortcuts(key);
    QObject::connect(action, &QAction::triggered, action, [slot] { sendToFocusWidget(slot); });
    return action;
}

QString menuText(const char* key)
{
    return i18n::text(QStringLiteral("desktop.standardMenu"), QString::fromLatin1(key));
}

QString fullScreenText(const QWidget* window)
{
    return menuText(window->isFullScreen() ? "exitFullScreen" : "enterFullScreen");
}

// The menus are the window's, not widgets of our own, so their words are set again whenever the
// interface language changes.
void retranslate(const StandardMenuActions& a, QMenu* windowMenu, QMenu* help, QMainWindow* window,
                 const QString& productName)
{
    a.fileMenu->setTitle(menuText("file"));
    a.quit->setText(menuText("quit"));
    a.editMenu->setTitle(menuText("edit"));
    a.undo->setText(menuText("undo"));
    a.redo->setText(menuText("redo"));
    a.cut->setText(menuText("cut"));
    a.copy->setText(menuText("copy"));
    a.paste->setText(menuText("paste"));
    a.selectAll->setText(menuText("selectAll"));
    a.viewMenu->setTitle(menuText("view"));
    // Picked from the window's current state, so a language change during full screen keeps the
    // wording for leaving it.
    a.fullScreen->setText(fullScreenText(window));
    windowMenu->setTitle(menuText("window"));
    a.minimize->setText(menuText("minimize"));
    a.zoom->setText(menuText("zoom"));
    help->setTitle(menuText("help"));
    a.about->setText(i18n::text(QStringLiteral("desktop.standardMenu"), QStringLiteral("about"), {{QStringLiteral("name"), productName}}));
}

} // namespace

StandardMenuActions installStandardMenus(QMainWindow* window, const AppConfig& config)
{
    StandardMenuActions a;
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(QString());
    file->setObjectName(QStringLiteral("fileMenu"));
    a.fileMenu = file;
    a.quit = file->addAction(QString());
    setStandardShortcut(a.quit, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    a.quit->setMenuRole(QAction::QuitRole);
    // Closing every window (rather than quitting outright) lets each one see its close request.
    QObject::connect(a.quit, &QAction::triggered, window, [] { QApplication::closeAllWindows(); });

    QMenu* edit = bar->addMenu(QString());
    edit->setObjectName(QStringLiteral("editMenu"));
    a.editMenu = edit;
    a.undo = addEditAction(edit, QString(), QKeySequence::Undo, "undo");
    a.redo = addEditAction(edit, QString(), QKeySequence::Redo, "redo");
    edit->addSeparator();
    a.cut = addEditAction(edit, QString(), QKeySequence::Cut, "cut");
    a.copy = addEditAction(edit, QString(), QKeySequence::Copy, "copy");
    a.paste = addEditAction(edit, QString(), QKeySequence::Paste, "paste");
    a.selectAll = addEditAction(edit, QString(), QKeySequence::SelectAll, "selectAll");

    QMenu* view = bar->addMenu(QString());
    view->setObjectName(QStringLiteral("viewMenu"));
    a.viewMenu = view;
    a.fullScreen = view->addAction(fullScreenText(window));
    setStandardShortcut(a.fullScreen, QKeySequence::FullScreen, QKeySequence(Qt::Key_F11));
    QObject::connect(a.fullScreen, &QAction::triggered, window, [window] {
        // Flips one flag and leaves the others: a window that is maximised and full screen becomes
        // just maximised, and the next trigger makes it both again.
        window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
    });
    // Full screen can also change without this action, through the window manager for one, so the
    // wording is refreshed each time the menu opens.
    QObject::connect(view, &QMenu::aboutToShow, window,
                     [window, action = a.fullScreen] { action->setText(fullScreenText(window)); });

    QMenu* windowMenu = bar->addMenu(QString());
    a.minimize = windowMenu->addAction(QString());
    a.minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(a.minimize, &QAction::triggered, window, [window] { window->showMinimized(); });
    a.zoom = windowMenu->addAction(QString());
    QObject::connect(a.zoom, &QAction::triggered, window, [window] {
        // The same kind of flip as for full screen, so a second trigger undoes the first.
        window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
    });

    QMenu* help = bar->addMenu(QString());
    a.about = help->addAction(QString());
    // An explicit role spares Qt from guessing one from the text, which is empty now and
    // translated later.
    a.about->setMenuRole(QAction::AboutRole);
    // The message box can show this as rich text, so the configured strings are escaped and their
    // angle brackets appear literally. The arg() call with three strings fills all places in one
    // pass, so a "%2" inside the product name is not replaced in turn.
    const QString text = QStringLiteral("<b>%1</b> %2<br>%3")
                             .arg(config.productName.toHtmlEscaped(), config.version.toHtmlEscaped(),
                                  config.description.toHtmlEscaped());
    QObject::connect(a.about, &QAction::triggered, window,
                     [window, name = config.productName, text] {
                         QMessageBox::about(window,
                                            i18n::text(QStringLiteral("desktop.standardMenu"), QStringLiteral("aboutTitle"),
                                                       {{QStringLiteral("name"), name}}),
                                            text);
                     });
    // This first pass gives their words to the menus and actions created with empty text above.
    retranslate(a, windowMenu, help, window, config.productName);
    // With window as the context the connection ends when the window is destroyed, so the captured
    // pointers are not used after that. The copy of a holds only pointers and stays cheap.
    QObject::connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, window,
                     [a, windowMenu, help, window, name = config.productName] {
                         retranslate(a, windowMenu, help, window, name);
                     });
    return a;
}

} // namespace lumora
