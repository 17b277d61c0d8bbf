/*
 * Follows a key press from its binding to the action it runs, in three layers. The dispatcher
 * cases feed presses straight to an ActionDispatcher and check its return value, the handler's run
 * count and the log line. The global action cases call the handlers from globalActionTable()
 * directly and look at the UI state they change or the reason they refuse with. The filter cases
 * send Qt key events to a shown window, where two event filters pass presses to a global and an
 * editor dispatcher, and check who got the key in the end.
 */
#include "state/action_dispatch.h"

#include "app/ui/key_dispatch_filter.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Letters are given in lower case even when shift is held, as in kFocusMode; the modifiers are
// told by the flags alone.
KeyPress press(const char* key, bool ctrl, bool alt, bool shift)
{
    return {QString::fromLatin1(key), ctrl, alt, shift, false};
}

const KeyPress kBold = press("b", true, false, false);            // formatBold, editor
const KeyPress kFocusMode = press("f", true, true, true);         // toggleFocusMode, global
const KeyPress kSearch = press("k", true, false, true);           // openSearchDialog, global
const KeyPress kUnbound = press("z", false, true, false);

struct DispatchCase {
    const char* name;
    ShortcutScope scope;
    KeyPress press;
    // No table and an empty table are different cases: nullopt is logged as "No editor available",
    // while a table that lacks the action gives "Unknown editor action".
    std::optional<ActionTable> table;
    bool executed;
    const char* line; // "" when nothing is logged
};

TEST(ActionDispatcher, LogsWhatBecameOfEachBoundPress)
{
    int runs = 0;
    // Holds a reference to runs, so copies of the handler stored in the tables below count into
    // the same variable, which the loop sets back to 0 for each case.
    const ActionHandler counted = [&runs] {
        ++runs;
        return ActionOutcome::done();
    };
    const ActionHandler refused = [] { return ActionOutcome::notExecuted(QStringLiteral("No active script")); };
    const DispatchCase cases[] = {
        {"editor action runs", ShortcutScope::Editor, kBold, ActionTable{{QStringLiteral("formatBold"), counted}},
         true, "[Shortcuts] Editor action triggered: formatBold"},
        {"editor action refuses", ShortcutScope::Editor, kBold, ActionTable{{QStringLiteral("formatBold"), refused}},
         false, "[Shortcuts] Editor action formatBold not executed: No active script"},
        {"editor action without handler", ShortcutScope::Editor, kBold, ActionTable{}, false,
         "[Shortcuts] Editor action formatBold not executed: Unknown editor action"},
        {"no editor shown", ShortcutScope::Editor, kBold, std::nullopt, false,
         "[Shortcuts] Editor action formatBold not executed: No editor available"},
        {"global action runs", ShortcutScope::Global, kFocusMode,
         ActionTable{{QStringLiteral("toggleFocusMode"), counted}}, true,
         "[Shortcuts] Global action triggered: toggleFocusMode"},
        {"global action without handler", ShortcutScope::Global, kSearch, ActionTable{}, false,
         "[Shortcuts] Global action openSearchDialog not executed: Unknown global action"},
        {"other scope is left alone", ShortcutScope::Global, kBold,
         ActionTable{{QStringLiteral("formatBold"), counted}}, false, ""},
        {"editor leaves global actions", ShortcutScope::Editor, kFocusMode,
         ActionTable{{QStringLiteral("toggleFocusMode"), counted}}, false, ""},
        {"unbound press", ShortcutScope::Editor, kUnbound, ActionTable{}, false, ""},
    };
    // The platform is named outright so that the bindings match the presses above on whatever
    // system the test runs.
    ShortcutsStore store(ShortcutPlatform::Windows);
    for (const DispatchCase& c : cases) {
        runs = 0;
        ActionDispatcher dispatcher(store, c.scope);
        // An editor row passes nullopt on explicitly, which is the case with no editor. A global
        // row without a table would leave its dispatcher as constructed.
        if (c.scope == ShortcutScope::Editor || c.table)
            dispatcher.setTable(c.table);
        LogCapture log;
        EXPECT_EQ(dispatcher.dispatch(c.press), c.executed) << c.name;
        EXPECT_EQ(runs, c.executed ? 1 : 0) << c.name;
        // Keeps lines from other sources out of the comparison. Comparing the whole list then
        // proves that a press logs exactly one line, not merely that the expected one is among
        // them.
        const QStringList shortcutLines = log.lines().filter(QStringLiteral("[Shortcuts]"));
        if (*c.line) {
            EXPECT_EQ(shortcutLines, QStringList{QString::fromLatin1(c.line)}) << c.name;
        } else {
            EXPECT_TRUE(shortcutLines.isEmpty()) << c.name;
        }
    }
}

