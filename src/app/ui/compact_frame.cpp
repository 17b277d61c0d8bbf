/*
 * Arranges the program's panels for a narrow window: one panel fills the body under a header bar
 * and the others wait in drawers at the sides. setPanels takes the panels in and release gives
 * them back undeleted, so the caller can place the same widgets elsewhere. Which drawers are open
 * is kept in UIStore: the header buttons and the backdrop change only the store, and its
 * layoutChanged signal runs refreshDrawers, which shows, hides and stacks the overlays. The header
 * follows the view, script and project signals in the same way.
 */
#include "app/ui/compact_frame.h"

#include "app/ui/page_title.h"
#include "editor/script_store.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

// Exactly holds a header button and the row's margins: 8 + 40 + 8 = 56 pixels.
constexpr int kHeaderHeight = 56;
constexpr int kDrawerMaxWidth = 320;

QString compactText(const char* key)
{
    return i18n::text(QStringLiteral("frame.compact"), QString::fromLatin1(key));
}

// The button shows an icon and no text, so the tip doubles as its accessible name. retranslate has
// to set both again.
QToolButton* headerButton(QWidget* parent, const char* name, const QString& tip, const char* icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icons::icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    return button;
}

// Adding the panel to the layout makes it a child of the holder, which must already have a layout.
// The explicit show is needed because takeFrom leaves panels hidden. A null panel means there is
// nothing to place.
void putInto(QWidget* holder, QWidget* panel)
{
    if (!panel)
        return;
    holder->layout()->addWidget(panel);
    panel->show();
}

// Gives the panel back without a parent, so the holder's destruction no longer deletes it and the
// caller has to look after it. A panel that has since moved to another parent is left alone. It is
// hidden first because a widget without a parent is a window of its own.
void takeFrom(QWidget* holder, QWidget* panel)
{
    if (!panel || panel->parentWidget() != holder)
        return;
    holder->layout()->removeWidget(panel);
    panel->hide();
    panel->setParent(nullptr);
}

// A one-pixel line in the theme's border colour.
class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // Reads the colour at each paint, so a repaint after a theme change is enough to update it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::instance().tokens().border); }
};

// Dims the content behind an open drawer; a click on it closes the drawers (see eventFilter).
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor shade = palette().color(QPalette::Shadow);
        shade.setAlphaF(0.35);
        QPainter(this).fillRect(rect(), shade);
    }
};

} // namespace

Drawer::Drawer(Qt::Edge edge, QWidget* parent) : QWidget(parent), m_edge(edge)
{
    // Without this attribute Qt doesn't draw a style sheet background for a QWidget subclass such
    // as this one.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    // One pixel on the content side stays free for the edge line.
    layout->setContentsMargins(edge == Qt::RightEdge ? 1 : 0, 0, edge == Qt::LeftEdge ? 1 : 0, 0);
    hide();
}

// Whole-number arithmetic: an area of 360 pixels gives 360 * 85 / 100 = 306 and leaves 54 pixels
// of backdrop to click on. From 377 pixels upwards the limit of 320 applies.
int Drawer::widthFor(int areaWidth)
{
    return std::min(kDrawerMaxWidth, areaWidth * 85 / 100);
}

// QRect::right() is the last pixel inside the area, hence the + 1. For an area from 0 with width
// 400 the drawer is 320 wide and a right one starts at 399 + 1 - 320 = 80.
void Drawer::place(const QRect& area)
{
    const int w = widthFor(area.width());
    const int x = m_edge == Qt::LeftEdge ? area.left() : area.right() + 1 - w;
    setGeometry(x, area.top(), w, area.height());
}

void Drawer::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The edge towards the content, so the drawer reads as lying on top of it.
    QPainter p(this);
    p.setPen(Theme::instance().tokens().border);
    // This is the pixel column the constructor's margin keeps free. Children are painted over
    // their parent, so a panel reaching into it would cover the line.
    const int x = m_edge == Qt::LeftEdge ? width() - 1 : 0;
    p.drawLine(x, 0, x, height());
}

// Detaches the old panel without deleting or returning it; a caller that still needs it calls
// takePanel first or holds its own pointer.
void Drawer::setPanel(QWidget* panel)
{
    takePanel();
    m_panel = panel;
    putInto(this, panel);
}

