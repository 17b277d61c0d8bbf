#pragma once

#include "sync/backend_client.h"
#include "sync/secret_store.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>

namespace lumora {

// An open session of the backend: the tokens and the user they belong to. Never logged.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAtMs = 0; // on the program's clock
    nlohmann::json user;    // the backend user as the session's answer gave it
};

// What a sign-in, sign-up or user call gives back.
struct AuthResult {
    bool success = false;
    QString error;
    bool unreachable = false; // no answer came (network, time-out)
    std::optional<nlohmann::json> user = std::nullopt;
    std::optional<AuthSession> session = std::nullopt;
};

// The authentication events: "SIGNED_IN", "SIGNED_OUT", "TOKEN_REFRESHED", "USER_UPDATED",
// "PASSWORD_RECOVERY".
using AuthEventHandler = std::function<void(const QString& event, const std::optional<AuthSession>& session)>;

// The auth side of the backend client: e-mail and password sign-up and sign-in, the user, sign-out,
// recovery, and the session itself. The session is kept in the secret store (never in a clear file) and
// refreshed shortly before its access token expires. UI thread only.
class AuthClient : public QObject {
    Q_OBJECT
public:
    // How long before expiry the access token is renewed.
    static constexpr qint64 kRefreshMarginMs = 60'000;

    AuthClient(BackendClient& backend, SecretStore& secrets, QObject* parent = nullptr);

    BackendClient& backend() { return m_backend; }
    bool isConfigured() const { return m_backend.isConfigured(); }
    const std::optional<AuthSession>& session() const { return m_session; }

    // Reads the stored session once (later calls answer at once).
    void restoreSession(std::function<void()> done);
    // The user of the current session: renews an expired access token first. No session, or an answer
    // that it is not valid, gives success false with `unreachable` false.
    void getUser(qint64 timeoutMs, std::function<void(const AuthResult&)> done);
    void signUp(const QString& email, const QString& password, const nlohmann::json& metadata,
                const QString& redirectTo, std::function<void(const AuthResult&)> done);
    void signInWithPassword(const QString& email, const QString& password, std::function<void(const AuthResult&)> done);
    // Ends the session at the backend and here; the local end happens whatever the backend says.
    void signOut(std::function<void(const QString& error)> done);
    // PUT /user with any of email, password, data.
    void updateUser(const nlohmann::json& changes, qint64 timeoutMs, std::function<void(const AuthResult&)> done);
    void refreshSession(std::function<void(const AuthResult&)> done);
    void resetPasswordForEmail(const QString& email, const QString& redirectTo, std::function<void(const AuthResult&)> done);
    void resendConfirmation(const QString& email, const QString& redirectTo, std::function<void(const AuthResult&)> done);
    // Takes the session carried in a callback address's fragment (access_token, refresh_token,
    // expires_in, type), checks it with the backend and reports SIGNED_IN or PASSWORD_RECOVERY.
    void setSessionFromUrl(const QUrl& url, std::function<void(const AuthResult&)> done);

    // Runs done once every session write handed to the secret store has finished (at once when none
    // is pending): a command-line run must not end before the keychain has the tokens.
    void afterPendingWrites(std::function<void()> done);

    // Subscribes to the events; the returned function unsubscribes.
    std::function<void()> onAuthStateChange(AuthEventHandler handler);

    // Where the session of a backend is kept in the secret store, and in what form.
    static QString sessionKeyFor(const QString& backendUrl) { return QStringLiteral("session ") + backendUrl; }
    static QString storedForm(const AuthSession& session);

    // A session answer of the backend, checked: nullopt when tokens or user are missing.
    std::optional<AuthSession> sessionFromAnswer(const nlohmann::json& body) const;

private:
    void adoptSession(const AuthSession& session, const QString& event);
    void dropSession(bool announce);
    void persist();
    void scheduleRefresh();
    void autoRefresh();
    void emitEvent(const QString& event);
    QString storageKey() const { return sessionKeyFor(m_backend.settings().url); }
    void fetchUser(qint64 timeoutMs, std::function<void(const AuthResult&)> done);

    BackendClient& m_backend;
    SecretStore& m_secrets;
    std::optional<AuthSession> m_session;
    bool m_restored = false;
    TimerId m_refreshTimer = 0;
    std::map<int, AuthEventHandler> m_handlers;
    int m_nextHandler = 1;
    int m_pendingWrites = 0;
    std::vector<std::function<void()>> m_afterWrites;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lumora
