/*
 * Keeps the account state and announces its changes by signals. Login, registration, start-up and
 * profile updates raise a flag in m_state, emit changed() and pass on a callback that lowers the
 * flag and reports the outcome. Users from login, registration, start-up and sign-out all go
 * through setCurrentUser(), which keeps the authentication flags consistent. Because the callbacks
 * capture this, the store has to be alive when they run.
 */
#include "sync/user_store.h"

#include "common/log.h"

namespace lumora {

namespace {
const QString kUserStore = QStringLiteral("UserStore");

// These four fields decide whether currentUserChanged() is emitted: a new name under the same id
// counts as a change, an identical user set again does not.
bool sameFace(const AppUser& a, const AppUser& b)
{
    return a.id == b.id && a.email == b.email && a.name == b.name && a.avatarUrl == b.avatarUrl;
}
} // namespace

UserStore::UserStore(AccountSession& session, QObject* parent) : QObject(parent), m_session(session) {}

void UserStore::setCurrentUser(const AppUser& user, bool authenticated)
{
    const std::optional<AppUser> previous = m_state.currentUser;
    m_state.currentUser = user;
    // An anonymous id overrides the caller's claim: authenticated = true with such an id still
    // yields isAuthenticated false and, below, isAnonymous true.
    m_state.isAuthenticated = authenticated && !m_session.isAnonymous(user.id);
    m_state.isAnonymous = !m_state.isAuthenticated;
    Q_EMIT changed();
    if (!previous || !sameFace(*previous, user))
        Q_EMIT currentUserChanged(previous, user);
}

void UserStore::initializeUser()
{
    m_state.isLoadingUser = true;
    Q_EMIT changed();
    m_session.initialize(
        [this](const AppUser& user, bool authenticated) {
            log::info(kUserStore, QStringLiteral("Auth state changed: ") +
                                      (authenticated ? user.email : QStringLiteral("anonymous")));
            setCurrentUser(user, authenticated);
        },
        [this](const AppUser& user, bool authenticated) {
            // This callback ends the loading phase; the one above reports a change of account and
            // leaves the flag alone.
            m_state.isLoadingUser = false;
            log::info(kUserStore, QStringLiteral("Initialized: ") + (authenticated ? user.id : QStringLiteral("anonymous")));
            setCurrentUser(user, authenticated);
        });
}

// Shared end of login and registration. A success without a user counts as a failure; the current
// user then stays as it was, and done gets the same message that is stored in loginError.
void UserStore::finishLogin(const AccountResult& result, const QString& fallback, const QString& logLine,
                            const std::function<void(const AccountResult&)>& done)
{
    m_state.isLoggingIn = false;
    if (!result.success || !result.user) {
        m_state.loginError = result.error.isEmpty() ? fallback : result.error;
        Q_EMIT changed();
        if (done)
            done(AccountResult{false, m_state.loginError});
        return;
    }
    // isLoggingIn is already false here, so the changed() emitted inside covers that flag too.
    setCurrentUser(*result.user, true);
    log::info(kUserStore, logLine + result.user->id);
    if (done)
        done(result);
}

void UserStore::login(const QString& email, const QString& password, std::function<void(const AccountResult&)> done)
{
    m_state.isLoggingIn = true;
    m_state.loginError.clear();
    Q_EMIT changed();
    m_session.signIn(email, password, [this, done = std::move(done)](const AccountResult& result) {
        finishLogin(result, QStringLiteral("Login failed"), QStringLiteral("User logged in: "), done);
    });
}

void UserStore::registerUser(const QString& email, const QString& password, const QString& name,
                             std::function<void(const AccountResult&)> done)
{
    // Registration uses the same progress flag and error as login().
    m_state.isLoggingIn = true;
    m_state.loginError.clear();
    Q_EMIT changed();
    m_session.signUp(email, password, name, [this, done = std::move(done)](const AccountResult& result) {
        finishLogin(result, QStringLiteral("Registration failed"), QStringLiteral("User registered: "), done);
    });
}

void UserStore::logout(std::function<void()> done)
{
    m_session.signOut([this, done = std::move(done)] {
        log::info(QStringLiteral("Auth"), QStringLiteral("User logged out"));
        m_state.isLoadingUser = false;
        m_state.isLoggingIn = false;
        m_state.loginError.clear();
        // Its changed() also announces the fields reset above, so they are cleared first.
        setCurrentUser(m_session.guest(), false);
        log::info(kUserStore, QStringLiteral("User logged out, reverted to anonymous"));
        if (done)
            done();
    });
}

void UserStore::clearLoginError()
{
    m_state.loginError.clear();
    Q_EMIT changed();
}

void UserStore::setShowAuthDialog(bool show)
{
    if (m_state.showAuthDialog == show)
        return;
    m_state.showAuthDialog = show;
    Q_EMIT changed();
    Q_EMIT showAuthDialogChanged(show);
}

void UserStore::updateProfile(const nlohmann::json& data, std::function<void(bool, const QString&)> done)
{
    // Without an updater the request fails at once and isUpdatingProfile is not raised.
    if (!m_profileUpdater) {
        m_state.profileUpdateError = QStringLiteral("Failed to update profile");
        Q_EMIT changed();
        if (done)
            done(false, m_state.profileUpdateError);
        return;
    }
    m_state.isUpdatingProfile = true;
    m_state.profileUpdateError.clear();
    Q_EMIT changed();
    m_profileUpdater(data, [this, done = std::move(done)](bool success, const QString& error) {
        m_state.isUpdatingProfile = false;
        if (!success)
            m_state.profileUpdateError = error.isEmpty() ? QStringLiteral("Failed to update profile") : error;
        Q_EMIT changed();
        if (done)
            done(success, error);
    });
}

void UserStore::clearProfileUpdateError()
{
    m_state.profileUpdateError.clear();
    Q_EMIT changed();
}

} // namespace lumora
