/*
 * Builds a tree row from child widgets and turns mouse input on it into signals for the owner of
 * the tree. Pointer, menu, drag and compact states are kept as flags; refreshHover derives from
 * them whether the controls or the badge show, then fits the controls to the width and cuts the
 * label again. Menus are filled by callbacks at the moment they are needed and run modally, with
 * the row marked as open meanwhile. A drag starts from the grip alone, through an event filter,
 * and is reported in global positions; moving anything is left to the receiver.
 */
#include "projects/ui/tree_row.h"

#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace lumora {

namespace {

constexpr int ROW_HEIGHT = 28;
constexpr int INDENT = 14;
constexpr int ICON_SIZE = 16;
constexpr int DRAG_DISTANCE = 8;
// What the label keeps, at the least, beside the hover controls.
constexpr int MIN_LABEL_WIDTH = 40;

// The parent owns the button. The fixed size of 22 by 22 is a default that a caller may override
// afterwards, as the constructor does for the chevron.
QToolButton* smallButton(QWidget* parent, const QString& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(icons::icon(icon));
    b->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    b->setFixedSize(22, 22);
    b->setToolTip(tip);
    return b;
}

} // namespace

TreeRow::TreeRow(const QString& id, int depth, QWidget* parent) : QFrame(parent), m_id(id)
{
    setObjectName(QStringLiteral("treeRow"));
    setFixedHeight(ROW_HEIGHT);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    // Depth shows purely as left margin: a row at depth 2 starts at 4 + 2 * 14 = 32 pixels.
    // fitHoverControls reads the margin back, so deeper rows have less room for controls.
    row->setContentsMargins(4 + depth * INDENT, 0, 4, 0);
    row->setSpacing(4);

    m_chevron = smallButton(this, QStringLiteral("chevron_right"), QString());
    m_chevron->setObjectName(QStringLiteral("chevron"));
    m_chevron->setFixedSize(18, 18);
    row->addWidget(m_chevron);
    connect(m_chevron, &QToolButton::clicked, this, &TreeRow::chevronClicked);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(ICON_SIZE, ICON_SIZE);
    // Mouse events pass through the icon, label and badge to the row itself, so a click on any of
    // them reaches mouseReleaseEvent in row coordinates.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("rowLabel"));
    m_label->setMinimumWidth(20);
    // With the Ignored policy the text's own width plays no part in the layout: a long name is cut
    // to the space left over instead of pushing the row wider.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 1);

    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("rowBadge"));
    m_badge->setProperty("badge", true);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    row->addWidget(m_badge);

    // The controls share one container, so a single setVisible on it shows or hides them together,
    // while fitHoverControls decides on each one inside it.
    m_hoverBox = new QWidget(this);
    auto* hover = new QHBoxLayout(m_hoverBox);
    hover->setContentsMargins(0, 0, 0, 0);
    hover->setSpacing(0);
    m_actions = smallButton(m_hoverBox, QStringLiteral("more_horiz"), i18n::text(QStringLiteral("mainSidebar"), QStringLiteral("treeItem.actions")));
    m_actions->setObjectName(QStringLiteral("actionsButton"));
    hover->addWidget(m_actions);
    m_grip = new QLabel(m_hoverBox);
    m_grip->setObjectName(QStringLiteral("dragHandle"));
    icons::showOnLabel(m_grip, QStringLiteral("drag_indicator"), ICON_SIZE, &ThemeTokens::mutedText);
    m_grip->setFixedSize(18, 22);
    m_grip->setAlignment(Qt::AlignCenter);
    m_grip->setCursor(Qt::OpenHandCursor);
    // The grip is a plain QLabel, so the row watches its mouse events through eventFilter instead
    // of subclassing it.
    m_grip->installEventFilter(this);
    m_grip->hide();
    hover->addWidget(m_grip);
    row->addWidget(m_hoverBox);
    m_hoverBox->hide();

    connect(m_actions, &QToolButton::clicked, this, [this] {
        std::unique_ptr<QMenu> menu = buildActionsMenu();
        if (!menu || menu->isEmpty())
            return;
        // The flag must be up before exec, since the pointer can leave the row for the menu and
        // clear m_hovered. Without it the controls, including the button the menu hangs from,
        // would disappear while the menu is open.
        m_menuOpen = true;
        refreshHover();
        menu->exec(m_actions->mapToGlobal(QPoint(0, m_actions->height())));
        m_menuOpen = false;
        refreshHover();
    });
    // Starts as a leaf, replacing the icon given to the chevron above with a blank.
    setExpandable(false, false);
}

