/*
 * Receives later launches over a local socket, with one handshake for each connection. accept()
 * gives every pending socket its own reader and deadline, and readFrom() feeds that reader until a
 * whole frame is in, parses it, announces the launch and then acknowledges it. The finished flag
 * is shared by the read and timeout paths, so only the first outcome of a connection counts.
 */
#include "shell/single_instance_listener.h"

#include "common/log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

namespace lumora {

namespace {

const QString TAG = QStringLiteral("Shell");

} // namespace

SingleInstanceListener::SingleInstanceListener(QObject* parent) : QObject(parent) {}

QString SingleInstanceListener::listen(const QString& socketPath)
{
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceListener::accept);
    if (m_server->listen(socketPath))
        return {};
    const QString error = m_server->errorString();
    delete m_server;
    m_server = nullptr;
    // An empty string means success to the caller, so a failure without a message still needs some
    // text.
    return error.isEmpty() ? QStringLiteral("unknown error") : error;
}

void SingleInstanceListener::close()
{
    if (!m_server)
        return;
    m_server->close(); // also removes the socket file
    delete m_server;
    m_server = nullptr;
}

void SingleInstanceListener::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto handshake = std::make_shared<Handshake>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, handshake] { readFrom(socket, *handshake); });
        // The socket is the timer's context, so the callback is dropped if the socket is destroyed
        // before the 2000 ms are up.
        QTimer::singleShot(HANDSHAKE_TIMEOUT_MS, socket, [socket, handshake] {
            if (handshake->finished)
                return;
            log::warn(TAG, QStringLiteral("A second launch did not complete its handshake in time; dropped it"));
            handshake->finished = true;
            socket->abort();
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are read here.
        readFrom(socket, *handshake);
    }
}

void SingleInstanceListener::readFrom(QLocalSocket* socket, Handshake& handshake)
{
    if (handshake.finished)
        return;
    handshake.reader.append(socket->readAll());
    const std::optional<QByteArray> payload = handshake.reader.next();
    auto drop = [&](const QString& why) {
        log::warn(TAG, QStringLiteral("Ignored a malformed second launch: ") + why);
        handshake.finished = true;
        socket->abort();
        socket->deleteLater();
    };
    // Tested before the missing payload, which by itself only means waiting for more bytes.
    if (handshake.reader.failed())
        return drop(QStringLiteral("frame too large"));
    if (!payload)
        return;
    QString error;
    const std::optional<SecondLaunch> launch = parseLaunchPayload(*payload, &error);
    if (!launch)
        return drop(error);
    // Set before the signal and the reply, so neither later bytes nor the timeout can act on this
    // connection again.
    handshake.finished = true;
    Q_EMIT launchReceived(*launch);
    socket->write(encodeAcknowledgementFrame());
    socket->disconnectFromServer(); // flushes the acknowledgement first
}

} // namespace lumora
