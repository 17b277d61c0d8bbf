/*
 * Exercises the single-instance guard from the choice of runtime folder, through the framed
 * messages, to whole processes handing over their launch. The first guard to acquire the socket
 * path listens; a later one sends its working directory and arguments there and reports that it
 * handed over. Some tests keep both guards in this process to observe the signal, while others
 * start probe processes and read the lines they print. The fixture's temporary home keeps the
 * socket paths under a folder of the test's own.
 */
#include "shell/runtime_directory.h"
#include "shell/second_launch.h"
#include "shell/single_instance_guard.h"
#include "shell/single_instance_listener.h"

#include "probe_process.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::ProbeProcess;

namespace {

const QString BUNDLE = QStringLiteral("com.orvanta.lumora");

// Returns the permission bits alone, or -1 when the path cannot be examined. lstat() does not
// follow a symbolic link, so a link is reported as itself. Since -1 & 077 is 63, a missing file
// also fails a check that expects no group or other bits.
int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class SingleInstanceTest : public testing::Test {
protected:
    QString runtime() const { return home.file(QStringLiteral("runtime")); }
    QString socket() const { return runtime() + QStringLiteral("/com_orvanta_lumora_si.sock"); }

    test::TempHome home;
};

TEST(SingleInstanceSocket, IsNamedAfterTheBundleIdentifier)
{
    // Dots and hyphens both turn into underscores before the suffix is added, so org.my-app.x-y
    // becomes org_my_app_x_y_si.sock.
    EXPECT_EQ(SingleInstanceGuard::socketFileName(BUNDLE), "com_orvanta_lumora_si.sock");
    EXPECT_EQ(SingleInstanceGuard::socketFileName(QStringLiteral("org.my-app.x-y")), "org_my_app_x_y_si.sock");
}

TEST_F(SingleInstanceTest, TheSocketLivesInThePerUserRuntimeFolder)
{
    EXPECT_EQ(SingleInstanceGuard::defaultSocketPath(BUNDLE), socket());
}

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderAPrivateOneIsMade)
{
    // The base folder is passed in explicitly, so the fallback is created under the temporary home
    // instead of the system's shared temporary folder.
    const QString base = home.file(QStringLiteral("tmp"));
    QDir().mkpath(base);
    // The user id is part of the name, which keeps the fallbacks of different users apart under
    // one base folder.
    const QString fallback = base + QStringLiteral("/lumora-%1").arg(::getuid());

    qunsetenv("XDG_RUNTIME_DIR");
    RuntimeDirectory dir = userRuntimeDirectory(base);
    EXPECT_EQ(dir.path, fallback);
    EXPECT_TRUE(dir.warning.isEmpty());
    EXPECT_EQ(modeOf(fallback), 0700);

    // A runtime folder others can enter is passed over, with a warning.
    const QString open = home.file(QStringLiteral("open-runtime"));
    // The mode is set by chmod() after creation because the mode mkpath() gives depends on the
    // process umask. With 0755 the group and others can list and enter the folder, which is enough
    // for it to be passed over.
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", open.toUtf8());
    dir = userRuntimeDirectory(base);
    EXPECT_EQ(dir.path, fallback);
    EXPECT_TRUE(dir.warning.contains(QLatin1String("open to other users"))) << dir.warning.toStdString();

    // Our own fallback left open is closed again.
    ::chmod(QFile::encodeName(fallback).constData(), 0755);
    EXPECT_EQ(userRuntimeDirectory(base).path, fallback);
    EXPECT_EQ(modeOf(fallback), 0700);
}

// The fallback path is predictable, so whatever already stands there has to be a real folder owned
// by this user. Two impostors are tried in turn at the same path, a symbolic link and a folder of
// another owner, and each must give an error instead of a path to use.
TEST_F(SingleInstanceTest, AFallbackThatIsNotOurOwnFolderIsRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString base = home.file(QStringLiteral("tmp"));
    QDir().mkpath(base);
    const QString fallback = base + QStringLiteral("/lumora-%1").arg(::getuid());

    QDir().mkpath(home.file(QStringLiteral("elsewhere")));
    // The link leads to a perfectly usable folder, so a check that followed links would accept it.
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("elsewhere")), fallback));
    RuntimeDirectory dir = userRuntimeDirectory(base);
    EXPECT_FALSE(dir.ok());
    EXPECT_TRUE(dir.error.contains(QLatin1String("not a folder"))) << dir.error.toStdString();

    // This removes the link itself and leaves its target, freeing the path for a real folder.
    QFile::remove(fallback);
    QDir().mkpath(fallback);
    if (::getuid() == 0) { // only the superuser can hand a folder to someone else
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
        dir = userRuntimeDirectory(base);
        EXPECT_FALSE(dir.ok());
        EXPECT_TRUE(dir.error.contains(QLatin1String("another user"))) << dir.error.toStdString();
    }
}

