#include "app/ui/frame_layout.h"

#include "state/ui_store.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSplitter>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double kMainMin = 8, kMainMax = 20;
constexpr double kSecondaryMin = 8, kSecondaryMax = 25;
constexpr double kContentMin = 30;
constexpr double kRightInitial = 25, kRightMin = 20, kRightMax = 40;
constexpr qint64 kWidthWriteDelayMs = 300;

QWidget* makeSlot(QWidget* parent, const char* name)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

void fill(QWidget* slot, QWidget* panel)
{
    if (panel) {
        slot->layout()->addWidget(panel);
        panel->show();
    }
    slot->setVisible(panel != nullptr);
}

void empty(QWidget* slot, QWidget* panel)
{
    if (!panel || panel->parentWidget() != slot)
        return;
    slot->layout()->removeWidget(panel);
    panel->hide();
    panel->setParent(nullptr);
}

QSplitter* makeSplitter(QWidget* parent, const char* name)
{
    auto* splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setObjectName(QString::fromLatin1(name));
    splitter->setHandleWidth(1);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

// Qt 6.4 leaves the handle before the first shown panel visible when the panels before it were hidden
// while the splitter was hidden, which shows as a stray one-pixel line; a handle belongs only between
// two shown panels.
void settleHandles(QSplitter* splitter)
{
    bool shownBefore = false;
    for (int i = 0; i < splitter->count(); ++i) {
        const bool shown = !splitter->widget(i)->isHidden();
        splitter->handle(i)->setVisible(shown && shownBefore);
        shownBefore = shownBefore || shown;
    }
}

int pixels(double percent, int total)
{
    return int(std::lround(percent * total / 100.0));
}

} // namespace

FrameLayout::FrameLayout(UIStore& ui, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_ui(ui), m_widthWrite(scheduler, kWidthWriteDelayMs, [this] { writeWidths(); })
{
    setObjectName(QStringLiteral("frameLayout"));
    // The panels' own minimums hold inside the layout, but never reach the window: it must still
    // narrow to the compact width, where this layout makes way for the compact one.
    setMinimumSize(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outer = makeSplitter(this, "frameSplitter");
    m_mainSlot = makeSlot(m_outer, "mainSidebarSlot");
    m_secondarySlot = makeSlot(m_outer, "secondarySidebarSlot");
    m_contentSlot = makeSlot(m_outer, "contentColumn");
    m_inner = makeSplitter(m_contentSlot, "contentSplitter");
    m_contentSlot->layout()->addWidget(m_inner);
    m_mainContentSlot = makeSlot(m_inner, "mainContentSlot");
    m_rightSlot = makeSlot(m_inner, "rightPanelSlot");
    for (QWidget* slot : {m_mainSlot, m_secondarySlot, m_contentSlot})
        m_outer->addWidget(slot);
    m_inner->addWidget(m_mainContentSlot);
    m_inner->addWidget(m_rightSlot);
    m_outer->setStretchFactor(2, 1);
    m_inner->setStretchFactor(0, 1);
    layout->addWidget(m_outer);

    connect(m_outer, &QSplitter::splitterMoved, this, &FrameLayout::onHandleMoved);
    // The right panel's share is not stored, but it is kept while the window changes size.
    connect(m_inner, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_inner->sizes();
        const int column = sizes.value(0) + sizes.value(1);
        if (column > 0 && m_panels.rightPanel)
            m_rightPercent = std::clamp(sizes.value(1) * 100.0 / column, kRightMin, kRightMax);
    });
    connect(&m_ui, &UIStore::layoutChanged, this, &FrameLayout::onStoreLayoutChanged);
}

void FrameLayout::setPanels(const FramePanels& panels)
{
    if (panels.rightPanel != m_panels.rightPanel)
        m_rightPercent = kRightInitial;
    release();
    m_panels = panels;
    fill(m_mainSlot, panels.mainSidebar);
    fill(m_secondarySlot, panels.secondarySidebar);
    fill(m_mainContentSlot, panels.mainContent);
    fill(m_rightSlot, panels.rightPanel);
    settleHandles(m_outer);
    settleHandles(m_inner);
    applyStoredSizes();
}

FramePanels FrameLayout::release()
{
    // A drag still waiting for its write is stored before the panels go.
    if (m_widthWrite.isPending())
        m_widthWrite.flush();
    const FramePanels given = m_panels;
    empty(m_mainSlot, given.mainSidebar);
    empty(m_secondarySlot, given.secondarySidebar);
    empty(m_mainContentSlot, given.mainContent);
    empty(m_rightSlot, given.rightPanel);
    m_panels = {};
    return given;
}

void FrameLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panels keep their percentages of the width, not their pixels: a splitter alone would hand
    // every change of the window to the content. A drag still waiting for its write counts first.
    if (m_widthWrite.isPending())
        m_widthWrite.flush();
    applyStoredSizes();
}

void FrameLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_sizesPending)
        applyStoredSizes();
}

void FrameLayout::applyLimits()
{
    const int total = width();
    const auto limit = [total](QWidget* slot, double minPercent, double maxPercent) {
        // A panel narrower than it can be drawn would be cut off at the slot's edge: its own minimum
        // wins over the percentage.
        const int least = std::max(pixels(minPercent, total), slot->layout()->minimumSize().width());
        slot->setMinimumWidth(least);
        slot->setMaximumWidth(maxPercent >= 100 ? QWIDGETSIZE_MAX : std::max(least, pixels(maxPercent, total)));
    };
    limit(m_mainSlot, kMainMin, kMainMax);
    limit(m_secondarySlot, kSecondaryMin, kSecondaryMax);
    limit(m_contentSlot, kContentMin, 100);
    m_mainContentSlot->setMinimumWidth(pixels(kContentMin, total));
    m_rightSlot->setMinimumWidth(pixels(kRightMin, total));
    m_rightSlot->setMaximumWidth(pixels(kRightMax, total));
}

void FrameLayout::applyStoredSizes()
{
    const int total = width();
    const UiState& s = m_ui.state();
    const double main = m_panels.mainSidebar ? std::clamp(s.mainSidebarWidth, kMainMin, kMainMax) : 0;
    const double secondary =
        m_panels.secondarySidebar ? std::clamp(s.sceneSidebarWidth, kSecondaryMin, kSecondaryMax) : 0;
    m_appliedMain = s.mainSidebarWidth;
    m_appliedSecondary = s.sceneSidebarWidth;
    if (total <= 0 || !isVisible()) {
        m_sizesPending = true;
        return;
    }
    m_sizesPending = false;
    applyLimits();
    m_outer->setSizes({pixels(main, total), pixels(secondary, total), total - pixels(main, total) - pixels(secondary, total)});
    const int column = m_contentSlot->width() > 0 ? m_contentSlot->width() : total;
    const double right = m_panels.rightPanel ? m_rightPercent : 0;
    m_inner->setSizes({pixels(100 - right, column), pixels(right, column)});
}

void FrameLayout::onStoreLayoutChanged()
{
    const UiState& s = m_ui.state();
    // Only a width that changed elsewhere (loaded preferences) moves the panels; our own writes match.
    if (s.mainSidebarWidth != m_appliedMain || s.sceneSidebarWidth != m_appliedSecondary)
        applyStoredSizes();
}

void FrameLayout::onHandleMoved()
{
    m_widthWrite.trigger();
}

void FrameLayout::writeWidths()
{
    const auto main = mainSidebarPercent();
    const auto secondary = secondarySidebarPercent();
    // Both are marked as ours before either write announces itself, so neither write moves the panels.
    if (main)
        m_appliedMain = *main;
    if (secondary)
        m_appliedSecondary = *secondary;
    if (main)
        m_ui.setMainSidebarWidth(*main);
    if (secondary)
        m_ui.setSceneSidebarWidth(*secondary);
}

double FrameLayout::percentOf(const QWidget* slot) const
{
    const int total = m_outer->width();
    if (total <= 0)
        return 0;
    // Two decimals are plenty for a width and keep the stored record readable.
    return std::round(slot->width() * 10000.0 / total) / 100.0;
}

std::optional<double> FrameLayout::mainSidebarPercent() const
{
    if (!m_panels.mainSidebar)
        return std::nullopt;
    return percentOf(m_mainSlot);
}

std::optional<double> FrameLayout::secondarySidebarPercent() const
{
    if (!m_panels.secondarySidebar)
        return std::nullopt;
    return percentOf(m_secondarySlot);
}

double FrameLayout::contentPercent() const
{
    return percentOf(m_contentSlot);
}

} // namespace lumora
