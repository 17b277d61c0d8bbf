#pragma once

#include <QMenu>

namespace lumora {

class LocalSettings;

// The menu of the sidebar's user button. For now it holds the Theme submenu ("Light", "Dark",
// "System"): a choice applies at once and is kept under "theme" in the local settings, which must
// outlive the menu. The account entries join it with sign-in.
class UserMenu : public QMenu {
    Q_OBJECT
public:
    explicit UserMenu(LocalSettings& settings, QWidget* parent = nullptr);

    QMenu* themeMenu() const { return m_theme; }

private:
    void syncChecks();

    LocalSettings& m_settings;
    QMenu* m_theme;
};

} // namespace lumora
