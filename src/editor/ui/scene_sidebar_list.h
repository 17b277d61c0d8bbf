#pragma once

#include <QListView>
#include <QPointer>

class QLabel;

namespace lumora {

class SceneListModel;
class SceneSidebarDelegate;

// The list of the scene sidebar: a list view over a SceneListModel, drawn by SceneSidebarDelegate.
// It turns the pointer and the keys into requests (go to a scene, open a colour choice, regenerate,
// drop one entry on another) and runs the drag itself: after 8 pixels with the button held a copy of
// the entry follows the pointer up and down, the entry stays behind at half opacity, and the release
// drops it on the entry whose centre is nearest the copy's. Escape cancels.
class SceneSidebarList final : public QListView {
    Q_OBJECT
public:
    // The model must outlive the list.
    explicit SceneSidebarList(SceneListModel& model, QWidget* parent = nullptr);

    SceneListModel& listModel() const { return m_model; }
    SceneSidebarDelegate& delegate() const { return *m_delegate; }
    bool isDragging() const { return m_ghost != nullptr; }
    // Ends a drag without a drop (the lists it was made from changed, or Escape).
    void cancelDrag();

Q_SIGNALS:
    void activated(const QString& id);
    // The colour choice of an entry, to open at `globalPos`.
    void colorRequested(const QString& id, const QPoint& globalPos);
    void regenerateRequested(const QString& id);
    void contextMenuRequested(const QString& id, const QPoint& globalPos);
    void dropped(const QString& id, const QString& targetId);
    // A drag ended without a drop.
    void dragCancelled();

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString idAt(const QModelIndex& index) const;
    void startDrag(const QModelIndex& index);
    void moveDrag(const QPoint& pos);
    void finishDrag(bool drop);
    QString nearestTarget() const;

    SceneListModel& m_model;
    SceneSidebarDelegate* m_delegate = nullptr;
    // The press that may become a drag.
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    // The drag in progress.
    QString m_draggedId;
    QLabel* m_ghost = nullptr;
    int m_grabOffsetY = 0;
};

} // namespace lumora
