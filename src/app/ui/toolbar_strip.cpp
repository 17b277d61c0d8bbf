/*
 * Drives one toolbar widget from three inputs: the pin, the pointer being in the band, and the
 * store's lock. Showing happens at once, while hiding by pointer or store goes through a single
 * cancellable timer. When that timer fires, all three inputs are tested again, so a change during
 * the delay still counts.
 */
#include "app/ui/toolbar_strip.h"

#include "state/ui_store.h"

#include <QVBoxLayout>

namespace lumora {

ToolbarStrip::ToolbarStrip(UIStore& ui, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_ui(ui), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("toolbarStrip"));
    setMinimumHeight(Height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A menu of the toolbar closing while the pointer is elsewhere lets the toolbar go as usual.
    connect(&m_ui, &UIStore::toolbarChanged, this, [this] {
        // A hide that ran out during the lock did nothing and was not repeated, so this signal has
        // to start a new countdown.
        if (!m_pinned && !m_pointerInside && !m_ui.state().isToolbarLocked)
            scheduleHide();
    });
}

ToolbarStrip::~ToolbarStrip()
{
    // The pending callback captures this and must not fire after destruction.
    cancelHide();
}

void ToolbarStrip::setToolbar(QWidget* toolbar)
{
    if (m_toolbar) {
        layout()->removeWidget(m_toolbar);
        delete m_toolbar;
    }
    m_toolbar = toolbar;
    if (!toolbar)
        return;
    toolbar->setParent(this);
    layout()->addWidget(toolbar);
    // Reparenting hides a widget, so its visibility is set explicitly.
    toolbar->setVisible(m_pinned || m_pointerInside);
}

void ToolbarStrip::setPinned(bool pinned)
{
    m_pinned = pinned;
    cancelHide();
    if (m_toolbar)
        m_toolbar->setVisible(pinned || m_pointerInside);
}

bool ToolbarStrip::isRevealed() const
{
    return m_toolbar && !m_toolbar->isHidden();
}

void ToolbarStrip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_pointerInside = true;
    reveal();
}

void ToolbarStrip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerInside = false;
    if (!m_pinned)
        scheduleHide();
}

void ToolbarStrip::reveal()
{
    cancelHide();
    if (m_toolbar)
        m_toolbar->show();
}

void ToolbarStrip::scheduleHide()
{
    cancelHide();
    m_hideTimer = m_scheduler.callAfter(HideDelayMs, [this] {
        // The timer is spent; clearing its id keeps cancelHide() from cancelling it later.
        m_hideTimer = 0;
        hideIfIdle();
    });
}

void ToolbarStrip::hideIfIdle()
{
    if (m_pinned || m_pointerInside || m_ui.state().isToolbarLocked || !m_toolbar)
        return;
    m_toolbar->hide();
}

void ToolbarStrip::cancelHide()
{
    if (m_hideTimer) {
        m_scheduler.cancel(m_hideTimer);
        m_hideTimer = 0;
    }
}

} // namespace lumora
