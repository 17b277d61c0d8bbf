#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace lumora {

class BlockSampler;

// Measures how long the interface thread goes without answering: a heartbeat on the interface thread
// every 5 ms, watched from a thread of its own that also notes which event the interface thread was
// delivering while it was late. A block longer than the threshold is logged, once the interface thread
// answers again, as "[Perf] Interface blocked for N ms (mostly <event> to <receiver>)".
//
// Off unless asked for: the heartbeat wakes the interface thread 200 times a second, which the program
// must never do for a writer who did not ask. Create it on the interface thread (the thread of qApp);
// the watcher thread ends with it.
class InterfaceBlockMonitor : public QObject {
    Q_OBJECT
public:
    explicit InterfaceBlockMonitor(std::chrono::milliseconds threshold, QObject* parent = nullptr);
    ~InterfaceBlockMonitor() override;

    // A monitor on the application when LUMORA_BLOCK_LOG_MS holds a positive number of milliseconds
    // (the threshold); null otherwise. The application owns it.
    static InterfaceBlockMonitor* startFromEnvironment();

    // The longest block since the monitor started or since the last reset, in milliseconds, whether or
    // not it passed the threshold, and what the interface thread was mostly doing during it.
    qint64 longestBlockMs() const { return m_longestMs; }
    QString longestBlockActivity() const { return m_longestActivity; }
    void reset();

Q_SIGNALS:
    // After every block over the threshold, on the interface thread.
    void blocked(qint64 milliseconds, const QString& activity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beat();
    void watch();

    const std::chrono::milliseconds m_threshold;
    QTimer m_heartbeat;
    std::chrono::steady_clock::time_point m_lastBeat;
    std::unique_ptr<BlockSampler> m_sampler;
    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
    qint64 m_longestMs = 0;
    QString m_longestActivity;
};

} // namespace lumora
