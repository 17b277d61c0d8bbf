#include "app/ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    lumora::MainWindow window;
    window.show();
    return app.exec();
}
