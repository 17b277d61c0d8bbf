// Not a check: pictures of the window with its menu bar, in both themes, for looking at by eye and for
// the software centre's screenshots (resources/screenshots), and the script as File > Print prints it. Run with --gtest_also_run_disabled_tests
// --gtest_filter='DesktopGallery.*'; the PNGs go to $LUMORA_GALLERY_DIR (default /tmp).
#include "main_window_fixture.h"

#include "app/launch_request.h"
#include "app/ui/app_menus.h"
#include "app/ui/script_printer.h"
#include "kit/ui/theme.h"
#include "shell/app_config.h"
#include "shell/ui/standard_menus.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QString galleryFile(const QString& name)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

TEST(DesktopGallery, DISABLED_WindowAndMenusInBothThemes)
{
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        test::TempHome home;
        Theme::apply(*qApp, choice);
        ManualScheduler scheduler;
        test::Window w(scheduler, {1200, 800}, 3000);
        const StandardMenuActions menus = installStandardMenus(w.window.get(), makeAppConfig());
        installAppMenus(*w.window, {menus.fileMenu, menus.quit, menus.editMenu, menus.undo, menus.redo, menus.viewMenu, menus.fullScreen});
        w.window->openLaunchRequests(classifyLaunchArguments(
            {QStringLiteral(LUMORA_FIXTURES_DIR "/formats/short_script.fountain")}, QDir::currentPath()));
        w.advance(10'000); // the toast has gone
        // The menu bar came after the window was shown: let its layout request run before the picture.
        QCoreApplication::sendPostedEvents();
        w.window->grab().save(galleryFile(QStringLiteral("editor-%1.png").arg(QLatin1String(name))));
        w.window->printer().setPrintDialog([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(galleryFile(QStringLiteral("printed-%1.pdf").arg(QLatin1String(name))));
            return true;
        });
        w.window->printScript();
        for (QMenu* menu : {menus.fileMenu, menus.editMenu, menus.viewMenu}) {
            Q_EMIT menu->aboutToShow();
            menu->adjustSize();
            menu->grab().save(galleryFile(QStringLiteral("%1-%2.png").arg(menu->objectName(), QLatin1String(name))));
        }
    }
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
