/*
 * Establishes who the user is at start, follows later authentication events and mirrors the
 * account in the local settings, so that a start without network can fall back on it. At start a
 * timer races the backend's look-up; settleStart() takes whichever comes first and subscribes to
 * events only then, so that the first user is reported before any change. Sign-in and sign-up
 * answer their own caller, while the change of user arrives separately through onUserChange.
 * Callbacks of requests that use this object check m_alive first and do nothing once it is gone.
 */
#include "sync/account_session.h"

#include "common/ids.h"
#include "common/log.h"
#include "kit/local_settings.h"

namespace lumora {

namespace {
const QString kAuth = QStringLiteral("Auth");
const QString kCachedUserKey = QStringLiteral("lumora_auth_user");
} // namespace

QString storedAnonymousUserId(LocalSettings& settings)
{
    const QString key = QStringLiteral("lumora_anonymous_user_id");
    QString id = settings.value(key);
    if (id.isEmpty()) {
        id = generateId(QStringLiteral("user"));
        settings.setValue(key, id);
        log::info(kAuth, QStringLiteral("Created new anonymous user ID: ") + id);
    }
    return id;
}

AccountSession::AccountSession(Dependencies deps) : m_deps(std::move(deps)) {}

AccountSession::~AccountSession()
{
    // The event handler holds a bare pointer to this object without the m_alive check, so it has
    // to be unsubscribed here.
    cleanupAuth();
    m_deps.scheduler.cancel(m_startTimer);
}

QDateTime AccountSession::now() const
{
    // Uses the scheduler's clock, the same one the start timer runs on.
    return QDateTime::fromMSecsSinceEpoch(m_deps.scheduler.nowMs(), Qt::UTC);
}

AppUser AccountSession::guest()
{
    // Built anew on each call with both dates set to the present, so two guests from different
    // moments compare unequal although they share the id.
    return guestUser(anonymousId(), now());
}

std::optional<AppUser> AccountSession::cachedUser() const
{
    return appUserFromJson(m_deps.settings.value(kCachedUserKey));
}

void AccountSession::cacheUser(const AppUser& user)
{
    m_deps.settings.setValue(kCachedUserKey, appUserToJson(user));
}

void AccountSession::clearCachedUser()
{
    m_deps.settings.remove(kCachedUserKey);
}

// Without a configured backend, done gets the guest at once and no events are subscribed to.
// Otherwise done runs from settleStart().
void AccountSession::initialize(UserHandler onUserChange, UserHandler done)
{
    m_onUserChange = std::move(onUserChange);
    if (!isConfigured())
        return done(guest(), false);
    // Set before the look-up, because getUser() can answer within the call, for instance when the
    // client is already restored and holds no session.
    m_startDone = std::move(done);
    m_starting = true;
    std::weak_ptr<bool> alive = m_alive;
    // Bounds the whole start. getUser() applies its limit only to the user request, while a token
    // renewal ahead of it may take up to 10 seconds.
    m_startTimer = m_deps.scheduler.callAfter(AUTH_TIMEOUT_MS, [this, alive] {
        if (!alive.expired())
            settleStart(nullptr);
    });
    m_deps.auth.getUser(AUTH_TIMEOUT_MS, [this, alive](const AuthResult& answer) {
        if (alive.expired())
            return;
        // Unreachable counts like silence: a writer on a train keeps working signed in.
        settleStart(answer.unreachable ? nullptr : &answer);
    });
}

// Null stands for no usable answer. The timer and the look-up both end here; the later one finds
// m_starting false and changes nothing.
void AccountSession::settleStart(const AuthResult* answer)
{
    if (!m_starting)
        return;
    m_starting = false;
    m_deps.scheduler.cancel(m_startTimer);
    const std::optional<AppUser> cached = cachedUser();
    // A cached entry that carries the guest's own id does not count as an account.
    const bool cachedAccount = cached && !isAnonymous(cached->id);
    AppUser user = guest();
    bool authenticated = false;
    // Silence keeps a cached account signed in, a validated user replaces the cache, and a refusal
    // clears it and starts as guest.
    if (!answer) {
        log::warn(kAuth, QStringLiteral("Supabase connection failed during initialization, using fallback: no answer within %1 ms")
                             .arg(AUTH_TIMEOUT_MS));
        if (cachedAccount) {
            log::info(kAuth, QStringLiteral("Using cached user for offline mode: ") + cached->id);
            user = *cached;
            authenticated = true;
        } else {
            log::info(kAuth, QStringLiteral("No cached user, using anonymous mode"));
        }
    } else if (answer->success && answer->user) {
        user = appUserFromBackend(*answer->user, now());
        cacheUser(user);
        log::info(kAuth, QStringLiteral("Validated session for: ") + user.id);
        if (m_deps.onSessionValidated)
            m_deps.onSessionValidated();
        authenticated = true;
    } else if (cachedAccount) {
        // A client that holds no session also ends up here, since that answer is not marked as
        // unreachable.
        log::info(kAuth, QStringLiteral("Session expired, clearing stale cache"));
        clearCachedUser();
    }
    // Subscribing comes before done, so that an event set off by done is already heard.
    subscribe();
    UserHandler done = std::move(m_startDone);
    done(user, authenticated);
}

void AccountSession::subscribe()
{
    // Ends an earlier subscription, so that a repeated initialize() does not deliver each event
    // twice.
    if (m_unsubscribe)
        m_unsubscribe();
    m_unsubscribe = m_deps.auth.onAuthStateChange(
        [this](const QString& event, const std::optional<AuthSession>& session) { handleEvent(event, session); });
}

void AccountSession::cleanupAuth()
{
    if (m_unsubscribe)
        m_unsubscribe();
    m_unsubscribe = nullptr;
    m_onUserChange = nullptr;
}

void AccountSession::handleEvent(const QString& event, const std::optional<AuthSession>& session)
{
    // A renewal that arrives without a session is treated as a sign-out, which is why the last
    // branch may use session unchecked.
    const bool signedOut = event == QLatin1String("SIGNED_OUT") ||
                           (event == QLatin1String("TOKEN_REFRESHED") && !session);
    if (event == QLatin1String("SIGNED_IN") && session) {
        const AppUser user = appUserFromBackend(session->user, now());
        cacheUser(user);
        if (m_onUserChange)
            m_onUserChange(user, true);
    } else if (signedOut) {
        clearCachedUser();
        if (m_onUserChange)
            m_onUserChange(guest(), false);
    } else if (event == QLatin1String("TOKEN_REFRESHED")) {
        // Keeps the avatar the profile added; the backend user does not carry it.
        AppUser user = appUserFromBackend(session->user, now());
        // The ids must match, or one account would inherit another's avatar.
        if (const std::optional<AppUser> cached = cachedUser(); cached && cached->id == user.id)
            user.avatarUrl = cached->avatarUrl;
        // Only the cache changes here: a renewed token is no change of user, so m_onUserChange is
        // not called.
        cacheUser(user);
    }
}

AccountResult AccountSession::accountResult(const AuthResult& result, bool isNewUser)
{
    // A failure leaves the cached user as it was.
    if (!result.success || !result.user)
        return AccountResult{false, result.error};
    const AppUser user = appUserFromBackend(*result.user, now());
    cacheUser(user);
    return AccountResult{true, {}, user, isNewUser};
}

void AccountSession::signIn(const QString& email, const QString& password, std::function<void(const AccountResult&)> done)
{
    if (!isConfigured())
        return done(AccountResult{false, notConfiguredError()});
    std::weak_ptr<bool> alive = m_alive;
    // The client emits SIGNED_IN before it answers, so onUserChange has already run when done is
    // called.
    m_deps.auth.signInWithPassword(email, password, [this, alive, done = std::move(done)](const AuthResult& result) {
        if (!alive.expired())
            done(accountResult(result, false));
    });
}

void AccountSession::signUp(const QString& email, const QString& password, const QString& name,
                            std::function<void(const AccountResult&)> done)
{
    if (!isConfigured())
        return done(AccountResult{false, notConfiguredError()});
    nlohmann::json metadata = nlohmann::json::object();
    // A blank name is left out of the metadata, and the display name then falls back on the
    // e-mail.
    if (!name.trimmed().isEmpty())
        metadata["name"] = name.trimmed().toStdString();
    std::weak_ptr<bool> alive = m_alive;
    m_deps.auth.signUp(email, password, metadata, redirectAddress(),
                       [this, alive, done = std::move(done)](const AuthResult& result) {
                           if (!alive.expired())
                               done(accountResult(result, true));
                       });
}

void AccountSession::signOut(std::function<void()> done)
{
    // Clears the cache before the client is asked, so it is empty whatever the backend answers.
    // The callback below uses nothing of this object and therefore needs no m_alive check; done
    // runs after an error too.
    clearCachedUser();
    m_deps.auth.signOut([done = std::move(done)](const QString& error) {
        if (!error.isEmpty())
            log::warn(kAuth, QStringLiteral("Error signing out from Supabase: ") + error);
        done();
    });
}

} // namespace lumora
