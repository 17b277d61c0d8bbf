#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A logout or a Ctrl+C must end the editor the way Quit does: pending words written, database closed.
TEST(Termination, SignalsEndTheEditorLikeQuit)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        lumora::test::TempHome home;
        QProcess app;
        app.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(LUMORA_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        // Up once the guest's first script is in the database.
        QString err;
        QDeadlineTimer deadline(20000);
        while (!err.contains("Compressed content") && !deadline.hasExpired() && app.state() == QProcess::Running) {
            app.waitForReadyRead(200);
            err += QString::fromUtf8(app.readAllStandardError());
        }
        ASSERT_TRUE(err.contains("Compressed content")) << err.toStdString();
        ::kill(pid_t(app.processId()), sig);
        ASSERT_TRUE(app.waitForFinished(20000));
        err += QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(app.exitCode(), 0) << sig;
        EXPECT_TRUE(err.contains("[Shutdown] Database closed successfully")) << sig << err.toStdString();
    }
}

} // namespace
