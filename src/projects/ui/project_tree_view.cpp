/*
 * Shows the project tree in a list and turns mouse, keyboard and menu input into calls on the
 * stores. Input passes through eventFilter() first: a left press is only remembered, and the
 * release acts if it meets the same part of the same row. Opening a row changes the interface
 * state, and syncExpansion() brings the list into line with the model. A drag runs through
 * beginDrag(), moveDrag(), finishDrag() and dropOn(); Escape or destruction ends it without the
 * last step. m_states holds the hover, menu and drag state for the drawing.
 */
#include "projects/ui/project_tree_view.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "projects/project_tree_model.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "state/ui_store.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>

namespace lumora {

namespace {

using Kind = ProjectTreeModel::Kind;

// In pixels, across and down added together: 5 across and 3 down from the press starts a drag, 5
// and 2 does not.
constexpr int DRAG_DISTANCE = 8;

QString sidebarText(const QString& key)
{
    return i18n::text(QStringLiteral("mainSidebar"), key);
}

QString toastText(const QString& key)
{
    return i18n::text(QStringLiteral("toasts.projects"), key);
}

// An invalid index has no data and yields Kind(0), so callers that may hold one must test
// isValid() themselves.
Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(ProjectTreeModel::KindRole).toInt());
}

QString idOf(const QModelIndex& index)
{
    return index.data(ProjectTreeModel::IdRole).toString();
}

// The callbacks are connected without a context object, so the connections last as long as the
// menu's actions. Each callback has to check for itself that its row still exists.
void addRenameDelete(QMenu& menu, const std::function<void()>& rename, const std::function<void()>& remove)
{
    QObject::connect(menu.addAction(sidebarText(QStringLiteral("treeItem.rename"))), &QAction::triggered, rename);
    QAction* del = menu.addAction(icons::icon(QStringLiteral("delete_outline"), Theme::instance().tokens().destructive),
                                  sidebarText(QStringLiteral("treeItem.delete")));
    del->setObjectName(QStringLiteral("deleteAction"));
    QObject::connect(del, &QAction::triggered, remove);
}

// Takes the present state and names the action that changes it, so true gives the "remove" text.
QString favoriteText(bool favorite)
{
    return sidebarText(favorite ? QStringLiteral("treeItem.removeFromFavorites") : QStringLiteral("treeItem.addToFavorites"));
}

// The tree's rows are drawn whole by the delegate: no branch lines, no indentation of Qt's own.
class RowList : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

} // namespace

QString ProjectTreeView::groupId(const QString& scriptId, const char* group)
{
    return ProjectTreeModel::groupId(scriptId, group);
}