QWidget* Drawer::takePanel()
{
    QWidget* panel = m_panel;
    takeFrom(this, panel);
    m_panel = nullptr;
    return panel;
}

CompactFrame::CompactFrame(UIStore& ui, ScriptStore& script, ProjectsStore& projects, QWidget* parent)
    : QWidget(parent), m_ui(ui), m_script(script), m_projects(projects)
{
    setObjectName(QStringLiteral("compactFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    layout->addWidget(m_header);
    auto* rule = new Rule(this);
    rule->setObjectName(QStringLiteral("compactHeaderRule"));
    layout->addWidget(rule);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("compactBody"));
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    // The backdrop and the drawers are children of the frame but not in its layout, so they can
    // lie over header and body. The price is that placeOverlays must position them by hand, also
    // on each resize.
    m_backdrop = new Backdrop(this);
    m_backdrop->setObjectName(QStringLiteral("drawerBackdrop"));
    // Backdrop only paints; its clicks are handled in the frame's eventFilter.
    m_backdrop->installEventFilter(this);
    m_backdrop->hide();
    m_navigation = new Drawer(Qt::LeftEdge, this);
    m_navigation->setObjectName(QStringLiteral("navigationDrawer"));
    m_scenes = new Drawer(Qt::RightEdge, this);
    m_scenes->setObjectName(QStringLiteral("scenesDrawer"));
    m_history = new Drawer(Qt::RightEdge, this);
    m_history->setObjectName(QStringLiteral("historyDrawer"));

    connect(&m_ui, &UIStore::viewChanged, this, &CompactFrame::refreshHeader);
    connect(&m_ui, &UIStore::layoutChanged, this, &CompactFrame::refreshDrawers);
    connect(&m_script, &ScriptStore::activeScriptIdChanged, this, &CompactFrame::refreshHeader);
    connect(&m_script, &ScriptStore::isSavingScriptChanged, this, &CompactFrame::refreshHeader);
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &CompactFrame::refreshHeader);
    refreshHeader();
    refreshDrawers();
    retranslate();
}

