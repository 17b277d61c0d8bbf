#pragma once

#include "common/scheduler.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace lumora {

inline constexpr qint64 SHUTDOWN_TIMEOUT_MS = 5000;

// The graceful shutdown: every registered handler runs at once and the shutdown ends when all of them
// have reported back or SHUTDOWN_TIMEOUT_MS have passed on the scheduler, whichever comes first. A handler
// that fails (reports false or throws) is logged and does not stop the others. Only one shutdown runs at a
// time; a request made meanwhile is refused. UI thread only; the scheduler outlives the coordinator.
class ShutdownCoordinator {
public:
    // A handler's report: ok, or the reason it failed. Calls after the first, or after the shutdown ended,
    // are ignored.
    using Completion = std::function<void(bool ok, const QString& error)>;
    // Starts the handler's work and returns; the work reports through the completion, now or later.
    using Handler = std::function<void(Completion done)>;
    using HandlerId = quint64;

    explicit ShutdownCoordinator(Scheduler& scheduler);
    ~ShutdownCoordinator();
    ShutdownCoordinator(const ShutdownCoordinator&) = delete;
    ShutdownCoordinator& operator=(const ShutdownCoordinator&) = delete;

    HandlerId registerHandler(Handler handler);
    void unregisterHandler(HandlerId id);
    void clearHandlers();
    int handlerCount() const { return int(m_handlers.size()); }

    bool isShuttingDown() const { return m_run != nullptr; }

    // Runs the handlers; finished is called once the shutdown is complete (at once when every handler
    // reported synchronously). Returns false, without calling finished, when a shutdown is already running.
    bool shutdown(std::function<void()> finished = {});

private:
    struct Run;
    void settle(const std::shared_ptr<Run>& run, bool ok, const QString& error);
    void complete(const std::shared_ptr<Run>& run);

    Scheduler& m_scheduler;
    std::map<HandlerId, Handler> m_handlers;
    HandlerId m_nextId = 1;
    std::shared_ptr<Run> m_run;
};

} // namespace lumora
