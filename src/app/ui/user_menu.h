#pragma once

#include <QMenu>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace lumora {

class LocalSettings;
class LocaleProvider;
class Notifier;
class SyncStatusPoller;
class UserStore;

// The menu of the sidebar's user button: the account part (name, e-mail or "Sign in to sync your
// work", then "Sign In / Create Account" for the guest or "Profile" for an account, and "Log out" at
// the end), the Theme submenu ("Light", "Dark", "System"), whose choice applies at once and is kept
// under "theme", and, given a language provider, the Language submenu: the eight languages by flag and
// name, the current one checked. Everything passed in outlives the menu.
class UserMenu : public QMenu {
    Q_OBJECT
public:
    struct Account {
        UserStore& users;
        Notifier& notifier;
        std::function<void()> openProfile;
        // The sync status line under the e-mail for a signed-in user; none without.
        SyncStatusPoller* sync = nullptr;
    };

    explicit UserMenu(LocalSettings& settings, QWidget* parent = nullptr);
    UserMenu(LocalSettings& settings, std::optional<Account> account, QWidget* parent = nullptr);
    UserMenu(LocalSettings& settings, LocaleProvider* locale, std::optional<Account> account, QWidget* parent = nullptr);
    ~UserMenu() override;

    QMenu* themeMenu() const { return m_theme; }
    // Null without a language provider.
    QMenu* languageMenu() const { return m_language; }
    QAction* signInAction() const { return m_signIn; }
    QAction* profileAction() const { return m_profile; }
    QAction* logOutAction() const { return m_logOut; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* detailLabel() const { return m_detail; }
    QWidget* syncStatusLine() const { return m_syncLine; }
    QLabel* syncStatusText() const { return m_syncText; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void buildAccount();
    void buildLanguages();
    void syncChecks();
    void syncAccount();
    void logOut();
    void syncStatusChanged();

    LocalSettings& m_settings;
    std::unique_ptr<Account> m_account;
    LocaleProvider* m_locale = nullptr;
    QMenu* m_theme = nullptr;
    QMenu* m_language = nullptr;
    QAction* m_signIn = nullptr;
    QAction* m_profile = nullptr;
    QAction* m_logOut = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_syncLine = nullptr;
    QLabel* m_syncIcon = nullptr;
    QLabel* m_syncText = nullptr;
};

} // namespace lumora
