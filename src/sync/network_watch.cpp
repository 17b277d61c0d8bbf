/*
 * Reports changes of the system's network reachability, reduced to online or not. start loads Qt's
 * backend, connects to its signal and notes the current state; later changes are compared with
 * m_lastOnline, so only real switches are emitted.
 */
#include "sync/network_watch.h"

#include "common/log.h"

#include <QNetworkInformation>

namespace lumora {

namespace {
const QString kSync = QStringLiteral("Sync");
}

bool NetworkWatch::start()
{
    // A second call must not connect again, or each change would be handled twice.
    if (m_listening)
        return true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
        || !QNetworkInformation::instance()) {
        log::info(kSync, QStringLiteral("No system network information available - the connection monitor alone tells the state"));
        return false;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    log::info(kSync, QStringLiteral("Listening to the system's network reachability (%1)").arg(info->backendName()));
    m_listening = true;
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability reachability) {
        // Only a state the system is sure of counts; "unknown" changes nothing.
        if (reachability == QNetworkInformation::Reachability::Unknown)
            return;
        // Anything known but short of Online, such as a network that reaches only the local site,
        // counts as offline.
        const int online = reachability == QNetworkInformation::Reachability::Online ? 1 : 0;
        if (std::exchange(m_lastOnline, online) == online)
            return;
        Q_EMIT reachabilityChanged(online == 1);
    });
    // Notes the starting state without emitting it. If it is online, the first signal will be the
    // loss of the network; if it is unknown, the first sure state is emitted.
    const auto now = info->reachability();
    if (now != QNetworkInformation::Reachability::Unknown)
        m_lastOnline = now == QNetworkInformation::Reachability::Online ? 1 : 0;
    return true;
}

} // namespace lumora
