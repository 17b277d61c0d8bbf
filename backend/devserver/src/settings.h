#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace lumora::devserver {

// Everything the server is told from outside, read from LUMORA_DEVSERVER_* and LUMORA_LLM_*
// environment variables. Secrets have no built-in value: a server without them refuses to start.
struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port, reported on standard output and in the port file
    std::string portFile;
    std::string databaseUrl;     // libpq connection string of the login role that switches to callers
    std::string jwtSecret;       // HS256 signing secret of access tokens, at least 32 characters
    std::string publishableKey;  // the public API key clients send as `apikey`
    int jwtExpirySeconds = 3600;
    bool requireEmailConfirmation = false;
    // Where confirmation and recovery links may send the browser (with the session in the fragment):
    // addresses beginning with one of these; any other redirect_to falls back to the first.
    std::vector<std::string> redirectAllowList{"lumora://auth/callback"};
    // Failed sign-ins allowed per account (and ten times as many per address) before each further
    // attempt has to wait, from authBaseDelayMs doubling up to authMaxDelayMs.
    int authFreeFailures = 5;
    int authBaseDelayMs = 1000;
    int authMaxDelayMs = 15 * 60 * 1000;
    // A refresh token used again within this many seconds of its rotation gets the same successor.
    int refreshReuseSeconds = 10;
    std::size_t maxBodyBytes = 32u * 1024u * 1024u;
    int requestTimeoutSeconds = 30;
    int statementTimeoutMs = 15000;
    int threads = 16;
    std::string llmUrl;  // an OpenAI-compatible chat-completions URL
    std::string llmKey;
    std::string llmModel;
    int llmTimeoutSeconds = 120;
    int llmMaxTokens = 8192;

    bool llmConfigured() const { return !llmUrl.empty() && !llmKey.empty(); }
};

using EnvironmentLookup = std::function<const char *(const char *name)>;

struct SettingsResult {
    Settings settings;
    std::vector<std::string> errors;  // each names the setting, never its value
};

SettingsResult loadSettings(const EnvironmentLookup &lookup);

}  // namespace lumora::devserver
