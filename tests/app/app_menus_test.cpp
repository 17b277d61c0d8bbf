// The menu bar of the real window: File, Edit and View run the program's commands, and Print sends
// the script's pages, laid out as the PDF export lays them out, to the printer.
#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/script_exchange.h"
#include "app/ui/app_menus.h"
#include "app/ui/main_window.h"
#include "app/ui/script_printer.h"
#include "formats/pdf_test_helpers.h"
#include "kit/notifier.h"
#include "shell/app_config.h"
#include "shell/ui/standard_menus.h"
#include "state/ui_store.h"
#include "editor/ui/script_editor.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTextDocument>
#include <QMenu>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// Qt shows what follows a tab in an action's text as its shortcut, so the label is cut there: "New
// Script\tCtrl+N" becomes "New Script". The & of a mnemonic stays, hence "&Undo" in the expected
// lists.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text().section(QLatin1Char('\t'), 0, 0));
    return out;
}

// Compares the label without its shortcut but with any &, and gives null when nothing matches.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == text)
            return a;
    return nullptr;
}

class AppMenus : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the standard menus are built on the window first, then the program's
        // entries are added to the menus and actions that call returned.
        w = std::make_unique<test::Window>(scheduler);
        menus = installStandardMenus(w->window.get(), makeAppConfig());
        actions = installAppMenus(*w->window, {menus.fileMenu, menus.quit, menus.editMenu, menus.undo, menus.redo, menus.viewMenu, menus.fullScreen});
    }
    void TearDown() override { w.reset(); }
    // Sends the signal a menu gives before it is shown, without popping it up, so whatever
    // refreshes the entries on opening runs and the test does not block.
    void open(QMenu* menu) { Q_EMIT menu->aboutToShow(); }

    // Home and scheduler are declared before the window, so they outlive it even without TearDown.
    TempHome home;
    ManualScheduler scheduler;
    std::unique_ptr<test::Window> w;
    StandardMenuActions menus;
    AppMenuActions actions;
};

