// Files named on the editor's command line, as the file manager starts it: on a first launch the new
// window opens them once it has loaded, on a second launch the running window does. Two real editor
// processes on a private database and socket; the database is read back afterwards by lumora-cli.
#include "probe_process.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using lumora::test::ProbeProcess;
using lumora::test::TempHome;

constexpr int START_MS = 30000;
const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

std::unique_ptr<ProbeProcess> editor(const QStringList& arguments, const QString& folder)
{
    return std::make_unique<ProbeProcess>(arguments, folder, offscreen(), QStringLiteral(LUMORA_APP_PATH));
}

// Ends the editor as a logout would; it writes everything and exits with 0.
void quit(ProbeProcess& app)
{
    ::kill(pid_t(app.processId()), SIGTERM);
    EXPECT_EQ(app.waitForExit(START_MS), 0);
}

int storedScripts()
{
    QProcess cli;
    cli.start(QStringLiteral(LUMORA_CLI_PATH), {QStringLiteral("backup"), QStringLiteral("stats")});
    EXPECT_TRUE(cli.waitForFinished(START_MS));
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value(QStringLiteral("totalScripts")).toInt(-1);
}

// A folder holding the two screenplay fixtures and a small backup, the editor's launch folder.
class Files {
public:
    Files()
    {
        for (const char* name : {"short_script.fountain", "short_script.fdx"})
            QFile::copy(kFixtures + QLatin1String(name), m_dir.filePath(QLatin1String(name)));
        QProcess cli;
        cli.setWorkingDirectory(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMORA_HOME"), m_dir.filePath(QStringLiteral("other-home")));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(LUMORA_CLI_PATH), {QStringLiteral("backup"), QStringLiteral("export"), QStringLiteral("saved.lumora")});
        cli.waitForFinished(START_MS);
    }
    QString path() const { return m_dir.path(); }
    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

private:
    QTemporaryDir m_dir;
};

struct LaunchCase {
    const char* name;
    const char* argument; // relative to the launch folder
    const char* logged;   // the line the running window writes for it, before the absolute path
    int scriptsAfter;     // the sample's one, and the imported one
};

const LaunchCase kCases[] = {
    {"fountain", "short_script.fountain", "[Launch] Opened ", 2},
    {"fdx", "short_script.fdx", "[Launch] Opened ", 2},
    {"backup", "saved.lumora", "[Launch] Offering the backup ", 1},
    {"missing", "nowhere.fountain", "[Launch] Not opening ", 1},
};

class OpenFromTheCommandLine : public testing::TestWithParam<LaunchCase> {};

TEST_P(OpenFromTheCommandLine, OnAFirstLaunch)
{
    const LaunchCase& c = GetParam();
    TempHome home;
    Files files;
    const QString absolute = files.file(c.argument);
    auto app = editor({QString::fromLatin1(c.argument)}, files.path());
    const std::optional<QString> line = app->waitForLine(QString::fromLatin1(c.logged), START_MS);
    ASSERT_TRUE(line.has_value()) << app->allLines().join('\n').toStdString();
    EXPECT_TRUE(line->startsWith(absolute)) << line->toStdString();
    quit(*app);
    EXPECT_EQ(storedScripts(), c.scriptsAfter);
}

TEST_P(OpenFromTheCommandLine, OnASecondLaunchTheRunningWindowOpensIt)
{
    const LaunchCase& c = GetParam();
    TempHome home;
    Files files;
    auto first = editor({}, files.path());
    ASSERT_TRUE(first->waitForLine(QStringLiteral("[ImportPlugin] Imported content loaded into editor"), START_MS))
        << first->allLines().join('\n').toStdString();

    // Started from another folder, as a file manager would: the path is resolved against that one.
    QDir(files.path()).mkpath(QStringLiteral("elsewhere"));
    auto second = editor({QStringLiteral("../") + QString::fromLatin1(c.argument)}, files.file("elsewhere"));
    EXPECT_EQ(second->waitForExit(START_MS), 0);
    EXPECT_FALSE(second->allLines().join('\n').contains(QStringLiteral("[Launch]")));

    const std::optional<QString> line = first->waitForLine(QString::fromLatin1(c.logged), START_MS);
    ASSERT_TRUE(line.has_value()) << first->allLines().join('\n').toStdString();
    EXPECT_TRUE(line->startsWith(files.file(c.argument))) << line->toStdString();
    quit(*first);
    EXPECT_EQ(storedScripts(), c.scriptsAfter);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFromTheCommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

} // namespace
