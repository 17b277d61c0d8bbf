#include "shell/ui/standard_menus.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

namespace lumora {

namespace {

// Edit commands go to the focused widget when it has the matching slot (line and text edits,
// spin boxes, ...). Editors that handle the key themselves claim it first through ShortcutOverride,
// so these actions only fire for keys nobody else took.
void sendToFocusWidget(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

// The platform's keys for a standard command, or the usual Linux desktop keys where the platform
// theme has none (the generic and offscreen themes bind no Quit key, for one).
void setStandardShortcut(QAction* action, QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        action->setShortcut(fallback);
    else
        action->setShortcuts(keys);
}

QAction* addEditAction(QMenu* menu, const QString& text, QKeySequence::StandardKey key, const char* slot)
{
    QAction* action = menu->addAction(text);
    action->setShortcuts(key);
    QObject::connect(action, &QAction::triggered, action, [slot] { sendToFocusWidget(slot); });
    return action;
}

QString fullScreenText(const QWidget* window)
{
    return window->isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen");
}

} // namespace

StandardMenuActions installStandardMenus(QMainWindow* window, const AppConfig& config)
{
    StandardMenuActions a;
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    a.fileMenu = file;
    a.quit = file->addAction(QStringLiteral("&Quit"));
    setStandardShortcut(a.quit, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    a.quit->setMenuRole(QAction::QuitRole);
    // Closing every window (rather than quitting outright) lets each one see its close request.
    QObject::connect(a.quit, &QAction::triggered, window, [] { QApplication::closeAllWindows(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    a.editMenu = edit;
    a.undo = addEditAction(edit, QStringLiteral("&Undo"), QKeySequence::Undo, "undo");
    a.redo = addEditAction(edit, QStringLiteral("&Redo"), QKeySequence::Redo, "redo");
    edit->addSeparator();
    a.cut = addEditAction(edit, QStringLiteral("Cu&t"), QKeySequence::Cut, "cut");
    a.copy = addEditAction(edit, QStringLiteral("&Copy"), QKeySequence::Copy, "copy");
    a.paste = addEditAction(edit, QStringLiteral("&Paste"), QKeySequence::Paste, "paste");
    a.selectAll = addEditAction(edit, QStringLiteral("Select &All"), QKeySequence::SelectAll, "selectAll");

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    a.viewMenu = view;
    a.fullScreen = view->addAction(fullScreenText(window));
    setStandardShortcut(a.fullScreen, QKeySequence::FullScreen, QKeySequence(Qt::Key_F11));
    QObject::connect(a.fullScreen, &QAction::triggered, window, [window] {
        window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
    });
    QObject::connect(view, &QMenu::aboutToShow, window,
                     [window, action = a.fullScreen] { action->setText(fullScreenText(window)); });

    QMenu* windowMenu = bar->addMenu(QStringLiteral("&Window"));
    a.minimize = windowMenu->addAction(QStringLiteral("Mi&nimize"));
    a.minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(a.minimize, &QAction::triggered, window, [window] { window->showMinimized(); });
    a.zoom = windowMenu->addAction(QStringLiteral("&Zoom"));
    QObject::connect(a.zoom, &QAction::triggered, window, [window] {
        window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    a.about = help->addAction(QStringLiteral("&About %1").arg(config.productName));
    a.about->setMenuRole(QAction::AboutRole);
    const QString title = QStringLiteral("About %1").arg(config.productName);
    const QString text = QStringLiteral("<b>%1</b> %2<br>%3")
                             .arg(config.productName.toHtmlEscaped(), config.version.toHtmlEscaped(),
                                  config.description.toHtmlEscaped());
    QObject::connect(a.about, &QAction::triggered, window,
                     [window, title, text] { QMessageBox::about(window, title, text); });
    return a;
}

} // namespace lumora
