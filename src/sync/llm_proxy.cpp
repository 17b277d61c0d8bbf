/*
 * Sends a chat request to the backend's llm-proxy function and turns whatever comes back into one
 * LLMProxyResult. callLLMProxy needs a session, builds the JSON body and posts it with the
 * session's token; resultOf then sorts the reply into data or an error text.
 */
#include "sync/llm_proxy.h"

#include "common/log.h"
#include "sync/auth_client.h"

namespace lumora {

namespace {
const QString kTag = QStringLiteral("LLMProxy");

// Finds the error text in either shape, a plain string or a nested message, and returns an empty
// string when there is none. The contains tests must come first, since reading a missing key of a
// const JSON object is undefined.
QString errorField(const nlohmann::json& body)
{
    if (!body.is_object() || !body.contains("error"))
        return {};
    const nlohmann::json& error = body["error"];
    if (error.is_string())
        return QString::fromStdString(error.get<std::string>());
    // Some relays nest it: {"error": {"message": ...}}.
    if (error.is_object() && error.contains("message") && error["message"].is_string())
        return QString::fromStdString(error["message"].get<std::string>());
    return {};
}

// Logs the error with its prefix, but the caller gets the bare text and null data.
LLMProxyResult failed(const QString& error, const QString& logLine)
{
    log::error(kTag, logLine + error);
    return LLMProxyResult{false, error, nullptr};
}

LLMProxyResult resultOf(const BackendReply& reply)
{
    if (!reply.ok()) {
        // The function's own message is preferred to the transport's, as it usually says more than
        // a status does.
        const QString fromBody = errorField(reply.body);
        return failed(fromBody.isEmpty() ? reply.error : fromBody, QStringLiteral("Edge function error: "));
    }
    if (reply.body.is_null())
        return failed(QStringLiteral("No response from AI service"), QStringLiteral("Edge function error: "));
    if (!reply.body.is_object())
        return failed(QStringLiteral("Failed to call AI service"), QStringLiteral("Exception: "));
    // Only an explicit false is a failure here; an object without a "success" field is passed on
    // as data.
    if (reply.body.contains("success") && reply.body["success"] == false) {
        const QString error = errorField(reply.body);
        return failed(error.isEmpty() ? QStringLiteral("AI request failed") : error, QStringLiteral("Edge function error: "));
    }
    return LLMProxyResult{true, QString(), reply.body};
}
} // namespace

void callLLMProxy(AuthClient& auth, const LLMProxyRequest& request, std::function<void(const LLMProxyResult&)> done,
                  qint64 timeoutMs)
{
    // done runs before this function returns in this case, so callers must be ready for an
    // immediate answer.
    if (!auth.session())
        return done(LLMProxyResult{false, QStringLiteral("Not authenticated"), nullptr});
    BackendRequest call;
    call.method = "POST";
    call.path = QStringLiteral("/functions/v1/llm-proxy");
    nlohmann::json body{{"messages", request.messages},
                        {"temperature", request.temperature},
                        {"maxTokens", request.maxTokens}};
    // Without a model of its own the client leaves the choice to the server.
    if (!request.model.isEmpty())
        body["model"] = request.model.toStdString();
    call.body = std::move(body);
    call.bearer = auth.session()->accessToken;
    call.timeoutMs = timeoutMs;
    auth.backend().send(call, &auth, [done = std::move(done)](const BackendReply& reply) { done(resultOf(reply)); });
}

} // namespace lumora
