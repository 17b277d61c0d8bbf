#pragma once

#include "common/scheduler.h"
#include "kit/local_settings.h"
#include "support/temp_home.h"
#include "sync/account_session.h"
#include "sync/auth_client.h"
#include "sync/backend_client.h"
#include "sync/secret_store.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace lumora::test {

// The development backend the CTest fixture started, as the program's settings.
BackendSettings liveBackend();
// A devserver of the fixture's database on another port (see DevserverProcess).
BackendSettings backendOnPort(int port);

// Accepts connections and never answers: the backend that hangs.
class SilentServer {
public:
    SilentServer();
    BackendSettings settings() const;

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_clients;
};

// A keychain that never answers, as on a machine without a secret service.
class UnavailableKeychain final : public SecretStore {
public:
    void read(const QString&, ReadHandler handler) override { handler(false, std::nullopt); }
    void write(const QString&, const QString&, DoneHandler handler) override { handler(false); }
    void remove(const QString&, DoneHandler handler) override { handler(false); }
};

// A loopback port where nothing listens: the backend that refuses.
BackendSettings refusingBackend();

// One run of lumora-cli on a data folder and a backend, with its exit status and output.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};
CliRun runCli(const QStringList& args, const QByteArray& input, const BackendSettings& backend, const QString& home);

// Runs the event loop until done() holds (at most 20 s of wall time); network answers arrive that way.
bool waitUntil(const std::function<bool()>& done);

// The account machinery of one installation on virtual time: its own data folder, settings, secret
// store and backend.
struct AccountHarness {
    explicit AccountHarness(const BackendSettings& backend, std::shared_ptr<MemorySecretStore> secrets = nullptr);

    // Stores a session for this backend as an earlier run would have left it.
    void storeSession(const QString& accessToken, const QString& refreshToken, qint64 expiresAtMs,
                      const nlohmann::json& user);
    void storeCachedUser(const AppUser& user);
    std::optional<QString> storedSession();

    TempHome home;
    ManualScheduler scheduler;
    LocalSettings settings{home.path()};
    std::shared_ptr<MemorySecretStore> secrets;
    BackendClient backend;
    AuthClient auth;
    QString anonymousId = QStringLiteral("user-0a1b2c3d-4e5");
    AccountSession session;
};

} // namespace lumora::test