TEST(SecondLaunchFrames, SurviveAnySplitAndRejectOversizedOrMalformedPayloads)
{
    const SecondLaunch launch{QStringLiteral("/home/ada/scripts"), {QStringLiteral("lumora"), QStringLiteral("Åct one.fountain")}};
    // Two frames of different kinds lie back to back in one stream, so the reader has to find the
    // boundary between them by itself.
    const QByteArray stream = encodeLaunchFrame(launch) + encodeAcknowledgementFrame();
    FrameReader reader;
    QList<QByteArray> payloads;
    // Feeding single bytes covers every possible split point. The inner loop drains the reader
    // after each byte, and nothing may come out until a frame is complete.
    for (char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (std::optional<QByteArray> p = reader.next())
            payloads.append(*p);
    }
    ASSERT_EQ(payloads.size(), 2);
    QString error;
    EXPECT_EQ(parseLaunchPayload(payloads[0], &error), launch);
    EXPECT_TRUE(isAcknowledgementPayload(payloads[1]));
    EXPECT_FALSE(isAcknowledgementPayload(payloads[0]));

    FrameReader oversized;
    oversized.append(QByteArray::fromHex("00200000") + QByteArray(16, 'x'));
    // An empty result alone would also fit a frame that is still incomplete, so failed() has to
    // tell the two apart.
    EXPECT_FALSE(oversized.next());
    EXPECT_TRUE(oversized.failed());

    // In order: text that is not JSON, a root that is not an object, a missing cwd, args that is
    // no array, an args entry that is no string, and a cwd that is no string.
    const char* malformed[] = {"not json", "[]", R"({"args": []})", R"({"cwd": "/", "args": "a"})",
                               R"({"cwd": "/", "args": ["a", 3]})", R"({"cwd": 1, "args": []})"};
    for (const char* payload : malformed) {
        // Clearing the text first makes each payload produce its own error rather than pass on the
        // previous one's.
        error.clear();
        EXPECT_FALSE(parseLaunchPayload(payload, &error)) << payload;
        EXPECT_FALSE(error.isEmpty()) << payload;
    }
}

TEST_F(SingleInstanceTest, ALaterLaunchInTheSameSessionIsDeliveredOnTheMainThread)
{
    SingleInstanceGuard first(SingleInstanceGuard::defaultSocketPath(BUNDLE));
    ASSERT_EQ(first.acquire({QStringLiteral("/"), {QStringLiteral("lumora")}}), SingleInstanceGuard::Outcome::Listening);
    EXPECT_TRUE(QFileInfo(socket()).exists());
    QThread* deliveredOn = nullptr;
    QObject::connect(&first, &SingleInstanceGuard::secondLaunch, &first, [&] { deliveredOn = QThread::currentThread(); });
    QSignalSpy delivered(&first, &SingleInstanceGuard::secondLaunch);

    const SecondLaunch launch{home.path(), {QStringLiteral("lumora"), QStringLiteral("--x")}};
    SingleInstanceGuard second(SingleInstanceGuard::defaultSocketPath(BUNDLE));
    EXPECT_EQ(second.acquire(launch), SingleInstanceGuard::Outcome::HandedOver);
    EXPECT_FALSE(second.isListening());
    // The signal may already have arrived while the second guard was acquiring. Waiting only when
    // the count is still 0 avoids waiting for another emission that will not come.
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(5000));
    EXPECT_EQ(delivered.at(0).at(0).value<SecondLaunch>(), launch);
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    first.stop();
    EXPECT_FALSE(QFileInfo(socket()).exists()) << "the socket file goes with the guard";
}

