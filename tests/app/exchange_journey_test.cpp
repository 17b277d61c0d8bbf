// The import and export of the more-options menu on the real window and database, across a restart.
#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "app/ui/more_options_menu.h"
#include "editor/script_store.h"
#include "editor/title_page.h"
#include "kit/ui/work_progress_dialog.h"
#include "support/temp_home.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// The macro must be a string literal, because it is joined to the "/formats/" literal at compile
// time.
const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

// One start of the program with its window, its menu's questions answered yes; settling passes the
// write-back delays of the content and the title page.
class Window : public test::Window {
public:
    explicit Window(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, 3000)
    {
        // The menu is found by its object name. It stays null if there is no such child, so tests
        // assert it before use.
        menu = window->findChild<MoreOptionsMenu*>(QStringLiteral("moreOptionsMenu"));
        // Running the action at once stands in for the question, which would otherwise wait for a
        // click that no test makes.
        if (menu)
            menu->setConfirmation([](QWidget*, const std::function<void()>& run) { run(); });
    }

    // Belongs to the window's object tree, so the pointer is good only while this window lives.
    MoreOptionsMenu* menu = nullptr;
};

// A file that can't be opened reads as empty text, so the checks on its contents fail instead of
// the helper.
QString textOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The first window imports and exports, the second reads back what was kept. The home, the
// scheduler and the export folder are declared outside both scopes so that they outlive the
// windows.
TEST(ExchangeJourney, AnImportedTitlePageAndTheExportFolderOutliveARestart)
{
    TempHome home;
    ManualScheduler scheduler;
    QTemporaryDir exports;
    const QString firstExport = QDir(exports.path()).filePath("first.fdx");
    {
        Window start(scheduler);
        ASSERT_NE(start.menu, nullptr);
        ASSERT_TRUE(start.script().activeScriptId().has_value());
        start.menu->setFileChooser([](QWidget*) { return kFixtures + "short_script.fountain"; });
        // The spy is connected before the trigger so that it sees the end of the import. The wait
        // runs the event loop in real time; the manual scheduler has no part in it.
        QSignalSpy imported(start.window->context().scriptExchange().work(), &BackgroundWork::finished);
        start.menu->action("importFountain")->trigger();
        ASSERT_TRUE(imported.wait(30'000));
        // The import has ended, but its delayed writes still have to pass before the window
        // closes, or the second window would have nothing to find.
        start.settle();
        ASSERT_TRUE(start.script().titlePage().has_value());
        EXPECT_EQ(start.script().titlePage()->title, "Ferry");

        // The suggested path is ignored and a file in the scratch folder returned, which makes
        // that folder the last one used for an export.
        start.menu->setSaveChooser([&](ExportFormat, const QString&) { return std::optional<QString>(firstExport); });
        start.menu->action("exportFDX")->trigger();
        // The file is read straight after the trigger, without a wait. The author's name in it
        // shows that the export carries the title page along with the script.
        EXPECT_TRUE(textOf(firstExport).contains("<Text>Ines Varga</Text>"));
    }
    {
        Window again(scheduler);
        ASSERT_TRUE(again.script().titlePage().has_value());
        const ScriptTitlePage& page = *again.script().titlePage();
        EXPECT_EQ(page.title, "Ferry");
        EXPECT_EQ(page.writtenBy, "Written by");
        EXPECT_EQ(page.author, "Ines Varga");
        EXPECT_EQ(page.draftDate, "April 2025");
        ASSERT_TRUE(again.script().editorContent().has_value());
        EXPECT_TRUE(again.script().editorContent()->contains("EXT. HARBOUR - DAWN"));
        // The title page lines of the file went into their own record and must not show up as
        // script text too.
        EXPECT_FALSE(again.script().editorContent()->contains("Title: Ferry"));

        QString suggested;
        const QString secondExport = QDir(exports.path()).filePath("second.fountain");
        // Keeps the path the program offers, then answers with another one. The captured locals
        // must live until the trigger below has returned.
        again.menu->setSaveChooser([&](ExportFormat, const QString& path) {
            suggested = path;
            return std::optional<QString>(secondExport);
        });
        again.menu->action("exportFountain")->trigger();
        // The offered folder must be that of first.fdx, chosen before the restart. Only the folder
        // is compared, since absolutePath drops the file name.
        EXPECT_EQ(QFileInfo(suggested).absolutePath(), QFileInfo(exports.path()).absoluteFilePath());
        const QString fountain = textOf(secondExport);
        // The blank line at the end matters: in Fountain it closes the title page, and without it
        // the script would be read as part of it.
        EXPECT_TRUE(fountain.startsWith("Title: Ferry\nCredit: Written by\nAuthor: Ines Varga\nDraft date: April 2025\n\n"))
            << fountain.left(120).toStdString();
        // A leading dot forces a scene heading in Fountain, so both spellings mean the same
        // heading.
        EXPECT_TRUE(fountain.contains("\n\nEXT. HARBOUR - DAWN\n\n") || fountain.contains("\n\n.EXT. HARBOUR - DAWN\n\n"));
    }
}

// A long screenplay is read on a worker behind a progress over the window; its Cancel keeps the
// script as it was, and the next import goes through.
TEST(ExchangeJourney, ALongImportShowsItsProgressOverTheWindowAndCanBeCancelled)
{
    TempHome home;
    ManualScheduler scheduler;
    Window w(scheduler);
    ASSERT_NE(w.menu, nullptr);
    QString fountain;
    // Writes 6000 numbered scenes of four paragraphs each, to keep the worker busy while the
    // dialog is checked and cancelled.
    for (int i = 1; i <= 6000; ++i)
        fountain += QStringLiteral("INT. HALL %1 - DAY\n\nThe lights go out.\n\nNORA\nStay here.\n\n").arg(i);
    const QString file = test::writeTestFile(home.file(QStringLiteral("long.fountain")), fountain.toUtf8());
    w.menu->setFileChooser([&](QWidget*) { return file; });
    // A copy, not a reference, so that the comparison after the cancel is with the old content.
    const std::optional<QString> before = w.script().editorContent();
    BackgroundWork* work = w.window->context().scriptExchange().work();

    // One spy serves both imports, since each wait() needs a fresh signal. A cancelled job has to
    // emit finished as well, or the first wait would time out.
    QSignalSpy done(work, &BackgroundWork::finished);
    w.menu->action("importFountain")->trigger();
    // The delay before the dialog is counted on the manual clock while the worker runs in real
    // time, so the dialog appears only once the clock is moved.
    w.advance(BackgroundWork::PROGRESS_DELAY_MS);
    auto* dialog = w.window->findChild<WorkProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Importing the script…");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(done.wait(60'000));
    w.settle();
    EXPECT_EQ(w.script().editorContent(), before);

    // A short file through the same menu and the same work object shows that the cancel left
    // nothing behind that blocks a later import.
    w.menu->setFileChooser([](QWidget*) { return kFixtures + "short_script.fountain"; });
    w.menu->action("importFountain")->trigger();
    ASSERT_TRUE(done.wait(60'000));
    w.settle();
    ASSERT_TRUE(w.script().editorContent().has_value());
    EXPECT_TRUE(w.script().editorContent()->contains("EXT. HARBOUR - DAWN"));
}

} // namespace
