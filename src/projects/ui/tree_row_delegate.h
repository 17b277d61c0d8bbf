#pragma once

#include <QPersistentModelIndex>
#include <QRect>
#include <QStyledItemDelegate>

#include <vector>

namespace lumora {

// The parts of a tree row that the pointer can hit.
enum class TreeRowPart { None, Chevron, Label, Badge, NewScript, Favorite, Actions, Grip };

// What the view knows about its rows beyond the model: the one under the pointer, the one whose menu is
// open, a drag in progress and the layout. Owned by the view; the delegate only reads it.
struct TreeRowStates {
    QPersistentModelIndex hovered;
    QPersistentModelIndex menuOpen;
    QString draggedId;        // empty while no drag runs
    bool dropOnSection = false;
    bool compact = false;     // hover controls at all times (below the section), no dragging
};

// Where each part of one row lies, in the row's coordinates of the view.
struct TreeRowGeometry {
    QRect row;
    QRect chevron;
    QRect icon;
    QRect label;
    QRect badge;              // empty when no badge shows
    bool controlsShown = false;
    std::vector<std::pair<TreeRowPart, QRect>> controls; // the hover controls that fit, left to right
};

// Paints the rows of the project tree: chevron (or a blank of its width), icon, the label cut with an
// ellipsis, the count badge, and on the row in use its hover controls (extra buttons, the actions
// button, the drag handle). The badge gives way to the controls while the pointer is over the row or
// its menu is open; the controls that do not fit beside a 40-pixel label give way in turn, the drag
// handle first. No widget per row: the view hit-tests the same geometry.
class TreeRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int ROW_HEIGHT = 28;

    TreeRowDelegate(const TreeRowStates& states, QObject* parent = nullptr);

    TreeRowGeometry geometry(const QRect& rowRect, const QModelIndex& index) const;
    bool controlsShown(const QModelIndex& index) const;
    TreeRowPart partAt(const TreeRowGeometry& g, const QPoint& pos) const;
    // The label in full when the row shows it cut, else empty.
    QString cutLabel(const TreeRowGeometry& g, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintBackground(QPainter* p, const TreeRowGeometry& g, const QModelIndex& index) const;
    void paintControls(QPainter* p, const TreeRowGeometry& g, const QModelIndex& index) const;
    QString badgeText(const QModelIndex& index) const;

    const TreeRowStates& m_states;
};

} // namespace lumora
