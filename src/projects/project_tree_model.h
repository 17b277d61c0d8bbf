#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lumora {

class ProjectsStore;
class UIStore;
struct ProjectNode;
struct ScriptNode;

// The sidebar tree as an item model over the projects store: the "Private" section, its projects, their
// scripts, each script's groups (scenes, characters, locations, props) and their items. Rows are made
// only when their parent is unfolded (fetchMore), and every change of the store reaches the views as
// the row insertions, removals, moves and data changes it amounts to, never as a reset. Expansion is
// the interface state's; the model only tells a view what should be unfolded. The stores must outlive
// the model. UI thread only.
class ProjectTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { Section, Project, Script, Group, Item };
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,      // Kind as int
        IconRole,      // icon name; empty for none
        BadgeRole,     // int, or invalid for none
        ActiveRole,    // bool
        ExpandableRole, // bool: the row has children
        ShouldExpandRole, // bool: the interface state has the row unfolded
        FavoriteRole,  // bool (scripts)
        DepthRole,     // int: 0 for the section
        ProjectIdRole, // the project holding a script
        ScriptIdRole,  // the script a group or an item belongs to
        GroupViewRole, // groups: the View that shows them (int), invalid for none
        GroupNodeRole, // groups: their TreeUiState::Node (int)
    };

    ProjectTreeModel(ProjectsStore& projects, UIStore& ui, QObject* parent = nullptr);
    ~ProjectTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row of an id among the rows made so far; invalid when not made (its parent never unfolded).
    QModelIndex indexOf(const QString& id) const;
    static QString groupId(const QString& scriptId, const char* group);

Q_SIGNALS:
    // The stores changed and the rows follow: a view unfolds what ShouldExpandRole says from here.
    void statesRefreshed();

private:
    struct Node;
    struct Shape; // what a node should hold now, read from the stores

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    std::vector<Shape> childShapes(const Shape& node) const;
    Shape projectShape(const ProjectNode& project) const;
    Shape scriptShape(const ScriptNode& script, const QString& projectId) const;
    std::vector<Shape> groupShapes(const ScriptNode& script) const;
    std::vector<Shape> itemShapes(const ScriptNode& script, const QString& group) const;
    bool isActive(const Node& node) const;
    bool shouldExpand(const Node& node) const;
    std::unique_ptr<Node> makeNode(Shape&& shape, Node* parent);
    // Brings the made rows under node in step with the stores (node's source pointers set by the caller).
    void reconcileChildren(Node& node);
    void applyShape(Node& node, Shape&& shape);
    void refreshStates(Node& node);
    void forget(Node& node);
    void remember(Node& node);

    ProjectsStore& m_projects;
    UIStore& m_ui;
    std::unique_ptr<Node> m_root;
    QHash<QString, Node*> m_byId;
};

} // namespace lumora
