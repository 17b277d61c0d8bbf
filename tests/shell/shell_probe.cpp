// A stand-in for the editor executable, driven by the shell tests in separate processes.
//   shell_probe guard [args...]  runs only the single-instance guard; a launch carrying "quit-probe"
//                                 ends the first copy.
//   shell_probe shell [args...]  runs the whole shell with a plain main window; stdin commands "other"
//                                 (show and activate a second window), "size" (print the main window's
//                                 size) and "quit" (File > Quit).
//   shell_probe shell-null       runs the shell with a factory that fails to make a window.
// Everything the tests look at is printed as one line on stdout.
#include "shell/single_instance_guard.h"
#include "shell/ui/shell_startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QThread>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

const char* outcomeName(lumora::SingleInstanceGuard::Outcome outcome)
{
    switch (outcome) {
    case lumora::SingleInstanceGuard::Outcome::Listening: return "listening";
    case lumora::SingleInstanceGuard::Outcome::HandedOver: return "handed-over";
    case lumora::SingleInstanceGuard::Outcome::NotListening: return "not-listening";
    }
    return "?";
}

int runGuard(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lumora::SingleInstanceGuard guard(lumora::SingleInstanceGuard::defaultSocketPath(QStringLiteral("com.orvanta.lumora")));
    say(QStringLiteral("socket ") + guard.socketPath());
    const auto outcome = guard.acquire({QDir::currentPath(), QCoreApplication::arguments()});
    say(QStringLiteral("outcome ") + QLatin1String(outcomeName(outcome)));
    if (outcome != lumora::SingleInstanceGuard::Outcome::Listening)
        return 0;
    QObject::connect(&guard, &lumora::SingleInstanceGuard::secondLaunch, &app, [&](const lumora::SecondLaunch& l) {
        QJsonObject o;
        o.insert(QStringLiteral("cwd"), l.workingDirectory);
        o.insert(QStringLiteral("args"), QJsonArray::fromStringList(l.arguments.mid(1)));
        o.insert(QStringLiteral("mainThread"), QThread::currentThread() == app.thread());
        say(QStringLiteral("launch ") + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        if (l.arguments.contains(QStringLiteral("quit-probe")))
            app.quit();
    });
    return app.exec();
}

// Reports activation of the windows it watches by their object name.
class ActivationReporter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            say(watched->objectName() + QStringLiteral(" activated"));
        return false;
    }
};

ActivationReporter* g_reporter = nullptr; // owned by the main window

void onCommand(QMainWindow* main, const QByteArray& command)
{
    if (command == "quit") {
        QApplication::closeAllWindows();
    } else if (command == "size") {
        say(QStringLiteral("size %1x%2").arg(main->width()).arg(main->height()));
    } else if (command == "other") {
        auto* other = new QMainWindow; // a second top-level window that owns nothing of the shell
        other->setObjectName(QStringLiteral("other"));
        other->installEventFilter(g_reporter);
        QObject::connect(main, &QObject::destroyed, other, [other] { delete other; });
        other->show();
        other->activateWindow();
    }
}

QMainWindow* createProbeWindow()
{
    auto* window = new QMainWindow;
    g_reporter = new ActivationReporter(window);
    window->installEventFilter(g_reporter);
    auto* commands = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
    QObject::connect(commands, &QSocketNotifier::activated, window, [window, commands] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands->setEnabled(false);
            return;
        }
        for (const QByteArray& line : QByteArray(buffer, n).split('\n')) {
            if (!line.trimmed().isEmpty())
                onCommand(window, line.trimmed());
        }
    });
    say(QStringLiteral("window created"));
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "guard") == 0)
        return runGuard(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "shell") == 0) {
        const int status = lumora::runShell(argc, argv, createProbeWindow);
        say(QStringLiteral("exit %1").arg(status));
        return status;
    }
    if (argc >= 2 && std::strcmp(argv[1], "shell-null") == 0)
        return lumora::runShell(argc, argv, [] { return nullptr; });
    std::fprintf(stderr, "usage: shell_probe guard|shell [args...]\n");
    return 2;
}
