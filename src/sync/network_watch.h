#pragma once

#include <QObject>

namespace lumora {

// The system's own word on the network, where Qt has a backend for it (QNetworkInformation with the
// Reachability feature: NetworkManager on Linux, the platform's on Windows and macOS). Without one,
// nothing is reported and the connection monitor's checks alone tell the state. UI thread only.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    explicit NetworkWatch(QObject* parent = nullptr) : QObject(parent) {}

    // Loads a backend and starts listening; logs which way the state will be known. Returns whether
    // a backend is listening.
    bool start();
    bool isListening() const { return m_listening; }

Q_SIGNALS:
    // The system reports the network up (online) or gone; repeated states are not reported again.
    void reachabilityChanged(bool online);

private:
    bool m_listening = false;
    int m_lastOnline = -1; // -1 unknown, else 0 or 1
};

} // namespace lumora
