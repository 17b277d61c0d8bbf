#include "app/ui/main_window.h"
#include "shell/ui/shell_startup.h"

int main(int argc, char** argv)
{
    return lumora::runShell(argc, argv, [] { return new lumora::MainWindow; });
}
