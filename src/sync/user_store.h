#pragma once

#include "sync/account_session.h"
#include "sync/app_user.h"

#include <QObject>

#include <functional>
#include <optional>

namespace lumora {

struct UserState {
    std::optional<AppUser> currentUser;
    bool isAuthenticated = false;
    bool isAnonymous = true;
    bool isLoadingUser = false;
    bool isLoggingIn = false;
    QString loginError;
    bool showAuthDialog = false;
    bool isUpdatingProfile = false;
    QString profileUpdateError;
};

// The user state: who uses the program and the account actions. Changes only through its actions and
// announces them by signals. UI thread only.
class UserStore : public QObject {
    Q_OBJECT
public:
    // The profile update of the settings: given the data (in practice `name`), answers success or an
    // error (a profile error code or a backend message).
    using ProfileUpdater = std::function<void(const nlohmann::json& data, std::function<void(bool, const QString&)> done)>;

    explicit UserStore(AccountSession& session, QObject* parent = nullptr);

    const UserState& state() const { return m_state; }
    // The current user's id (the anonymous id for the guest), display name and avatar address; empty
    // before the user is known.
    QString userId() const { return m_state.currentUser ? m_state.currentUser->id : QString(); }
    QString displayName() const { return m_state.currentUser ? m_state.currentUser->name : QString(); }
    QString avatarUrl() const { return m_state.currentUser ? m_state.currentUser->avatarUrl : QString(); }
    AccountSession& session() { return m_session; }

    void initializeUser();
    void login(const QString& email, const QString& password, std::function<void(const AccountResult&)> done = {});
    void registerUser(const QString& email, const QString& password, const QString& name = {},
                      std::function<void(const AccountResult&)> done = {});
    void logout(std::function<void()> done = {});
    void setCurrentUser(const AppUser& user, bool authenticated);
    void clearLoginError();
    void setShowAuthDialog(bool show);
    void setProfileUpdater(ProfileUpdater updater) { m_profileUpdater = std::move(updater); }
    void updateProfile(const nlohmann::json& data, std::function<void(bool, const QString&)> done = {});
    void clearProfileUpdateError();

Q_SIGNALS:
    void changed();
    // The current user's id, name or avatar changed (previous is null for the first user).
    void currentUserChanged(const std::optional<lumora::AppUser>& previous, const lumora::AppUser& current);
    void showAuthDialogChanged(bool show);

private:
    void finishLogin(const AccountResult& result, const QString& fallback, const QString& logLine,
                     const std::function<void(const AccountResult&)>& done);

    AccountSession& m_session;
    UserState m_state;
    ProfileUpdater m_profileUpdater;
};

} // namespace lumora
