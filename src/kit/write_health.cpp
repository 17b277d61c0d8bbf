/*
 * Holds one entry per failing source, in the order in which they first failed, and signals when a
 * report changes what is held. With A failing before B, problem() gives A's reason, and B's once A
 * succeeds.
 */
#include "kit/write_health.h"

#include <algorithm>

namespace lumora {

void WriteHealth::failed(const QString& source, const QString& reason)
{
    const std::optional<QString> before = problem();
    auto it = std::find_if(m_failures.begin(), m_failures.end(), [&](const Failure& f) { return f.source == source; });
    // A repeated failure keeps its place and only replaces the reason.
    if (it == m_failures.end())
        m_failures.push_back({source, reason});
    else
        it->reason = reason;
    if (problem() != before)
        Q_EMIT changed();
}

void WriteHealth::succeeded(const QString& source)
{
    const size_t before = m_failures.size();
    std::erase_if(m_failures, [&](const Failure& f) { return f.source == source; });
    // A success from a source that was not failing removes nothing and sends no signal.
    if (m_failures.size() != before)
        Q_EMIT changed();
}

bool WriteHealth::isFailing(const QString& source) const
{
    return std::any_of(m_failures.begin(), m_failures.end(), [&](const Failure& f) { return f.source == source; });
}

std::optional<QString> WriteHealth::problem() const
{
    if (m_failures.empty())
        return std::nullopt;
    return m_failures.front().reason;
}

} // namespace lumora
