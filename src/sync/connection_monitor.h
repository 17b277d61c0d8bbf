#pragma once

#include "common/scheduler.h"
#include "sync/connection_state.h"

#include <QObject>

#include <functional>

namespace lumora {

class BackendClient;

inline constexpr qint64 HEALTH_CHECK_INTERVAL_MS = 30000;
inline constexpr qint64 HEALTH_CHECK_TIMEOUT_MS = 10000;
inline constexpr qint64 HEALTH_CHECK_SLOW_MS = 2000;
inline constexpr qint64 RECONNECT_BASE_MS = 5000;
inline constexpr qint64 RECONNECT_MAX_MS = 60000;

// Whether the backend can be reached: a check at start and every 30 s, and after a failure again in
// 5 s doubling to 60 s. UI thread only; backend and scheduler outlive it.
class ConnectionMonitor : public QObject {
    Q_OBJECT
public:
    ConnectionMonitor(BackendClient& backend, Scheduler& scheduler, QObject* parent = nullptr);
    ~ConnectionMonitor() override;

    void start();
    void stop();
    // done (optional) gets whether the backend answered.
    void checkNow(std::function<void(bool)> done = {});
    ConnectionState state() const { return m_state; }
    int failedAttempts() const { return m_failedAttempts; }
    void resetFailedAttempts() { m_failedAttempts = 0; }
    // A reconnection check is due (for tests and the status line).
    bool reconnectScheduled() const;

Q_SIGNALS:
    void stateChanged(lumora::ConnectionState previous, lumora::ConnectionState current);

private:
    void setState(ConnectionState state);
    void failed(const QString& reason);
    void schedulePeriodic();

    BackendClient& m_backend;
    Scheduler& m_scheduler;
    ConnectionState m_state = ConnectionState::Unknown;
    int m_failedAttempts = 0;
    TimerId m_periodic = 0;
    TimerId m_reconnect = 0;
    bool m_running = false;
};

} // namespace lumora
