/*
 * Paints the tree's rows for an item view without a widget per row, and answers which part of a
 * row lies under a point. Everything rests on geometry, which works out the rectangles of a row
 * from its model data and the shared view states (hovered row, open menu, dragged id, compact
 * layout). Painting draws into those rectangles and partAt tests against them, so what is drawn
 * and what reacts agree as long as both use a geometry made from the same rectangle and states.
 * The delegate changes neither model nor states.
 */
#include "projects/ui/tree_row_delegate.h"

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "projects/project_tree_model.h"
#include "projects/tree_labels.h"

#include <QPainter>

namespace lumora {

namespace {

using Kind = ProjectTreeModel::Kind;

constexpr int INDENT = 14;
constexpr int MARGIN = 4;
constexpr int SPACING = 4;
constexpr int CHEVRON = 18;
constexpr int CHEVRON_GLYPH = 12;
constexpr int ICON_SIZE = 16;
constexpr int BUTTON = 22;
constexpr int GRIP_WIDTH = 18;
// What the label keeps, at the least, beside the hover controls.
constexpr int MIN_LABEL_WIDTH = 40;

Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(ProjectTreeModel::KindRole).toInt());
}

// The order is the order on screen from left to right and also the order of importance: geometry
// drops from the end, so the grip goes first. Sections and items have no controls.
std::vector<TreeRowPart> wantedControls(Kind kind, bool draggable)
{
    switch (kind) {
    case Kind::Project:
        return draggable ? std::vector{TreeRowPart::NewScript, TreeRowPart::Actions, TreeRowPart::Grip}
                         : std::vector{TreeRowPart::NewScript, TreeRowPart::Actions};
    case Kind::Script:
        return draggable ? std::vector{TreeRowPart::Favorite, TreeRowPart::Actions, TreeRowPart::Grip}
                         : std::vector{TreeRowPart::Favorite, TreeRowPart::Actions};
    case Kind::Group:
        return {TreeRowPart::Actions};
    case Kind::Section:
    case Kind::Item:
        break;
    }
    return {};
}

QFont badgeFont(const QFont& base)
{
    QFont f = base;
    // A pixel size replaces the base font's own size, so the badge text is 11 pixels whatever size
    // the row's font has.
    f.setPixelSize(11);
    return f;
}

QRect centred(const QRect& box, int size)
{
    // Works for boxes that are not square: a 16-pixel glyph in the 18 by 22 grip is offset by 1
    // and 3.
    return QRect(box.x() + (box.width() - size) / 2, box.y() + (box.height() - size) / 2, size, size);
}

void drawGlyph(QPainter* p, const QRect& box, const QString& name, const QColor& color, int size = ICON_SIZE)
{
    const QRect target = centred(box, size);
    // The pixmap is requested for the ratio of the device being painted on, so that glyphs stay
    // sharp on high-density screens, while the target rectangle remains in logical pixels.
    p->drawPixmap(target, icons::pixmap(name, size, color, p->device()->devicePixelRatioF()));
}

} // namespace

TreeRowDelegate::TreeRowDelegate(const TreeRowStates& states, QObject* parent)
    : QStyledItemDelegate(parent), m_states(states)
{
}

bool TreeRowDelegate::controlsShown(const QModelIndex& index) const
{
    // While something is dragged no row shows controls, not even in the compact layout.
    if (!m_states.draggedId.isEmpty())
        return false;
    const bool always = m_states.compact && kindOf(index) != Kind::Section;
    return always || index == m_states.hovered || index == m_states.menuOpen;
}

QString TreeRowDelegate::badgeText(const QModelIndex& index) const
{
    const QVariant badge = index.data(ProjectTreeModel::BadgeRole);
    // An invalid value means no badge and gives an empty string; a stored 0 gives "0" and is
    // shown.
    return badge.isValid() ? QString::number(badge.toInt()) : QString();
}

