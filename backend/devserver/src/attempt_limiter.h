#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumora::devserver {

// Failed sign-in attempts per key (an account's e-mail, a caller's address). After `freeFailures`
// failures each further attempt must wait a delay that doubles from `baseDelay` up to `maxDelay`;
// attempts inside the delay are refused without being checked. A success clears the key, and a quiet
// hour forgets it, so the right password is never locked out for good. Thread-safe.
class AttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;

    AttemptLimiter(int freeFailures, std::chrono::milliseconds baseDelay, std::chrono::milliseconds maxDelay)
        : m_freeFailures(freeFailures), m_baseDelay(baseDelay), m_maxDelay(maxDelay) {}

    // How long the caller must still wait; zero when an attempt may go ahead.
    std::chrono::milliseconds waitFor(const std::string &key, Clock::time_point now = Clock::now());
    void failed(const std::string &key, Clock::time_point now = Clock::now());
    void succeeded(const std::string &key);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point blockedUntil;
    };
    void forgetStale(Clock::time_point now);

    const int m_freeFailures;
    const std::chrono::milliseconds m_baseDelay;
    const std::chrono::milliseconds m_maxDelay;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    Clock::time_point m_lastSweep;
};

}  // namespace lumora::devserver
