#include "app/ui/user_menu.h"

#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QActionGroup>

namespace lumora {

namespace {

QString menuText(const char* key)
{
    return i18n::text(QStringLiteral("frame.userMenu"), QString::fromLatin1(key));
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

} // namespace

UserMenu::UserMenu(LocalSettings& settings, QWidget* parent) : QMenu(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("userMenu"));
    m_theme = addMenu(icons::icon(QStringLiteral("palette")), menuText("theme"));
    m_theme->setObjectName(QStringLiteral("themeMenu"));
    auto* group = new QActionGroup(m_theme);
    for (const ThemeEntry& entry : kThemes) {
        QAction* action = m_theme->addAction(icons::icon(QString::fromLatin1(entry.icon)), menuText(entry.key));
        action->setCheckable(true);
        action->setData(int(entry.choice));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice = entry.choice] {
            Theme::saveChoice(m_settings, choice);
            Theme::instance().setChoice(choice);
        });
    }
    connect(this, &QMenu::aboutToShow, this, &UserMenu::syncChecks);
    syncChecks();
}

void UserMenu::syncChecks()
{
    const ThemeChoice current = Theme::instance().choice();
    for (QAction* action : m_theme->actions())
        action->setChecked(ThemeChoice(action->data().toInt()) == current);
}

} // namespace lumora