ProjectTreeView::ProjectTreeView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                                 QWidget* parent)
    : QWidget(parent), m_projects(projects), m_ui(ui), m_loader(loader), m_notifier(notifier)
{
    setObjectName(QStringLiteral("projectTree"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);

    m_model = new ProjectTreeModel(projects, ui, this);
    m_delegate = new TreeRowDelegate(m_states, this);
    m_list = new RowList(this);
    m_list->setObjectName(QStringLiteral("treeList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // With no indentation every row starts at the left edge, so targetAt() can look rows up at x =
    // 1 whatever their depth.
    m_list->setIndentation(0);
    // Spares the list from measuring each row. It holds only while all rows are equally high,
    // which refreshRow() also counts on.
    m_list->setUniformRowHeights(true);
    // The list must not open rows by itself, or it would drift from the interface state that
    // decides what is open.
    m_list->setItemsExpandable(false);
    m_list->setExpandsOnDoubleClick(false);
    // There is still a current row without selection, and keyEvent() works on it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QTreeView#treeList { background: transparent; border: none; }"));
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    m_list->viewport()->setMouseTracking(true);
    // Mouse, tooltip and context menu events go to the viewport but key presses to the list, so
    // both are filtered.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    outer->addWidget(m_list);

    m_floating = new QLabel(this);
    m_floating->setObjectName(QStringLiteral("dragLabel"));
    // The label hangs under the pointer during a drag and must not take the mouse events from the
    // viewport.
    m_floating->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(m_floating);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    m_floating->setGraphicsEffect(shadow);
    m_floating->hide();

    connect(m_model, &ProjectTreeModel::statesRefreshed, this, [this] { syncExpansion(); });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] {
        // The row under the pointer may go: its controls must not outlive it in the picture.
        m_states.hovered = QPersistentModelIndex();
    });
    // The model was made before its signal was connected, so the first expansion is applied by
    // hand.
    syncExpansion();
}

// The override cursor belongs to the application and would stay after this widget is gone, so a
// running drag is ended here. The child widgets still exist at this point, as QWidget deletes them
// later.
ProjectTreeView::~ProjectTreeView()
{
    if (isDragging()) {
        QString dragged;
        finishDrag(&dragged);
    }
}

void ProjectTreeView::syncExpansion()
{
    syncExpansion(QModelIndex());
}

// Goes down only into rows that should be open. What lies under a closed row is left alone until a
// later pass finds that row open.
void ProjectTreeView::syncExpansion(const QModelIndex& parent)
{
    const int rows = m_model->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = m_model->index(r, 0, parent);
        const bool want = i.data(ProjectTreeModel::ShouldExpandRole).toBool();
        // The children have to be loaded first, since the recursion counts rows and would find
        // none in a branch not yet fetched.
        if (want && m_model->canFetchMore(i))
            m_model->fetchMore(i);
        if (m_list->isExpanded(i) != want)
            m_list->setExpanded(i, want);
        if (want)
            syncExpansion(i);
    }
}

// Gives a valid index only when all ancestors are open: a script in a closed project is known to
// the model but yields an invalid index here. rowRect() and partRect() then return an empty
// rectangle. The menus ask the model directly and so work for hidden rows too.
QModelIndex ProjectTreeView::indexOf(const QString& id) const
{
    const QModelIndex index = m_model->indexOf(id);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        if (!m_list->isExpanded(up))
            return {};
    }
    return index;
}

QRect ProjectTreeView::rowRect(const QString& id) const
{
    const QModelIndex index = indexOf(id);
    return index.isValid() ? m_list->visualRect(index) : QRect();
}

// Stretches the item's rectangle over the full viewport before the delegate divides it into parts.
// The right edge of a QRect is inclusive, hence the - 1: a viewport 240 wide runs from 0 to 239.
TreeRowGeometry ProjectTreeView::geometryOf(const QModelIndex& index) const
{
    QRect row = m_list->visualRect(index);
    row.setLeft(0);
    row.setRight(m_list->viewport()->width() - 1);
    return m_delegate->geometry(row, index);
}

// None stands for the whole row. A control that the row does not have gives an empty rectangle, as
// does a row that is not shown.
QRect ProjectTreeView::partRect(const QString& id, TreeRowPart part) const
{
    const QModelIndex index = indexOf(id);
    if (!index.isValid())
        return {};
    const TreeRowGeometry g = geometryOf(index);
    switch (part) {
    case TreeRowPart::Chevron: return g.chevron;
    case TreeRowPart::Label: return g.label;
    case TreeRowPart::Badge: return g.badge;
    case TreeRowPart::None: return g.row;
    default:
        for (const auto& [p, rect] : g.controls) {
            if (p == part)
                return rect;
        }
        return {};
    }
}

bool ProjectTreeView::hoverControlsShown(const QString& id) const
{
    const QModelIndex index = indexOf(id);
    return index.isValid() && m_delegate->controlsShown(index);
}

void ProjectTreeView::setCompact(bool compact)
{
    if (compact == m_states.compact)
        return;
    m_states.compact = compact;
    m_list->viewport()->update();
}

// Ignores an invalid index, so callers can pass a hover that has ended or a row that is gone.
void ProjectTreeView::refreshRow(const QModelIndex& index)
{
    if (index.isValid())
        m_list->viewport()->update(QRect(0, m_list->visualRect(index).top(), m_list->viewport()->width(),
                                         TreeRowDelegate::ROW_HEIGHT));
}

