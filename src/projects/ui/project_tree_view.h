#pragma once

#include "projects/tree_drop.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumora {

class Notifier;
class ProjectsStore;
class ScriptLoader;
class TreeRow;
class UIStore;
struct ProjectNode;
struct ScriptNode;

// The project tree of the main sidebar: the "Private" section with its projects, their scripts and
// each script's scenes, characters, locations and props. Rows call the projects store, the script
// loader and the interface state; expansion lives in the interface state. Rows are rebuilt whenever the
// tree, the expansion or the view changes. The stores must outlive the view.
class ProjectTreeView : public QWidget {
    Q_OBJECT
public:
    ProjectTreeView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                    QWidget* parent = nullptr);

    // The row of a project, script, group ("<scriptId>:scenes", ...) or item id; null when not shown.
    TreeRow* row(const QString& id) const;
    TreeRow* sectionRow() const { return m_sectionRow; }
    bool isDragging() const { return m_drag.has_value(); }
    // The compact layout (the navigation drawer): hover controls always shown, no dragging.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The drop of dragged id onto target id, as a release over that row does.
    void dropOn(const QString& draggedId, const std::optional<QString>& targetId);
    // The drop target nearest to a point in this widget's coordinates.
    std::optional<QString> targetAt(const QPoint& pos) const;

    static QString groupId(const QString& scriptId, const char* group);

protected:
    // Escape cancels a drag in progress.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void addProject(const ProjectNode& project, bool isPrivate);
    void addScript(const ScriptNode& script, const QString& projectId);
    TreeRow* addRow(const QString& id, int depth);
    void deleteProject(const QString& id, bool isPrivate);
    void deleteScript(const QString& id, const QString& projectId);
    void toggleFavorite(const QString& scriptId, const QString& projectId);
    void beginDrag(TreeRow* row, const QPoint& globalPos);
    void moveDrag(const QPoint& globalPos);
    void endDrag(const QPoint& globalPos);
    // Ends the drag, dropping or not; the cursor, the label and the rows return to rest either way.
    std::optional<QString> finishDrag(QString* draggedId);

    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptLoader& m_loader;
    Notifier& m_notifier;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_rows = nullptr;
    TreeRow* m_sectionRow = nullptr;
    std::map<QString, TreeRow*> m_byId;
    QStringList m_dropIds; // project rows, script rows and the section, in screen order
    QLabel* m_floating = nullptr;
    struct Drag {
        QString id;
        QPointer<TreeRow> row;
        std::optional<QString> target;
    };
    std::optional<Drag> m_drag;
    bool m_compact = false;
};

} // namespace lumora