TreeRowGeometry TreeRowDelegate::geometry(const QRect& rowRect, const QModelIndex& index) const
{
    TreeRowGeometry g;
    g.row = rowRect;
    const int depth = index.data(ProjectTreeModel::DepthRole).toInt();
    const int cy = rowRect.center().y();
    int x = rowRect.left() + MARGIN + depth * INDENT;
    // QRect::center rounds down for even heights, and the + 1 makes up for it: in a 28-pixel row
    // at top 0 the centre is 13, and the chevron covers 5 to 22 with 5 pixels free on either side.
    g.chevron = QRect(x, cy - CHEVRON / 2 + 1, CHEVRON, CHEVRON);
    x += CHEVRON + SPACING;
    g.icon = QRect(x, cy - ICON_SIZE / 2 + 1, ICON_SIZE, ICON_SIZE);
    x += ICON_SIZE + SPACING;
    // From here on right is the last pixel still free, inclusive as in QRect; controls or badge
    // take their share from it, and the label gets what remains.
    int right = rowRect.right() - MARGIN;

    g.controlsShown = controlsShown(index);
    if (g.controlsShown) {
        // In a narrow sidebar the controls would be laid over the label, and a click meant for the name
        // would land on them: the ones that do not fit beside a readable label go, the last first (the
        // context menu still offers everything).
        int room = right - x - SPACING - MIN_LABEL_WIDTH;
        std::vector<std::pair<TreeRowPart, int>> fitting;
        // The compact layout has no grip, since its rows are not offered for dragging. In a
        // 150-pixel row at depth 1, x is 60 and right is 145, so room is 41: a script's star fits
        // and leaves 19, the actions button needs 22 and ends the loop, and the 18-pixel grip is
        // not tried.
        for (TreeRowPart part : wantedControls(kindOf(index), !m_states.compact)) {
            const int w = part == TreeRowPart::Grip ? GRIP_WIDTH : BUTTON;
            if (w > room)
                break; // nothing after a control that had to go
            fitting.emplace_back(part, w);
            room -= w;
        }
        int total = 0;
        for (const auto& [part, w] : fitting)
            total += w;
        // The block is set flush right. With right at 195 and widths 22, 22 and 18 the total is
        // 62, so the first control starts at 134 and the last ends at 195; the label then ends at
        // 129, four pixels before them.
        int cx = right - total + 1;
        for (const auto& [part, w] : fitting) {
            g.controls.emplace_back(part, QRect(cx, cy - BUTTON / 2 + 1, w, BUTTON));
            cx += w;
        }
        // With no control placed, the label keeps the full width and no gap is taken off.
        if (total > 0)
            right -= total + SPACING;
    } else if (index != m_states.menuOpen) {
        // The badge is left out whenever controls are due, even if none of them fitted, and also
        // for the row whose menu is open during a drag.
        const QString badge = badgeText(index);
        if (!badge.isEmpty()) {
            const QFontMetrics fm(badgeFont(QFont()));
            // The size the badge label took in a row's layout: its padding, the row's height but 4.
            const int w = fm.horizontalAdvance(badge) + 16;
            const int h = ROW_HEIGHT - 6;
            // A badge text 7 pixels wide gives w = 23; with right at 195 it covers 173 to 195 and
            // the label ends at 168.
            g.badge = QRect(right - w + 1, cy - h / 2 + 1, w, h);
            right -= w + SPACING;
        }
    }
    // The width is held at 0 because deep indentation in a narrow view can push x beyond right.
    g.label = QRect(x, rowRect.top(), std::max(0, right - x + 1), rowRect.height());
    return g;
}

TreeRowPart TreeRowDelegate::partAt(const TreeRowGeometry& g, const QPoint& pos) const
{
    // The first match wins, in the order controls, chevron, label, badge. The icon and the gaps
    // belong to no part and give None.
    for (const auto& [part, rect] : g.controls) {
        if (rect.contains(pos))
            return part;
    }
    // The target is larger than the glyph, 22 by 28 pixels instead of 18 by 18, to make it easier
    // to hit. Only the geometry is consulted, so a row that cannot expand reports its chevron area
    // too.
    if (g.chevron.adjusted(-2, -5, 2, 5).contains(pos))
        return TreeRowPart::Chevron;
    if (g.label.contains(pos))
        return TreeRowPart::Label;
    if (g.badge.contains(pos))
        return TreeRowPart::Badge;
    return TreeRowPart::None;
}

