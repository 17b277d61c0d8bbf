#pragma once

#include <variant>

#include <httplib.h>

#include "gateway.h"
#include "settings.h"

namespace lumora::devserver {

// The "llm-proxy" server function: relays a signed-in caller's chat messages to the
// OpenAI-compatible chat-completions endpoint of the settings and answers success, content and
// usage. The endpoint's key stays here; answers from the endpoint are never passed on verbatim,
// since providers quote parts of the key in their error texts.
class LlmProxy {
public:
    LlmProxy(const Settings &settings, const Gateway &gateway) : m_settings(settings), m_gateway(gateway) {}

    void handle(const httplib::Request &req, httplib::Response &res);

private:
    struct Upstream {
        int status = 0;  // HTTP status; 0 when the endpoint could not be reached
        bool timedOut = false;
        std::string body;
    };

    // The request to send upstream, or an error text for the caller.
    std::variant<nlohmann::json, std::string> buildRequest(const nlohmann::json &body) const;
    Upstream post(const std::string &payload) const;

    const Settings &m_settings;
    const Gateway &m_gateway;
};

}  // namespace lumora::devserver
