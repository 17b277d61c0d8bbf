/*
 * Turns a BackendRequest into an HTTP call and its outcome into one checked BackendReply. send()
 * records the call as a Pending entry, and from then on two triggers compete for it: the
 * scheduler's timer and the reply's finished signal. Both lead to finish(), where the first to
 * arrive takes the entry out of m_pending, so a later one finds nothing and the handler runs at
 * most once. The outcome is judged in order: time-out, missing status, HTTP status, then JSON
 * validity.
 */
#include "sync/backend_client.h"

#include "common/json_depth.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace lumora {

namespace {
constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;
constexpr std::size_t kMaxAnswerDepth = 64;

// A field that is missing or not a string reads as empty, which lets messageOf move on to its next
// name.
QString jsonString(const nlohmann::json& body, const char* name)
{
    if (!body.is_object())
        return {};
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

nlohmann::json parseAnswer(const QByteArray& bytes, QString& error)
{
    // An empty body is null without an error, so a 204 answer still counts as a success.
    if (bytes.trimmed().isEmpty())
        return nullptr;
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    // Depth is measured on the raw text, before the parser builds nested values from it.
    if (jsonNestsDeeperThan(text, kMaxAnswerDepth)) {
        error = QStringLiteral("The server's answer is nested too deeply");
        return nullptr;
    }
    nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    if (body.is_discarded()) {
        error = QStringLiteral("The server's answer is not valid JSON");
        return nullptr;
    }
    return body;
}
} // namespace

struct BackendClient::Pending {
    QNetworkReply* reply = nullptr;
    QPointer<QObject> context;
    // Tells a call made without a context from one whose context has died; the QPointer is null in
    // both cases.
    bool hasContext = false;
    Handler handler;
    TimerId timer = 0;
};

BackendClient::BackendClient(BackendSettings settings, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_scheduler(scheduler),
      m_network(new QNetworkAccessManager(this))
{
    // A redirect ends as a plain 3xx answer, which finish() reports as an error, so the key and
    // token are not carried on to another address.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BackendClient::~BackendClient()
{
    // Handlers belong to objects going away with us: none of them runs.
    for (auto& pending : m_pending) {
        m_scheduler.cancel(pending->timer);
        // abort() emits finished, so the signal is cut first to keep finish() from running on a
        // client being destroyed.
        pending->reply->disconnect(this);
        pending->reply->abort();
        pending->reply->deleteLater();
    }
}

QString BackendClient::messageOf(const nlohmann::json& body)
{
    // The order is the priority: with both "error" and "msg" present, "msg" is returned.
    for (const char* name : {"msg", "message", "error_description", "error"}) {
        const QString text = jsonString(body, name);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

void BackendClient::send(const BackendRequest& request, QObject* context, Handler handler)
{
    if (!isConfigured()) {
        QPointer<QObject> guard(context);
        // Even this failure goes through the scheduler, so the handler does not run inside send().
        // The raw context is only compared with null; the guard tells whether the object still
        // exists.
        m_scheduler.callAfter(0, [guard, context, handler = std::move(handler)] {
            if (context && !guard)
                return;
            BackendReply reply;
            reply.error = notConfiguredError();
            handler(reply);
        });
        return;
    }
    QNetworkRequest http(QUrl(m_settings.url + request.path));
    http.setRawHeader("apikey", m_settings.key.toUtf8());
    const QString bearer = request.bearer.isEmpty() ? m_settings.key : request.bearer;
    http.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    http.setRawHeader("Accept", "application/json");
    for (const auto& [name, value] : request.headers)
        http.setRawHeader(name, value);
    QByteArray payload;
    if (request.body) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        payload = QByteArray::fromStdString(request.body->dump());
    }
    // The scheduler's limit is the one that counts (virtual in tests); Qt's own is only a backstop.
    http.setTransferTimeout(int(request.timeoutMs + 60000));
    QNetworkReply* reply = m_network->sendCustomRequest(http, request.method, payload);

    auto pending = std::make_unique<Pending>();
    pending->reply = reply;
    pending->context = context;
    pending->hasContext = context != nullptr;
    pending->handler = std::move(handler);
    pending->timer = m_scheduler.callAfter(request.timeoutMs, [this, reply] { finish(reply, true); });
    m_pending.push_back(std::move(pending));
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply, false); });
}

void BackendClient::finish(QNetworkReply* reply, bool timedOut)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [reply](const auto& p) { return p->reply == reply; });
    if (it == m_pending.end())
        return;
    // Taken out before the handler runs, because a handler may call send() and so grow m_pending,
    // which can invalidate the iterator.
    std::unique_ptr<Pending> pending = std::move(*it);
    m_pending.erase(it);
    m_scheduler.cancel(pending->timer);
    reply->disconnect(this);

    BackendReply answer;
    answer.timedOut = timedOut;
    if (timedOut) {
        reply->abort();
        answer.unreachable = true;
        answer.error = QStringLiteral("The server did not answer in time");
    } else {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->bytesAvailable() <= kMaxAnswerBytes ? reply->readAll() : QByteArray();
        QString parseError;
        answer.body = parseAnswer(bytes, parseError);
        if (answer.status == 0) {
            answer.unreachable = true;
            answer.error = QStringLiteral("Network error: ") + reply->errorString();
        } else if (answer.status < 200 || answer.status >= 300) {
            // The HTTP status outranks a parse error: a 502 with an HTML page is reported as
            // status 502, not as invalid JSON.
            answer.error = messageOf(answer.body);
            if (answer.error.isEmpty())
                answer.error = QStringLiteral("The server answered with status %1").arg(answer.status);
        } else if (!parseError.isEmpty()) {
            answer.error = parseError;
        }
    }
    reply->deleteLater();
    if (pending->hasContext && !pending->context)
        return;
    pending->handler(answer);
}

} // namespace lumora
