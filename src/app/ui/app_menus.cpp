/*
 * Fills the window's File, Edit and View menus and redirects Undo and Redo to the script document.
 * Each entry keeps its unadorned text and its shortcut id as properties on the QAction, and the
 * visible label is rebuilt from these when a menu opens or the language changes. Commands run
 * through the window or the stores, so the menus hold no state of their own. The View entries read
 * their check marks from the UI store each time the menu opens. installAppMenus() is the entry
 * point, and addViewToggle() lets other code add a checkable entry that behaves the same way.
 */
#include "app/ui/app_menus.h"

#include "app/app_context.h"
#include "app/script_exchange.h"
#include "app/ui/analysis_views.h"
#include "app/ui/main_window.h"
#include "app/ui/more_options_menu.h"
#include "kit/i18n.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include "editor/editor_session.h"
#include "editor/screenplay_document.h"
#include "editor/ui/script_editor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace lumora {

namespace {

using Text = std::function<QString()>;

// Returns a function instead of a string so that each call reads the current language. Only the
// pointer is captured, so key has to be a string literal or live as long as the function.
Text menuText(const char* key)
{
    return [key] { return i18n::text(QStringLiteral("desktop.menu"), QString::fromLatin1(key)); };
}

// The keys go after a tab, where the menu shows them in its shortcut column without making them a
// second shortcut: the key dispatch already runs the action and the writer may rebind it.
void showShortcut(QAction* action, const QString& text, const ShortcutsStore& shortcuts, const QString& id)
{
    // The id is tested first, so the store is never asked about an empty one. "Search" bound to
    // "Ctrl+K" becomes "Search", a tab, "Ctrl+K"; a disabled binding gives "Search" alone, which
    // also clears keys shown before.
    const bool bound = !id.isEmpty() && shortcuts.getShortcut(id).enabled;
    action->setText(bound ? text + QLatin1Char('\t') + shortcuts.displayShortcut(id) : text);
}

// Sets each entry's text (its "plainText", to which the keys are added) again when the language
// changes; the entries belong to the window, which the connection lives no longer than.
void followLanguage(MainWindow& window, QAction* action, Text text)
{
    QObject::connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, action,
                     [&window, action, text = std::move(text)] {
                         // The property is renewed along with the label because later refreshes
                         // rebuild the label from it and would otherwise bring back the old
                         // language.
                         action->setProperty("plainText", text());
                         showShortcut(action, text(), window.context().shortcutsStore(),
                                      action->property("shortcutId").toString());
                     });
}

struct Entry {
    const char* name; // object name
    Text text;
    // Empty for an entry without a rebindable shortcut.
    QString shortcutId;
};

class MenuBuilder {
public:
    MenuBuilder(MainWindow& window, QMenu* menu, QAction* before) : m_window(window), m_menu(menu), m_before(before)
    {
        // Captures the window and the menu, not this: the builder is a local object that is gone
        // long before the menu is first opened.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&window, menu] { refresh(window, menu); });
    }

    // Inserts in front of m_before, so entries appear in the order of the calls; a null m_before
    // appends to the end. The window owns the action, and needsScript marks entries that are
    // enabled only with an active script.
    QAction* add(const Entry& entry, std::function<void()> run, bool needsScript = false)
    {
        auto* action = new QAction(entry.text(), &m_window);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setProperty("plainText", entry.text());
        action->setProperty("shortcutId", entry.shortcutId);
        action->setProperty("needsScript", needsScript);
        m_menu->insertAction(m_before, action);
        QObject::connect(action, &QAction::triggered, &m_window, std::move(run));
        // Has to follow the setProperty() calls, since it reads the keys and the script condition
        // from those properties.
        refreshAction(m_window, action);
        followLanguage(m_window, action, entry.text);
        return action;
    }
    void separator() { m_menu->insertSeparator(m_before); }

    static void refreshAction(MainWindow& window, QAction* action)
    {
        showShortcut(action, action->property("plainText").toString(), window.context().shortcutsStore(),
                     action->property("shortcutId").toString());
        // Entries without the mark keep whatever enabled state they have.
        if (action->property("needsScript").toBool())
            action->setEnabled(window.context().scriptStore().activeScriptId().has_value());
    }

private:
    static void refresh(MainWindow& window, QMenu* menu)
    {
        for (QAction* action : menu->actions()) {
            // A menu may also hold actions that weren't added here. Without a "plainText" they are
            // left alone, as their label would otherwise be overwritten with an empty one.
            if (action->property("plainText").isValid() && !action->isCheckable())
                refreshAction(window, action);
        }
    }

