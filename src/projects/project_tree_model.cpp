/*
 * Offers the project tree of ProjectsStore as a Qt item model: a hidden root, one section, then
 * projects, scripts, groups and items. childShapes() describes the children of a row as Shapes
 * from the store, and makeNode() turns these into the Nodes that model indexes point at. A level
 * is filled by its first fetchMore(); afterwards reconcileChildren() edits it row by row when the
 * store changes, so that views keep their place. Changes of view, active item or open rows add and
 * remove nothing and go through refreshStates() alone.
 */
#include "projects/project_tree_model.h"

#include "kit/i18n.h"
#include "projects/projects_store.h"
#include "projects/tree_labels.h"
#include "projects/tree_drop.h"
#include "state/ui_store.h"

#include <QSet>

namespace lumora {

namespace {

QString sidebarText(const QString& key)
{
    return i18n::text(QStringLiteral("mainSidebar"), key);
}

// One kind of group under a script. The key serves as the end of the row's id, as part of its
// translation key and as the groupKey of its items. view counts only when hasView is true; the
// props entry holds a filler there.
struct GroupInfo {
    const char* key;
    const char* icon;
    View view;
    bool hasView;
    TreeUiState::Node node;
};

// No paper-clip glyph in the icon face: the film strip marks scenes.
constexpr GroupInfo kGroups[] = {
    {"scenes", "movie", View::Scenes, true, TreeUiState::Node::Scenes},
    {"characters", "person", View::Characters, true, TreeUiState::Node::Characters},
    {"locations", "location_on", View::Locations, true, TreeUiState::Node::Locations},
    {"props", "inventory_2", View::Script, false, TreeUiState::Node::Props},
};

// Gives null for an unknown key, which callers check before using the result.
const GroupInfo* groupInfo(const QString& key)
{
    for (const GroupInfo& g : kGroups) {
        if (key == QLatin1String(g.key))
            return &g;
    }
    return nullptr;
}

// While one of these views is shown, the group row carries the highlight instead of its script's
// row.
bool isEntityViewer(View v)
{
    return v == View::Scenes || v == View::Characters || v == View::Locations;
}

// Must test the same four lists as groupShapes(), or a script would offer to expand and then show
// nothing.
bool hasAnyChild(const ScriptNode& s)
{
    return !s.scenes.empty() || !s.characters.empty() || !s.locations.empty() || !s.props.empty();
}

// The depth is the enum's own number, so reordering Kind changes what DepthRole reports.
int depthOf(ProjectTreeModel::Kind kind)
{
    return int(kind);
}

} // namespace

// What a row takes from the store, without its position or its active and expand state. Keeping
// this apart lets applyShape() compare a fresh description with the row already shown.
struct ProjectTreeModel::Shape {
    Kind kind = Kind::Item;
    QString id;
    QString label;
    QString icon;
    QString projectId; // scripts: their project; groups: the script's project
    QString scriptId;  // groups and items: their script
    QString groupKey;  // groups: "scenes", ...; items: their group's
    // Minus one means no badge. Zero is a real count: a project without scripts shows 0.
    int badge = -1;
    bool expandable = false;
    bool favorite = false;
    // Where the children come from, valid while the shape is used.
    const ProjectNode* project = nullptr;
    const ScriptNode* script = nullptr;
};

// A row in the tree. Its parent owns it through a unique_ptr, so its address stays the same when
// the vector grows or rows move; model indexes and m_byId both hold that address.
struct ProjectTreeModel::Node : Shape {
    Node* parent = nullptr;
    // Must equal the position in parent->children, since indexOfNode() builds indexes from it
    // without searching.
    int row = 0;
    bool active = false;
    bool expand = false;
    // False until the children are first asked for. reconcileChildren() skips such a row, so
    // closed parts of a large tree cost nothing.
    bool fetched = false;
    std::vector<std::unique_ptr<Node>> children;
};

// Script "s1" and group "scenes" give "s1:scenes". The script id is needed because all rows share
// the one map m_byId, and each script can have a group of the same name.
QString ProjectTreeModel::groupId(const QString& scriptId, const char* group)
{
    return scriptId + QLatin1Char(':') + QString::fromLatin1(group);
}

ProjectTreeModel::ProjectTreeModel(ProjectsStore& projects, UIStore& ui, QObject* parent)
    : QAbstractItemModel(parent), m_projects(projects), m_ui(ui), m_root(std::make_unique<Node>())
{
    m_root->kind = Kind::Section;
    // The root's only child is added right here, so a view must not try to fetch more for it.
    m_root->fetched = true;
    Shape section;
    section.kind = Kind::Section;
    section.id = PRIVATE_SECTION_DROP_ID;
    section.label = sidebarText(QStringLiteral("privateSection"));
    section.expandable = true;
    m_root->children.push_back(makeNode(std::move(section), m_root.get()));

    // The rows are brought in line first. The states follow because applyShape() does not
    // recompute active and expand for rows that stay.
    connect(&m_projects, &ProjectsStore::projectsChanged, this, [this] {
        reconcileChildren(*m_root->children.front());
        refreshStates(*m_root);
    });
    // The section's and the groups' names, and the order of names, are the language's.
    connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, this, [this] {
        // No Shape is built for the section after the constructor, so its label is replaced by
        // hand. The reconcile then brings the translated group names and the new sort order to the
        // levels already fetched.
        Node& section = *m_root->children.front();
        section.label = sidebarText(QStringLiteral("privateSection"));
        const QModelIndex index = indexOfNode(&section);
        Q_EMIT dataChanged(index, index);
        reconcileChildren(section);
    });
    connect(&m_projects, &ProjectsStore::activeItemIdChanged, this, [this] { refreshStates(*m_root); });
    connect(&m_ui, &UIStore::treeStateChanged, this, [this] { refreshStates(*m_root); });
    connect(&m_ui, &UIStore::viewChanged, this, [this] { refreshStates(*m_root); });
}

