#include "app/ui/user_menu.h"

#include "kit/i18n.h"
#include "kit/locale_provider.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "sync/sync_status_poller.h"
#include "sync/user_store.h"

#include <QActionGroup>
#include <QEvent>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>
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

// Flags are pairs of regional-indicator letters that only a colour emoji face draws (Debian's
// fonts-noto-color-emoji); without one they would show as empty boxes, so the name stands alone.
bool drawsWithRealGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return !runs.isEmpty() && std::all_of(runs.begin(), runs.end(), [](const QGlyphRun& run) {
        const QList<quint32> glyphs = run.glyphIndexes();
        return std::none_of(glyphs.begin(), glyphs.end(), [](quint32 g) { return g == 0; });
    });
}

} // namespace

UserMenu::UserMenu(LocalSettings& settings, QWidget* parent) : UserMenu(settings, nullptr, {}, parent) {}

UserMenu::UserMenu(LocalSettings& settings, std::optional<Account> account, QWidget* parent)
    : UserMenu(settings, nullptr, std::move(account), parent)
{
}

UserMenu::UserMenu(LocalSettings& settings, LocaleProvider* locale, std::optional<Account> account, QWidget* parent)
    : QMenu(parent),
      m_settings(settings),
      m_account(account ? std::make_unique<Account>(*account) : nullptr),
      m_locale(locale)
{
    setObjectName(QStringLiteral("userMenu"));
    if (m_account)
        buildAccount();
    m_theme = addMenu(icons::icon(QStringLiteral("palette")), QString());
    m_theme->setObjectName(QStringLiteral("themeMenu"));
    auto* group = new QActionGroup(m_theme);
    for (const ThemeEntry& entry : kThemes) {
        QAction* action = m_theme->addAction(icons::icon(QString::fromLatin1(entry.icon)), QString());
        action->setCheckable(true);
        action->setData(int(entry.choice));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice = entry.choice] {
            Theme::saveChoice(m_settings, choice);
            Theme::instance().setChoice(choice);
        });
    }
    if (m_locale)
        buildLanguages();
    if (m_account) {
        addSeparator();
        m_logOut = addAction(icons::icon(QStringLiteral("logout")), QString());
        m_logOut->setObjectName(QStringLiteral("logOutAction"));
        connect(m_logOut, &QAction::triggered, this, &UserMenu::logOut);
        connect(&m_account->users, &UserStore::changed, this, &UserMenu::syncAccount);
    }
    connect(this, &QMenu::aboutToShow, this, &UserMenu::syncChecks);
    retranslate();
    syncChecks();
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
    m_syncLine = new QWidget(header);
    m_syncLine->setObjectName(QStringLiteral("userMenuSyncStatus"));
    auto* syncRow = new QHBoxLayout(m_syncLine);
    syncRow->setContentsMargins(0, 4, 0, 0);
    syncRow->setSpacing(6);
    m_syncIcon = new QLabel(m_syncLine);
    m_syncText = new QLabel(m_syncLine);
    m_syncText->setProperty("muted", true);
    syncRow->addWidget(m_syncIcon);
    syncRow->addWidget(m_syncText, 1);
    m_syncLine->hide();
    column->addWidget(m_syncLine);
    if (m_account->sync) {
        connect(m_account->sync, &SyncStatusPoller::statusChanged, this, &UserMenu::syncStatusChanged);
        connect(&Theme::instance(), &Theme::themeChanged, this, &UserMenu::syncStatusChanged);
    }
    auto* headerAction = new QWidgetAction(this);
    headerAction->setDefaultWidget(header);
    headerAction->setEnabled(false);
    addAction(headerAction);
    addSeparator();
    m_signIn = addAction(icons::icon(QStringLiteral("login")), QString());
    m_signIn->setObjectName(QStringLiteral("signInAction"));
    connect(m_signIn, &QAction::triggered, this, [this] { m_account->users.setShowAuthDialog(true); });
    m_profile = addAction(icons::icon(QStringLiteral("person")), QString());
    m_profile->setObjectName(QStringLiteral("profileAction"));
    connect(m_profile, &QAction::triggered, this, [this] {
        if (m_account->openProfile)
            m_account->openProfile();
    });
    addSeparator();
}

// Flags and names stay as each language writes its own name, whatever the interface language.
void UserMenu::buildLanguages()
{
    m_language = addMenu(icons::icon(QStringLiteral("language")), QString());
    m_language->setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(m_language);
    const bool flags = drawsWithRealGlyphs(LocaleProvider::languages().first().flag, m_language->font());
    for (const LocaleProvider::Language& language : LocaleProvider::languages()) {
        QAction* action = m_language->addAction(flags ? language.flag + QLatin1Char(' ') + language.label : language.label);
        action->setCheckable(true);
        action->setData(language.code);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, code = language.code] {
            m_locale->setLocale(code);
            // A load that fails or is still running leaves the mark on what is shown.
            syncChecks();
        });
    }
    connect(m_locale, &LocaleProvider::localeChanged, this, &UserMenu::syncChecks);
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
    const QList<QAction*> themes = m_theme->actions();
    for (qsizetype i = 0; i < themes.size() && i < qsizetype(std::size(kThemes)); ++i)
        themes[i]->setText(menuText(kThemes[i].key));
    if (m_language)
        m_language->setTitle(accountText("language.title"));
    if (m_account) {
        m_signIn->setText(accountText("signInCreateAccount"));
        m_profile->setText(accountText("profile"));
        m_logOut->setText(accountText("logOut"));
        syncAccount();
    }
}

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
    syncStatusChanged();
}

void UserMenu::syncStatusChanged()
{
    const UserState& state = m_account->users.state();
    m_syncLine->setVisible(m_account->sync && state.isAuthenticated && state.currentUser);
    if (!m_account->sync)
        return;
    const SyncIndicatorStatus status = m_account->sync->indicatorStatus();
    // The header is a disabled action, and a disabled label greys any pixmap: the glyph is set as text
    // of the icon face so that a failure keeps its red.
    const ThemeTokens& t = Theme::instance().tokens();
    const char32_t glyph = icons::codepoint(syncIndicatorIcon(status));
    QFont face(icons::fontFamily());
    face.setPixelSize(14);
    m_syncIcon->setFont(face);
    m_syncIcon->setText(QString::fromUcs4(&glyph, 1));
    m_syncIcon->setStyleSheet(QStringLiteral("color: %1;").arg(
        (status == SyncIndicatorStatus::Failed ? t.destructive : t.mutedText).name(QColor::HexArgb)));
    m_syncText->setText(syncMenuStatusText(status));
}

void UserMenu::logOut()
{
    const std::optional<AppUser>& user = m_account->users.state().currentUser;
    const QString name = user && !user->name.isEmpty() ? user->name : QStringLiteral("User");
    Notifier& notifier = m_account->notifier;
    m_account->users.logout([&notifier, name] {
        notifier.success(name + QLatin1Char(' ') + i18n::text(QStringLiteral("toasts.auth"), QStringLiteral("loggedOut")));
    });
}

void UserMenu::syncChecks()
{
    const ThemeChoice current = Theme::instance().choice();
    for (QAction* action : m_theme->actions())
        action->setChecked(ThemeChoice(action->data().toInt()) == current);
    if (m_language) {
        for (QAction* action : m_language->actions())
            action->setChecked(action->data().toString() == m_locale->locale());
    }
}

} // namespace lumora
