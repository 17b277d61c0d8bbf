#pragma once

#include "common/scheduler.h"

#include <QWidget>

namespace lumora {

class UIStore;

// A 48-pixel band at the top or bottom of the script view holding a toolbar. Pinned, the toolbar is
// always shown and takes its room in the layout. Unpinned, the band overlays the editor and the toolbar
// appears only while the pointer is in the band, stays while the store says a toolbar menu is open
// (`isToolbarLocked`), and goes 500 ms after the pointer left. Store and scheduler outlive the strip.
class ToolbarStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 48;
    static constexpr qint64 HideDelayMs = 500;

    ToolbarStrip(UIStore& ui, Scheduler& scheduler, QWidget* parent = nullptr);
    ~ToolbarStrip() override;

    // The toolbar shown in the band; the strip owns it. Replaces (and deletes) the previous one.
    void setToolbar(QWidget* toolbar);
    QWidget* toolbar() const { return m_toolbar; }

    void setPinned(bool pinned);
    bool isPinned() const { return m_pinned; }
    // Whether the toolbar can be seen now.
    bool isRevealed() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void reveal();
    void scheduleHide();
    void hideIfIdle();
    void cancelHide();

    UIStore& m_ui;
    Scheduler& m_scheduler;
    QWidget* m_toolbar = nullptr;
    bool m_pinned = true;
    bool m_pointerInside = false;
    TimerId m_hideTimer = 0;
};

} // namespace lumora
