#pragma once

#include "shell/second_launch.h"

#include <QObject>

class QThread;

namespace lumora {

class SingleInstanceListener;

// Makes sure only one copy of the program runs per user. acquire() either hands this launch over to a
// copy that is already running (the caller then exits with status 0) or takes the socket and listens
// for later launches, which arrive as secondLaunch() on the guard's own (main) thread.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Listening,     // first copy: later launches will be announced
        HandedOver,    // another copy runs and has our directory and arguments
        NotListening,  // the socket was unusable; run normally without a guard
    };

    static constexpr int CONNECT_TIMEOUT_MS = 1000;
    static constexpr int ACKNOWLEDGE_TIMEOUT_MS = 3000;
    static constexpr int LOCK_TIMEOUT_MS = 3000;

    // socketPath empty: derive it from bundleIdentifier in the per-user runtime folder.
    explicit SingleInstanceGuard(const QString& socketPath, QObject* parent = nullptr);
    // Stops listening and removes the socket file.
    ~SingleInstanceGuard() override;

    // "com.orvanta.lumora" gives "com_orvanta_lumora_si.sock".
    static QString socketFileName(const QString& bundleIdentifier);
    // The socket in the per-user runtime folder; empty (and a warning logged) when no safe folder exists.
    static QString defaultSocketPath(const QString& bundleIdentifier);

    Outcome acquire(const SecondLaunch& self);
    QString socketPath() const { return m_socketPath; }
    bool isListening() const { return m_thread != nullptr; }
    void stop();

Q_SIGNALS:
    void secondLaunch(const lumora::SecondLaunch& launch);

private:
    enum class HandOver { Delivered, NoServer, Failed };
    HandOver handOver(const SecondLaunch& self, QString* error) const;
    QString startListening();

    QString m_socketPath;
    QThread* m_thread = nullptr;
    SingleInstanceListener* m_listener = nullptr;
};

} // namespace lumora