void ProjectTreeView::setHovered(const QModelIndex& index)
{
    if (index == m_states.hovered)
        return;
    // Kept before it is overwritten, since both the row left and the row entered have to be
    // repainted.
    const QModelIndex old = m_states.hovered;
    m_states.hovered = index;
    refreshRow(old);
    refreshRow(index);
}

// Returning true ends the event here, and false lets the list handle it as well. Escape is tested
// before the watched object because during a drag the filter also sits on the application, where
// the key may be meant for another widget.
bool ProjectTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (isDragging() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        QString dragged;
        finishDrag(&dragged);
        return true;
    }
    if (watched == m_list->viewport())
        return viewportEvent(event);
    if (watched == m_list && event->type() == QEvent::KeyPress)
        return keyEvent(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool ProjectTreeView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        if (isDragging()) {
            moveDrag(pos);
            return true;
        }
        // Only a press on the grip can become a drag. m_pressed is a persistent index, so it turns
        // invalid if the row was removed after the press.
        if (m_pressedPart == TreeRowPart::Grip && (e->buttons() & Qt::LeftButton)
            && (pos - m_pressPos).manhattanLength() >= DRAG_DISTANCE && m_pressed.isValid()) {
            beginDrag(m_pressed, pos);
            return true;
        }
        setHovered(m_list->indexAt(pos));
        // With a button held the move stops here, which keeps the list from starting a drag of its
        // own.
        return e->buttons() != Qt::NoButton;
    }
    case QEvent::Leave:
        // Opening a menu can take the pointer out of the viewport, and the menu's row should keep
        // its hover meanwhile.
        if (!m_states.menuOpen.isValid())
            setHovered({});
        return false;
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            press(e->position().toPoint());
        // A right press goes on to the list; the row's menu comes from the separate ContextMenu
        // event.
        return e->button() != Qt::RightButton;
    }
    case QEvent::MouseButtonDblClick:
        // The second press of a double click is not recorded. The first release has already
        // cleared m_pressed, so the second release finds no pressed row, and a double click acts
        // once.
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            release(e->position().toPoint(), e->modifiers());
        return true;
    }
    case QEvent::ContextMenu: {
        const auto* e = static_cast<QContextMenuEvent*>(event);
        const QModelIndex index = m_list->indexAt(e->pos());
        if (index.isValid())
            openMenu(index, buildContextMenu(idOf(index)), e->globalPos());
        return true;
    }
    case QEvent::ToolTip: {
        const auto* e = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_list->indexAt(e->pos());
        QString tip;
        if (index.isValid()) {
            const TreeRowGeometry g = geometryOf(index);
            switch (m_delegate->partAt(g, e->pos())) {
            case TreeRowPart::NewScript: tip = sidebarText(QStringLiteral("projectSection.newScript")); break;
            case TreeRowPart::Favorite: tip = favoriteText(index.data(ProjectTreeModel::FavoriteRole).toBool()); break;
            case TreeRowPart::Actions: tip = sidebarText(QStringLiteral("treeItem.actions")); break;
            case TreeRowPart::Label: tip = m_delegate->cutLabel(g, index); break;
            default: break;
            }
        }
        // An empty tip also takes down one still showing from another part of the row.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(e->globalPos(), tip, m_list->viewport());
        return true;
    }
    default:
        return false;
    }
}

// Returns false for keys such as Up and Down, which the list then handles. Left closes an open row
// and otherwise moves to the parent, so on an open script the first press closes it and the next
// one goes to its project. Left and Right are consumed even when they change nothing, so the list
// cannot scroll or expand on them.
bool ProjectTreeView::keyEvent(QKeyEvent* event)
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return false;
    const bool expandable = current.data(ProjectTreeModel::ExpandableRole).toBool();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(current);
        return true;
    case Qt::Key_Right:
        if (expandable && !m_list->isExpanded(current))
            toggle(current);
        return true;
    case Qt::Key_Left:
        if (expandable && m_list->isExpanded(current))
            toggle(current);
        else if (current.parent().isValid())
            m_list->setCurrentIndex(current.parent());
        return true;
    default:
        return false;
    }
}

