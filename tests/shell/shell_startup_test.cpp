/*
 * Runs the shell in separate probe processes and judges it by their printed lines, their exit
 * status and the files they leave behind. A test sends a command on a probe's stdin and waits for
 * the line that answers it before the next step, which keeps two processes in order. The window
 * state is read only after the probe has exited, since it is written at exit.
 */
#include "shell/window_state_file.h"
#include "shell/window_state_keeper.h"

#include "probe_process.h"
#include "support/temp_home.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::ProbeProcess;

namespace {

const QString MAIN = QStringLiteral("main");

class ShellStartupTest : public testing::Test {
protected:
    QString stateFile() const { return WindowStateKeeper::defaultFilePath(QStringLiteral("com.orvanta.lumora")); }
    // The application id with underscores for dots, spelled out here so that the tests check the
    // path independently of the guard.
    QString socket() const { return home.file(QStringLiteral("runtime/com_orvanta_lumora_si.sock")); }

    // Every probe runs offscreen; scale is the device pixel ratio its screen reports.
    static QProcessEnvironment environment(const char* scale = "1")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        return env;
    }

    // Constructed anew for each test, before its first probe starts, so no saved state carries
    // over from another test.
    test::TempHome home;
};

TEST_F(ShellStartupTest, ASecondLaunchFocusesTheRunningWindowAndOpensNone)
{
    ProbeProcess first({QStringLiteral("shell")}, {}, environment());
    ASSERT_TRUE(first.waitForLine(QStringLiteral("window created")));
    // This wait also uses the line up, so the same wait further down can only be met by a later
    // activation.
    ASSERT_TRUE(first.waitForLine(QStringLiteral("main activated")));

    // The second window takes the activation away; otherwise the main window would already be
    // active and the second launch would cause no new line.
    first.send("other");
    ASSERT_TRUE(first.waitForLine(QStringLiteral("other activated")));

    ProbeProcess second({QStringLiteral("shell"), QStringLiteral("ignored.fountain")}, {}, environment());
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_FALSE(second.allLines().contains(QStringLiteral("window created"))) << second.allLines().join('\n').toStdString();
    EXPECT_TRUE(first.waitForLine(QStringLiteral("main activated"))) << "the running window came to the front";

    first.send("quit");
    EXPECT_EQ(first.waitForExit(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket()));
}

TEST_F(ShellStartupTest, TheWindowStateIsWrittenAtExitInPhysicalPixelsAndRestoredNextTime)
{
    {
        // At scale 2 the window's 1200x800 logical pixels are 2400x1600 physical ones, the numbers
        // expected in the file.
        ProbeProcess editor({QStringLiteral("shell")}, {}, environment("2"));
        ASSERT_TRUE(editor.waitForLine(QStringLiteral("main activated")));
        editor.send("size");
        EXPECT_EQ(editor.waitForLine(QStringLiteral("size ")), "1200x800");
        editor.send("quit");
        EXPECT_EQ(editor.waitForExit(), 0);
    }
    const WindowStateRecords saved = window_state_file::read(stateFile());
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved.count(MAIN), 1u);
    const WindowStateRecord r = saved.at(MAIN);
    EXPECT_EQ(r.width, 2400u);
    EXPECT_EQ(r.height, 1600u);
    EXPECT_TRUE(r.visible);
    EXPECT_TRUE(r.decorated);
    EXPECT_FALSE(r.maximized);
    EXPECT_FALSE(r.fullscreen);

    WindowStateRecord smaller = r;
    smaller.width = 1000;
    smaller.height = 700;
    QString error;
    ASSERT_TRUE(window_state_file::write(stateFile(), {{MAIN, smaller}}, &error)) << error.toStdString();
    // At scale 1 physical and logical pixels are equal, so the stored 1000x700 must come back
    // unchanged.
    ProbeProcess editor({QStringLiteral("shell")}, {}, environment("1"));
    ASSERT_TRUE(editor.waitForLine(QStringLiteral("main activated")));
    editor.send("size");
    EXPECT_EQ(editor.waitForLine(QStringLiteral("size ")), "1000x700");
    editor.send("quit");
    EXPECT_EQ(editor.waitForExit(), 0);
}

TEST_F(ShellStartupTest, AWindowThatCannotBeCreatedEndsWithStatus101)
{
    ProbeProcess broken({QStringLiteral("shell-null")}, {}, environment());
    // Waiting for the exit first means the probe's output is complete when its lines are searched.
    EXPECT_EQ(broken.waitForExit(), 101);
    EXPECT_TRUE(broken.allLines().contains(
        QStringLiteral("Lumora: running the application failed: the main window could not be created")));
    EXPECT_FALSE(QFileInfo::exists(socket()));
}

} // namespace