void TreeRow::setExpandable(bool expandable, bool expanded)
{
    m_expandable = expandable;
    // A row that cannot expand never counts as expanded, whatever the caller passes.
    m_expanded = expandable && expanded;
    // A blank of the same width keeps the labels aligned.
    m_chevron->setEnabled(expandable);
    m_chevron->setIcon(expandable ? icons::icon(m_expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"))
                                  : QIcon());
}

void TreeRow::setIconName(const QString& name)
{
    icons::showOnLabel(m_icon, name, ICON_SIZE, &ThemeTokens::mutedText);
}

void TreeRow::setLabel(const QString& text, const QString& styleName)
{
    // The full text is kept apart from the label widget, which may hold a shortened form; label()
    // and each new cut work from this copy.
    m_text = text;
    m_label->setObjectName(styleName.isEmpty() ? QStringLiteral("rowLabel") : styleName);
    refreshLabel();
}

void TreeRow::setBadge(std::optional<int> count)
{
    // No value means no badge, while a count of 0 is a value and shows as "0". Without a value the
    // label keeps its old text, which does not matter because refreshHover hides it.
    m_badgeCount = count;
    if (count)
        m_badge->setText(QString::number(*count));
    refreshHover();
}

void TreeRow::setActive(bool active)
{
    m_active = active;
    update();
}

void TreeRow::setDraggable(bool draggable)
{
    m_draggable = draggable;
    fitHoverControls();
}

void TreeRow::addHoverButton(QToolButton* button)
{
    button->setParent(m_hoverBox);
    auto* layout = static_cast<QHBoxLayout*>(m_hoverBox->layout());
    // Inserting at the current place of the actions button keeps the order of the calls: the first
    // button goes to index 0 and moves the actions button to 1, the second then goes to 1.
    layout->insertWidget(layout->indexOf(m_actions), button);
}

std::unique_ptr<QMenu> TreeRow::buildActionsMenu()
{
    if (!m_fillActions)
        return nullptr;
    // Parentless: an entry may rebuild the tree, and with it this row, while the menu is still open.
    auto menu = std::make_unique<QMenu>();
    m_fillActions(*menu);
    return menu;
}

std::unique_ptr<QMenu> TreeRow::buildContextMenu()
{
    // Without a filler of its own the context menu offers the same entries as the actions button;
    // null is returned when neither callback is set.
    if (!m_fillContext && !m_fillActions)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    (m_fillContext ? m_fillContext : m_fillActions)(*menu);
    return menu;
}

void TreeRow::setHoverAllowed(bool allowed)
{
    // m_hovered is still tracked while hovering is disallowed, so the controls come back under a
    // resting pointer without a new enter event.
    m_hoverAllowed = allowed;
    refreshHover();
}

void TreeRow::setAlwaysShowControls(bool always)
{
    m_alwaysShowControls = always;
    refreshHover();
}

bool TreeRow::hoverControlsShown() const
{
    // The permission outranks the other three flags: even the compact layout shows no controls
    // while it is withdrawn.
    return m_hoverAllowed && (m_hovered || m_menuOpen || m_alwaysShowControls);
}

void TreeRow::refreshHover()
{
    const bool controls = hoverControlsShown();
    m_hoverBox->setVisible(controls);
    fitHoverControls();
    // An open menu normally implies visible controls. The extra test matters when hovering is
    // disallowed: then the controls are hidden, but the badge still stays away until the menu
    // closes.
    m_badge->setVisible(m_badgeCount.has_value() && !controls && !m_menuOpen);
    update();
    refreshLabel();
}

void TreeRow::fitHoverControls()
{
    // In a narrow sidebar the controls would be laid over the label, and a click meant for the name
    // would land on them: the ones that do not fit beside a readable label go, the last first (the
    // context menu still offers everything).
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    // The three gaps are those between chevron, icon, label and hover box; the badge is hidden
    // when the box shows. A 200-pixel row at depth 1 has 200 - 18 - 4 - 18 - 16 - 12 - 40 = 92
    // pixels for controls.
    int room = width() - margins.left() - margins.right() - m_chevron->width() - m_icon->width()
               - 3 * row->spacing() - MIN_LABEL_WIDTH;
    auto* controls = m_hoverBox->layout();
    for (int i = 0; i < controls->count(); ++i) {
        QWidget* control = controls->itemAt(i)->widget();
        if (!control)
            continue;
        // The grip needs a draggable row and the actions button a filler; added buttons are wanted
        // in every case. An unwanted control takes no room and does not stop the ones after it.
        // With a room of 42 and hints of 22, 22 and 18, the first fits and leaves 20, the second
        // fails, and the third stays hidden although 18 would fit.
        const bool wanted = control == m_grip ? m_draggable : control == m_actions ? bool(m_fillActions) : true;
        const int w = control->sizeHint().width();
        const bool fits = wanted && w <= room;
        control->setVisible(fits);
        if (fits)
            room -= w;
        else if (wanted)
            room = -1; // nothing after a control that had to go
    }
}

void TreeRow::refreshLabel()
{
    const int width = std::max(0, m_label->width());
    m_label->setText(m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, width));
    // The tooltip carries the full name only when the label had to be cut.
    m_label->setToolTip(m_label->text() == m_text ? QString() : m_text);
}

void TreeRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    refreshHover();
    QFrame::enterEvent(event);
}

void TreeRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    refreshHover();
    QFrame::leaveEvent(event);
}

void TreeRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row is no click, so a press can be cancelled by moving away before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The label is a direct child, so its geometry is in the same coordinates as the event.
        // With the modifier held, a click beside the label is still an ordinary click.
        const bool renameClick = m_renamable && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                                 && m_label->geometry().contains(event->position().toPoint());
        if (renameClick)
            Q_EMIT renameRequested();
        else
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TreeRow::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = buildContextMenu();
    if (!menu || menu->isEmpty())
        return;
    m_menuOpen = true;
    refreshHover();
    menu->exec(event->globalPos());
    m_menuOpen = false;
    refreshHover();
}

void TreeRow::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A new width changes which controls fit, and the label has to be cut again for the space it
    // has.
    fitHoverControls();
    refreshLabel();
}

void TreeRow::paintEvent(QPaintEvent* event)
{
    const ThemeTokens& t = Theme::instance().tokens();
    if (m_active || m_menuOpen || (m_hovered && m_hoverAllowed)) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The selection colour wins over the hover colour, and an open menu marks the row like an
        // active one even while hovering is disallowed.
        p.setBrush(m_active || m_menuOpen ? t.selection : t.hover);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
    }
    QFrame::paintEvent(event);
}

bool TreeRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_grip)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressOnGrip = true;
            m_dragging = false;
            m_pressPos = e->globalPosition().toPoint();
            // Consuming the press, and the release below, keeps them from reaching the row, so
            // using the grip does not also emit clicked.
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_pressOnGrip)
            break;
        const QPoint pos = e->globalPosition().toPoint();
        // Horizontal and vertical travel are added up: from a press at (100, 50), a move to (105,
        // 52) makes 7 and does nothing, (106, 52) makes 8 and starts the drag. That move emits
        // dragStarted alone; dragMoved begins with the next one.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= DRAG_DISTANCE) {
            m_dragging = true;
            Q_EMIT dragStarted(pos);
        } else if (m_dragging) {
            Q_EMIT dragMoved(pos);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const bool wasDragging = m_dragging;
        m_pressOnGrip = false;
        m_dragging = false;
        // The flags are cleared before the signal goes out, so a receiver finds the row already at
        // rest. A press that never became a drag ends without a signal.
        if (wasDragging)
            Q_EMIT dragReleased(e->globalPosition().toPoint());
        return true;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace lumora
