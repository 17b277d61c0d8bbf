/*
 * Fills the settings from named environment variables and checks them. A small reader converts
 * each value and leaves the default in place when the variable is unset, empty or invalid.
 * Problems are collected instead of ending the run at the first, so one start reports them all.
 * Checks on required values follow once everything is read, and main() refuses to start if the
 * error list is not empty.
 */
#include "settings.h"

#include <charconv>
#include <string_view>

namespace lumora::devserver {
namespace {

// Holds references to the lookup and the error list, so it must not outlive either.
class Reader {
public:
    Reader(const EnvironmentLookup &lookup, std::vector<std::string> &errors)
        : m_lookup(lookup), m_errors(errors) {}

    void text(const char *name, std::string &into) const {
        if (const char *value = m_lookup(name); value && *value)
            into = value;
    }

    void number(const char *name, int &into, int min, int max) const {
        const char *value = m_lookup(name);
        if (!value || !*value)
            return;
        std::string_view text(value);
        int parsed = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // from_chars skips no spaces and takes no plus sign, so " 80" and "+80" fail at once.
        // "80x" parses as 80 but leaves end before the x, and a number too large for int sets ec.
        if (ec != std::errc() || end != text.data() + text.size() || parsed < min || parsed > max) {
            m_errors.push_back(std::string(name) + " must be a whole number from " + std::to_string(min) +
                               " to " + std::to_string(max));
            return;
        }
        into = parsed;
    }

    void flag(const char *name, bool &into) const {
        const char *value = m_lookup(name);
        if (!value || !*value)
            return;
        // Only these lower-case spellings count; "TRUE" or "on" is reported and the default stays.
        std::string_view text(value);
        if (text == "1" || text == "true" || text == "yes")
            into = true;
        else if (text == "0" || text == "false" || text == "no")
            into = false;
        else
            m_errors.push_back(std::string(name) + " must be 1 or 0");
    }

private:
    const EnvironmentLookup &m_lookup;
    std::vector<std::string> &m_errors;
};

}  // namespace

// The settings are returned even when there are errors, so the caller must look at errors before
// using them.
SettingsResult loadSettings(const EnvironmentLookup &lookup) {
    SettingsResult result;
    Settings &s = result.settings;
    Reader read(lookup, result.errors);
    read.text("LUMORA_DEVSERVER_HOST", s.host);
    read.number("LUMORA_DEVSERVER_PORT", s.port, 0, 65535);
    read.text("LUMORA_DEVSERVER_PORT_FILE", s.portFile);
    read.text("LUMORA_DEVSERVER_DATABASE_URL", s.databaseUrl);
    read.text("LUMORA_DEVSERVER_JWT_SECRET", s.jwtSecret);
    read.text("LUMORA_DEVSERVER_PUBLISHABLE_KEY", s.publishableKey);
    read.number("LUMORA_DEVSERVER_JWT_EXPIRY", s.jwtExpirySeconds, 60, 7 * 24 * 3600);
    read.flag("LUMORA_DEVSERVER_REQUIRE_EMAIL_CONFIRMATION", s.requireEmailConfirmation);
    std::string redirects;
    read.text("LUMORA_DEVSERVER_REDIRECT_URLS", redirects);
    if (!redirects.empty()) {
        // A given list replaces the default rather than adding to it.
        s.redirectAllowList.clear();
        std::size_t start = 0;
        // For "a,,b" the passes find "a", an empty piece that is skipped, and "b"; start then
        // becomes 5, past the size of 4. A value of commas alone leaves the list empty, which is
        // reported further down.
        while (start <= redirects.size()) {
            const std::size_t comma = std::min(redirects.find(',', start), redirects.size());
            if (comma > start)
                s.redirectAllowList.push_back(redirects.substr(start, comma - start));
            start = comma + 1;
        }
    }
    read.number("LUMORA_DEVSERVER_AUTH_FREE_FAILURES", s.authFreeFailures, 1, 1000);
    read.number("LUMORA_DEVSERVER_AUTH_BASE_DELAY_MS", s.authBaseDelayMs, 1, 3600000);
    read.number("LUMORA_DEVSERVER_AUTH_MAX_DELAY_MS", s.authMaxDelayMs, 1, 24 * 3600000);
    read.number("LUMORA_DEVSERVER_REFRESH_REUSE_SECONDS", s.refreshReuseSeconds, 0, 600);
    // The variable counts in MiB while the field holds bytes. The default of 33554432 becomes 32
    // here and is multiplied back below, so an unset or refused value changes nothing.
    int maxBodyMiB = static_cast<int>(s.maxBodyBytes / (1024u * 1024u));
    read.number("LUMORA_DEVSERVER_MAX_BODY_MIB", maxBodyMiB, 1, 256);
    s.maxBodyBytes = static_cast<std::size_t>(maxBodyMiB) * 1024u * 1024u;
    read.number("LUMORA_DEVSERVER_REQUEST_TIMEOUT", s.requestTimeoutSeconds, 1, 600);
    read.number("LUMORA_DEVSERVER_STATEMENT_TIMEOUT_MS", s.statementTimeoutMs, 100, 600000);
    read.number("LUMORA_DEVSERVER_THREADS", s.threads, 1, 256);
    read.text("LUMORA_LLM_URL", s.llmUrl);
    read.text("LUMORA_LLM_KEY", s.llmKey);
    read.text("LUMORA_LLM_MODEL", s.llmModel);
    read.number("LUMORA_LLM_TIMEOUT", s.llmTimeoutSeconds, 1, 3600);
    read.number("LUMORA_LLM_MAX_TOKENS", s.llmMaxTokens, 1, 1000000);

    // These checks look at the final values, so a required setting that was never given is caught
    // as well as one that is too short.
    if (s.databaseUrl.empty())
        result.errors.push_back("LUMORA_DEVSERVER_DATABASE_URL is not set");
    if (s.jwtSecret.size() < 32)
        result.errors.push_back("LUMORA_DEVSERVER_JWT_SECRET must hold at least 32 characters");
    if (s.publishableKey.size() < 16)
        result.errors.push_back("LUMORA_DEVSERVER_PUBLISHABLE_KEY must hold at least 16 characters");
    if (s.redirectAllowList.empty())
        result.errors.push_back("LUMORA_DEVSERVER_REDIRECT_URLS must name at least one address");
    // An empty URL is accepted, as the server can run without a language model; llmConfigured() is
    // then false. rfind with position 0 tests the beginning alone, and the match is
    // case-sensitive.
    if (!s.llmUrl.empty() && s.llmUrl.rfind("http://", 0) != 0 && s.llmUrl.rfind("https://", 0) != 0)
        result.errors.push_back("LUMORA_LLM_URL must begin with http:// or https://");
    return result;
}

}  // namespace lumora::devserver