ProjectTreeModel::~ProjectTreeModel() = default;

// An invalid index stands for the hidden root, as Qt expects, so callers need no special case for
// top-level rows.
ProjectTreeModel::Node* ProjectTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex ProjectTreeModel::indexOfNode(const Node* node) const
{
    return !node || node == m_root.get() ? QModelIndex() : createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& child) const
{
    return child.isValid() ? indexOfNode(nodeOf(child)->parent) : QModelIndex();
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : int(nodeOf(parent)->children.size());
}

int ProjectTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ProjectTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* n = nodeOf(parent);
    // An expandable row claims children before it has been fetched, so a view offers to open it
    // and can then call fetchMore(). After the fetch the real children decide, which matters for
    // the section: it is always expandable but may hold no projects.
    return n == m_root.get() || (n->expandable && (!n->fetched || !n->children.empty()));
}

bool ProjectTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* n = nodeOf(parent);
    return !n->fetched && n->expandable;
}

void ProjectTreeModel::fetchMore(const QModelIndex& parent)
{
    Node* n = nodeOf(parent);
    if (n->fetched)
        return;
    // Set before the store is read, so a level that turns out empty is not fetched again. Rows
    // that appear later arrive through reconcileChildren().
    n->fetched = true;
    // Works on a copy because a node's own source pointers are null outside a reconcile. The
    // project or script is looked up afresh by id, and one that is no longer found gives no
    // children.
    Shape source = *n;
    if (n->kind == Kind::Project)
        source.project = m_projects.findProject(n->id);
    else if (n->kind == Kind::Script || n->kind == Kind::Group)
        source.script = m_projects.findScript(n->kind == Kind::Script ? n->id : n->scriptId);
    std::vector<Shape> shapes = childShapes(source);
    if (shapes.empty())
        return;
    beginInsertRows(parent, 0, int(shapes.size()) - 1);
    n->children.reserve(shapes.size());
    for (Shape& s : shapes)
        n->children.push_back(makeNode(std::move(s), n));
    endInsertRows();
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node& n = *nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return n.label;
    case IdRole:
        return n.id;
    case KindRole:
        return int(n.kind);
    case IconRole:
        if (n.kind == Kind::Project)
            return n.expand ? QStringLiteral("folder_open") : QStringLiteral("folder");
        return n.icon;
    case BadgeRole:
        // An invalid QVariant tells the view to draw no badge.
        return n.badge >= 0 ? QVariant(n.badge) : QVariant();
    case ActiveRole:
        return n.active;
    case ExpandableRole:
        return n.expandable;
    case ShouldExpandRole:
        // The open state can be remembered for a row that has no children, so both conditions are
        // needed.
        return n.expand && n.expandable;
    case FavoriteRole:
        return n.favorite;
    case DepthRole:
        return depthOf(n.kind);
    case ProjectIdRole:
        return n.projectId;
    case ScriptIdRole:
        return n.scriptId;
    case GroupViewRole: {
        const GroupInfo* g = n.kind == Kind::Group ? groupInfo(n.groupKey) : nullptr;
        // Empty for props, which have no view of their own, while GroupNodeRole below still
        // answers for them.
        return g && g->hasView ? QVariant(int(g->view)) : QVariant();
    }
    case GroupNodeRole: {
        const GroupInfo* g = n.kind == Kind::Group ? groupInfo(n.groupKey) : nullptr;
        return g ? QVariant(int(g->node)) : QVariant();
    }
    default:
        return {};
    }
}

