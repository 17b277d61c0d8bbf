/*
 * Builds a menu from a theme submenu and, when an account is given, account entries around it. The
 * entries are created once; later changes only alter their texts, visibility and check marks. User
 * store changes go to syncAccount(), opening the menu goes to syncChecks(), and a language change
 * goes to retranslate(), which ends in syncAccount() when there is an account. A null m_account
 * means that the account widgets and actions are null too, so code touching them must run only
 * with an account.
 */
#include "app/ui/user_menu.h"

#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "sync/user_store.h"

#include <QActionGroup>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace lumora {

namespace {

QString menuText(const char* key)
{
    return i18n::text(QStringLiteral("frame.userMenu"), QString::fromLatin1(key));
}

QString accountText(const char* key)
{
    return i18n::text(QStringLiteral("mainSidebar.userMenu"), QString::fromLatin1(key));
}

// One row of the theme submenu. The table order is the menu order, and the key is looked up again
// on each language change.
struct ThemeEntry {
    ThemeChoice choice;
    const char* key;
    const char* icon;
};
constexpr ThemeEntry kThemes[] = {
    {ThemeChoice::Light, "light", "light_mode"},
    {ThemeChoice::Dark, "dark", "dark_mode"},
    {ThemeChoice::System, "system", "brightness_auto"},
};

} // namespace

UserMenu::UserMenu(LocalSettings& settings, QWidget* parent) : UserMenu(settings, {}, parent) {}

UserMenu::UserMenu(LocalSettings& settings, std::optional<Account> account, QWidget* parent)
    : QMenu(parent), m_settings(settings), m_account(account ? std::make_unique<Account>(*account) : nullptr)
{
    setObjectName(QStringLiteral("userMenu"));
    // Runs before the submenu is added because menu entries appear in the order of their creation:
    // header, sign-in and profile, theme, log out.
    if (m_account)
        buildAccount();
    m_theme = addMenu(icons::icon(QStringLiteral("palette")), menuText("theme"));
    m_theme->setObjectName(QStringLiteral("themeMenu"));
    // An action group is exclusive by default, so checking one theme unchecks the others.
    auto* group = new QActionGroup(m_theme);
    for (const ThemeEntry& entry : kThemes) {
        QAction* action = m_theme->addAction(icons::icon(QString::fromLatin1(entry.icon)), menuText(entry.key));
        action->setCheckable(true);
        // The choice stored here is how retranslate() and syncChecks() tell which theme an action
        // stands for.
        action->setData(int(entry.choice));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice = entry.choice] {
            Theme::saveChoice(m_settings, choice);
            Theme::instance().setChoice(choice);
        });
    }
    if (m_account) {
        addSeparator();
        m_logOut = addAction(icons::icon(QStringLiteral("logout")), accountText("logOut"));
        m_logOut->setObjectName(QStringLiteral("logOutAction"));
        connect(m_logOut, &QAction::triggered, this, &UserMenu::logOut);
        connect(&m_account->users, &UserStore::changed, this, &UserMenu::syncAccount);
        // Must come after m_logOut is created, since syncAccount() sets its visibility.
        syncAccount();
    }
    // The theme can be changed outside this menu, so the marks are read afresh at each opening.
    connect(this, &QMenu::aboutToShow, this, &UserMenu::syncChecks);
    syncChecks();
    retranslate();
}

void UserMenu::changeEvent(QEvent* event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void UserMenu::retranslate()
{
    m_theme->setTitle(menuText("theme"));
    for (QAction* action : m_theme->actions())
        for (const ThemeEntry& entry : kThemes)
            if (ThemeChoice(action->data().toInt()) == entry.choice)
                action->setText(menuText(entry.key));
    if (!m_account)
        return;
    m_signIn->setText(accountText("signInCreateAccount"));
    m_profile->setText(accountText("profile"));
    m_logOut->setText(accountText("logOut"));
    // The two labels hold either user data or translated text, and syncAccount() knows which
    // applies.
    syncAccount();
}

UserMenu::~UserMenu() = default;

void UserMenu::buildAccount()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("userMenuHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    m_name = new QLabel(header);
    m_name->setObjectName(QStringLiteral("userMenuName"));
    m_name->setProperty("heading", true);
    m_detail = new QLabel(header);
    m_detail->setObjectName(QStringLiteral("userMenuDetail"));
    m_detail->setProperty("muted", true);
    column->addWidget(m_name);
    column->addWidget(m_detail);
    auto* headerAction = new QWidgetAction(this);
    headerAction->setDefaultWidget(header);
    // Disabled so that the header only informs and cannot be picked like an entry.
    headerAction->setEnabled(false);
    addAction(headerAction);
    addSeparator();
    m_signIn = addAction(icons::icon(QStringLiteral("login")), accountText("signInCreateAccount"));
    m_signIn->setObjectName(QStringLiteral("signInAction"));
    connect(m_signIn, &QAction::triggered, this, [this] { m_account->users.setShowAuthDialog(true); });
    m_profile = addAction(icons::icon(QStringLiteral("person")), accountText("profile"));
    m_profile->setObjectName(QStringLiteral("profileAction"));
    // The callback is optional, and calling an empty std::function would throw.
    connect(m_profile, &QAction::triggered, this, [this] {
        if (m_account->openProfile)
            m_account->openProfile();
    });
    addSeparator();
}

// Requires m_account and the complete set of account entries. Both the flag and the user must be
// present to count as signed in: isAuthenticated with an empty currentUser still shows the guest
// name and the sign-in entry, with profile and log out hidden.
void UserMenu::syncAccount()
{
    const UserState& state = m_account->users.state();
    const bool signedIn = state.isAuthenticated && state.currentUser;
    m_name->setText(signedIn ? state.currentUser->name : accountText("guest"));
    m_detail->setText(signedIn && !state.currentUser->email.isEmpty() ? state.currentUser->email
                                                                      : accountText("signInToSync"));
    m_signIn->setVisible(!signedIn);
    m_profile->setVisible(signedIn);
    m_logOut->setVisible(signedIn);
}

void UserMenu::logOut()
{
    const std::optional<AppUser>& user = m_account->users.state().currentUser;
    // The name is copied before logging out, as the user may be gone from the state by the time
    // the callback runs. The callback captures the notifier and this copy but not the menu, so it
    // does not depend on the menu still existing.
    const QString name = user && !user->name.isEmpty() ? user->name : QStringLiteral("User");
    Notifier& notifier = m_account->notifier;
    m_account->users.logout([&notifier, name] {
        notifier.success(name + QLatin1Char(' ') + i18n::text(QStringLiteral("toasts.auth"), QStringLiteral("loggedOut")));
    });
}

void UserMenu::syncChecks()
{
    const ThemeChoice current = Theme::instance().choice();
    // setChecked() does not emit triggered, so updating the marks neither saves nor applies a
    // theme.
    for (QAction* action : m_theme->actions())
        action->setChecked(ThemeChoice(action->data().toInt()) == current);
}

} // namespace lumora