    MainWindow& m_window;
    QMenu* m_menu;
    QAction* m_before;
};

void triggerMoreOptions(MainWindow& window, const char* key)
{
    // The keys are those of the more options menu and differ in case from the object names here:
    // "exportPDF" there, "exportPdf" here. An unknown key does nothing.
    if (QAction* action = window.moreOptionsMenu()->action(QString::fromLatin1(key)))
        action->trigger();
}

void buildFileMenu(MainWindow& w, const AppMenuBar& bar, AppMenuActions& a)
{
    // Everything is inserted before Quit, which therefore stays below the new entries and the
    // closing separator.
    MenuBuilder file(w, bar.file, bar.quit);
    a.newProject = file.add({"newProject", menuText("newProject"), QStringLiteral("createProject")},
                             [&w] { w.runGlobalAction(QStringLiteral("createProject")); });
    a.newScript = file.add({"newScript", menuText("newScript"), QStringLiteral("createScript")},
                            [&w] { w.runGlobalAction(QStringLiteral("createScript")); });
    file.separator();
    a.importScript = file.add({"importScript", menuText("import"), {}}, [&w] { w.chooseAndImportScript(); });
    a.exportPdf = file.add({"exportPdf", menuText("exportPdf"), {}}, [&w] { triggerMoreOptions(w, "exportPDF"); }, true);
    a.exportFountain = file.add({"exportFountain", menuText("exportFountain"), {}},
                                 [&w] { triggerMoreOptions(w, "exportFountain"); }, true);
    a.exportFdx = file.add({"exportFdx", menuText("exportFdx"), {}}, [&w] { triggerMoreOptions(w, "exportFDX"); }, true);
    file.separator();
    a.print = file.add({"print", menuText("print"), {}}, [&w] { w.printScript(); }, true);
    // Print has no shortcut id, so the key dispatch doesn't serve it through this entry, and it
    // carries a real Qt shortcut instead of keys written into the label.
    a.print->setShortcut(QKeySequence::Print);
    a.print->setShortcutContext(Qt::WindowShortcut);
    file.separator();
    a.backup = file.add({"backup", menuText("backup"), {}}, [&w] { w.showBackupSettings(); });
    file.separator();
}

void buildViewMenu(MainWindow& w, const AppMenuBar& bar)
{
    UIStore& ui = w.context().uiStore();
    const auto layoutText = [](const char* key) -> Text {
        return [key] { return i18n::text(QStringLiteral("frame.layoutMenu"), QString::fromLatin1(key)); };
    };
    // The explicit return type keeps this a reference to the live state; a deduced one would copy
    // it on every call. The lambdas below copy s, which holds only the reference to the store.
    const auto& s = [&ui]() -> const UiState& { return ui.state(); };
    QMenu* view = bar.view;
    const auto toggle = [&w, view](QAction* before, Text text, std::function<bool()> isOn, std::function<void()> run) {
        // text() is called here, before the next statement moves text away.
        QAction* action = addViewToggle(view, before, text(), std::move(isOn), std::move(run));
        followLanguage(w, action, std::move(text));
        return action;
    };
    QAction* before = bar.fullScreen;
    toggle(before, layoutText("mainSidebar"), [s] { return s().showMainSidebar; },
           [&ui] { ui.setShowMainSidebar(!ui.state().showMainSidebar); });
    toggle(before, layoutText("sceneSidebar"), [s] { return s().showSceneSidebar; },
           [&ui] { ui.setShowSceneSidebar(!ui.state().showSceneSidebar); });
    // This mark is derived from two flags: it is on only when both sidebars are hidden, so showing
    // either one clears it.
    toggle(before, layoutText("editorOnly"), [s] { return !s().showMainSidebar && !s().showSceneSidebar; },
           [&w] { w.runGlobalAction(QStringLiteral("setMinimalLayout")); })
        ->setProperty("shortcutId", QStringLiteral("setMinimalLayout"));
    toggle(before, layoutText("lockToolbars"), [s] { return s().lockScriptToolbar; },
           [&ui] { ui.setLockScriptToolbar(!ui.state().lockScriptToolbar); });
    view->insertSeparator(before);
    // Pairs a command id with the UiState flag that tells whether it is on, so that one loop can
    // build all the mode entries.
    struct Mode {
        const char* id;
        bool UiState::*on;
    };
    for (const Mode& mode : {Mode{"toggleFocusMode", &UiState::focusModeEnabled},
                             Mode{"togglePagination", &UiState::paginationEnabled},
                             Mode{"toggleCommentingMode", &UiState::commentingModeEnabled},
                             Mode{"toggleOutlineVisible", &UiState::outlineVisible},
                             Mode{"toggleHistoryPanel", &UiState::showHistoryPanel}}) {
        const QString id = QString::fromLatin1(mode.id);
        // The name the shortcuts page gives the command.
        const Text label = [id] { return i18n::text(QStringLiteral("settings.shortcuts.actions.") + id, QStringLiteral("label")); };
        // The member pointer and the id are captured by value because both belong to a single pass
        // of the loop, while the action lives on.
        QAction* action = toggle(before, label, [s, on = mode.on] { return s().*on; }, [&w, id] { w.runGlobalAction(id); });
        // Set after creation, so the keys are first added to the label when the menu opens.
        action->setProperty("shortcutId", id);
    }
    // This action comes ready made from AnalysisViews, which keeps its text and check mark
    // current. It carries no "shortcutId", so the loop below passes over it.
    if (AnalysisViews* analysis = w.analysis())
        view->insertAction(before, analysis->timelineAction());
    view->insertSeparator(before);
    // The keys of the modes follow the writer's bindings.
    QObject::connect(view, &QMenu::aboutToShow, view, [view, &w] {
        for (QAction* action : view->actions()) {
            if (action->property("shortcutId").isValid())
                showShortcut(action, action->property("plainText").toString(), w.context().shortcutsStore(),
                             action->property("shortcutId").toString());
        }
    });
}

