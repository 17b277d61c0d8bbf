// The import and export of the more-options menu on the real window and database, across a restart.
#include "main_window_fixture.h"

#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "app/ui/more_options_menu.h"
#include "editor/script_store.h"
#include "editor/title_page.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using lumora::test::TempHome;

namespace {

const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

// One start of the program with its window, its menu's questions answered yes; settling passes the
// write-back delays of the content and the title page.
class Window : public test::Window {
public:
    explicit Window(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, 3000)
    {
        menu = window->findChild<MoreOptionsMenu*>(QStringLiteral("moreOptionsMenu"));
        if (menu)
            menu->setConfirmation([](QWidget*, const std::function<void()>& run) { run(); });
    }

    MoreOptionsMenu* menu = nullptr;
};

QString textOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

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
        QSignalSpy imported(start.window->context().scriptExchange().work(), &BackgroundWork::finished);
        start.menu->action("importFountain")->trigger();
        ASSERT_TRUE(imported.wait(30'000));
        start.settle();
        ASSERT_TRUE(start.script().titlePage().has_value());
        EXPECT_EQ(start.script().titlePage()->title, "Ferry");

        start.menu->setSaveChooser([&](ExportFormat, const QString&) { return std::optional<QString>(firstExport); });
        start.menu->action("exportFDX")->trigger();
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
        EXPECT_FALSE(again.script().editorContent()->contains("Title: Ferry"));

        QString suggested;
        const QString secondExport = QDir(exports.path()).filePath("second.fountain");
        again.menu->setSaveChooser([&](ExportFormat, const QString& path) {
            suggested = path;
            return std::optional<QString>(secondExport);
        });
        again.menu->action("exportFountain")->trigger();
        EXPECT_EQ(QFileInfo(suggested).absolutePath(), QFileInfo(exports.path()).absoluteFilePath());
        const QString fountain = textOf(secondExport);
        EXPECT_TRUE(fountain.startsWith("Title: Ferry\nCredit: Written by\nAuthor: Ines Varga\nDraft date: April 2025\n\n"))
            << fountain.left(120).toStdString();
        EXPECT_TRUE(fountain.contains("\n\nEXT. HARBOUR - DAWN\n\n") || fountain.contains("\n\n.EXT. HARBOUR - DAWN\n\n"));
    }
}

} // namespace