// Nothing happens yet: the position is kept to measure the drag distance, the row and part to
// compare with the release.
void ProjectTreeView::press(const QPoint& pos)
{
    m_pressPos = pos;
    m_pressed = m_list->indexAt(pos);
    m_pressedPart = m_pressed.isValid() ? m_delegate->partAt(geometryOf(m_pressed), pos) : TreeRowPart::None;
}

void ProjectTreeView::release(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    if (isDragging()) {
        // The button may be released somewhere other than the last reported move, so the target is
        // worked out once more.
        moveDrag(pos);
        QString dragged;
        const std::optional<QString> target = finishDrag(&dragged);
        // The drag is over before the store is touched, because the change may rebuild the rows,
        // and drag state must not linger in them.
        dropOn(dragged, target);
        m_pressed = QPersistentModelIndex();
        return;
    }
    const QModelIndex index = m_list->indexAt(pos);
    // Taken out and cleared first, so that no return below leaves an old press behind.
    const QModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (!index.isValid() || index != pressed)
        return;
    TreeRowPart part = m_delegate->partAt(geometryOf(index), pos);
    // Pressing one control and letting go on another cancels the click, even within one row.
    if (part != m_pressedPart)
        return;
    m_list->setCurrentIndex(index);
    const bool renamable = kindOf(index) == Kind::Project || kindOf(index) == Kind::Script;
    // Control or Meta on the label renames a project or script. On other rows the modifier makes
    // no difference, and the click goes on to actOn().
    if (part == TreeRowPart::Label && renamable && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        rename(index);
        return;
    }
    actOn(index, part);
}

void ProjectTreeView::actOn(const QModelIndex& index, TreeRowPart part)
{
    const QString id = idOf(index);
    switch (part) {
    case TreeRowPart::Chevron:
        // A row without children has nothing to open, so a click in its chevron area counts as a
        // click on the row.
        if (index.data(ProjectTreeModel::ExpandableRole).toBool())
            toggle(index);
        else
            activate(index);
        break;
    case TreeRowPart::NewScript:
        m_ui.openNewScriptDialog(id);
        break;
    case TreeRowPart::Favorite:
        toggleFavorite(id, index.data(ProjectTreeModel::ProjectIdRole).toString());
        break;
    case TreeRowPart::Actions: {
        // The part's rectangle is in viewport coordinates, while the menu needs a screen position;
        // it opens at the button's lower left corner.
        const QRect r = partRect(id, TreeRowPart::Actions);
        openMenu(index, buildActionsMenu(id), m_list->viewport()->mapToGlobal(r.bottomLeft()));
        break;
    }
    // The grip was let go before the drag distance was reached, which must not open the row.
    case TreeRowPart::Grip:
        break;
    default:
        activate(index);
        break;
    }
}

void ProjectTreeView::activate(const QModelIndex& index)
{
    const QString id = idOf(index);
    switch (kindOf(index)) {
    case Kind::Section:
        toggle(index);
        break;
    case Kind::Project:
        m_ui.navigateToProject(id);
        break;
    case Kind::Script:
        m_loader.openScript(id);
        break;
    case Kind::Group:
        // A group whose role holds no view does nothing when activated, though it can still be
        // opened with its chevron.
        if (const QVariant view = index.data(ProjectTreeModel::GroupViewRole); view.isValid())
            m_ui.navigateToEntityViewer(View(view.toInt()), index.data(ProjectTreeModel::ScriptIdRole).toString());
        break;
    case Kind::Item:
        m_projects.setActiveItemId(id);
        break;
    }
}

