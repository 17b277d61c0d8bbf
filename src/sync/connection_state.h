#pragma once

#include <QString>

namespace lumora {

// What the connection monitor knows of the backend. "Connected" is online or degraded.
enum class ConnectionState { Unknown, Online, Degraded, Offline };

inline QString connectionStateName(ConnectionState state)
{
    switch (state) {
    case ConnectionState::Unknown: return QStringLiteral("unknown");
    case ConnectionState::Online: return QStringLiteral("online");
    case ConnectionState::Degraded: return QStringLiteral("degraded");
    case ConnectionState::Offline: return QStringLiteral("offline");
    }
    return {};
}

inline bool isConnected(ConnectionState state)
{
    return state == ConnectionState::Online || state == ConnectionState::Degraded;
}

} // namespace lumora
