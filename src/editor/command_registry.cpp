#include "editor/command_registry.h"

#include <algorithm>

namespace lumora {

CommandRegistry::HandlerId CommandRegistry::add(const QString& command, CommandPriority priority, Handler handler)
{
    const HandlerId id = m_nextId++;
    // Insert after every entry of the same or higher priority, so equal priorities keep their order.
    auto pos = std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry& e) { return e.priority < priority; });
    m_entries.insert(pos, Entry{id, command, priority, std::move(handler)});
    return id;
}

void CommandRegistry::remove(HandlerId id)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; }),
                    m_entries.end());
}

bool CommandRegistry::dispatch(const QString& command, const CommandPayload& payload) const
{
    // A handler may register or remove handlers; work on a snapshot of the ones that apply.
    std::vector<Handler> handlers;
    for (const Entry& e : m_entries) {
        if (e.command == command)
            handlers.push_back(e.handler);
    }
    for (const Handler& h : handlers) {
        if (h(payload))
            return true;
    }
    return false;
}

bool CommandRegistry::hasHandlers(const QString& command) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.command == command; });
}

} // namespace lumora
