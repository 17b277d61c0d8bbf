#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>

namespace lumora {

class SceneListModel;
struct SceneListRow;

// Draws and measures the rows of the scene sidebar's list. A scene row: the number strip on the left
// (the number written bottom to top and a 2-pixel bar in the scene's colour), then the location, the
// heading parts as badges, the excerpt, the characters as tinted badges and the comments, the
// regenerate button and the drag handle while the pointer is over it; an outline row: the strip, as
// many "#" as its level and the title. Every row ends in a 1-pixel separator line.
//
// Heights are cached per row text (SceneListModel::textRevision) and width, so a change to one row or
// a renumbering measures only what changed.
class SceneSidebarDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The parts of a row that answer the pointer.
    enum class Part { None, Strip, Regenerate, Handle, Body };

    // The model must outlive the delegate.
    SceneSidebarDelegate(const SceneListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Which part of the row drawn in `rowRect` lies under `pos`.
    Part partAt(const QModelIndex& index, const QRect& rowRect, const QPoint& pos) const;
    // The number strip of a row drawn in `rowRect` (where the colour popover opens).
    static QRect stripRect(const QRect& rowRect);
    // The font the rows are measured and drawn in; the view's.
    void setBaseFont(const QFont& font);
    // Which row to draw at half opacity (the one being dragged); empty for none.
    void setDraggedId(const QString& id) { m_draggedId = id; }
    // The row as the pointer sees it, for the copy that follows it during a drag.
    QPixmap picture(const QModelIndex& index, const QRect& rowRect, qreal devicePixelRatio) const;

private:
    struct Fonts {
        QFont location, small, badge, number, outlineTitle, base;
    };
    int measure(const SceneListRow& row, int index, int width) const;
    void paintScene(QPainter* p, const QStyleOptionViewItem& option, int row) const;
    void paintOutline(QPainter* p, const QStyleOptionViewItem& option, int row) const;

    const SceneListModel& m_model;
    Fonts m_fonts;
    QString m_draggedId;
    mutable QHash<quint64, int> m_heights; // by text revision, at m_heightsWidth
    mutable int m_heightsWidth = -1;
};

} // namespace lumora
