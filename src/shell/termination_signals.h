#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace lumora {

// SIGTERM, SIGINT and SIGHUP (a logout, a Ctrl+C in the terminal, a closed terminal) end the program
// the way Quit does, on the event loop, so the last words typed are written and the database closes.
// One instance at a time; the default handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumora
