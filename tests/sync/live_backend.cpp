/*
 * Supplies the sync tests with backends that work, hang or refuse, a way to run lumora-cli, and an
 * account harness on virtual time. The backends are handed out as BackendSettings, so a test
 * changes the kind of fault by changing the settings it passes on.
 */
#include "live_backend.h"

#include "backend_env.h"

#include <QProcess>
#include <QTest>

namespace lumora::test {

BackendSettings liveBackend()
{
    const auto& config = backend::backend();
    return BackendSettings{QString::fromStdString(config.url), QString::fromStdString(config.key)};
}

BackendSettings backendOnPort(int port)
{
    // Keeps the fixture's key, since just the port differs.
    return BackendSettings{QStringLiteral("http://127.0.0.1:%1").arg(port), liveBackend().key};
}

SilentServer::SilentServer()
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // The sockets are accepted and kept but never read or written, so a client connects and
        // then waits. The server stays their parent and deletes them with itself.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            m_clients.push_back(socket);
    });
}

BackendSettings SilentServer::settings() const
{
    return BackendSettings{QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()), QStringLiteral("sb_publishable_test")};
}

BackendSettings refusingBackend()
{
    // Listening makes the system pick a free port, and closing leaves that port with no listener,
    // so connections to it are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return BackendSettings{QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("sb_publishable_test")};
}

CliRun runCli(const QStringList& args, const QByteArray& input, const BackendSettings& backend, const QString& home)
{
    QProcess process;
    // The child inherits the test's environment, with the data folder and backend replaced for
    // this run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMORA_HOME"), home);
    env.insert(QStringLiteral("LUMORA_BACKEND_URL"), backend.url);
    env.insert(QStringLiteral("LUMORA_BACKEND_KEY"), backend.key);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUMORA_CLI), args);
    process.write(input);
    // Ends standard input after the written bytes, so a command that reads to the end does not
    // wait for more.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return CliRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                  QString::fromUtf8(process.readAllStandardError())};
}

bool waitUntil(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 20000);
}

// Passing in a store lets a second harness find the session of the first, as after a restart. The
// lambda reads anonymousId at the time of the call, so a test can change it later.
AccountHarness::AccountHarness(const BackendSettings& settingsOfBackend, std::shared_ptr<MemorySecretStore> store)
    : secrets(store ? std::move(store) : std::make_shared<MemorySecretStore>()),
      backend(settingsOfBackend, scheduler),
      auth(backend, *secrets),
      session(AccountSession::Dependencies{auth, settings, scheduler, [this] { return anonymousId; }})
{
}

void AccountHarness::storeSession(const QString& accessToken, const QString& refreshToken, qint64 expiresAtMs,
                                  const nlohmann::json& user)
{
    // The key is derived from the backend's URL, so the session is found under these same
    // settings.
    secrets->write(AuthClient::sessionKeyFor(backend.settings().url),
                   AuthClient::storedForm(AuthSession{accessToken, refreshToken, expiresAtMs, user}), nullptr);
}

void AccountHarness::storeCachedUser(const AppUser& user)
{
    session.cacheUser(user);
}

std::optional<QString> AccountHarness::storedSession()
{
    // The handler fills a local variable, so this relies on the memory store calling it before
    // read returns.
    std::optional<QString> value;
    secrets->read(AuthClient::sessionKeyFor(backend.settings().url),
                  [&](bool, const std::optional<QString>& v) { value = v; });
    return value;
}

} // namespace lumora::test
