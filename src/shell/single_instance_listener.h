#pragma once

#include "shell/second_launch.h"

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace lumora {

// Accepts later launches on a local socket. Lives on the guard's background thread: every slot and
// signal here runs there. Each connection is read without blocking and dropped after
// HANDSHAKE_TIMEOUT_MS, so a peer that stalls or sends garbage never holds up another launch.
class SingleInstanceListener : public QObject {
    Q_OBJECT
public:
    static constexpr int HANDSHAKE_TIMEOUT_MS = 2000;

    explicit SingleInstanceListener(QObject* parent = nullptr);

    // Call both on the listener's thread. listen() returns why it failed, empty on success.
    QString listen(const QString& socketPath);
    void close();

Q_SIGNALS:
    void launchReceived(const lumora::SecondLaunch& launch);

private:
    struct Handshake {
        FrameReader reader;
        bool finished = false;
    };
    void accept();
    void readFrom(QLocalSocket* socket, Handshake& handshake);

    QLocalServer* m_server = nullptr;
};

} // namespace lumora
