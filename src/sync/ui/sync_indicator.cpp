#include "sync/ui/sync_indicator.h"

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QEvent>

namespace lumora {

SyncIndicator::SyncIndicator(Dependencies deps, QWidget* parent) : QToolButton(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("syncIndicator"));
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
    connect(&m_deps.poller, &SyncStatusPoller::statusChanged, this, &SyncIndicator::refresh);
    connect(&Theme::instance(), &Theme::themeChanged, this, &SyncIndicator::refresh);
    connect(this, &QToolButton::clicked, this, &SyncIndicator::pressed);
    retranslate();
}

QColor SyncIndicator::colourFor(SyncIndicatorStatus status)
{
    const ThemeTokens& t = Theme::instance().tokens();
    return status == SyncIndicatorStatus::Failed ? t.destructive : t.mutedText;
}

void SyncIndicator::setUserLoading(bool loading)
{
    setVisible(!loading);
}

SyncQueueList* SyncIndicator::queueList()
{
    if (!m_list)
        m_list = new SyncQueueList({m_deps.clock, m_deps.scheduler, m_deps.loadRecent}, this);
    return m_list;
}

void SyncIndicator::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void SyncIndicator::retranslate()
{
    refresh();
}

void SyncIndicator::refresh()
{
    const SyncIndicatorStatus current = status();
    const QColor colour = colourFor(current);
    const QString text = syncIndicatorText(current, m_deps.poller.status());
    setIcon(icons::icon(syncIndicatorIcon(current), colour));
    setText(text);
    // The header is narrow and the user's name shares it: the words show only when there is a count
    // to tell; the other states say enough by their icon and tooltip.
    const bool counted = current == SyncIndicatorStatus::Failed || current == SyncIndicatorStatus::Pending;
    setToolButtonStyle(counted ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    setToolTip(syncIndicatorLabel(current));
    setAccessibleName(text);
    setProperty("syncStatus", syncIndicatorStatusName(current));
    setStyleSheet(QStringLiteral("QToolButton#syncIndicator { color: %1; padding: 0 6px; font-size: 12px; }")
                      .arg(colour.name(QColor::HexArgb)));
    // An open list follows the connection: the offline note comes and goes with it.
    if (m_list && m_list->isVisible() && m_list->showsOffline() != (current == SyncIndicatorStatus::Disconnected))
        m_list->reload(current == SyncIndicatorStatus::Disconnected, m_deps.syncEnabled());
}

void SyncIndicator::pressed()
{
    const SyncIndicatorStatus current = status();
    if (current == SyncIndicatorStatus::Offline) {
        if (m_deps.openSignIn)
            m_deps.openSignIn();
        return;
    }
    queueList()->popupAt(mapToGlobal(QPoint(0, height() + 4)), current == SyncIndicatorStatus::Disconnected,
                         m_deps.syncEnabled());
}

} // namespace lumora
