/*
 * Answers HTTP requests on a free loopback port with the status and body stored for their path,
 * and counts them per path. Bytes gather in a property of the socket until the request is whole,
 * so a request split over several reads is still served once.
 */
#include "canned_backend.h"

#include <QTcpSocket>

namespace lumora::test {

CannedBackend::CannedBackend()
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

BackendSettings CannedBackend::settings() const
{
    return BackendSettings{QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()), QStringLiteral("canned-key")};
}

void CannedBackend::serve(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("request", request);
        return;
    }
    qsizetype length = 0;
    for (const QByteArray& line : request.left(headerEnd).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // The 4 is the blank line's CRLFCRLF: with headers ending at offset 100 and a Content-Length
    // of 20, the request is whole at 124 bytes.
    if (request.size() < headerEnd + 4 + length) {
        socket->setProperty("request", request);
        return;
    }
    // Emptied before the answer, so the next request on this connection starts clean.
    socket->setProperty("request", QByteArray());
    const QByteArray path = request.left(request.indexOf('\r')).split(' ').value(1).split('?').value(0);
    ++m_counts[path];
    // A path with no stored answer gets the default one, a 404 with an empty body.
    const Answer answer = m_answers.value(path);
    if (answer.status == 0)
        return; // the hanging backend
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\nContent-Type: application/json\r\n"
                  "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
}

} // namespace lumora::test
