/*
 * Starts a copy of the registered handlers and calls finished once the last has reported or the
 * timeout fires. The state of one shutdown lives in a Run that m_run keeps alive; the timer and
 * the completions hold it only weakly, so a late report finds it gone or done and does nothing.
 * Both endings pass through complete.
 */
#include "app/shutdown_coordinator.h"

#include "common/error.h"
#include "common/log.h"

#include <vector>

namespace lumora {

namespace {
const QString kTag = QStringLiteral("Shutdown");
}

struct ShutdownCoordinator::Run {
    int outstanding = 0;
    TimerId timeout = 0;
    bool done = false;
    std::function<void()> finished;
};

ShutdownCoordinator::ShutdownCoordinator(Scheduler& scheduler) : m_scheduler(scheduler) {}

ShutdownCoordinator::~ShutdownCoordinator()
{
    // The timer's function captures this, so it must not fire once the coordinator is gone. The
    // finished callback of a shutdown cut off here is not called.
    if (m_run)
        m_scheduler.cancel(m_run->timeout);
}

ShutdownCoordinator::HandlerId ShutdownCoordinator::registerHandler(Handler handler)
{
    const HandlerId id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void ShutdownCoordinator::unregisterHandler(HandlerId id)
{
    m_handlers.erase(id);
}

void ShutdownCoordinator::clearHandlers()
{
    m_handlers.clear();
}

bool ShutdownCoordinator::shutdown(std::function<void()> finished)
{
    if (m_run) {
        log::info(kTag, QStringLiteral("Already shutting down, ignoring request"));
        return false;
    }
    log::info(kTag, QStringLiteral("Starting graceful shutdown..."));
    auto run = std::make_shared<Run>();
    run->finished = std::move(finished);
    m_run = run;
    // A handler may register or unregister others while it starts; this run keeps the set it began with.
    std::vector<Handler> handlers;
    for (const auto& [id, handler] : m_handlers)
        handlers.push_back(handler);
    // The full count is set before any handler starts. With three handlers that report at once it
    // goes 3, 2, 1, 0; counting up in the loop would reach 0 after the first and end the shutdown
    // early.
    run->outstanding = int(handlers.size());
    const std::weak_ptr<Run> weak = run;
    run->timeout = m_scheduler.callAfter(SHUTDOWN_TIMEOUT_MS, [this, weak] {
        const std::shared_ptr<Run> r = weak.lock();
        if (!r || r->done)
            return;
        log::warn(kTag, QStringLiteral("%1 handler(s) still running after %2 ms, not waiting for them")
                            .arg(r->outstanding)
                            .arg(SHUTDOWN_TIMEOUT_MS));
        complete(r);
    });
    // With no handlers no report would ever arrive, and the shutdown would wait for the timeout.
    if (handlers.empty()) {
        complete(run);
        return true;
    }
    for (const Handler& handler : handlers) {
        // Shared by every copy of this handler's completion, so a handler that reports and then
        // throws is counted once.
        auto reported = std::make_shared<bool>(false);
        Completion done = [this, weak, reported](bool ok, const QString& error) {
            const std::shared_ptr<Run> r = weak.lock();
            if (*reported || !r || r->done)
                return;
            *reported = true;
            settle(r, ok, error);
        };
        try {
            handler(done);
        } catch (const Error& e) {
            done(false, e.message());
        } catch (const std::exception& e) {
            done(false, QString::fromUtf8(e.what()));
        } catch (...) {
            done(false, QStringLiteral("unknown error"));
        }
    }
    return true;
}

void ShutdownCoordinator::settle(const std::shared_ptr<Run>& run, bool ok, const QString& error)
{
    if (!ok)
        log::error(kTag, QStringLiteral("Handler failed: ") + error);
    if (--run->outstanding == 0)
        complete(run);
}

void ShutdownCoordinator::complete(const std::shared_ptr<Run>& run)
{
    run->done = true;
    m_scheduler.cancel(run->timeout);
    log::info(kTag, QStringLiteral("Graceful shutdown complete"));
    // Released before finished is called, so the callback sees isShuttingDown() as false and may
    // start another shutdown.
    m_run.reset();
    if (run->finished)
        run->finished();
}

} // namespace lumora
