#include "shell/app_config.h"

#include <algorithm>

namespace lumora {

const WindowConfig* AppConfig::window(const QString& label) const
{
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [&](const WindowConfig& w) { return w.label == label; });
    return it == windows.end() ? nullptr : &*it;
}

QString AppConfig::organizationDomain() const
{
    QStringList parts = identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {};
    parts.removeLast();
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

AppConfig makeAppConfig()
{
    WindowConfig main;
    main.label = MAIN_WINDOW_LABEL;
    main.title = QStringLiteral("Lumora");
    main.width = 1200;
    main.height = 800;
    // Every flag keeps its default above: resizable, maximisable, minimisable, closable, decorated,
    // visible, focused on open, with shadow; not centred, full-screen, maximised, transparent or on top.

    AppConfig config;
    config.productName = QStringLiteral("Lumora");
    config.version = QStringLiteral("1.0.9");
    config.identifier = QStringLiteral("com.orvanta.lumora");
    config.description = QStringLiteral("Professional screenwriting editor");
    config.windows.push_back(std::move(main));
    config.plugins = {PLUGIN_SINGLE_INSTANCE, PLUGIN_WINDOW_STATE};
    return config;
}

Qt::WindowFlags windowFlagsFor(const WindowConfig& window)
{
    Qt::WindowFlags flags = Qt::Window;
    // Without the customize hint the window manager shows its usual buttons; ask for a subset only
    // when some are switched off.
    if (!window.minimizable || !window.maximizable || !window.closable) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        flags.setFlag(Qt::WindowMinimizeButtonHint, window.minimizable);
        flags.setFlag(Qt::WindowMaximizeButtonHint, window.maximizable);
        flags.setFlag(Qt::WindowCloseButtonHint, window.closable);
    }
    flags.setFlag(Qt::FramelessWindowHint, !window.decorated);
    flags.setFlag(Qt::NoDropShadowWindowHint, !window.shadow);
    flags.setFlag(Qt::WindowStaysOnTopHint, window.alwaysOnTop);
    return flags;
}

} // namespace lumora
