/*
 * Tells whether the desktop prefers light or dark and reports later changes. The constructor takes
 * a guess from the application palette, then lets the settings portal's answer replace it. After
 * that, the portal's change signal and platform theme events both end in update(), which emits
 * only when the result differs. The portal is read with a blocking call, and missing or failed
 * answers come back as an empty optional for the caller to fill in.
 */
#include "kit/ui/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWindow>

namespace lumora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// A missing portal must never hold up the first window.
constexpr int kPortalTimeoutMs = 300;

std::optional<ResolvedTheme> readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    // Only ask a portal that already runs: activating one can take seconds.
    if (!bus.interface()->isServiceRegistered(kService).value())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // An error or a timeout arrives as a message of another type, so the check below turns both
    // into no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return SystemColorScheme::fromPortalValue(reply.arguments().constFirst());
}

// Equal lightness counts as light: only a window strictly darker than its text gives dark.
ResolvedTheme guessFromPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? ResolvedTheme::Dark
               : ResolvedTheme::Light;
}

} // namespace

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent)
{
    m_paletteGuess = guessFromPalette(QGuiApplication::palette());
    m_current = readPortal().value_or(m_paletteGuess);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    if (qApp)
        qApp->installEventFilter(this);
}

std::optional<ResolvedTheme> SystemColorScheme::fromPortalValue(const QVariant& value)
{
    // A variant holding a variant holding 1 is unwrapped twice and yields dark; a bare 1 skips the
    // loop.
    QVariant v = value;
    // Read() wraps the value in one more variant than SettingChanged does.
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return ResolvedTheme::Dark;
    if (scheme == 2)
        return ResolvedTheme::Light;
    return std::nullopt;
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    // The platform sends one ThemeChange to every window (and widget); asking the portal once per
    // change is enough, so only the first top-level window's copy counts.
    if (event->type() == QEvent::ThemeChange && watched == QGuiApplication::topLevelWindows().value(0))
        update(readPortal().value_or(m_current));
    // The filter only watches; the event still goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != kAppearance || key != kColorScheme)
        return;
    // No preference returns to the guess made at start, not to the current scheme: after 1 (dark),
    // a 0 on a desktop that started with a light palette gives light.
    update(fromPortalValue(value.variant()).value_or(m_paletteGuess));
}

void SystemColorScheme::update(ResolvedTheme scheme)
{
    if (scheme == m_current)
        return;
    m_current = scheme;
    Q_EMIT changed(scheme);
}

} // namespace lumora
