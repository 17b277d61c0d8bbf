#pragma once

#include "common/scheduler.h"
#include "sync/backend_settings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumora {

// One answer of the backend, already checked: `error` is set whenever the call failed, with the
// backend's own message when it gave one.
struct BackendReply {
    int status = 0;            // HTTP status; 0 when nothing came back
    bool timedOut = false;     // the time limit ended the request
    bool unreachable = false;  // no answer at all: refused, unknown host, TLS failure, time-out
    nlohmann::json body;       // null when the answer was empty (or refused as malformed)
    QString error;

    bool ok() const { return error.isEmpty(); }
};

struct BackendRequest {
    QByteArray method = "GET";
    QString path;                        // "/auth/v1/user", "/rest/v1/rpc/bulk_delete?x=y"
    std::optional<nlohmann::json> body;  // sent as JSON
    QString bearer;                      // access token; empty: the public key stands in
    qint64 timeoutMs = 10000;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

// The HTTP side of the backend (the Supabase-compatible API that lumora-devserver serves too). Every
// request has a time limit, follows no redirects, keeps TLS certificate checks on and accepts at most a
// few MiB of well-formed, shallow JSON. Asynchronous on the UI thread; a handler runs once, and never
// after its context object is gone.
class BackendClient : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const BackendReply&)>;

    BackendClient(BackendSettings settings, Scheduler& scheduler, QObject* parent = nullptr);
    ~BackendClient() override;

    const BackendSettings& settings() const { return m_settings; }
    bool isConfigured() const { return m_settings.isConfigured(); }
    Scheduler& scheduler() { return m_scheduler; }

    // Without configuration the handler gets "Supabase not configured" on the next turn.
    void send(const BackendRequest& request, QObject* context, Handler handler);

    // The message of a failed answer: the backend's `msg`, `message`, `error_description` or `error`.
    static QString messageOf(const nlohmann::json& body);

private:
    struct Pending;
    void finish(QNetworkReply* reply, bool timedOut);

    BackendSettings m_settings;
    Scheduler& m_scheduler;
    QNetworkAccessManager* m_network;
    std::vector<std::unique_ptr<Pending>> m_pending;
};

} // namespace lumora