// Finds only rows that have been made: an id below a level not yet fetched gives an invalid index.
QModelIndex ProjectTreeModel::indexOf(const QString& id) const
{
    const Node* n = m_byId.value(id);
    return n ? indexOfNode(n) : QModelIndex();
}

ProjectTreeModel::Shape ProjectTreeModel::projectShape(const ProjectNode& project) const
{
    Shape s;
    s.kind = Kind::Project;
    s.id = project.id;
    s.label = project.name;
    s.badge = int(project.scripts.size());
    s.expandable = !project.scripts.empty();
    // Borrowed from the store, so the shape must be used before the store changes.
    s.project = &project;
    return s;
}

ProjectTreeModel::Shape ProjectTreeModel::scriptShape(const ScriptNode& script, const QString& projectId) const
{
    Shape s;
    s.kind = Kind::Script;
    s.id = script.id;
    s.label = script.title;
    s.icon = QStringLiteral("description");
    s.projectId = projectId;
    s.expandable = hasAnyChild(script);
    s.favorite = script.isFavorite;
    s.script = &script;
    return s;
}

std::vector<ProjectTreeModel::Shape> ProjectTreeModel::groupShapes(const ScriptNode& script) const
{
    // Same order as kGroups, since the loop pairs the two by position.
    const size_t counts[] = {script.scenes.size(), script.characters.size(), script.locations.size(), script.props.size()};
    std::vector<Shape> shapes;
    for (size_t i = 0; i < std::size(kGroups); ++i) {
        // Empty groups get no row. A script with 3 scenes and 1 prop has two groups, with badges 3
        // and 1.
        if (counts[i] == 0)
            continue;
        Shape s;
        s.kind = Kind::Group;
        s.id = groupId(script.id, kGroups[i].key);
        s.label = sidebarText(QStringLiteral("scriptChildren.") + QString::fromLatin1(kGroups[i].key));
        s.icon = QString::fromLatin1(kGroups[i].icon);
        s.scriptId = script.id;
        s.groupKey = QString::fromLatin1(kGroups[i].key);
        s.badge = int(counts[i]);
        s.expandable = true;
        s.script = &script;
        shapes.push_back(std::move(s));
    }
    return shapes;
}

std::vector<ProjectTreeModel::Shape> ProjectTreeModel::itemShapes(const ScriptNode& script, const QString& group) const
{
    std::vector<Shape> shapes;
    const auto add = [&](const QString& id, const QString& label) {
        Shape s;
        s.kind = Kind::Item;
        s.id = id;
        s.label = label;
        s.scriptId = script.id;
        s.groupKey = group;
        shapes.push_back(std::move(s));
    };
    // Scenes keep the order of the store; the other lists are sorted by name under the current
    // language.
    if (group == QLatin1String("scenes")) {
        for (const SceneNode& scene : script.scenes)
            add(scene.id, scene.title.toUpper());
        return shapes;
    }
    // Any key other than the two tested here falls through to the props.
    const std::vector<EntityNode>& list = group == QLatin1String("characters") ? script.characters
                                          : group == QLatin1String("locations") ? script.locations
                                                                                 : script.props;
    for (const EntityNode& e : sortedByName(list, i18n::language()))
        add(e.id, capitalised(e.name));
    return shapes;
}

// Sections read the store directly; projects, scripts and groups need their source pointer set by
// the caller and give no children when it is null.
std::vector<ProjectTreeModel::Shape> ProjectTreeModel::childShapes(const Shape& node) const
{
    std::vector<Shape> shapes;
    switch (node.kind) {
    case Kind::Section:
        for (const ProjectNode& p : m_projects.privateProjects())
            shapes.push_back(projectShape(p));
        break;
    case Kind::Project:
        if (node.project) {
            shapes.reserve(node.project->scripts.size());
            for (const ScriptNode& s : node.project->scripts)
                shapes.push_back(scriptShape(s, node.id));
        }
        break;
    case Kind::Script:
        if (node.script)
            shapes = groupShapes(*node.script);
        break;
    case Kind::Group:
        if (node.script)
            shapes = itemShapes(*node.script, node.groupKey);
        break;
    case Kind::Item:
        break;
    }
    return shapes;
}

