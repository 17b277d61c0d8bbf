/*
 * Counts failures per key and turns them into a growing block time. Callers ask waitFor before an
 * attempt and report its outcome through failed or succeeded; all three share one map under one
 * mutex. Old entries are swept from waitFor, at most once a minute.
 */
#include "attempt_limiter.h"

#include <algorithm>

namespace lumora::devserver {

namespace {
constexpr auto kForgetAfter = std::chrono::hours(1);
}

void AttemptLimiter::forgetStale(Clock::time_point now) {
    if (now - m_lastSweep < std::chrono::minutes(1))
        return;
    m_lastSweep = now;
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->second.lastFailure > kForgetAfter && now >= it->second.blockedUntil ? m_entries.erase(it) : ++it;
}

std::chrono::milliseconds AttemptLimiter::waitFor(const std::string &key, Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    forgetStale(now);
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || now >= it->second.blockedUntil)
        return std::chrono::milliseconds(0);
    // Rounds up, since 0.4 ms left would otherwise read as zero and let the attempt through.
    return std::chrono::ceil<std::chrono::milliseconds>(it->second.blockedUntil - now);
}

void AttemptLimiter::failed(const std::string &key, Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    Entry &entry = m_entries[key];
    if (entry.failures > 0 && now - entry.lastFailure > kForgetAfter)
        entry.failures = 0;
    ++entry.failures;
    entry.lastFailure = now;
    // With 5 free failures, the sixth gives over = 1 and blocks for the base delay, the seventh
    // for twice that.
    const int over = entry.failures - m_freeFailures;
    if (over <= 0)
        return;
    // 1x, 2x, 4x ... the base delay; the shift stops well before it could overflow.
    const auto delay = std::min<std::chrono::milliseconds>(m_maxDelay, m_baseDelay * (std::int64_t(1) << std::min(over - 1, 30)));
    entry.blockedUntil = now + delay;
}

void AttemptLimiter::succeeded(const std::string &key) {
    const std::lock_guard lock(m_mutex);
    m_entries.erase(key);
}

}  // namespace lumora::devserver
