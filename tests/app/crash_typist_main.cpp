// Helper for the crash test: starts the real editor window on the data folder named by LUMORA_HOME,
// opens a new line at the end of the script it reopens, and types letters into it through the editor's
// own key handling, one every <ms per key>, until the test kills it. After each key it prints
// "typed <count> <wall-clock ms>", so the test knows when every character was typed.

#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "editor/editor_session.h"
#include "editor/ui/script_editor.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace lumora;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_crash_typist <ms per key>\n");
        return 2;
    }
    const int perKey = std::atoi(argv[1]);
    MainWindow window;
    window.show();
    int typed = 0;
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        ScriptEditor* editor = window.editor();
        if (!editor->session() || !editor->session()->isLoaded())
            return;
        if (typed == 0) {
            editor->moveCursor(QTextCursor::End);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QTest::keyClick(editor, char('a' + typed % 26));
        ++typed;
        std::printf("typed %d %lld\n", typed, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
    });
    keys.start(perKey);
    return app.exec();
}