bool ProjectTreeModel::isActive(const Node& n) const
{
    const UiState& s = m_ui.state();
    switch (n.kind) {
    case Kind::Section:
        return false;
    case Kind::Project:
        return s.currentView == View::Project && s.projectViewerId == n.id;
    case Kind::Script:
        // Being the active item is not enough. With s1 active and the Characters view showing it,
        // the row "s1:characters" is lit and s1 is not.
        return m_projects.activeItemId() == n.id && !isEntityViewer(s.currentView) && s.currentView != View::Project;
    case Kind::Group: {
        const GroupInfo* g = groupInfo(n.groupKey);
        return g && g->hasView && s.currentView == g->view && s.entityViewerScriptId == n.scriptId;
    }
    case Kind::Item:
        return m_projects.activeItemId() == n.id;
    }
    return false;
}

bool ProjectTreeModel::shouldExpand(const Node& n) const
{
    const UiState& s = m_ui.state();
    switch (n.kind) {
    case Kind::Section:
        return s.privateOpen;
    case Kind::Project:
        return s.openProjects.contains(n.id);
    case Kind::Script:
        // A script whose entity view is showing is expanded even when the user has not opened it,
        // so that the highlighted group can be seen.
        return s.openScripts.contains(n.id) || (isEntityViewer(s.currentView) && s.entityViewerScriptId == n.id);
    case Kind::Group: {
        const GroupInfo* g = groupInfo(n.groupKey);
        // The open state of a group is stored under the script's id and the group's node type, not
        // under the row's own id.
        return g && m_ui.isOpen(g->node, n.scriptId);
    }
    case Kind::Item:
        return false;
    }
    return false;
}

// Builds and registers a row but leaves it to the caller to put it into parent->children. The row
// number assumes an append; a caller that inserts elsewhere must renumber. Three rows made for the
// front of a list of two all start as row 2, and renumbering turns them into 0, 1 and 2.
std::unique_ptr<ProjectTreeModel::Node> ProjectTreeModel::makeNode(Shape&& shape, Node* parent)
{
    auto node = std::make_unique<Node>();
    static_cast<Shape&>(*node) = std::move(shape);
    // The sources point into the store's own data, which may move, so a node does not keep them.
    node->project = nullptr;
    node->script = nullptr;
    node->parent = parent;
    node->row = int(parent->children.size());
    node->active = isActive(*node);
    node->expand = shouldExpand(*node);
    remember(*node);
    return node;
}

void ProjectTreeModel::remember(Node& node)
{
    m_byId.insert(node.id, &node);
}

void ProjectTreeModel::forget(Node& node)
{
    for (const auto& child : node.children)
        forget(*child);
    const auto it = m_byId.find(node.id);
    // The id may already belong to a newer row. When a script moves from project B to project A
    // above it, A's new row is registered before B's old one is forgotten, and erasing without
    // this check would lose the new entry.
    if (it != m_byId.end() && *it == &node)
        m_byId.erase(it);
}

void ProjectTreeModel::applyShape(Node& node, Shape&& shape)
{
    // The kind, script and group are not compared: rows are matched by id under the same parent,
    // which fixes all three.
    const bool same = node.label == shape.label && node.icon == shape.icon && node.badge == shape.badge
                      && node.expandable == shape.expandable && node.favorite == shape.favorite
                      && node.projectId == shape.projectId;
    const ProjectNode* project = shape.project;
    const ScriptNode* script = shape.script;
    if (!same) {
        static_cast<Shape&>(node) = std::move(shape);
        const QModelIndex i = indexOfNode(&node);
        Q_EMIT dataChanged(i, i);
    }
    // Set for unchanged rows too, because reconcileChildren() reads them straight afterwards to
    // describe the children.
    node.project = project;
    node.script = script;
    // Restores the map entry in case another row with the same id had taken it over and has since
    // been forgotten.
    remember(node);
}