// Changes the interface state only and leaves the list alone. The rows open or close when the
// model reports refreshed states and syncExpansion() runs.
void ProjectTreeView::toggle(const QModelIndex& index)
{
    const QString id = idOf(index);
    switch (kindOf(index)) {
    case Kind::Section:
        m_ui.setPrivateOpen(!m_ui.state().privateOpen);
        break;
    case Kind::Project:
        m_ui.toggleProject(id);
        break;
    case Kind::Script:
        m_ui.toggleScript(id);
        break;
    case Kind::Group:
        m_ui.toggle(TreeUiState::Node(index.data(ProjectTreeModel::GroupNodeRole).toInt()),
                    index.data(ProjectTreeModel::ScriptIdRole).toString());
        break;
    case Kind::Item:
        break;
    }
}

// exec() runs an event loop of its own, so the row may move or vanish before it returns. The
// persistent menuOpen index follows the row, and is read back afterwards because the plain index
// may be stale by then. A null menu is ignored, which covers the rows that buildMenu() turns down.
void ProjectTreeView::openMenu(const QModelIndex& index, std::unique_ptr<QMenu> menu, const QPoint& globalPos)
{
    if (!menu || menu->isEmpty())
        return;
    m_states.menuOpen = index;
    refreshRow(index);
    menu->exec(globalPos);
    const QModelIndex still = m_states.menuOpen;
    m_states.menuOpen = QPersistentModelIndex();
    refreshRow(still);
}

std::unique_ptr<QMenu> ProjectTreeView::buildActionsMenu(const QString& id)
{
    return buildMenu(id, &ProjectTreeView::fillActions);
}

std::unique_ptr<QMenu> ProjectTreeView::buildContextMenu(const QString& id)
{
    return buildMenu(id, &ProjectTreeView::fillContext);
}

// The fill argument picks the entries, so both menus share the same checks. An unknown id, a
// section or an item gives null. kindOf() may be called on an invalid index here, since validity
// is tested before its result is used.
std::unique_ptr<QMenu> ProjectTreeView::buildMenu(const QString& id, void (ProjectTreeView::*fill)(QMenu&, const QModelIndex&))
{
    const QModelIndex index = m_model->indexOf(id);
    const Kind kind = kindOf(index);
    if (!index.isValid() || kind == Kind::Section || kind == Kind::Item)
        return nullptr;
    // Parentless: an entry may remove this very row while the menu is still open.
    auto menu = std::make_unique<QMenu>();
    (this->*fill)(*menu, index);
    return menu;
}

void ProjectTreeView::fillActions(QMenu& menu, const QModelIndex& index)
{
    if (kindOf(index) == Kind::Group) {
        // Every group offers the statistics of its script (the dialog shows them all).
        QAction* stats = menu.addAction(icons::icon(QStringLiteral("bar_chart")),
                                        sidebarText(QStringLiteral("scriptChildren.statistics")));
        const QString scriptId = index.data(ProjectTreeModel::ScriptIdRole).toString();
        connect(stats, &QAction::triggered, this, [this, scriptId] { Q_EMIT statisticsRequested(scriptId); });
        return;
    }
    // Rows can change while the menu is open, so the actions hold a persistent index and do
    // nothing once it has become invalid.
    const QPersistentModelIndex row = index;
    addRenameDelete(menu, [this, row] { if (row.isValid()) rename(row); }, [this, row] { if (row.isValid()) deleteRow(row); });
}

// Puts the entry particular to a project or a script above those of fillActions(); a group gets
// nothing extra. The ids are captured as copies, since the index may not outlast the open menu.
void ProjectTreeView::fillContext(QMenu& menu, const QModelIndex& index)
{
    const QString id = idOf(index);
    if (kindOf(index) == Kind::Project) {
        connect(menu.addAction(sidebarText(QStringLiteral("projectSection.newScript"))), &QAction::triggered, this,
                [this, id] { m_ui.openNewScriptDialog(id); });
        menu.addSeparator();
    } else if (kindOf(index) == Kind::Script) {
        const QString projectId = index.data(ProjectTreeModel::ProjectIdRole).toString();
        connect(menu.addAction(favoriteText(index.data(ProjectTreeModel::FavoriteRole).toBool())), &QAction::triggered,
                this, [this, id, projectId] { toggleFavorite(id, projectId); });
        menu.addSeparator();
    }
    fillActions(menu, index);
}