TEST_F(AppMenus, FileEditAndViewHoldTheDesktopCommandsInOrder)
{
    EXPECT_EQ(entries(menus.fileMenu),
              (QStringList{"New Project", "New Script", "-", "Import Fountain/FDX…", "Export PDF…", "Export Fountain…",
                           "Export FDX…", "-", "Print…", "-", "Backup…", "-", "&Quit"}));
    EXPECT_EQ(entries(menus.editMenu),
              (QStringList{"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "Select &All", "-", "Search…"}));
    EXPECT_EQ(entries(menus.viewMenu),
              (QStringList{"Main Sidebar", "Scene Sidebar", "Editor Only", "Lock Toolbars", "-", "Focus Mode", "Pagination",
                           "Commenting Mode", "Toggle Outlines", "Version History", "Timeline", "-", "Enter Full Screen"}));
    // Commands with a shortcut show the writer's keys.
    open(menus.fileMenu);
    // Reads the raw text, since entries() cuts off the part after the tab.
    EXPECT_TRUE(actions.newProject->text().contains('\t')) << actions.newProject->text().toStdString();
}

TEST_F(AppMenus, ScriptCommandsNeedAnOpenScript)
{
    open(menus.fileMenu);
    for (QAction* a : {actions.exportPdf, actions.exportFountain, actions.exportFdx, actions.print})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    w->ui().navigateTo(View::Trash); // closes the script
    w->settle();
    // Opened again so that the entries are brought up to date with the closed script before they
    // are checked.
    open(menus.fileMenu);
    for (QAction* a : {actions.exportPdf, actions.exportFountain, actions.exportFdx, actions.print})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(actions.newProject->isEnabled());
    EXPECT_TRUE(actions.importScript->isEnabled());
}

TEST_F(AppMenus, EntriesRunTheirCommands)
{
    actions.newProject->trigger();
    EXPECT_TRUE(w->ui().state().showNewProjectDialog);
    // Clears the flag again, so the next command starts with no dialog requested.
    w->ui().setShowNewProjectDialog(false);
    actions.newScript->trigger();
    EXPECT_TRUE(w->ui().state().showNewScriptDialog);
    w->ui().setShowNewScriptDialog(false);

    actions.backup->trigger();
    EXPECT_EQ(w->ui().state().currentView, View::Settings);
    EXPECT_EQ(w->ui().state().settingsTab, "backup");
}

TEST_F(AppMenus, EditUndoAndRedoStepThroughTheScriptsOwnSteps)
{
    ScriptEditor* editor = w->window->editor();
    ASSERT_NE(editor->session(), nullptr);
    // The editor has to hold the focus before the Edit entries are triggered; the ASSERT stops the
    // test here if it could not be given.
    QApplication::setActiveWindow(w->window.get());
    editor->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    const QString before = editor->document()->toPlainText();
    QTest::keyClicks(editor, "Quietly");
    w->advance(3000); // one undo step, written
    ASSERT_TRUE(editor->document()->toPlainText().contains("Quietly"));

    menus.undo->trigger();
    // The seven keystrokes were typed without a pause and count as one step, so a single undo has
    // to remove the whole word.
    EXPECT_EQ(editor->document()->toPlainText(), before);
    // The editor's document changes at once but the stored text follows after a delay, so time has
    // to pass before the store is read.
    w->advance(3000);
    EXPECT_FALSE(w->script().getEditorContent().value_or(QString()).contains("Quietly"));
    menus.redo->trigger();
    EXPECT_TRUE(editor->document()->toPlainText().contains("Quietly"));
    // The session followed both: the script's text is the redone one.
    w->advance(3000);
    EXPECT_TRUE(w->script().getEditorContent().value_or(QString()).contains("Quietly"));

    // Right after an undo the next keystroke is a step of its own: undoing it takes back only it.
    menus.undo->trigger();
    // No time passes between the undo and this key, so nothing but the undo itself separates the
    // steps.
    QTest::keyClicks(editor, "Z");
    menus.undo->trigger();
    EXPECT_EQ(editor->document()->toPlainText(), before);
    menus.redo->trigger();
    // The script begins with FADE and the caret stood at its start, so Z gives "ZFADE". Typing Z
    // discarded the redo of "Quietly", and what comes back here is Z alone.
    EXPECT_TRUE(editor->document()->toPlainText().startsWith("ZFADE")) << editor->document()->toPlainText().left(40).toStdString();
}

struct Toggle {
    const char* text;
    // A pointer to a member, so one loop can read a different flag of the state for each entry.
    bool UiState::*on;
};

TEST_F(AppMenus, ViewTogglesFollowAndChangeTheInterfaceState)
{
    for (const Toggle& t : {Toggle{"Main Sidebar", &UiState::showMainSidebar}, Toggle{"Scene Sidebar", &UiState::showSceneSidebar},
                            Toggle{"Lock Toolbars", &UiState::lockScriptToolbar}, Toggle{"Focus Mode", &UiState::focusModeEnabled},
                            Toggle{"Pagination", &UiState::paginationEnabled},
                            Toggle{"Commenting Mode", &UiState::commentingModeEnabled},
                            Toggle{"Toggle Outlines", &UiState::outlineVisible},
                            Toggle{"Version History", &UiState::showHistoryPanel}}) {
        QAction* action = entry(menus.viewMenu, QString::fromLatin1(t.text));
        ASSERT_NE(action, nullptr) << t.text;
        // The starting value is read, not assumed, so the loop holds for flags that are on by
        // default as well as off.
        const bool before = w->ui().state().*t.on;
        open(menus.viewMenu);
        EXPECT_EQ(action->isChecked(), before) << t.text;
        action->trigger();
        EXPECT_EQ(w->ui().state().*t.on, !before) << t.text;
        EXPECT_EQ(action->isChecked(), !before) << t.text;
        // The second trigger checks the way back and also restores the flag, so one entry's change
        // does not carry over into the next round.
        action->trigger();
        EXPECT_EQ(w->ui().state().*t.on, before) << t.text;
    }
    // Editor Only is both sidebars at once, and the sidebar entries show it when the menu opens.
    entry(menus.viewMenu, "Editor Only")->trigger();
    EXPECT_FALSE(w->ui().state().showMainSidebar || w->ui().state().showSceneSidebar);
    open(menus.viewMenu);
    EXPECT_FALSE(entry(menus.viewMenu, "Main Sidebar")->isChecked());
    EXPECT_TRUE(entry(menus.viewMenu, "Editor Only")->isChecked());
}

TEST_F(AppMenus, PrintPutsEveryLineWhereThePdfExportDoes)
{
    QTemporaryDir out;
    const QString pdf = out.filePath("printed.pdf");
    const std::optional<PdfLayout> layout = w->window->context().scriptExchange().printLayout();
    ASSERT_TRUE(layout.has_value());
    int asked = 0;
    // Takes the place of the print dialog: it sends the output to a PDF file that can be read
    // back, and returning true accepts the print.
    w->window->printer().setPrintDialog([&](QPrinter& printer, QWidget*) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    actions.print->trigger();
    ASSERT_EQ(asked, 1);

    const std::vector<pdf_test::PdfPageWords> pages = pdf_test::readWords(pdf);
    ASSERT_EQ(int(pages.size()), layout->physicalPageCount());
    EXPECT_NEAR(pages[0].width, layout->pageWidth, 0.5);
    EXPECT_NEAR(pages[0].height, layout->pageHeight, 0.5);
    // Title page first, then the script's pages, so an index here means the same sheet as in the
    // pages read back. The pointers refer into layout, which lives to the end of the test.
    std::vector<const PdfPage*> printed;
    if (layout->titlePage)
        printed.push_back(&*layout->titlePage);
    for (const PdfPage& page : layout->pages)
        printed.push_back(&page);
    int checked = 0;
    for (size_t p = 0; p < printed.size(); ++p) {
        // The first run of each printed line (a line may be drawn in several runs of different faces).
        QHash<double, double> lineStart;
        // Keeps the leftmost x for each baseline; 1e9 stands in for a baseline not seen yet. Runs
        // at x 108 and 150 on one baseline give min(1e9, 108) = 108, then min(108, 150) = 108.
        for (const PdfText& line : printed[p]->lines)
            if (line.align == PdfAlign::Left)
                lineStart[line.baseline] = std::min(lineStart.value(line.baseline, 1e9), line.x);
        for (const PdfText& line : printed[p]->lines) {
            // Comparing doubles exactly works here because the map holds an unchanged copy of one
            // run's x. Later runs of a line are skipped, as their words may read back joined to
            // the one before.
            if (line.align != PdfAlign::Left || line.x != lineStart.value(line.baseline))
                continue;
            const QString first = line.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            if (first.isEmpty() || line.align != PdfAlign::Left)
                continue;
            // Small shifts from reading the PDF back are allowed: for a run at x 108 and baseline
            // 72, a word at 108.5 and 72.4 matches, one at x 109 does not.
            const auto word = std::find_if(pages[p].words.begin(), pages[p].words.end(), [&](const pdf_test::PdfWord& w) {
                // A bold word and the plain comma after it read back as one word.
                return w.text.startsWith(first) && std::abs(w.baseline - line.baseline) < 1
                       && std::abs(w.x - line.x) < 0.75;
            });
            if (word == pages[p].words.end()) {
                QStringList near;
                for (const auto& w : pages[p].words)
                    if (std::abs(w.baseline - line.baseline) < 14)
                        near << QStringLiteral("%1@%2,%3").arg(w.text).arg(w.x).arg(w.baseline);
                ADD_FAILURE() << "page " << p << ": " << line.text.toStdString() << " at " << line.x << "," << line.baseline
                              << " near: " << near.join(' ').toStdString();
                // ADD_FAILURE does not leave the function. Stopping here keeps one general shift
                // from being reported again for line after line.
                return;
            }
            ++checked;
        }
    }
    // Shows that the loops really compared lines; with everything skipped they would pass without
    // a single check.
    EXPECT_GT(checked, 20);
}

TEST_F(AppMenus, NothingToPrintIsSaidAndNoDialogOpens)
{
    w->ui().navigateTo(View::Trash);
    w->settle();
    QSignalSpy toasts(&w->window->context().notifier(), &Notifier::toast);
    int asked = 0;
    // The comma expression counts the call and returns false, which cancels, so nothing is sent to
    // a printer even if the dialog is asked for.
    w->window->printer().setPrintDialog([&](QPrinter&, QWidget*) { return ++asked, false; });
    EXPECT_FALSE(w->window->printer().print(w->window.get()));
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(1).toString(), "No script content to print");
}

} // namespace
