/*
 * Holds the account's one session, talks to the backend's /auth/v1 addresses and keeps the session
 * renewed and stored. A session enters through adoptSession() or, from the secret store, through
 * restoreSession(), and leaves through dropSession(). Adopting and dropping both write to the
 * store and reset the single renewal timer. Each request answers its caller with an AuthResult;
 * subscribers hear of a change through emitEvent(), which runs before that answer. getUser()
 * restores the stored session by itself, whereas refreshSession(), updateUser() and signOut() work
 * with the session already in memory.
 */
#include "sync/auth_client.h"

#include "common/json_depth.h"
#include "common/log.h"

#include <QUrlQuery>

namespace lumora {

namespace {
const QString kAuth = QStringLiteral("Auth");
constexpr qint64 kAuthTimeoutMs = 10000;
constexpr qint64 kRetryRefreshMs = 30000;

QString stringOf(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The least a user must have: a JSON object with a non-empty text id. Each user stored in
// m_session has passed this test.
bool isUserObject(const nlohmann::json& user)
{
    return user.is_object() && !stringOf(user, "id").isEmpty();
}

// Leaves success at its default and passes unreachable on, so that callers can tell being offline
// from being refused.
AuthResult failure(const BackendReply& reply)
{
    AuthResult result;
    result.error = reply.error;
    result.unreachable = reply.unreachable;
    return result;
}

BackendRequest authRequest(QByteArray method, QString path, std::optional<nlohmann::json> body, QString bearer = {},
                           qint64 timeoutMs = kAuthTimeoutMs)
{
    BackendRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearer = std::move(bearer);
    request.timeoutMs = timeoutMs;
    return request;
}

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

AuthClient::AuthClient(BackendClient& backend, SecretStore& secrets, QObject* parent)
    : QObject(parent), m_backend(backend), m_secrets(secrets)
{
}

// The key names the backend: switching the development backend must not send one backend's tokens to
// another.
QString AuthClient::storedForm(const AuthSession& session)
{
    // The expiry is stored as a point in time, not as a lifetime, so it still holds after a
    // restart.
    const nlohmann::json stored{{"access_token", session.accessToken.toStdString()},
                                {"refresh_token", session.refreshToken.toStdString()},
                                {"expires_at_ms", session.expiresAtMs},
                                {"user", session.user}};
    return QString::fromStdString(stored.dump());
}

// Gives a session only if both tokens and a usable user are present, so callers never adopt half
// of one.
std::optional<AuthSession> AuthClient::sessionFromAnswer(const nlohmann::json& body) const
{
    AuthSession session;
    session.accessToken = stringOf(body, "access_token");
    session.refreshToken = stringOf(body, "refresh_token");
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || !body.contains("user") ||
        !isUserObject(body["user"]))
        return std::nullopt;
    // An hour is assumed when the answer names no whole number. The clamp to between one second
    // and 365 days keeps the product below small; 3600 received at time 1,000,000 gives an expiry
    // of 4,600,000.
    qint64 expiresIn = 3600;
    if (body.contains("expires_in") && body["expires_in"].is_number_integer())
        expiresIn = std::clamp<qint64>(body["expires_in"].get<qint64>(), 1, 365LL * 24 * 3600);
    session.expiresAtMs = m_backend.scheduler().nowMs() + expiresIn * 1000;
    session.user = body["user"];
    return session;
}

// Calls done in every case while the client lives, whether or not a session was found. After the
// first completed read, later calls answer at once without touching the store.
void AuthClient::restoreSession(std::function<void()> done)
{
    if (m_restored || !isConfigured()) {
        m_restored = true;
        return done();
    }
    std::weak_ptr<bool> alive = m_alive;
    m_secrets.read(storageKey(), [this, alive, done = std::move(done)](bool, const std::optional<QString>& value) {
        if (alive.expired())
            return;
        m_restored = true;
        // A sign-in may finish while the store is being read; its newer session must not be
        // overwritten by the stored one.
        if (value && !m_session) {
            const std::string bytes = value->toStdString();
            // Text that nests too deeply is replaced by null, which the checks below read as no
            // session.
            const nlohmann::json stored =
                jsonNestsDeeperThan(bytes, 16) ? nlohmann::json() : nlohmann::json::parse(bytes, nullptr, false);
            // The expiry starts at 0, so a stored session without a readable expiry counts as
            // expired and is renewed at the first chance.
            AuthSession session{stringOf(stored, "access_token"), stringOf(stored, "refresh_token"), 0,
                                stored.is_object() && stored.contains("user") ? stored["user"] : nlohmann::json()};
            if (stored.is_object() && stored.contains("expires_at_ms") && stored["expires_at_ms"].is_number_integer())
                session.expiresAtMs = stored["expires_at_ms"].get<qint64>();
            if (!session.accessToken.isEmpty() && !session.refreshToken.isEmpty() && isUserObject(session.user)) {
                // Set directly and not through adoptSession(): the store already holds this
                // session, and a restore announces no event.
                m_session = session;
                scheduleRefresh();
            }
        }
        done();
    });
}

// Writes the present state to the store and counts the write until it is answered. The outcome is
// not looked at: a failed write also counts as finished.
void AuthClient::persist()
{
    ++m_pendingWrites;
    std::weak_ptr<bool> alive = m_alive;
    auto written = [this, alive](bool) {
        // The m_alive test must come first, as the decrement touches a member. With two writes
        // under way, the first answer lowers the count to 1 and returns; the second reaches 0 and
        // releases the waiters.
        if (alive.expired() || --m_pendingWrites > 0)
            return;
        // The list is emptied before the waiters run, so one that starts a write and waits again
        // joins a new list instead of changing the one being walked.
        const std::vector<std::function<void()>> waiting = std::exchange(m_afterWrites, {});
        for (const auto& done : waiting)
            done();
    };
    // Without a session the entry is removed, or the dropped tokens would return at the next
    // start.
    if (m_session)
        m_secrets.write(storageKey(), storedForm(*m_session), written);
    else
        m_secrets.remove(storageKey(), written);
}

// Runs done within the call when nothing is being written, otherwise after the last pending write
// has answered.
void AuthClient::afterPendingWrites(std::function<void()> done)
{
    if (m_pendingWrites == 0)
        return done();
    m_afterWrites.push_back(std::move(done));
}

// The session, its storage and the timer are in place before the event goes out, so a handler that
// calls back into the client meets the new state. An empty event name adopts silently.
void AuthClient::adoptSession(const AuthSession& session, const QString& event)
{
    m_session = session;
    persist();
    scheduleRefresh();
    if (!event.isEmpty())
        emitEvent(event);
}

void AuthClient::dropSession(bool announce)
{
    // Read before the reset, so SIGNED_OUT is announced only when a session really ended.
    const bool had = m_session.has_value();
    m_session.reset();
    m_backend.scheduler().cancel(m_refreshTimer);
    m_refreshTimer = 0;
    // Done even if no session was held, because the store may still contain one that was never
    // restored.
    persist();
    if (announce && had)
        emitEvent(QStringLiteral("SIGNED_OUT"));
}

// Replaces a timer that is already set, so at most one renewal is planned.
void AuthClient::scheduleRefresh()
{
    Scheduler& scheduler = m_backend.scheduler();
    scheduler.cancel(m_refreshTimer);
    m_refreshTimer = 0;
    if (!m_session)
        return;
    // Aims at kRefreshMarginMs before the expiry. Once that moment has passed the difference is
    // negative and the delay becomes 0.
    const qint64 delay = std::max<qint64>(0, m_session->expiresAtMs - kRefreshMarginMs - scheduler.nowMs());
    m_refreshTimer = scheduler.callAfter(delay, [this] {
        // Zeroed before the renewal, since autoRefresh() plans a retry only while no timer is set.
        m_refreshTimer = 0;
        autoRefresh();
    });
}

// A successful renewal has already planned the next one through adoptSession(). The retry after 30
// seconds applies only when the backend was out of reach, a session is still held and no timer was
// set meanwhile, for example by a sign-in.
void AuthClient::autoRefresh()
{
    refreshSession([this](const AuthResult& result) {
        // Offline: the tokens stay, and the renewal is tried again a little later.
        if (!result.success && result.unreachable && m_session && !m_refreshTimer)
            m_refreshTimer = m_backend.scheduler().callAfter(kRetryRefreshMs, [this] {
                m_refreshTimer = 0;
                autoRefresh();
            });
    });
}

// Trades the refresh token for a new session. On a refusal SIGNED_OUT goes out before done gets
// the failure; on success TOKEN_REFRESHED does.
void AuthClient::refreshSession(std::function<void(const AuthResult&)> done)
{
    if (!m_session) {
        AuthResult none;
        none.error = QStringLiteral("Auth session missing!");
        return done(none);
    }
    const nlohmann::json body{{"refresh_token", m_session->refreshToken.toStdString()}};
    m_backend.send(authRequest("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), body), this,
                   [this, done = std::move(done)](const BackendReply& reply) {
                       if (!reply.ok()) {
                           // Only the backend saying the token is no good ends the session.
                           if (!reply.unreachable && reply.status >= 400 && reply.status < 500)
                               dropSession(true);
                           return done(failure(reply));
                       }
                       // A good status with an incomplete body is reported as a failure, and the
                       // present session stays.
                       const std::optional<AuthSession> session = sessionFromAnswer(reply.body);
                       if (!session) {
                           AuthResult bad;
                           bad.error = QStringLiteral("The server's session answer is incomplete");
                           return done(bad);
                       }
                       adoptSession(*session, QStringLiteral("TOKEN_REFRESHED"));
                       AuthResult ok;
                       ok.success = true;
                       ok.user = session->user;
                       ok.session = session;
                       done(ok);
                   });
}

// Restores the stored session, renews it if it has expired, then asks the backend for the user.
// timeoutMs limits only that last request.
void AuthClient::getUser(qint64 timeoutMs, std::function<void(const AuthResult&)> done)
{
    if (!isConfigured()) {
        AuthResult none;
        none.error = notConfiguredError();
        return done(none);
    }
    // mutable allows done to be moved on to the next step; inside a const lambda std::move would
    // only copy it.
    restoreSession([this, timeoutMs, done = std::move(done)]() mutable {
        if (!m_session) {
            AuthResult none;
            none.error = QStringLiteral("Auth session missing!");
            return done(none);
        }
        // A session that expires at this very millisecond already counts as expired.
        if (m_session->expiresAtMs > m_backend.scheduler().nowMs())
            return fetchUser(timeoutMs, std::move(done));
        refreshSession([this, timeoutMs, done = std::move(done)](const AuthResult& refreshed) mutable {
            if (!refreshed.success)
                return done(refreshed);
            fetchUser(timeoutMs, std::move(done));
        });
    });
}

// Needs a session, which is read here without a check; getUser() calls it only after finding a
// valid one or renewing it.
void AuthClient::fetchUser(qint64 timeoutMs, std::function<void(const AuthResult&)> done)
{
    m_backend.send(authRequest("GET", QStringLiteral("/auth/v1/user"), std::nullopt, m_session->accessToken, timeoutMs),
                   this, [this, done = std::move(done)](const BackendReply& reply) {
                       if (!reply.ok()) {
                           // Dropped without an event: the caller learns of it from the failure
                           // and acts itself, as AccountSession does when it clears the cached
                           // user at start.
                           if (reply.status == 401 || reply.status == 403)
                               dropSession(false);
                           return done(failure(reply));
                       }
                       if (!isUserObject(reply.body)) {
                           AuthResult bad;
                           bad.error = QStringLiteral("The server's user answer is incomplete");
                           return done(bad);
                       }
                       // The session may have ended while the request was under way. Only its user
                       // is replaced; tokens and expiry stay.
                       if (m_session) {
                           m_session->user = reply.body;
                           persist();
                       }
                       AuthResult ok;
                       ok.success = true;
                       ok.user = reply.body;
                       done(ok);
                   });
}

void AuthClient::signUp(const QString& email, const QString& password, const nlohmann::json& metadata,
                        const QString& redirectTo, std::function<void(const AuthResult&)> done)
{
    const nlohmann::json body{{"email", email.toStdString()}, {"password", password.toStdString()}, {"data", metadata}};
    const QString path = QStringLiteral("/auth/v1/signup?redirect_to=") + encoded(redirectTo);
    m_backend.send(authRequest("POST", path, body), this, [this, done = std::move(done)](const BackendReply& reply) {
        if (!reply.ok())
            return done(failure(reply));
        AuthResult result;
        // With confirmation pending the answer is the user alone; otherwise a whole session.
        if (const std::optional<AuthSession> session = sessionFromAnswer(reply.body)) {
            result.session = session;
            result.user = session->user;
        } else if (isUserObject(reply.body)) {
            result.user = reply.body;
        } else {
            result.error = QStringLiteral("The server's sign-up answer is incomplete");
            return done(result);
        }
        // A sign-up that awaits confirmation succeeds with a user and no session; nothing is
        // adopted then and no event goes out.
        result.success = true;
        if (result.session)
            adoptSession(*result.session, QStringLiteral("SIGNED_IN"));
        done(result);
    });
}

void AuthClient::signInWithPassword(const QString& email, const QString& password,
                                    std::function<void(const AuthResult&)> done)
{
    const nlohmann::json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    m_backend.send(authRequest("POST", QStringLiteral("/auth/v1/token?grant_type=password"), body), this,
                   [this, done = std::move(done)](const BackendReply& reply) {
                       // A refused password returns before anything changes, so a session already
                       // held stays in force.
                       if (!reply.ok())
                           return done(failure(reply));
                       const std::optional<AuthSession> session = sessionFromAnswer(reply.body);
                       AuthResult result;
                       if (!session) {
                           result.error = QStringLiteral("The server's sign-in answer is incomplete");
                           return done(result);
                       }
                       result.success = true;
                       result.session = session;
                       result.user = session->user;
                       // result was filled beforehand, so done receives this sign-in's session
                       // even if an event handler changes the client's state.
                       adoptSession(*session, QStringLiteral("SIGNED_IN"));
                       done(result);
                   });
}

void AuthClient::signOut(std::function<void(const QString& error)> done)
{
    if (!m_session) {
        // Clears the store as well, in case it holds a session that was not restored.
        dropSession(false);
        return done(QString());
    }
    // Copied because dropSession() erases the session, while the logout request still needs its
    // token.
    const QString token = m_session->accessToken;
    // The local end comes first: an unreachable backend must not keep anyone signed in here.
    dropSession(true);
    m_backend.send(authRequest("POST", QStringLiteral("/auth/v1/logout?scope=local"), std::nullopt, token, 5000), this,
                   [done = std::move(done)](const BackendReply& reply) {
                       // A session that the backend no longer knows is signed out all the same.
                       const bool gone = reply.status == 401 || reply.status == 403 || reply.status == 404;
                       // Empty text means success: a 401 gives an empty text, a 500 gives the
                       // reply's error.
                       done(reply.ok() || gone ? QString() : reply.error);
                   });
}

void AuthClient::updateUser(const nlohmann::json& changes, qint64 timeoutMs, std::function<void(const AuthResult&)> done)
{
    if (!m_session) {
        AuthResult none;
        none.error = QStringLiteral("Auth session missing!");
        return done(none);
    }
    m_backend.send(authRequest("PUT", QStringLiteral("/auth/v1/user"), changes, m_session->accessToken, timeoutMs), this,
                   [this, done = std::move(done)](const BackendReply& reply) {
                       // A refusal only reports the failure; unlike in fetchUser(), the session is
                       // kept.
                       if (!reply.ok())
                           return done(failure(reply));
                       AuthResult result;
                       if (!isUserObject(reply.body)) {
                           result.error = QStringLiteral("The server's user answer is incomplete");
                           return done(result);
                       }
                       result.success = true;
                       result.user = reply.body;
                       // Keeps the stored user in step with the change, unless the session ended
                       // during the request.
                       if (m_session) {
                           m_session->user = reply.body;
                           persist();
                       }
                       // Sent after the session holds the new user. If the session has ended
                       // meanwhile, handlers receive an empty one.
                       emitEvent(QStringLiteral("USER_UPDATED"));
                       done(result);
                   });
}

void AuthClient::resetPasswordForEmail(const QString& email, const QString& redirectTo,
                                       std::function<void(const AuthResult&)> done)
{
    const nlohmann::json body{{"email", email.toStdString()}};
    const QString path = QStringLiteral("/auth/v1/recover?redirect_to=") + encoded(redirectTo);
    m_backend.send(authRequest("POST", path, body), this, [done = std::move(done)](const BackendReply& reply) {
        // failure() serves here only to copy error and unreachable; success is then set from the
        // reply, so one path covers both outcomes.
        AuthResult result = failure(reply);
        result.success = reply.ok();
        done(result);
    });
}

void AuthClient::resendConfirmation(const QString& email, const QString& redirectTo,
                                    std::function<void(const AuthResult&)> done)
{
    // The type tells the backend which kind of mail to send again.
    const nlohmann::json body{{"type", "signup"}, {"email", email.toStdString()}};
    const QString path = QStringLiteral("/auth/v1/resend?redirect_to=") + encoded(redirectTo);
    m_backend.send(authRequest("POST", path, body), this, [done = std::move(done)](const BackendReply& reply) {
        // Built as in resetPasswordForEmail(): the reply's fields first, then success from its
        // status.
        AuthResult result = failure(reply);
        result.success = reply.ok();
        done(result);
    });
}

void AuthClient::setSessionFromUrl(const QUrl& url, std::function<void(const AuthResult&)> done)
{
    // The tokens stand behind the "#" in query form, as in "access_token=...&refresh_token=...",
    // so the fragment is parsed like a query.
    const QUrlQuery fragment(url.fragment(QUrl::FullyDecoded));
    const QString access = fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const QString refresh = fragment.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    const QString type = fragment.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    // Both tokens are required and their length is limited before any request is sent; the present
    // session is not touched.
    if (access.isEmpty() || refresh.isEmpty() || access.size() > 8192 || refresh.size() > 512) {
        AuthResult none;
        none.error = QStringLiteral("No session in the address");
        return done(none);
    }
    // A missing or unreadable lifetime converts to 0 and is raised to one second, so such a
    // session is renewed almost at once; "3600" stays 3600.
    const qint64 expiresIn = std::clamp<qint64>(
        fragment.queryItemValue(QStringLiteral("expires_in")).toLongLong(), 1, 365LL * 24 * 3600);
    // The tokens of an address are believed only once the backend names their user.
    m_backend.send(authRequest("GET", QStringLiteral("/auth/v1/user"), std::nullopt, access, 5000), this,
                   [this, access, refresh, type, expiresIn, done = std::move(done)](const BackendReply& reply) {
                       if (!reply.ok() || !isUserObject(reply.body))
                           return done(reply.ok() ? AuthResult{false, QStringLiteral("The server's user answer is incomplete")}
                                                  : failure(reply));
                       // The lifetime counts from the arrival of the reply, not from the opening
                       // of the address.
                       const AuthSession session{access, refresh, m_backend.scheduler().nowMs() + expiresIn * 1000, reply.body};
                       // Recovery links get an event of their own, so that subscribers can tell
                       // them from a plain sign-in.
                       adoptSession(session, type == QLatin1String("recovery") ? QStringLiteral("PASSWORD_RECOVERY")
                                                                               : QStringLiteral("SIGNED_IN"));
                       AuthResult ok;
                       ok.success = true;
                       ok.user = reply.body;
                       ok.session = session;
                       done(ok);
                   });
}

// Returns the function that ends the subscription. It may be called twice or after the client is
// gone, and then does nothing. Numbers are not reused, so a late call cannot remove someone else's
// handler.
std::function<void()> AuthClient::onAuthStateChange(AuthEventHandler handler)
{
    const int id = m_nextHandler++;
    m_handlers.emplace(id, std::move(handler));
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive, id] {
        if (!alive.expired())
            m_handlers.erase(id);
    };
}

void AuthClient::emitEvent(const QString& event)
{
    log::info(kAuth, QStringLiteral("Auth state changed: ") + event);
    // A handler may unsubscribe (or subscribe) while the event goes round.
    const std::map<int, AuthEventHandler> handlers = m_handlers;
    // Copied once, so each handler of this round sees the same session even if an earlier one
    // signs out.
    const std::optional<AuthSession> session = m_session;
    // Handlers run in the order they subscribed. One removed during the round is skipped, and one
    // added during it waits for the next event.
    for (const auto& [id, handler] : handlers)
        if (m_handlers.count(id))
            handler(event, session);
}

} // namespace lumora