// The table is built once from callbacks that read hasUser and hasProject when an action runs, so
// a test can flip the flags between calls. It refers to ui and therefore has to be declared after
// it.
class GlobalActionsTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ScriptStore scripts;
    UIStore ui{UIStore::Dependencies{nullptr, [&] { return scripts.activeScriptId(); }, scheduler, scheduler}};
    bool hasUser = true;
    bool hasProject = true;
    ActionTable table = globalActionTable(ui, {[this] { return hasUser; }, [this] { return hasProject; }});

    // For an id the table lacks, value() would return a default-built handler, so pass only ids
    // that globalActionTable() defines.
    ActionOutcome run(const char* id) { return table.value(QString::fromLatin1(id))(); }
};

TEST_F(GlobalActionsTest, TogglesFlipTheInterfaceState)
{
    struct Toggle {
        const char* id;
        bool UiState::*flag;
    };
    const Toggle toggles[] = {
        {"toggleFocusMode", &UiState::focusModeEnabled},
        {"togglePagination", &UiState::paginationEnabled},
        {"toggleCommentingMode", &UiState::commentingModeEnabled},
        {"toggleOutlineVisible", &UiState::outlineVisible},
        {"toggleHistoryPanel", &UiState::showHistoryPanel},
        {"toggleScrollSync", &UiState::scrollSyncEnabled},
        {"toggleShowSceneNotes", &UiState::showSceneNotes},
        {"toggleShowOutlinesInSidebar", &UiState::showOutlinesInSidebar},
    };
    for (const Toggle& t : toggles) {
        // Taken as a copy before the run, so the check holds whatever the flag's default is.
        const bool before = ui.state().*t.flag;
        EXPECT_TRUE(run(t.id).executed) << t.id;
        EXPECT_EQ(ui.state().*t.flag, !before) << t.id;
    }
}

TEST_F(GlobalActionsTest, MinimalLayoutHidesBothWhenEitherIsShownAndShowsBothOtherwise)
{
    // Starts with just one of the two shown: a plain flip of each flag would give false and true,
    // whereas the action has to hide both. The second run starts with both hidden and brings both
    // back.
    ui.setLayout(true, false);
    run("setMinimalLayout");
    EXPECT_FALSE(ui.state().showMainSidebar);
    EXPECT_FALSE(ui.state().showSceneSidebar);
    run("setMinimalLayout");
    EXPECT_TRUE(ui.state().showMainSidebar);
    EXPECT_TRUE(ui.state().showSceneSidebar);
}

TEST_F(GlobalActionsTest, CreationDialogsNeedAUserAndAPrivateProject)
{
    hasUser = false;
    EXPECT_EQ(run("createProject").reason, QStringLiteral("No user logged in"));
    EXPECT_EQ(run("createScript").reason, QStringLiteral("No user logged in"));
    EXPECT_FALSE(ui.state().showNewProjectDialog);
    hasUser = true;
    hasProject = false;
    EXPECT_EQ(run("createScript").reason, QStringLiteral("No projects available"));
    EXPECT_FALSE(ui.state().showNewScriptDialog);
    // The project flag is still false here: creating a project needs a user only, while creating a
    // script needs a project as well.
    EXPECT_TRUE(run("createProject").executed);
    EXPECT_TRUE(ui.state().showNewProjectDialog);
    hasProject = true;
    EXPECT_TRUE(run("createScript").executed);
    EXPECT_TRUE(ui.state().showNewScriptDialog);
}

// A window with a button, a line edit, a spin box and the script editor, both filters installed;
// the handlers count their runs.
class KeyFiltersTest : public ::testing::Test {
protected:
    KeyFiltersTest()
    {
        // The window takes ownership of the widgets once they are in its layout. It is declared
        // after the dispatchers and so destroyed before them, together with its widgets, while the
        // dispatchers that the filters refer to still exist.
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{button, line, spin, editor})
            layout->addWidget(w);
        button->setFocusPolicy(Qt::StrongFocus);
        global.setTable(ActionTable{{QStringLiteral("toggleFocusMode"), count(globalRuns)}});
        editorScope.setTable(ActionTable{{QStringLiteral("formatBold"), count(editorRuns)}});
        new GlobalKeyFilter(global, &window, &window);
        new EditorKeyFilter(editorScope, editor);
        window.show();
        // Qt gives keyboard focus only to widgets in the active window, so without this focus()
        // would fail.
        QApplication::setActiveWindow(&window);
    }

    ActionHandler count(int& runs)
    {
        return [&runs] {
            ++runs;
            return ActionOutcome::done();
        };
    }

    // A fatal googletest assertion needs a function returning void and leaves only that function:
    // on failure the test is marked as failed, but its body goes on after the call.
    void focus(QWidget* w)
    {
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w);
    }

    ShortcutsStore store{ShortcutPlatform::Windows};
    ActionDispatcher global{store, ShortcutScope::Global};
    ActionDispatcher editorScope{store, ShortcutScope::Editor};
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Go"));
    QLineEdit* line = new QLineEdit;
    QSpinBox* spin = new QSpinBox;
    ScriptEditor* editor = new ScriptEditor;
    int globalRuns = 0;
    int editorRuns = 0;
};