// Only asks the interface state to show the dialog; the renaming itself is not done here. The last
// field says where the entry belongs, the section for a project and the holding project's id for a
// script. Other kinds are ignored.
void ProjectTreeView::rename(const QModelIndex& index)
{
    const QString id = idOf(index);
    const QString name = index.data(Qt::DisplayRole).toString();
    if (kindOf(index) == Kind::Project) {
        const bool isPrivate = true; // the sidebar shows the private section only
        m_ui.setShowRenameDialog(true, RenameDialogData{id, name, RenameKind::Project,
                                                        isPrivate ? QStringLiteral("private") : QStringLiteral("public")});
    } else if (kindOf(index) == Kind::Script) {
        m_ui.setShowRenameDialog(true, RenameDialogData{id, name, RenameKind::Script,
                                                        index.data(ProjectTreeModel::ProjectIdRole).toString()});
    }
}

void ProjectTreeView::deleteRow(const QModelIndex& index)
{
    const QString id = idOf(index);
    if (kindOf(index) == Kind::Project)
        deleteProject(id, true);
    else if (kindOf(index) == Kind::Script)
        deleteScript(id, index.data(ProjectTreeModel::ProjectIdRole).toString());
}

void ProjectTreeView::deleteProject(const QString& id, bool isPrivate)
{
    const ProjectNode* project = m_projects.findProject(id);
    // Worked out before the deletion, after which the node must no longer be read. A project with
    // scripts is reported as moved to the trash, an empty one as deleted.
    const bool hadScripts = project && !project->scripts.empty();
    try {
        m_projects.deleteProject(id, isPrivate);
    } catch (const std::exception&) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedToDeleteProject")); });
        return;
    }
    m_notifier.show(ToastKind::Success, [hadScripts] {
        return toastText(hadScripts ? QStringLiteral("projectMovedToTrash") : QStringLiteral("projectDeleted"));
    });
}

void ProjectTreeView::deleteScript(const QString& id, const QString& projectId)
{
    try {
        m_projects.deleteScript(id, projectId);
    } catch (const std::exception&) {
        // The text is passed as a function, so it is looked up when the notifier calls it. The
        // return keeps the success message from following the error.
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedToDeleteScript")); });
        return;
    }
    m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("scriptMovedToTrash")); });
}

// Success is silent, as the changed star shows it; only a failure brings up a message.
void ProjectTreeView::toggleFavorite(const QString& scriptId, const QString& projectId)
{
    try {
        m_projects.toggleScriptFavorite(scriptId, projectId);
    } catch (const std::exception&) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedToUpdateFavoriteStatus")); });
    }
}

// Distance is measured from pos to a row's vertical centre, and groups and items never count. Take
// rows 30 high, a script, a group and a project, and a pointer at y = 40. The group under it is
// passed over, the project's centre at 74 is 34 away and the script's at 14 is 26 away, so the
// script is the target. The dragged row itself can be the result, which decideDrop() turns into
// nothing.
std::optional<QString> ProjectTreeView::targetAt(const QPoint& pos) const
{
    // Only shown rows can be nearest: walk out from the row at the point, up and down, while a row
    // could still be closer than the best one found.
    QModelIndex start = m_list->indexAt(QPoint(1, std::clamp(pos.y(), 0, m_list->viewport()->height() - 1)));
    // Below the last row there is nothing at the point, so the walk begins at the top and runs
    // down to the end. With no rows at all, both loops end at once and the result is empty.
    if (!start.isValid())
        start = m_list->indexAt(QPoint(1, 1));
    std::optional<QString> best;
    int bestDistance = std::numeric_limits<int>::max();
    const auto consider = [&](const QModelIndex& i) {
        const Kind kind = kindOf(i);
        if (kind != Kind::Section && kind != Kind::Project && kind != Kind::Script)
            return;
        const int d = std::abs(m_list->visualRect(i).center().y() - pos.y());
        // Being strict, this keeps the row looked at first when two are equally far: the start
        // row, then those below, then those above.
        if (d < bestDistance) {
            bestDistance = d;
            best = idOf(i);
        }
    };
    for (QModelIndex i = start; i.isValid(); i = m_list->indexBelow(i)) {
        consider(i);
        // If the row's upper edge is already farther away than the best centre, the centres of the
        // rows below it are farther still.
        if (m_list->visualRect(i).top() - pos.y() > bestDistance)
            break;
    }
    for (QModelIndex i = m_list->indexAbove(start); i.isValid(); i = m_list->indexAbove(i)) {
        consider(i);
        if (pos.y() - m_list->visualRect(i).bottom() > bestDistance)
            break;
    }
    return best;
}

