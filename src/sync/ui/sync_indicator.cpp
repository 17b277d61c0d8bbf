#include "sync/ui/sync_indicator.h"

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QEvent>

namespace lumora {

namespace {
constexpr int kPadding = 6; // left and right, as the style sheet below sets it
constexpr int kFrame = 4;
constexpr int kIconGap = 4;
} // namespace

SyncIndicator::SyncIndicator(Dependencies deps, QWidget* parent) : QToolButton(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("syncIndicator"));
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    setFixedHeight(24);
    // Gives way down to the count when the header runs short of room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    // The header is narrow and the user's name shares it: words show only when there is a count to
    // tell, and only the count when even those do not fit. The other states say enough by their icon.
    const bool counted = current == SyncIndicatorStatus::Failed || current == SyncIndicatorStatus::Pending;
    m_fullText = counted ? text : QString();
    m_shortText = counted ? QString::number(current == SyncIndicatorStatus::Failed ? m_deps.poller.status().failedChanges
                                                                                  : m_deps.poller.status().pendingChanges)
                          : QString();
    setToolButtonStyle(counted ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    updateGeometry();
    fitText();
    setToolTip(syncIndicatorLabel(current));
    setAccessibleName(text);
    setProperty("syncStatus", syncIndicatorStatusName(current));
    setStyleSheet(QStringLiteral("QToolButton#syncIndicator { color: %1; padding: 0 %2px; }")
                      .arg(colour.name(QColor::HexArgb))
                      .arg(kPadding));
    // An open list follows the connection: the offline note comes and goes with it.
    if (m_list && m_list->isVisible() && m_list->showsOffline() != (current == SyncIndicatorStatus::Disconnected))
        m_list->reload(current == SyncIndicatorStatus::Disconnected, m_deps.syncEnabled());
}

QSize SyncIndicator::hintFor(const QString& text) const
{
    const int words = text.isEmpty() ? 0 : kIconGap + fontMetrics().horizontalAdvance(text);
    return QSize(2 * kPadding + kFrame + iconSize().width() + words, 24);
}

QSize SyncIndicator::sizeHint() const
{
    return hintFor(m_fullText);
}

QSize SyncIndicator::minimumSizeHint() const
{
    return hintFor(m_shortText);
}

void SyncIndicator::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    fitText();
}

void SyncIndicator::fitText()
{
    // The hints do not follow the text shown, so choosing it never asks the layout for another size.
    setText(width() >= hintFor(m_fullText).width() ? m_fullText : m_shortText);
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
