#pragma once

#include <QPoint>
#include <Qt>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumora {

// How one native window opens. Sizes are logical (device-independent) pixels.
struct WindowConfig {
    QString label;
    QString title;
    int width = 0;
    int height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorated = true;
    bool visible = true;
    bool focus = true;
    bool shadow = true;
    bool center = false;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    std::optional<QSize> minSize;
    std::optional<QSize> maxSize;
    std::optional<QPoint> position;
};

// The shell's plug-ins, in the order they are set up.
inline const QString PLUGIN_SINGLE_INSTANCE = QStringLiteral("single-instance");
inline const QString PLUGIN_WINDOW_STATE = QStringLiteral("window-state");

// The application configuration: built once at start-up and never changed afterwards.
struct AppConfig {
    QString productName;
    QString version;
    QString identifier;
    QString description;
    std::vector<WindowConfig> windows;
    QStringList plugins;

    // Never null for a label of windows; null otherwise.
    const WindowConfig* window(const QString& label) const;
    // The reverse-DNS owner part of the identifier: "com.orvanta.lumora" gives "orvanta.com".
    QString organizationDomain() const;
};

inline const QString MAIN_WINDOW_LABEL = QStringLiteral("main");

AppConfig makeAppConfig();

// The native window flags that express a window's configuration (title bar buttons, frame, shadow,
// stacking). Resizability, sizes, position and transparency are widget properties, not flags.
Qt::WindowFlags windowFlagsFor(const WindowConfig& window);

} // namespace lumora
