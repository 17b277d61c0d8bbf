/*
 * Tracks whether the backend answers by calling its health endpoint and turning the outcome into a
 * ConnectionState. Periodic checks, reconnection checks and outside callers all go through
 * checkNow; failures go on to failed, which schedules the next attempt with a growing delay. A
 * timer id of 0 means that no such timer is pending.
 */
#include "sync/connection_monitor.h"

#include "common/log.h"
#include "sync/backend_client.h"

#include <QPointer>

#include <memory>

namespace lumora {

namespace {
const QString kHealth = QStringLiteral("ConnectionHealth");
} // namespace

ConnectionMonitor::ConnectionMonitor(BackendClient& backend, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_backend(backend), m_scheduler(scheduler)
{
}

ConnectionMonitor::~ConnectionMonitor()
{
    stop();
}

bool ConnectionMonitor::reconnectScheduled() const
{
    return m_reconnect != 0 && m_scheduler.isScheduled(m_reconnect);
}

void ConnectionMonitor::start()
{
    m_running = true;
    checkNow();
    schedulePeriodic();
}

// Arms a single-shot timer that checks and then arms itself again; the id is cleared first because
// that timer has already fired.
void ConnectionMonitor::schedulePeriodic()
{
    m_periodic = m_scheduler.callAfter(HEALTH_CHECK_INTERVAL_MS, [this] {
        m_periodic = 0;
        checkNow();
        schedulePeriodic();
    });
}

void ConnectionMonitor::stop()
{
    m_running = false;
    if (m_periodic)
        m_scheduler.cancel(m_periodic);
    if (m_reconnect)
        m_scheduler.cancel(m_reconnect);
    m_periodic = m_reconnect = 0;
}

void ConnectionMonitor::setState(ConnectionState state)
{
    if (state == m_state)
        return;
    // The new state is stored before the signal goes out, so a slot that calls state() sees it. An
    // unchanged state emits nothing.
    const ConnectionState previous = std::exchange(m_state, state);
    log::info(kHealth, QStringLiteral("State changed: %1 -> %2").arg(connectionStateName(previous), connectionStateName(state)));
    Q_EMIT stateChanged(previous, state);
}

void ConnectionMonitor::checkNow(std::function<void(bool)> done)
{
    // Without a configuration nothing is sent, no reconnection is scheduled and the failure count
    // stays as it is.
    if (!m_backend.isConfigured()) {
        log::info(kHealth, QStringLiteral("Supabase not configured"));
        setState(ConnectionState::Offline);
        if (done)
            done(false);
        return;
    }
    BackendRequest request;
    request.path = QStringLiteral("/auth/v1/health");
    // The client's own limit is a backstop: the check's limit below is the one that speaks.
    request.timeoutMs = HEALTH_CHECK_TIMEOUT_MS + 1000;
    const qint64 started = m_scheduler.nowMs();
    // Shared by the timeout and the answer so that only the first of them counts; otherwise done
    // could run twice for one check.
    auto settled = std::make_shared<bool>(false);
    const TimerId limit = m_scheduler.callAfter(HEALTH_CHECK_TIMEOUT_MS, [this, settled, done] {
        *settled = true;
        log::warn(kHealth, QStringLiteral("health-check timed out"));
        setState(ConnectionState::Degraded);
        failed(QStringLiteral("health-check timed out after %1ms").arg(HEALTH_CHECK_TIMEOUT_MS));
        if (done)
            done(false);
    });
    m_backend.send(request, this, [this, settled, done, started, limit](const BackendReply& reply) {
        if (std::exchange(*settled, true))
            return;
        m_scheduler.cancel(limit);
        if (!reply.ok()) {
            failed(reply.error);
        } else {
            const qint64 took = m_scheduler.nowMs() - started;
            // An answer after exactly 2000 ms is still online, one after 2001 ms is degraded. A
            // slow answer leaves the failure count alone; only a fast one resets it.
            if (took > HEALTH_CHECK_SLOW_MS) {
                log::info(kHealth, QStringLiteral("Health check passed but slow (%1ms) - degraded").arg(took));
                setState(ConnectionState::Degraded);
            } else {
                log::info(kHealth, QStringLiteral("Health check passed (%1ms) - online").arg(took));
                setState(ConnectionState::Online);
                m_failedAttempts = 0;
            }
        }
        if (done)
            done(reply.ok());
    });
}

void ConnectionMonitor::failed(const QString& reason)
{
    log::warn(kHealth, QStringLiteral("Health check failed: ") + reason);
    ++m_failedAttempts;
    setState(ConnectionState::Offline);
    // Drops the earlier reconnection timer so that failures in a row leave one pending, not
    // several.
    if (m_reconnect)
        m_scheduler.cancel(m_reconnect);
    // Attempts 1 to 4 wait 5, 10, 20 and 40 s; the fifth would be 80 s and is cut to 60 s.
    // Limiting the shift to 8 keeps the value from overflowing however long the outage lasts.
    const qint64 delay = std::min(RECONNECT_BASE_MS << std::min(m_failedAttempts - 1, 8), RECONNECT_MAX_MS);
    log::info(kHealth, QStringLiteral("Scheduling reconnection in %1s (attempt %2)").arg(delay / 1000).arg(m_failedAttempts));
    m_reconnect = m_scheduler.callAfter(delay, [this] {
        m_reconnect = 0;
        checkNow();
    });
}

} // namespace lumora
