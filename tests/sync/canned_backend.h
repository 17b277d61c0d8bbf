#pragma once

#include "sync/backend_settings.h"

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

namespace lumora::test {

// A loopback backend that answers every request for a path with a fixed status and body: the user
// call with an account, the server functions with whatever fault a test needs. Status 0 never answers.
class CannedBackend {
public:
    CannedBackend();
    void answer(const QByteArray& path, int status, const QByteArray& body) { m_answers[path] = {status, body}; }
    BackendSettings settings() const;
    int requests(const QByteArray& path) const { return m_counts.value(path); }

private:
    struct Answer {
        int status = 404;
        QByteArray body;
    };
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QByteArray, int> m_counts;
};

} // namespace lumora::test
