/*
 * Carries out profile changes as chains of asynchronous backend calls that end in the caller's
 * `done`. A change first checks signedIn() and, for password and e-mail, the input; a failed check
 * answers at once, without a request. The change then goes through AuthClient::updateUser. A
 * profile update also patches the `profiles` row, and both profile and e-mail changes finish by
 * reading the user back into the session cache and the user store. Failed auth calls pass through
 * failureOf(), which picks between the backend's message and a generic code.
 */
#include "sync/profile_service.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "sync/account_session.h"
#include "sync/user_store.h"

#include <QDateTime>
#include <QRegularExpression>

namespace lumora {

namespace {
const QString kAuth = QStringLiteral("Auth");
constexpr int kMinPassword = 8;

// A missing object, a missing name and a value that is not a string all give an empty string,
// which refreshCurrentUser() takes as "not given".
QString metadataText(const nlohmann::json& user, const char* name)
{
    // contains() comes before the index because operator[] on a const json must not be asked for a
    // missing key.
    if (!user.is_object() || !user.contains("user_metadata") || !user["user_metadata"].is_object())
        return {};
    const auto& metadata = user["user_metadata"];
    const auto it = metadata.find(name);
    return it != metadata.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString textOf(const nlohmann::json& object, const char* name)
{
    const auto it = object.is_object() ? object.find(name) : object.end();
    return object.is_object() && it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                        : QString();
}

// An empty error means success, so callbacks pass QString() for a change that went through.
void answer(const ProfileService::Done& done, const QString& error)
{
    done(ProfileResult{error.isEmpty(), error});
}
} // namespace

ProfileService::ProfileService(AuthClient& auth, UserStore& users, AccountSession& session,
                               std::function<void()> requestConnectionCheck)
    : m_auth(auth), m_users(users), m_session(session), m_requestConnectionCheck(std::move(requestConnectionCheck))
{
}

std::optional<QString> ProfileService::validatePasswordStrength(const QString& password)
{
    // size() counts UTF-16 units: 7 are refused, 8 pass.
    if (password.size() < kMinPassword)
        return PROFILE_ERRORS::WEAK_PASSWORD;
    return std::nullopt;
}

bool ProfileService::isValidEmail(const QString& email)
{
    // Needs one "@" with something before it and, after it, a dot with something on both sides; a
    // second "@" or a domain without a dot fails. Static, so the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return pattern.match(email).hasMatch();
}

QString ProfileService::errorText(const QString& error)
{
    static const QStringList codes = {PROFILE_ERRORS::NETWORK_ERROR,   PROFILE_ERRORS::INVALID_PASSWORD,
                                      PROFILE_ERRORS::WEAK_PASSWORD,   PROFILE_ERRORS::PASSWORD_MISMATCH,
                                      PROFILE_ERRORS::EMAIL_IN_USE,    PROFILE_ERRORS::INVALID_EMAIL,
                                      PROFILE_ERRORS::UPDATE_FAILED,   PROFILE_ERRORS::NOT_AUTHENTICATED};
    return codes.contains(error) ? i18n::text(QStringLiteral("settings.profile.errors"), error) : error;
}

// Three sources have to agree: the user store has an authenticated current user, that user's id is
// not an anonymous one, and the auth client holds a session. A guest fails here even when a
// current user exists.
bool ProfileService::signedIn() const
{
    const UserState& state = m_users.state();
    return state.isAuthenticated && state.currentUser && !m_session.isAnonymous(state.currentUser->id) &&
           m_auth.session().has_value();
}

// Has effects besides its result: an unreachable backend is logged under `operation` and triggers
// the connection check, so call it once per failure. A refusal without a message becomes
// updateFailed, since an empty error would read as success in answer().
QString ProfileService::failureOf(const AuthResult& result, const char* operation)
{
    if (!result.unreachable)
        return result.error.isEmpty() ? PROFILE_ERRORS::UPDATE_FAILED : result.error;
    log::error(kAuth, QStringLiteral("Profile operation %1 failed: ").arg(QString::fromLatin1(operation)) + result.error);
    // The callback defaults to empty, and calling an empty std::function throws.
    if (m_requestConnectionCheck)
        m_requestConnectionCheck();
    return PROFILE_ERRORS::UPDATE_FAILED;
}

// Makes up to three requests in a row: the metadata, the table row, then the user read back. Each
// has its own 5000 ms limit, so `done` may come after about 15 seconds. After the sign-in check,
// only a failure of the first request is reported as an error.
void ProfileService::updateUserProfile(const nlohmann::json& data, Done done)
{
    if (!signedIn())
        return answer(done, PROFILE_ERRORS::NOT_AUTHENTICATED);
    m_auth.updateUser({{"data", data}}, REQUEST_TIMEOUT_MS, [this, data, done = std::move(done)](const AuthResult& result) {
        if (!result.success)
            return answer(done, failureOf(result, "update-profile"));
        patchProfileRow(*result.user, data, [this, data, done] { refreshCurrentUser(data, QString(), done); });
    });
}

void ProfileService::patchProfileRow(const nlohmann::json& user, const nlohmann::json& data, std::function<void()> then)
{
    // `updated_at` is sent even when `data` holds neither field, and other keys are not copied:
    // {"name": "A", "theme": "dark"} gives a row with `updated_at` and `name`.
    nlohmann::json row{{"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
    for (const char* field : {"name", "avatar_url"})
        if (data.is_object() && data.contains(field))
            row[field] = data[field];
    BackendRequest request;
    request.method = "PATCH";
    // Percent-encoding keeps a character such as "&" in the id from ending the filter value.
    request.path = QStringLiteral("/rest/v1/profiles?id=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(textOf(user, "id")));
    request.body = row;
    request.bearer = m_auth.session() ? m_auth.session()->accessToken : QString();
    request.timeoutMs = REQUEST_TIMEOUT_MS;
    m_auth.backend().send(request, &m_auth, [then = std::move(then)](const BackendReply& reply) {
        // The metadata change already stands at this point, so a failed row does not turn the
        // operation into a failure.
        if (!reply.ok())
            log::warn(kAuth, QStringLiteral("Error updating profile table: ") + reply.error);
        then();
    });
}

void ProfileService::getProfile(const QString& userId, std::function<void(const std::optional<nlohmann::json>&)> done)
{
    BackendRequest request;
    request.path = QStringLiteral("/rest/v1/profiles?id=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(userId));
    request.bearer = m_auth.session() ? m_auth.session()->accessToken : QString();
    request.timeoutMs = REQUEST_TIMEOUT_MS;
    m_auth.backend().send(request, &m_auth, [done = std::move(done)](const BackendReply& reply) {
        if (!reply.ok() || !reply.body.is_array()) {
            log::warn(kAuth, QStringLiteral("Error getting profile: ") +
                                 (reply.ok() ? QStringLiteral("the answer is not a list of rows") : reply.error));
            return done(std::nullopt);
        }
        // An empty list is a valid answer for a user without a row: the caller gets nothing, as on
        // failure, but no warning is logged.
        done(reply.body.empty() || !reply.body[0].is_object() ? std::nullopt : std::optional<nlohmann::json>(reply.body[0]));
    });
}

// Overlays what the backend now reports on a copy of the current user and stores the result. The
// change before it has already succeeded, so the answer is success even when this read fails.
void ProfileService::refreshCurrentUser(const nlohmann::json& data, const QString& email, Done done)
{
    m_auth.getUser(REQUEST_TIMEOUT_MS, [this, data, email, done = std::move(done)](const AuthResult& result) {
        // Read when the answer arrives, not when the request is sent: if there is no current user
        // by then, nothing is stored.
        const std::optional<AppUser> old = m_users.state().currentUser;
        if (result.success && result.user && old) {
            AppUser user = *old;
            const QString backendEmail = textOf(*result.user, "email");
            // The address just requested wins over the one the backend reports; the old one stays
            // when both are empty.
            user.email = !email.isEmpty() ? email : (backendEmail.isEmpty() ? old->email : backendEmail);
            const QString metaName = metadataText(*result.user, "name");
            const QString givenName = textOf(data, "name");
            // Metadata first, then the name just sent, then the old name, so an incomplete answer
            // does not blank it.
            user.name = !metaName.isEmpty() ? metaName : (!givenName.isEmpty() ? givenName : old->name);
            const QString avatar = metadataText(*result.user, "avatar_url");
            if (!avatar.isEmpty())
                user.avatarUrl = avatar;
            user.updatedAt = QDateTime::currentDateTimeUtc();
            m_session.cacheUser(user);
            m_users.setCurrentUser(user, true);
        } else if (!result.success) {
            // Called for its log entry and connection check; the returned text is dropped.
            failureOf(result, "get-current-user");
        }
        answer(done, QString());
    });
}

void ProfileService::changePassword(const QString& password, const QString& confirmation, Done done)
{
    if (!signedIn())
        return answer(done, PROFILE_ERRORS::NOT_AUTHENTICATED);
    // Strength comes before equality: a 5-character password with a different confirmation reports
    // weakPassword, not passwordMismatch.
    if (const std::optional<QString> weak = validatePasswordStrength(password))
        return answer(done, *weak);
    if (password != confirmation)
        return answer(done, PROFILE_ERRORS::PASSWORD_MISMATCH);
    m_auth.updateUser({{"password", password.toStdString()}}, REQUEST_TIMEOUT_MS,
                      [this, done = std::move(done)](const AuthResult& result) {
                          answer(done, result.success ? QString() : failureOf(result, "change-password"));
                      });
}

void ProfileService::changeEmail(const QString& email, Done done)
{
    if (!signedIn())
        return answer(done, PROFILE_ERRORS::NOT_AUTHENTICATED);
    if (!isValidEmail(email))
        return answer(done, PROFILE_ERRORS::INVALID_EMAIL);
    m_auth.updateUser({{"email", email.toStdString()}}, REQUEST_TIMEOUT_MS,
                      [this, email, done = std::move(done)](const AuthResult& result) {
                          if (!result.success)
                              return answer(done, failureOf(result, "change-email"));
                          // The empty object means that no name was sent, so the name comes from
                          // the metadata or the old user.
                          refreshCurrentUser(nlohmann::json::object(), email, done);
                      });
}

} // namespace lumora