void CompactFrame::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("compactHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_menuButton = headerButton(m_header, "openNavigationButton", compactText("openNavigation"), "menu");
    m_scenesButton = headerButton(m_header, "openScenesButton", compactText("openScenes"), "list");
    auto* titles = new QWidget(m_header);
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_subtitle = new QLabel(titles);
    m_subtitle->setObjectName(QStringLiteral("compactSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(titles);
    m_title->setObjectName(QStringLiteral("compactTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_subtitle->setFont(small);
    QFont strong = m_title->font();
    strong.setWeight(QFont::DemiBold);
    m_title->setFont(strong);
    // The stretches on both sides keep title and spinner together in the middle. A hidden spinner
    // takes no room, so the title is centred alone when nothing is being saved.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addStretch();
    titleRow->addWidget(m_title);
    m_saving = new Spinner(12, titles);
    titleRow->addWidget(m_saving);
    titleRow->addStretch();
    column->addWidget(m_subtitle);
    column->addLayout(titleRow);
    row->addWidget(m_menuButton);
    row->addWidget(titles, 1);
    row->addWidget(m_scenesButton);

    connect(m_menuButton, &QToolButton::clicked, this, [this] { m_ui.setMobileMainSidebarOpen(true); });
    connect(m_scenesButton, &QToolButton::clicked, this, [this] { m_ui.setMobileSceneSidebarOpen(true); });
}

QString CompactFrame::titleText() const
{
    return m_title->text();
}

// isHidden asks for the label's own flag, so the answer also holds before the frame has been
// shown, when isVisible would be false.
QString CompactFrame::subtitleText() const
{
    return m_subtitle->isHidden() ? QString() : m_subtitle->text();
}

void CompactFrame::refreshHeader()
{
    const View view = m_ui.state().currentView;
    const auto names = activeScriptNames(m_projects, m_script);
    // True only if there are names, which is what allows the uses of names-> further down; each of
    // them is guarded by this flag.
    const bool scriptOpen = view == View::Script && names.has_value();
    QString title;
    switch (view) {
    case View::Script:
        title = names ? names->scriptTitle : pageTitleText(QStringLiteral("selectScript"));
        break;
    case View::Trash:
    case View::Settings:
    case View::Favorites:
        title = pageTitleText(viewName(view));
        break;
    default:
        title = QStringLiteral("Lumora");
    }
    m_title->setText(title);
    m_subtitle->setText(scriptOpen ? names->projectName : QString());
    m_subtitle->setVisible(scriptOpen && !names->projectName.isEmpty());
    m_saving->setVisible(scriptOpen && m_script.isSavingScript());
    m_scenesButton->setVisible(scriptOpen);
}

// Releases the old set first, so a panel that appears in both sets is detached before it is placed
// again. The store's open flags stay as they are.
void CompactFrame::setPanels(const FramePanels& panels)
{
    release();
    m_panels = panels;
    // In the trash view the list is what the small screen shows; its viewer opens from there.
    const bool trashList = m_ui.state().currentView == View::Trash && panels.secondarySidebar;
    // In the trash view mainContent is placed nowhere but stays in m_panels, so release still
    // returns it. The choice is made here and not on viewChanged, so a change of view needs a new
    // setPanels call.
    m_bodyPanel = trashList ? panels.secondarySidebar : panels.mainContent;
    putInto(m_body, m_bodyPanel);
    m_navigation->setPanel(panels.mainSidebar);
    // The list is already the body in that case. A widget has one parent, so giving it to the
    // drawer as well would pull it out of the body.
    if (!trashList)
        m_scenes->setPanel(panels.secondarySidebar);
    m_history->setPanel(panels.rightPanel);
    refreshHeader();
    // Whether a drawer may show depends on its having a panel, which has just changed.
    refreshDrawers();
}

// Clears m_panels after copying it, so a second call returns an empty set and the frame keeps no
// pointers to panels it has given away.
FramePanels CompactFrame::release()
{
    takeFrom(m_body, m_bodyPanel);
    m_bodyPanel = nullptr;
    m_navigation->takePanel();
    m_scenes->takePanel();
    m_history->takePanel();
    const FramePanels given = m_panels;
    m_panels = {};
    return given;
}

// A drawer needs both its flag and a panel, so a flag left set in a view without that panel
// doesn't open an empty drawer.
void CompactFrame::refreshDrawers()
{
    const UiState& s = m_ui.state();
    m_navigation->setVisible(s.mobileMainSidebarOpen && m_navigation->panel());
    m_scenes->setVisible(s.mobileSceneSidebarOpen && m_scenes->panel());
    m_history->setVisible(s.mobileHistoryPanelOpen && m_history->panel());
    // isVisibleTo leaves the frame's own visibility out of the question, so the result is also
    // right while the frame is still hidden, as during construction.
    const bool anyOpen = m_navigation->isVisibleTo(this) || m_scenes->isVisibleTo(this) || m_history->isVisibleTo(this);
    m_backdrop->setVisible(anyOpen);
    placeOverlays();
}

// The order of raising is the stacking order. The backdrop goes first so that the drawers end up
// above it; the other way round it would shade them and take their clicks. If both right-hand
// drawers are open, the history lies on top.
void CompactFrame::placeOverlays()
{
    m_backdrop->setGeometry(rect());
    m_backdrop->raise();
    for (Drawer* drawer : {m_navigation, m_scenes, m_history}) {
        drawer->place(rect());
        drawer->raise();
    }
}

void CompactFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Returning true uses up the press, so it closes the drawers and does nothing else. They disappear
// through the store's signal, not from here.
bool CompactFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_backdrop && event->type() == QEvent::MouseButtonPress) {
        m_ui.closeMobileSidebars();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CompactFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void CompactFrame::retranslate()
{
    for (auto [button, key] : {std::pair{m_menuButton, "openNavigation"}, std::pair{m_scenesButton, "openScenes"}}) {
        button->setToolTip(compactText(key));
        button->setAccessibleName(compactText(key));
    }
    // The title can be a translated text too, so it is worded again together with the buttons.
    refreshHeader();
}

} // namespace lumora
