#pragma once

#include "common/scheduler.h"
#include "sync/app_user.h"
#include "sync/auth_client.h"

#include <functional>

namespace lumora {

class LocalSettings;

// The guest's id of this installation under "lumora_anonymous_user_id", created (and logged) on first
// use and reused forever.
QString storedAnonymousUserId(LocalSettings& settings);

// The limit of the start-up user lookup.
inline constexpr qint64 AUTH_TIMEOUT_MS = 2000;

// The result of a sign-in or sign-up through the session layer.
struct AccountResult {
    bool success = false;
    QString error;
    std::optional<AppUser> user = std::nullopt;
    bool isNewUser = false;
};

// The session layer between the backend's auth and the user state: establishes the user at start (the
// backend's answer within AUTH_TIMEOUT_MS, else the cached user), turns authentication events into user
// changes, signs in, up and out, and keeps the cached user under "lumora_auth_user" (never tokens).
class AccountSession {
public:
    using UserHandler = std::function<void(const AppUser& user, bool authenticated)>;

    struct Dependencies {
        AuthClient& auth;
        LocalSettings& settings;
        Scheduler& scheduler;
        std::function<QString()> anonymousId; // creates the id on first use
        std::function<void()> onSessionValidated = {}; // the connection monitor's reconnection reset
    };

    explicit AccountSession(Dependencies deps);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    bool isConfigured() const { return m_deps.auth.isConfigured(); }
    AuthClient& auth() { return m_deps.auth; }

    // Establishes the user once and reports it to done; later user changes reported by events go to
    // onUserChange.
    void initialize(UserHandler onUserChange, UserHandler done);
    void cleanupAuth();

    void signIn(const QString& email, const QString& password, std::function<void(const AccountResult&)> done);
    void signUp(const QString& email, const QString& password, const QString& name, std::function<void(const AccountResult&)> done);
    // Removes the cache and ends the session; an error of the backend only warns.
    void signOut(std::function<void()> done);

    AppUser guest();
    QString anonymousId() { return m_deps.anonymousId(); }
    bool isAnonymous(const QString& userId) { return userId == anonymousId(); }
    std::optional<AppUser> cachedUser() const;
    void cacheUser(const AppUser& user);
    void clearCachedUser();
    // The address that confirmation and recovery links lead back to.
    static QString redirectAddress() { return QStringLiteral("lumora://auth/callback"); }

private:
    void subscribe();
    void handleEvent(const QString& event, const std::optional<AuthSession>& session);
    void settleStart(const AuthResult* answer);
    QDateTime now() const;
    // Caches the user of a successful sign-in or sign-up.
    AccountResult accountResult(const AuthResult& result, bool isNewUser);

    Dependencies m_deps;
    UserHandler m_onUserChange;
    UserHandler m_startDone;
    std::function<void()> m_unsubscribe;
    TimerId m_startTimer = 0;
    bool m_starting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lumora
