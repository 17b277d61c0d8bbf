#pragma once

#include "common/debouncer.h"

#include <QWidget>

#include <optional>

class QSplitter;

namespace lumora {

class Scheduler;
class UIStore;

// The panels one layout arranges; any but the main content may be absent (null). The widgets stay
// owned by whoever placed them last: a layout reparents them into its own slots and gives them up with
// release().
struct FramePanels {
    QWidget* mainSidebar = nullptr;
    QWidget* secondarySidebar = nullptr;
    QWidget* mainContent = nullptr;
    QWidget* rightPanel = nullptr;
    bool operator==(const FramePanels&) const = default;
};

// The desktop layout: main sidebar, secondary sidebar and the content column (main content and right
// panel) side by side in resizable panels with one-pixel handles. Sizes are percent of the width: the
// sidebars start at the stored `mainSidebarWidth` / `sceneSidebarWidth` and are kept within 8..20 and
// 8..25; the content column keeps at least 30; resizing the window keeps the percentages. A drag writes
// the sidebar sizes back through the store 300 ms after the last movement. The store and scheduler must
// outlive the layout.
class FrameLayout : public QWidget {
    Q_OBJECT
public:
    FrameLayout(UIStore& ui, Scheduler& scheduler, QWidget* parent = nullptr);

    // Places the panels (null ones are left out) and sizes them from the store.
    void setPanels(const FramePanels& panels);
    // Gives the panels back (unparented from the slots, hidden) so another layout can take them.
    FramePanels release();
    const FramePanels& panels() const { return m_panels; }

    // The current size of each part in percent of the layout's width; nothing for an absent part.
    std::optional<double> mainSidebarPercent() const;
    std::optional<double> secondarySidebarPercent() const;
    double contentPercent() const;

    QSplitter* outerSplitter() const { return m_outer; }
    QSplitter* contentSplitter() const { return m_inner; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyStoredSizes();
    void applyLimits();
    void onStoreLayoutChanged();
    void onHandleMoved();
    void writeWidths();
    double percentOf(const QWidget* slot) const;

    UIStore& m_ui;
    QSplitter* m_outer;
    QSplitter* m_inner;
    QWidget* m_mainSlot;
    QWidget* m_secondarySlot;
    QWidget* m_contentSlot;
    QWidget* m_mainContentSlot;
    QWidget* m_rightSlot;
    FramePanels m_panels;
    double m_appliedMain = -1;
    double m_appliedSecondary = -1;
    double m_rightPercent = 25; // of the content column
    bool m_sizesPending = true;
    Debouncer m_widthWrite;
};

} // namespace lumora