// Makes a fetched level match the store: it removes rows that are gone, then walks the wanted
// shapes from the front, so that after step i the first i + 1 rows are right. Rows that stay keep
// their Node, and with it their fetched children and the indexes held by views. The ids in a level
// must be distinct, and the parent's source pointer must be set unless it is the section.
void ProjectTreeModel::reconcileChildren(Node& parent)
{
    if (!parent.fetched)
        return;
    std::vector<Shape> shapes = childShapes(parent);
    const QModelIndex parentIndex = indexOfNode(&parent);
    auto& children = parent.children;
    // Covers from up to but not including to. It has to run before the matching end call, because
    // views ask for indexes as soon as that call signals them.
    const auto renumber = [&children](size_t from, size_t to) {
        for (size_t k = from; k < std::min(to, children.size()); ++k)
            children[k]->row = int(k);
    };

    QSet<QString> wanted;
    wanted.reserve(qsizetype(shapes.size()));
    for (const Shape& s : shapes)
        wanted.insert(s.id);
    // Runs from the back so that the positions still to be visited do not shift. Neighbouring rows
    // go in one removal: with a b c d present and a d wanted, i stops at 2, first goes down to 1,
    // and rows 1 to 2 leave together.
    for (int i = int(children.size()) - 1; i >= 0; --i) {
        if (wanted.contains(children[size_t(i)]->id))
            continue;
        int first = i;
        while (first > 0 && !wanted.contains(children[size_t(first - 1)]->id))
            --first;
        beginRemoveRows(parentIndex, first, i);
        for (int k = first; k <= i; ++k)
            forget(*children[size_t(k)]);
        children.erase(children.begin() + first, children.begin() + i + 1);
        renumber(size_t(first), children.size());
        endRemoveRows();
        i = first;
    }

    // Taken after the removals, so it holds just the old rows that stay; an id missing here needs
    // a new row.
    QSet<QString> present;
    for (const auto& child : children)
        present.insert(child->id);
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (i < children.size() && children[i]->id == shapes[i].id) {
            // in place
        } else if (present.contains(shapes[i].id)) {
            // The rows before i already match their shapes and row i does not, so the one sought
            // lies further back.
            size_t from = i + 1;
            while (children[from]->id != shapes[i].id)
                ++from;
            // A row only ever moves up, so Qt's destination is simply i. To turn a b c into c a b,
            // row 2 moves to 0, and renumbering covers rows 0 to 2, the only ones that shifted.
            beginMoveRows(parentIndex, int(from), int(from), parentIndex, int(i));
            std::unique_ptr<Node> moved = std::move(children[from]);
            children.erase(children.begin() + qsizetype(from));
            children.insert(children.begin() + qsizetype(i), std::move(moved));
            renumber(i, from + 1);
            endMoveRows();
        } else {
            // A run of new rows goes in at once: a first fill of thousands is one insertion.
            size_t end = i + 1;
            // With a d present and a b c d wanted, i is 1 and end becomes 3, so b and c are
            // inserted as rows 1 to 2. Setting i to end - 1 below lets the loop go on at d.
            while (end < shapes.size() && !present.contains(shapes[end].id))
                ++end;
            beginInsertRows(parentIndex, int(i), int(end) - 1);
            std::vector<std::unique_ptr<Node>> added;
            for (size_t k = i; k < end; ++k) {
                std::unique_ptr<Node> node = makeNode(Shape(shapes[k]), &parent);
                node->project = shapes[k].project;
                node->script = shapes[k].script;
                added.push_back(std::move(node));
            }
            children.insert(children.begin() + qsizetype(i), std::make_move_iterator(added.begin()),
                            std::make_move_iterator(added.end()));
            // Also shifts the old rows behind the insertion, so it runs to the end of the list.
            renumber(i, children.size());
            endInsertRows();
            for (size_t k = i; k < end; ++k)
                reconcileChildren(*children[k]);
            i = end - 1;
            continue;
        }
        Node& child = *children[i];
        // The row is updated before its children, which are described from the source pointers set
        // here.
        applyShape(child, std::move(shapes[i]));
        reconcileChildren(child);
    }
    // The sources move with the next change of the store.
    for (const auto& child : children) {
        child->project = nullptr;
        child->script = nullptr;
    }
}

// Recomputes active and expand for the rows below node and reports only those that changed. Rows
// not yet made are left out, as makeNode() works out their state when it creates them.
void ProjectTreeModel::refreshStates(Node& node)
{
    for (const auto& child : node.children) {
        const bool active = isActive(*child);
        const bool expand = shouldExpand(*child);
        if (active != child->active || expand != child->expand) {
            child->active = active;
            child->expand = expand;
            const QModelIndex i = indexOfNode(child.get());
            Q_EMIT dataChanged(i, i);
        }
        refreshStates(*child);
    }
    // The walk calls itself for each row, but only the outermost call, on the root, sends the
    // signal. Listeners therefore hear it once, after all the changes have been reported.
    if (&node == m_root.get())
        Q_EMIT statesRefreshed();
}

} // namespace lumora
