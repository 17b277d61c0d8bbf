#pragma once

#include <QMenu>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace lumora {

class LocalSettings;
class Notifier;
class UserStore;

// The menu of the sidebar's user button: the account part (name, e-mail or "Sign in to sync your
// work", then "Sign In / Create Account" for the guest or "Profile" for an account, and "Log out" at
// the end) and the Theme submenu ("Light", "Dark", "System"), whose choice applies at once and is kept
// under "theme". Everything passed in outlives the menu.
class UserMenu : public QMenu {
    Q_OBJECT
public:
    struct Account {
        UserStore& users;
        Notifier& notifier;
        std::function<void()> openProfile;
    };

    explicit UserMenu(LocalSettings& settings, QWidget* parent = nullptr);
    UserMenu(LocalSettings& settings, std::optional<Account> account, QWidget* parent = nullptr);
    ~UserMenu() override;

    QMenu* themeMenu() const { return m_theme; }
    QAction* signInAction() const { return m_signIn; }
    QAction* profileAction() const { return m_profile; }
    QAction* logOutAction() const { return m_logOut; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* detailLabel() const { return m_detail; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void buildAccount();
    void syncChecks();
    void syncAccount();
    void logOut();

    LocalSettings& m_settings;
    std::unique_ptr<Account> m_account;
    QMenu* m_theme = nullptr;
    QAction* m_signIn = nullptr;
    QAction* m_profile = nullptr;
    QAction* m_logOut = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
};

} // namespace lumora