QString TreeRowDelegate::cutLabel(const TreeRowGeometry& g, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm{QFont()};
    // Returns the full text only when it is wider than the label, such as 90 pixels of text in a
    // 70-pixel label; an empty string means there is nothing more to show.
    return fm.horizontalAdvance(text) > g.label.width() ? text : QString();
}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Neither option nor index is looked at: every row has the same height, and long names do not
    // widen the tree.
    return QSize(100, ROW_HEIGHT);
}

void TreeRowDelegate::paintBackground(QPainter* p, const TreeRowGeometry& g, const QModelIndex& index) const
{
    const ThemeTokens& t = Theme::instance().tokens();
    // The drop tint fills the whole row and does not end the method, so the active or hover
    // highlight can still be laid over it.
    if (kindOf(index) == Kind::Section && m_states.dropOnSection) {
        QColor tint = t.accent;
        tint.setAlphaF(0.5);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(QRectF(g.row), 5, 5);
    }
    const bool active = index.data(ProjectTreeModel::ActiveRole).toBool() || index == m_states.menuOpen;
    // Hover highlighting rests during a drag, while the active row keeps its colour.
    const bool hovered = index == m_states.hovered && m_states.draggedId.isEmpty();
    if (!active && !hovered)
        return;
    p->setPen(Qt::NoPen);
    p->setBrush(active ? t.selection : t.hover);
    p->drawRoundedRect(QRectF(g.row).adjusted(2, 1, -2, -1), 5, 5);
}

void TreeRowDelegate::paintControls(QPainter* p, const TreeRowGeometry& g, const QModelIndex& index) const
{
    const ThemeTokens& t = Theme::instance().tokens();
    // Only controls that geometry found room for are in the list, so nothing is decided here but
    // glyph and colour.
    for (const auto& [part, rect] : g.controls) {
        switch (part) {
        case TreeRowPart::NewScript:
            drawGlyph(p, rect, QStringLiteral("add"), t.text);
            break;
        case TreeRowPart::Favorite: {
            const bool favorite = index.data(ProjectTreeModel::FavoriteRole).toBool();
            drawGlyph(p, rect, favorite ? QStringLiteral("star") : QStringLiteral("star_border"),
                      favorite ? favoriteStarColor() : t.text);
            break;
        }
        case TreeRowPart::Actions:
            drawGlyph(p, rect, QStringLiteral("more_horiz"), t.text);
            break;
        case TreeRowPart::Grip:
            drawGlyph(p, rect, QStringLiteral("drag_indicator"), t.mutedText);
            break;
        default:
            break;
        }
    }
}

void TreeRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemeTokens& t = Theme::instance().tokens();
    const TreeRowGeometry g = geometry(option.rect, index);
    // The view hands the same painter from row to row; without save and restore the opacity, font
    // and pen set here would carry over to the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The row being dragged stays in its place at half opacity, which applies to everything drawn
    // after this.
    if (!m_states.draggedId.isEmpty() && index.data(ProjectTreeModel::IdRole).toString() == m_states.draggedId)
        p->setOpacity(0.5);
    paintBackground(p, g, index);

    if (index.data(ProjectTreeModel::ExpandableRole).toBool()) {
        const bool open = index.data(ProjectTreeModel::ShouldExpandRole).toBool();
        // The size the chevron button of the widget rows showed its 16-pixel icon at.
        drawGlyph(p, g.chevron, open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), t.text, CHEVRON_GLYPH);
    }
    const QString icon = index.data(ProjectTreeModel::IconRole).toString();
    if (!icon.isEmpty())
        drawGlyph(p, g.icon, icon, t.mutedText);

    p->setFont(option.font);
    p->setPen(t.text);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text is cut for the same label rectangle that geometry shortened, so it ends before the
    // controls or the badge.
    p->drawText(g.label, Qt::AlignVCenter | Qt::AlignLeft,
                option.fontMetrics.elidedText(text, Qt::ElideRight, g.label.width()));

    // The rectangle stays empty when the row has no badge or the controls took its place, so those
    // cases need no test of their own here.
    if (!g.badge.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.panelAlt);
        p->drawRoundedRect(QRectF(g.badge), 6, 6);
        p->setFont(badgeFont(option.font));
        p->setPen(t.mutedText);
        p->drawText(g.badge, Qt::AlignCenter, badgeText(index));
    }
    paintControls(p, g, index);
    p->restore();
}

} // namespace lumora