TEST_F(SingleInstanceTest, ASecondProcessHandsItsDirectoryAndArgumentsToTheFirstAndExits)
{
    ProbeProcess first({QStringLiteral("guard")});
    EXPECT_EQ(first.waitForLine(QStringLiteral("socket ")), socket());
    ASSERT_EQ(first.waitForLine(QStringLiteral("outcome ")), "listening");
    EXPECT_TRUE(QFileInfo(socket()).exists());
    // The mask 077 keeps the group and other bits, so 0600 and 0700 would both pass.
    EXPECT_EQ(modeOf(socket()) & 077, 0) << "nobody else may connect";

    const QString cwd = home.file(QStringLiteral("data"));
    // A space and a non-ASCII letter in the arguments show that they travel as separate, correctly
    // encoded strings and not as one joined command line.
    ProbeProcess second({QStringLiteral("guard"), QStringLiteral("Act One.fountain"), QStringLiteral("--é")}, cwd);
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(second.allLines().contains(QStringLiteral("outcome handed-over")));

    const std::optional<QString> received = first.waitForLine(QStringLiteral("launch "));
    ASSERT_TRUE(received);
    const QJsonObject launch = QJsonDocument::fromJson(received->toUtf8()).object();
    EXPECT_EQ(launch.value(QStringLiteral("cwd")).toString(), cwd);
    EXPECT_EQ(launch.value(QStringLiteral("args")).toArray(),
              QJsonArray({QStringLiteral("guard"), QStringLiteral("Act One.fountain"), QStringLiteral("--é")}));
    EXPECT_TRUE(launch.value(QStringLiteral("mainThread")).toBool());

    // This probe is a second launch as well: it hands over its arguments and exits, and the
    // quit-probe argument among them is what makes the first probe end.
    ProbeProcess stop({QStringLiteral("guard"), QStringLiteral("quit-probe")});
    EXPECT_EQ(stop.waitForExit(), 0);
    EXPECT_EQ(first.waitForExit(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket())) << "the socket file is removed at exit";
    // Hidden entries are listed too, so any helper file left beside the socket would show up here.
    EXPECT_EQ(QDir(runtime()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashedCopyIsReplaced)
{
    {
        ProbeProcess crashed({QStringLiteral("guard")});
        ASSERT_EQ(crashed.waitForLine(QStringLiteral("outcome ")), "listening");
        crashed.kill();
    }
    ASSERT_TRUE(QFileInfo(socket()).exists()) << "a killed copy leaves its socket file behind";

    // The leftover file has no listener behind it, so the next copy must end up listening itself.
    // The launch after it proves that the new socket really accepts connections.
    ProbeProcess next({QStringLiteral("guard")});
    ASSERT_EQ(next.waitForLine(QStringLiteral("outcome ")), "listening");
    ProbeProcess second({QStringLiteral("guard"), QStringLiteral("after-crash")});
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(next.waitForLine(QStringLiteral("launch ")).value_or(QString()).contains(QLatin1String("after-crash")));
}

TEST_F(SingleInstanceTest, PeersThatStallOrSendGarbageHoldUpNobody)
{
    ProbeProcess first({QStringLiteral("guard")});
    ASSERT_EQ(first.waitForLine(QStringLiteral("outcome ")), "listening");

    // Three bad peers connect before the real second launch: one never writes, one announces a
    // frame and sends no payload, and one sends a complete frame whose payload is not JSON. The
    // real launch must still be served while the silent peer is waiting.
    QLocalSocket silent, oversized, garbled;
    for (QLocalSocket* s : {&silent, &oversized, &garbled}) {
        s->connectToServer(socket());
        ASSERT_TRUE(s->waitForConnected(5000));
    }
    oversized.write(QByteArray::fromHex("7fffffff"));
    // The framing is valid here, so the bytes get through the frame reader and are turned down
    // only when the payload is parsed.
    garbled.write(encodeFrame(QByteArrayLiteral("{not json")));
    oversized.waitForBytesWritten(5000);
    garbled.waitForBytesWritten(5000);

    ProbeProcess second({QStringLiteral("guard"), QStringLiteral("still-served")});
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(second.allLines().contains(QStringLiteral("outcome handed-over")));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("launch ")).value_or(QString()).contains(QLatin1String("still-served")));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("[Shell] Ignored a malformed second launch")));

    // The stalled peer is dropped after the handshake time-out rather than kept forever.
    EXPECT_TRUE(silent.state() == QLocalSocket::UnconnectedState
                || silent.waitForDisconnected(2 * SingleInstanceListener::HANDSHAKE_TIMEOUT_MS));
}

TEST_F(SingleInstanceTest, AnUnusableSocketPathMeansStartingWithoutTheGuard)
{
    QDir().mkpath(socket()); // a folder where the socket should be: neither connectable nor removable
    ProbeProcess probe({QStringLiteral("guard")});
    EXPECT_EQ(probe.waitForLine(QStringLiteral("outcome ")), "not-listening");
    EXPECT_TRUE(probe.waitForLine(QStringLiteral("[Shell] Starting without the single-instance guard")));
    // Failing to listen is not fatal: the probe still finishes with exit code 0.
    EXPECT_EQ(probe.waitForExit(), 0);
}

} // namespace
