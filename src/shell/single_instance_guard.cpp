/*
 * Makes one copy of the program the listener on a local socket and lets later copies hand it their
 * launch. acquire() first tries to deliver to a running copy and starts listening only if none
 * answers the connection. The listener lives on its own thread, so creating, closing and deleting
 * it are arranged through calls that block until that thread has done them. Launches come back to
 * this object's thread as a signal.
 */
#include "shell/single_instance_guard.h"

#include "common/log.h"
#include "shell/runtime_directory.h"
#include "shell/single_instance_listener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace lumora {

namespace {

const QString TAG = QStringLiteral("Shell");

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    stop();
}

// For example, "org.some-app" becomes "org_some_app_si.sock".
QString SingleInstanceGuard::socketFileName(const QString& bundleIdentifier)
{
    QString name = bundleIdentifier;
    name.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return name + QStringLiteral("_si.sock");
}

// An empty path is a valid answer: acquire() then reports NotListening and the program can start
// unguarded.
QString SingleInstanceGuard::defaultSocketPath(const QString& bundleIdentifier)
{
    const RuntimeDirectory dir = userRuntimeDirectory();
    if (!dir.warning.isEmpty())
        log::warn(TAG, dir.warning);
    if (!dir.ok()) {
        log::warn(TAG, QStringLiteral("No private runtime folder for the single-instance socket: ") + dir.error);
        return {};
    }
    return QDir(dir.path).filePath(socketFileName(bundleIdentifier));
}

// HandedOver is returned only after the other copy has acknowledged the launch. Trouble along the
// way gives NotListening, so it does not look like a delivery.
SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(const SecondLaunch& self)
{
    if (isListening())
        return Outcome::Listening;
    if (m_socketPath.isEmpty()) {
        log::warn(TAG, QStringLiteral("Starting without the single-instance guard: no socket path"));
        return Outcome::NotListening;
    }
    // Two copies started at the same moment must not both find no server, both delete the socket
    // file and both listen: the check and the listen happen under one lock.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    // A lock that cannot be had in time costs only the protection against simultaneous starts, so
    // it is logged and the work goes on.
    if (!lock.tryLock(LOCK_TIMEOUT_MS))
        log::warn(TAG, QStringLiteral("Could not take the single-instance lock; continuing without it"));

    QString error;
    switch (handOver(self, &error)) {
    case HandOver::Delivered:
        return Outcome::HandedOver;
    // Something may still own the socket, so its file is left in place and this copy does not
    // listen.
    case HandOver::Failed:
        log::warn(TAG, QStringLiteral("Starting without the single-instance guard: ") + error);
        return Outcome::NotListening;
    case HandOver::NoServer:
        break;
    }
    // Reached only after NoServer; removing the file of a listening copy would cut it off from
    // later launches.
    QLocalServer::removeServer(m_socketPath); // a stale file left by a copy that crashed
    error = startListening();
    if (error.isEmpty())
        return Outcome::Listening;
    log::warn(TAG, QStringLiteral("Starting without the single-instance guard: cannot listen on %1: %2")
                       .arg(m_socketPath, error));
    return Outcome::NotListening;
}

// Sets error for Failed only; NoServer is an expected answer and leaves it alone.
SingleInstanceGuard::HandOver SingleInstanceGuard::handOver(const SecondLaunch& self, QString* error) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(CONNECT_TIMEOUT_MS)) {
        const auto code = socket.error();
        // No socket file gives the first code, and a file with nobody listening behind it gives
        // the second.
        if (code == QLocalSocket::ServerNotFoundError || code == QLocalSocket::ConnectionRefusedError)
            return HandOver::NoServer;
        *error = QStringLiteral("cannot connect to %1: %2").arg(m_socketPath, socket.errorString());
        return HandOver::Failed;
    }
    // One deadline covers both sending and waiting for the answer, so slow writing leaves less
    // time for the reply.
    const QDeadlineTimer deadline(ACKNOWLEDGE_TIMEOUT_MS);
    socket.write(encodeLaunchFrame(self));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            *error = QStringLiteral("the running copy did not take the launch: ") + socket.errorString();
            return HandOver::Failed;
        }
    }
    FrameReader reader;
    for (;;) {
        // Reads before waiting, and looks for a frame before testing the connection, so an answer
        // that came just before the other side closed still counts.
        reader.append(socket.readAll());
        if (const std::optional<QByteArray> payload = reader.next()) {
            if (isAcknowledgementPayload(*payload))
                return HandOver::Delivered;
            *error = QStringLiteral("the running copy sent an unexpected answer");
            return HandOver::Failed;
        }
        if (reader.failed() || socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired()) {
            *error = QStringLiteral("the running copy did not acknowledge the launch");
            return HandOver::Failed;
        }
        // The result is not needed: after a timeout or a disconnect the next pass reads what is
        // there and then fails on the state or the deadline.
        socket.waitForReadyRead(int(deadline.remainingTime()));
    }
}

// Returns an empty string on success, otherwise the reason, with the thread and listener already
// taken down.
QString SingleInstanceGuard::startListening()
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("single-instance listener"));
    auto* listener = new SingleInstanceListener;
    // Has to be done from the thread that owns the object, which is still this one, and works only
    // because the listener has no parent.
    listener->moveToThread(thread);
    thread->start();
    QString error;
    // Runs listen() on the listener's thread and waits for it, which is why the lambda may write
    // to a local. It needs that thread's event loop, so the thread is started first.
    QMetaObject::invokeMethod(
        listener, [&] { error = listener->listen(m_socketPath); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        // The listener is deleted on its own thread, and before quit(), because quit() ends the
        // event loop that would run the deletion.
        QMetaObject::invokeMethod(listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
        return error;
    }
    // Queued: the listener's thread only announces; the handler runs on ours.
    connect(listener, &SingleInstanceListener::launchReceived, this, &SingleInstanceGuard::secondLaunch,
            Qt::QueuedConnection);
    // Set only once listening works, so a non-null m_thread means there is something for stop() to
    // take down.
    m_thread = thread;
    m_listener = listener;
    return {};
}

// May be called repeatedly; after the first time there is no thread and it returns at once. It
// must not run on the listener's thread, where the blocking call would wait for itself.
void SingleInstanceGuard::stop()
{
    if (!m_thread)
        return;
    SingleInstanceListener* listener = m_listener;
    QMetaObject::invokeMethod(
        listener, [listener] {
            listener->close();
            delete listener;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    // The thread must have finished before it is deleted, as destroying a running QThread aborts
    // the program.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_listener = nullptr;
}

} // namespace lumora