TEST_F(KeyFiltersTest, GlobalActionsRunAnywhereButInTextFields)
{
    const auto focusMode = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    struct Where {
        QWidget* widget;
        bool runs;
    };
    // The spin box counts as a text field as well. It holds the focus itself, as focus() checks,
    // so the filter has to recognise it and not just a QLineEdit.
    const Where places[] = {{button, true}, {editor, true}, {line, false}, {spin, false}};
    for (const Where& w : places) {
        focus(w.widget);
        globalRuns = 0;
        LogCapture log;
        QTest::keyClick(w.widget, Qt::Key_F, focusMode);
        EXPECT_EQ(globalRuns, w.runs ? 1 : 0) << w.widget->metaObject()->className();
        EXPECT_EQ(log.count(QStringLiteral("[Shortcuts] Global action triggered: toggleFocusMode")), w.runs ? 1 : 0);
    }
    // In the line edit the combination went on to the field itself.
    EXPECT_EQ(line->text(), QStringLiteral("f"));
}

TEST_F(KeyFiltersTest, BoundPressesRunBeforeTheWindowsOwnShortcuts)
{
    int windowShortcutRuns = 0;
    // Adding the action to the window is what makes its shortcut active there; a parent alone
    // would not do it.
    auto addWindowShortcut = [&](const QKeySequence& keys) {
        auto* action = new QAction(&window);
        action->setShortcut(keys);
        window.addAction(action);
        QObject::connect(action, &QAction::triggered, [&] { ++windowShortcutRuns; });
    };
    addWindowShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F)); // toggleFocusMode's
    addWindowShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));             // bound to nothing
    focus(button);
    // Qt offers a press to window shortcuts before it delivers the key event to the widget. A
    // filter that waited for the key event would come too late, and the QAction would run instead.
    QTest::keyClick(button, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(globalRuns, 1);
    EXPECT_EQ(windowShortcutRuns, 0);
    // The counterpart: an unbound combination still reaches the window's shortcut, which also
    // proves that these shortcuts work in this setup and that the 0 above means something.
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(windowShortcutRuns, 1);
}

TEST_F(KeyFiltersTest, EditorActionsRunOnlyWithFocusInTheEditorAndConsumeThePress)
{
    store.initializeShortcuts(QStringLiteral("u"), std::nullopt);
    // Bare letters are bound because the editor's text then tells who got the key: a consumed
    // press leaves no trace, one that goes on types its letter.
    ASSERT_TRUE(store.updateShortcut(QStringLiteral("formatBold"), {QStringLiteral("q"), {}, true}));
    ASSERT_TRUE(store.updateShortcut(QStringLiteral("toggleScrollSync"), {QStringLiteral("w"), {}, true}));
    // toggleScrollSync is a global action: the editor's filter leaves it, and the global table lacks it.
    focus(editor);
    LogCapture log;
    QTest::keyClick(editor, Qt::Key_Q);
    EXPECT_EQ(editorRuns, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Shortcuts] Editor action triggered: formatBold")));
    EXPECT_EQ(editor->toPlainText(), QString()); // consumed before the editor's own handling

    QTest::keyClick(editor, Qt::Key_W);
    EXPECT_TRUE(log.contains(QStringLiteral("[Shortcuts] Global action toggleScrollSync not executed: Unknown global action")));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("w")); // not executed: the key went on

    focus(button);
    // keyClick delivers to the widget it is given, whatever has the focus, so this tells a check
    // of the focus apart from a check of the receiver.
    QTest::keyClick(editor, Qt::Key_Q); // sent to the editor, but focus is elsewhere
    EXPECT_EQ(editorRuns, 1);
}

TEST_F(KeyFiltersTest, RefusedEditorActionLetsTheKeyThrough)
{
    ASSERT_TRUE(store.updateShortcut(QStringLiteral("formatBold"), {QStringLiteral("q"), {}, true}));
    // Replaces the counting table from the constructor, so the same binding now meets a handler
    // that refuses.
    editorScope.setTable(ActionTable{{QStringLiteral("formatBold"), [] {
                                          return ActionOutcome::notExecuted(QStringLiteral("No active script"));
                                      }}});
    focus(editor);
    LogCapture log;
    QTest::keyClick(editor, Qt::Key_Q);
    EXPECT_TRUE(log.contains(QStringLiteral("[Shortcuts] Editor action formatBold not executed: No active script")));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("q"));
    // Without a table the press is let through as well, so a second q joins the first. One capture
    // covers both presses, as the two reasons differ.
    editorScope.setTable(std::nullopt);
    QTest::keyClick(editor, Qt::Key_Q);
    EXPECT_TRUE(log.contains(QStringLiteral("[Shortcuts] Editor action formatBold not executed: No editor available")));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("qq"));
}

} // namespace
} // namespace lumora
