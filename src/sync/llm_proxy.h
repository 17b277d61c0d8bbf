#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace lumora {

class AuthClient;

// What scene generation sends to the backend's "llm-proxy" function.
struct LLMProxyRequest {
    nlohmann::json messages = nlohmann::json::array(); // [{"role": ..., "content": ...}]
    QString model;
    double temperature = 0.7;
    int maxTokens = 2000;
};

// The function's answer as it came when it reported success (`data`), else the error text.
struct LLMProxyResult {
    bool success = false;
    QString error;
    nlohmann::json data;
};

// The time a model may take to answer.
inline constexpr qint64 LLM_PROXY_TIMEOUT_MS = 120000;

// Calls "llm-proxy" with the signed-in session; without one answers "Not authenticated" at once.
void callLLMProxy(AuthClient& auth, const LLMProxyRequest& request, std::function<void(const LLMProxyResult&)> done,
                  qint64 timeoutMs = LLM_PROXY_TIMEOUT_MS);

} // namespace lumora
