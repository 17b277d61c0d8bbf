/*
 * Relays a signed-in account's chat request to the configured model endpoint and reshapes the
 * answer. The handler checks the caller, the configuration and the body in turn, and the first
 * failure replies and ends the request, so the endpoint is contacted only after they pass. The
 * outgoing JSON is built afresh from checked fields, and the server's own key is added when it is
 * sent. Nothing is kept between requests.
 */
#include "llm_proxy.h"

#include <iostream>

#include "database.h"
#include "http_util.h"

namespace lumora::devserver {
namespace {

// The limit is also written out in the error text of buildRequest, so change both together.
constexpr std::size_t kMaxMessages = 200;

struct Url {
    std::string origin;  // scheme://host[:port]
    std::string path;
};

Url splitUrl(const std::string &url) {
    // Starts the search after the scheme, whose own slashes would otherwise be taken for the path.
    const auto hostStart = url.find("://") + 3;
    const auto pathStart = url.find('/', hostStart);
    if (pathStart == std::string::npos)
        return {url, "/"};
    return {url.substr(0, pathStart), url.substr(pathStart)};
}

// Null means there was no usage object, and the handler then omits the field. Inside one, a count
// that is missing or not an integer becomes null by itself.
nlohmann::json usageOf(const nlohmann::json &answer) {
    const auto it = answer.find("usage");
    if (it == answer.end() || !it->is_object())
        return nullptr;
    auto number = [&](const char *name) -> nlohmann::json {
        const auto n = it->find(name);
        return n != it->end() && n->is_number_integer() ? *n : nlohmann::json(nullptr);
    };
    return {{"promptTokens", number("prompt_tokens")},
            {"completionTokens", number("completion_tokens")},
            {"totalTokens", number("total_tokens")}};
}

}  // namespace

// Returns the request as JSON, or a complaint as a string. Errors are spelled std::string because
// a bare literal would convert to either alternative.
std::variant<nlohmann::json, std::string> LlmProxy::buildRequest(const nlohmann::json &body) const {
    if (!body.is_object())
        return std::string("The request body must be a JSON object");
    const auto messages = body.find("messages");
    if (messages == body.end() || !messages->is_array() || messages->empty() || messages->size() > kMaxMessages)
        return std::string("messages must be a list of 1 to 200 messages");
    nlohmann::json relayed = nlohmann::json::array();
    for (const auto &message : *messages) {
        // Presence is tested before access, since operator[] on a const object requires the key to
        // exist, and type before the conversion to std::string, which throws on anything else.
        if (!message.is_object() || !message.contains("role") || !message.contains("content") ||
            !message["role"].is_string() || !message["content"].is_string())
            return std::string("every message needs a text role and content");
        const std::string role = message["role"];
        if (role != "system" && role != "user" && role != "assistant")
            return std::string("a message role must be system, user or assistant");
        // Only role and content are copied; any other key in a message is dropped.
        relayed.push_back({{"role", role}, {"content", message["content"]}});
    }
    nlohmann::json request{{"messages", relayed}};
    // The model is the server's to choose; a client cannot pick a costlier one.
    if (!m_settings.llmModel.empty())
        request["model"] = m_settings.llmModel;
    // A null counts as absent, leaving the choice to the endpoint. Both ends of the range, 0 and
    // 2, are accepted.
    if (const auto t = body.find("temperature"); t != body.end() && !t->is_null()) {
        if (!t->is_number() || t->get<double>() < 0 || t->get<double>() > 2)
            return std::string("temperature must be a number from 0 to 2");
        request["temperature"] = *t;
    }
    if (const auto m = body.find("maxTokens"); m != body.end() && !m->is_null()) {
        // 100.0 is refused because it parses as a floating-point number. An unsigned value too
        // large for long long turns negative and fails the lower bound.
        if (!m->is_number_integer() || m->get<long long>() < 1 || m->get<long long>() > m_settings.llmMaxTokens)
            return std::string("maxTokens must be a whole number from 1 to ") + std::to_string(m_settings.llmMaxTokens);
        request["max_tokens"] = *m;
    }
    return request;
}

LlmProxy::Upstream LlmProxy::post(const std::string &payload) const {
    const Url url = splitUrl(m_settings.llmUrl);
    httplib::Client client(url.origin);
    client.set_connection_timeout(10);
    // The read timeout is configurable, unlike the other two, as a model may take long to answer.
    client.set_read_timeout(m_settings.llmTimeoutSeconds);
    client.set_write_timeout(30);
    // A redirect is not followed, so the key and the messages go only to the configured origin.
    // The 3xx status reaches the handler, which answers 502.
    client.set_follow_location(false);
    const httplib::Headers headers{{"Authorization", "Bearer " + m_settings.llmKey}};
    auto response = client.Post(url.path, headers, payload, "application/json");
    Upstream upstream;
    if (!response) {
        // Read and write failures are reported as timeouts, other errors as unreachable. The
        // status keeps its initial value, which the handler tests against 0.
        upstream.timedOut = response.error() == httplib::Error::Read || response.error() == httplib::Error::Write;
        std::cerr << "[Devserver] llm-proxy: endpoint failed: " << httplib::to_string(response.error()) << "\n";
        return upstream;
    }
    upstream.status = response->status;
    upstream.body = std::move(response->body);
    return upstream;
}

void LlmProxy::handle(const httplib::Request &req, httplib::Response &res) {
    CallerCheck check;
    try {
        // The session query can throw when the pool is exhausted or the connection fails; both
        // become a 503 here.
        check = m_gateway.caller(req);
    } catch (const std::exception &) {  // DbError, DbBusy
        return replyJson(res, 503, functionError("Database unavailable"));
    }
    if (check.problem != CallerCheck::Problem::None)
        return replyJson(res, 401, functionError(check.message()));
    // An anonymous call passes the check above without a problem, so it needs its own refusal.
    // With no problem set, the caller is present.
    if (!check.caller->signedIn())
        return replyJson(res, 401, functionError("Not authenticated"));
    // Tested after the sign-in, so an anonymous client gets 401 whether or not the service is
    // configured.
    if (!m_settings.llmConfigured())
        return replyJson(res, 503, functionError("The AI service is not configured on this server"));

    const auto body = parseBody(req);
    if (!body)
        return replyJson(res, 400, functionError("The request body is not JSON"));
    auto built = buildRequest(*body);
    if (const auto *problem = std::get_if<std::string>(&built))
        return replyJson(res, 400, functionError(*problem));

    const Upstream upstream = post(std::get<nlohmann::json>(built).dump());
    if (upstream.status == 0)
        return replyJson(res, upstream.timedOut ? 504 : 502,
                         functionError(upstream.timedOut ? "The AI service did not answer in time"
                                                         : "The AI service could not be reached"));
    // The upstream status is wrapped in a 502. Passed through, a 401 caused by the server's key
    // would look to the client like its own failed sign-in.
    if (upstream.status != 200) {
        std::cerr << "[Devserver] llm-proxy: endpoint answered HTTP " << upstream.status << "\n";
        return replyJson(res, 502, functionError("The AI service answered with HTTP " + std::to_string(upstream.status)));
    }
    const auto answer = nlohmann::json::parse(upstream.body, nullptr, false);
    // Points into answer, which lives until the function returns. Each level is checked before it
    // is entered, so an unexpected shape or a body that is not JSON leaves this null.
    const nlohmann::json *content = nullptr;
    if (answer.is_object() && answer.contains("choices") && answer["choices"].is_array() && !answer["choices"].empty()) {
        const auto &choice = answer["choices"][0];
        if (choice.is_object() && choice.contains("message") && choice["message"].is_object()) {
            const auto it = choice["message"].find("content");
            if (it != choice["message"].end() && it->is_string())
                content = &*it;
        }
    }
    if (!content)
        return replyJson(res, 502, functionError("The AI service sent an answer without content"));
    nlohmann::json reply{{"success", true}, {"content", *content}};
    // By now content has been found, so answer is known to be an object and can be searched by
    // key.
    if (auto usage = usageOf(answer); !usage.is_null())
        reply["usage"] = usage;
    // This is the model the endpoint says it used, which may differ from the configured name.
    if (answer.contains("model") && answer["model"].is_string())
        reply["model"] = answer["model"];
    replyJson(res, 200, reply);
}

}  // namespace lumora::devserver
