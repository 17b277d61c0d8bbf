#include "app/ui/main_window.h"
#include "common/paths.h"
#include "kit/interface_block_monitor.h"
#include "kit/local_settings.h"
#include "kit/ui/theme.h"
#include "shell/ui/shell_startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return lumora::runShell(argc, argv, [] {
        // The look is in place before the first widget exists, so no window ever paints unthemed.
        const lumora::LocalSettings settings(lumora::userDataDir());
        lumora::Theme::apply(*qApp, lumora::Theme::loadChoice(settings));
        lumora::InterfaceBlockMonitor::startFromEnvironment();
        return new lumora::MainWindow;
    });
}
