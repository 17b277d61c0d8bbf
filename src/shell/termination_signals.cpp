/*
 * Turns termination signals into a callback on the event loop by way of a socket pair. The signal
 * handler writes a byte to one end, a socket notifier watches the other, and its slot reads the
 * byte before it runs the callback. The descriptors are process-wide because a plain signal
 * handler is given no object to work with.
 */
#include "shell/termination_signals.h"

#include "common/log.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lumora {

namespace {

// The handler may only do async-signal-safe work: it writes one byte that the event loop reads.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    // Without the pair no handler is installed, so the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        log::warn(QStringLiteral("Shell"), QStringLiteral("Termination signals will end the program without saving"));
        return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Takes the byte out; left unread, it would make the notifier fire again and again.
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        log::info(QStringLiteral("Shell"), QStringLiteral("Termination requested; closing"));
        if (m_onSignal)
            m_onSignal();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The handlers go first, so that a signal arriving from here on does not write to a closed
    // descriptor.
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    delete m_notifier;
    for (int& fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace lumora
