#pragma once

#include "kit/ui/theme.h"

#include <QObject>

#include <optional>

class QDBusVariant;

namespace lumora {

// The desktop's light/dark preference. Qt 6.4 offers no public colour-scheme hint, so this asks the
// XDG settings portal (org.freedesktop.appearance / color-scheme, which GNOME, KDE and others publish)
// and listens to its SettingChanged signal; without a portal it falls back to the lightness of the
// platform palette seen at start. A platform theme change (QEvent::ThemeChange) asks the portal again.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    // Reads the platform palette, so construct it before the application palette is replaced.
    explicit SystemColorScheme(QObject* parent = nullptr);

    ResolvedTheme current() const { return m_current; }

    // The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and anything else: none.
    static std::optional<ResolvedTheme> fromPortalValue(const QVariant& value);

Q_SIGNALS:
    void changed(lumora::ResolvedTheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void update(ResolvedTheme scheme);

    ResolvedTheme m_paletteGuess = ResolvedTheme::Light;
    ResolvedTheme m_current = ResolvedTheme::Light;
};

} // namespace lumora