// The editor's steps are the session document's: QTextEdit::undo() would reach the text document's
// stack past the session's transactions (as the editor's own keys and context menu avoid too).
void routeUndoToTheScript(MainWindow& w, QAction* action, bool undo)
{
    if (!action)
        return;
    // Removes every receiver of triggered, so that the earlier handler doesn't run as well.
    // Anything else that listens to these actions has to connect after this call.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(action, &QAction::triggered, &w, [&w, undo] {
        // Focus is looked up at the moment of the click, so the same action serves the editor and
        // other text fields.
        QWidget* focus = QApplication::focusWidget();
        ScriptEditor* editor = w.editor();
        if (focus && editor && (focus == editor || editor->isAncestorOf(focus)) && editor->session()) {
            if (!editor->isReadOnly())
                undo ? editor->session()->document().undo() : editor->session()->document().redo();
            // Returns even when the editor is read-only; otherwise the generic route below would
            // reach the text widget's own undo stack.
            return;
        }
        const char* slot = undo ? "undo" : "redo";
        // Covers widgets such as QLineEdit that offer undo() and redo() as slots. indexOfMethod()
        // gives -1 for a widget without them, and the click is then ignored.
        if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0)
            QMetaObject::invokeMethod(focus, slot);
    });
}

} // namespace

QAction* addViewToggle(QMenu* view, QAction* before, const QString& text, std::function<bool()> isOn,
                       std::function<void()> toggle)
{
    auto* action = new QAction(text, view);
    action->setCheckable(true);
    action->setProperty("plainText", text);
    action->setChecked(isOn());
    view->insertAction(before, action);
    // The state can also change through shortcuts or other controls, so the mark is read again at
    // each opening.
    QObject::connect(view, &QMenu::aboutToShow, action, [action, isOn] { action->setChecked(isOn()); });
    QObject::connect(action, &QAction::triggered, action, [action, isOn, toggle] {
        toggle();
        // Qt has already flipped the mark by the time triggered arrives. If toggle() leaves the
        // state on, the click has cleared the mark and this line sets it again; setChecked()
        // doesn't emit triggered, so nothing loops.
        action->setChecked(isOn());
    });
    return action;
}

AppMenuActions installAppMenus(MainWindow& window, const AppMenuBar& bar)
{
    AppMenuActions actions;
    buildFileMenu(window, bar, actions);
    routeUndoToTheScript(window, bar.undo, true);
    routeUndoToTheScript(window, bar.redo, false);
    // With no action to insert before, the separator and Search go to the end of the Edit menu,
    // after the entries already there.
    MenuBuilder edit(window, bar.edit, nullptr);
    edit.separator();
    actions.search = edit.add({"search", menuText("search"), QStringLiteral("openSearchDialog")},
                               [&window] { window.runGlobalAction(QStringLiteral("openSearchDialog")); });
    buildViewMenu(window, bar);
    return actions;
}

} // namespace lumora