void ProjectTreeView::beginDrag(const QModelIndex& index, const QPoint& pos)
{
    m_states.draggedId = idOf(index);
    m_dropTarget.reset();
    const ThemeTokens& t = Theme::instance().tokens();
    m_floating->setStyleSheet(QStringLiteral("QLabel#dragLabel { background: %1; color: %2; border-radius: 6px; padding: 4px 10px; }")
                                  .arg(t.accent.name(), t.accentText.name()));
    m_floating->setText(index.data(Qt::DisplayRole).toString());
    m_floating->adjustSize();
    m_floating->show();
    m_floating->raise();
    // Override cursors are stacked, so this call needs exactly one restore, which finishDrag()
    // makes.
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    // Set on the whole application so that Escape ends the drag wherever the keyboard focus is.
    qApp->installEventFilter(this);
    // Places the label and finds a target at once, without waiting for the next move.
    moveDrag(pos);
    m_list->viewport()->update();
}

// The point is in viewport coordinates, but the label is a child of this widget, hence the
// mapping. The label is centred on the pointer: one of 80 by 24 at (100, 50) gets its corner at
// (60, 38).
void ProjectTreeView::moveDrag(const QPoint& pos)
{
    if (!isDragging())
        return;
    const QPoint local = m_list->viewport()->mapTo(this, pos);
    m_floating->move(local - QPoint(m_floating->width() / 2, m_floating->height() / 2));
    m_dropTarget = targetAt(pos);
    const bool overSection = m_dropTarget == PRIVATE_SECTION_DROP_ID;
    // The section's highlight is repainted only when it changes, not on each move. An empty target
    // compares unequal to the section's id.
    if (overSection != m_states.dropOnSection) {
        m_states.dropOnSection = overSection;
        m_list->viewport()->update();
    }
}

// Ends a drag for whatever reason and undoes what beginDrag() set up. The dragged id and the
// target are read before they are cleared, and it is up to the caller to use them: release() drops
// the row, while Escape and the destructor discard both.
std::optional<QString> ProjectTreeView::finishDrag(QString* draggedId)
{
    *draggedId = m_states.draggedId;
    m_states.draggedId.clear();
    m_states.dropOnSection = false;
    qApp->removeEventFilter(this);
    m_floating->hide();
    QApplication::restoreOverrideCursor();
    // After Escape the button may still be down; with the grip still noted as pressed, the next
    // move would start a new drag.
    m_pressedPart = TreeRowPart::None;
    m_list->viewport()->update();
    const std::optional<QString> target = m_dropTarget;
    m_dropTarget.reset();
    return target;
}

// Decides on the store's lists as they are at the release, not as they were when the drag began.
// An empty user id counts as no user. A drop without effect is still passed to applyDrop(), as
// Kind::None.
void ProjectTreeView::dropOn(const QString& draggedId, const std::optional<QString>& targetId)
{
    const bool hasUser = !m_projects.currentUserId().isEmpty();
    const DropAction action =
        decideDrop(draggedId, targetId, m_projects.privateProjects(), m_projects.publicProjects(), hasUser);
    try {
        applyDrop(m_projects, action, m_projects.currentUserId());
    } catch (const std::exception& e) {
        // The store has logged it and changed nothing; the row stays where it was.
        log::warn(QStringLiteral("tree"), QStringLiteral("drop refused: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace lumora
