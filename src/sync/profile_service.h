#pragma once

#include "sync/auth_client.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumora {

class AccountSession;
class UserStore;

// The codes a profile operation fails with; each is shown as the text "settings.profile.errors.<code>".
namespace PROFILE_ERRORS {
inline const QString NETWORK_ERROR = QStringLiteral("networkError");
inline const QString INVALID_PASSWORD = QStringLiteral("invalidPassword");
inline const QString WEAK_PASSWORD = QStringLiteral("weakPassword");
inline const QString PASSWORD_MISMATCH = QStringLiteral("passwordMismatch");
inline const QString EMAIL_IN_USE = QStringLiteral("emailInUse");
inline const QString INVALID_EMAIL = QStringLiteral("invalidEmail");
inline const QString UPDATE_FAILED = QStringLiteral("updateFailed");
inline const QString NOT_AUTHENTICATED = QStringLiteral("notAuthenticated");
} // namespace PROFILE_ERRORS

// The limit of every profile call.
inline constexpr qint64 REQUEST_TIMEOUT_MS = 5000;

struct ProfileResult {
    bool success = false;
    QString error; // a PROFILE_ERRORS code or the backend's message
};

// Name, password and e-mail changes of the signed-in account, checked before anything is sent. A call
// that fails to answer within REQUEST_TIMEOUT_MS reports updateFailed and asks for a connection check.
class ProfileService {
public:
    using Done = std::function<void(const ProfileResult&)>;

    ProfileService(AuthClient& auth, UserStore& users, AccountSession& session,
                   std::function<void()> requestConnectionCheck = {});

    void updateUserProfile(const nlohmann::json& data, Done done);
    void changePassword(const QString& password, const QString& confirmation, Done done);
    void changeEmail(const QString& email, Done done);
    // weakPassword below 8 characters, else nothing.
    static std::optional<QString> validatePasswordStrength(const QString& password);
    // The `profiles` row of a user, or nothing (logged) when it cannot be read.
    void getProfile(const QString& userId, std::function<void(const std::optional<nlohmann::json>&)> done);
    static bool isValidEmail(const QString& email);
    // The text of an error: a code's own text, anything else as it is.
    static QString errorText(const QString& error);

private:
    bool signedIn() const;
    // updateFailed after logging, with a connection check; the backend's message otherwise.
    QString failureOf(const AuthResult& result, const char* operation);
    // The `profiles` row follows the metadata; a failure only logs, and `then` runs either way.
    void patchProfileRow(const nlohmann::json& user, const nlohmann::json& data, std::function<void()> then);
    // get-current-user, then the new app user set as current and cached.
    void refreshCurrentUser(const nlohmann::json& data, const QString& email, Done done);

    AuthClient& m_auth;
    UserStore& m_users;
    AccountSession& m_session;
    std::function<void()> m_requestConnectionCheck;
};

} // namespace lumora
