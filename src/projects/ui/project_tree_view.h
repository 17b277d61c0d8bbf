#pragma once

#include "projects/tree_drop.h"
#include "projects/ui/tree_row_delegate.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QTreeView;

namespace lumora {

class Notifier;
class ProjectTreeModel;
class ProjectsStore;
class ScriptLoader;
class UIStore;

// The project tree of the main sidebar: the "Private" section with its projects, their scripts and
// each script's scenes, characters, locations and props, as a tree view over ProjectTreeModel whose
// rows are painted, not built of widgets. Rows call the projects store, the script loader and the
// interface state; expansion lives in the interface state and the view follows it. Menus are made for
// the row in use when asked for. The stores must outlive the view.
class ProjectTreeView : public QWidget {
    Q_OBJECT
public:
    ProjectTreeView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                    QWidget* parent = nullptr);
    ~ProjectTreeView() override;

    QTreeView* list() const { return m_list; }
    ProjectTreeModel& model() const { return *m_model; }
    // The row of a project, script, group ("<scriptId>:scenes", ...) or item id; invalid when not shown
    // (not made yet, or under a folded row).
    QModelIndex indexOf(const QString& id) const;
    // Where a shown row, or one part of it, lies in the list's viewport; empty when not shown.
    QRect rowRect(const QString& id) const;
    QRect partRect(const QString& id, TreeRowPart part) const;
    bool hoverControlsShown(const QString& id) const;
    // The row's menus as its actions button and a secondary click open them; null when it has none.
    std::unique_ptr<QMenu> buildActionsMenu(const QString& id);
    std::unique_ptr<QMenu> buildContextMenu(const QString& id);

    bool isDragging() const { return !m_states.draggedId.isEmpty(); }
    // The compact layout (the navigation drawer): hover controls always shown, no dragging.
    void setCompact(bool compact);
    bool isCompact() const { return m_states.compact; }

    // The drop of dragged id onto target id, as a release over that row does.
    void dropOn(const QString& draggedId, const std::optional<QString>& targetId);
    // The drop target nearest to a point in the viewport's coordinates.
    std::optional<QString> targetAt(const QPoint& pos) const;

    static QString groupId(const QString& scriptId, const char* group);

Q_SIGNALS:
    // The "Statistics" entry of one of the script's groups was chosen.
    void statisticsRequested(const QString& scriptId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool viewportEvent(QEvent* event);
    bool keyEvent(QKeyEvent* event);
    void syncExpansion();
    void syncExpansion(const QModelIndex& parent);
    void setHovered(const QModelIndex& index);
    void refreshRow(const QModelIndex& index);
    void press(const QPoint& pos);
    void release(const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void activate(const QModelIndex& index);
    void toggle(const QModelIndex& index);
    void actOn(const QModelIndex& index, TreeRowPart part);
    void openMenu(const QModelIndex& index, std::unique_ptr<QMenu> menu, const QPoint& globalPos);
    std::unique_ptr<QMenu> buildMenu(const QString& id, void (ProjectTreeView::*fill)(QMenu&, const QModelIndex&));
    void fillActions(QMenu& menu, const QModelIndex& index);
    void fillContext(QMenu& menu, const QModelIndex& index);
    void rename(const QModelIndex& index);
    void deleteRow(const QModelIndex& index);
    void deleteProject(const QString& id, bool isPrivate);
    void deleteScript(const QString& id, const QString& projectId);
    void toggleFavorite(const QString& scriptId, const QString& projectId);
    void beginDrag(const QModelIndex& index, const QPoint& pos);
    void moveDrag(const QPoint& pos);
    // Ends the drag, dropping or not; the cursor, the label and the rows return to rest either way.
    std::optional<QString> finishDrag(QString* draggedId);
    TreeRowGeometry geometryOf(const QModelIndex& index) const;

    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptLoader& m_loader;
    Notifier& m_notifier;
    ProjectTreeModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    TreeRowDelegate* m_delegate = nullptr;
    TreeRowStates m_states;
    QLabel* m_floating = nullptr;
    QPersistentModelIndex m_pressed;
    TreeRowPart m_pressedPart = TreeRowPart::None;
    QPoint m_pressPos;
    std::optional<QString> m_dropTarget;
};

} // namespace lumora
