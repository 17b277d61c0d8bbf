#include "projects/ui/project_tree_view.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/tree_labels.h"
#include "projects/ui/tree_row.h"
#include "state/ui_store.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace lumora {

namespace {

QString sidebarText(const QString& key)
{
    return i18n::text(QStringLiteral("mainSidebar"), key);
}

QString toastText(const QString& key)
{
    return i18n::text(QStringLiteral("toasts.projects"), key);
}

QToolButton* hoverButton(const char* name, const QString& icon, const QString& tip, const QColor& color = {})
{
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(icons::icon(icon, color));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(22, 22);
    b->setToolTip(tip);
    return b;
}

void addRenameDelete(QMenu& menu, const std::function<void()>& rename, const std::function<void()>& remove)
{
    QObject::connect(menu.addAction(sidebarText(QStringLiteral("treeItem.rename"))), &QAction::triggered, rename);
    QAction* del = menu.addAction(icons::icon(QStringLiteral("delete_outline"), Theme::instance().tokens().destructive),
                                  sidebarText(QStringLiteral("treeItem.delete")));
    del->setObjectName(QStringLiteral("deleteAction"));
    QObject::connect(del, &QAction::triggered, remove);
}

bool isEntityViewer(View v)
{
    return v == View::Scenes || v == View::Characters || v == View::Locations;
}

} // namespace

QString ProjectTreeView::groupId(const QString& scriptId, const char* group)
{
    return scriptId + QLatin1Char(':') + QString::fromLatin1(group);
}

ProjectTreeView::ProjectTreeView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                                 QWidget* parent)
    : QWidget(parent), m_projects(projects), m_ui(ui), m_loader(loader), m_notifier(notifier)
{
    setObjectName(QStringLiteral("projectTree"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    m_floating = new QLabel(this);
    m_floating->setObjectName(QStringLiteral("dragLabel"));
    m_floating->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(m_floating);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    m_floating->setGraphicsEffect(shadow);
    m_floating->hide();

    connect(&m_projects, &ProjectsStore::projectsChanged, this, &ProjectTreeView::rebuild);
    connect(&m_projects, &ProjectsStore::activeItemIdChanged, this, &ProjectTreeView::rebuild);
    connect(&m_ui, &UIStore::treeStateChanged, this, &ProjectTreeView::rebuild);
    connect(&m_ui, &UIStore::viewChanged, this, &ProjectTreeView::rebuild);
    rebuild();
}

TreeRow* ProjectTreeView::row(const QString& id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

TreeRow* ProjectTreeView::addRow(const QString& id, int depth)
{
    auto* r = new TreeRow(id, depth, m_content);
    r->setHoverAllowed(!m_drag);
    r->setAlwaysShowControls(m_compact && depth > 0);
    m_rows->addWidget(r);
    m_byId[id] = r;
    return r;
}

void ProjectTreeView::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    rebuild();
}

void ProjectTreeView::rebuild()
{
    // Rows may be rebuilt from inside one of their own signals: the old ones go at the next turn.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_byId.clear();
    m_dropIds.clear();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("treeContent"));
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(4, 2, 4, 2);
    m_rows->setSpacing(0);

    const bool open = m_ui.state().privateOpen;
    m_sectionRow = addRow(PRIVATE_SECTION_DROP_ID, 0);
    m_sectionRow->setObjectName(QStringLiteral("privateSection"));
    m_sectionRow->setExpandable(true, open);
    m_sectionRow->setLabel(sidebarText(QStringLiteral("privateSection")), QStringLiteral("sectionLabel"));
    m_sectionRow->setProperty("dropOver", m_drag && m_drag->target == PRIVATE_SECTION_DROP_ID);
    const auto toggleSection = [this] { m_ui.setPrivateOpen(!m_ui.state().privateOpen); };
    connect(m_sectionRow, &TreeRow::clicked, this, toggleSection);
    connect(m_sectionRow, &TreeRow::chevronClicked, this, toggleSection);
    m_dropIds.append(PRIVATE_SECTION_DROP_ID);

    if (open) {
        for (const ProjectNode& project : m_projects.privateProjects())
            addProject(project, true);
    }
    m_rows->addStretch(1);
    m_scroll->setWidget(m_content);
    m_content->show();
}

void ProjectTreeView::addProject(const ProjectNode& project, bool isPrivate)
{
    const UiState& s = m_ui.state();
    const bool expanded = s.openProjects.contains(project.id);
    TreeRow* r = addRow(project.id, 1);
    m_dropIds.append(project.id);
    r->setExpandable(!project.scripts.empty(), expanded);
    r->setIconName(expanded ? QStringLiteral("folder_open") : QStringLiteral("folder"));
    r->setLabel(project.name);
    r->setBadge(int(project.scripts.size()));
    r->setActive(s.currentView == View::Project && s.projectViewerId == project.id);
    r->setRenamable(true);
    r->setDraggable(!m_compact);

    const QString id = project.id;
    const QString name = project.name;
    auto* newScript = hoverButton("newScriptButton", QStringLiteral("add"), sidebarText(QStringLiteral("projectSection.newScript")));
    r->addHoverButton(newScript);
    connect(newScript, &QToolButton::clicked, this, [this, id] { m_ui.openNewScriptDialog(id); });

    const auto rename = [this, id, name, isPrivate] {
        m_ui.setShowRenameDialog(true, RenameDialogData{id, name, RenameKind::Project,
                                                        isPrivate ? QStringLiteral("private") : QStringLiteral("public")});
    };
    const auto remove = [this, id, isPrivate] { deleteProject(id, isPrivate); };
    r->setActionsMenu([rename, remove](QMenu& menu) { addRenameDelete(menu, rename, remove); });
    r->setContextMenu([this, id, rename, remove](QMenu& menu) {
        connect(menu.addAction(sidebarText(QStringLiteral("projectSection.newScript"))), &QAction::triggered, this,
                [this, id] { m_ui.openNewScriptDialog(id); });
        menu.addSeparator();
        addRenameDelete(menu, rename, remove);
    });
    connect(r, &TreeRow::clicked, this, [this, id] { m_ui.navigateToProject(id); });
    connect(r, &TreeRow::chevronClicked, this, [this, id] { m_ui.toggleProject(id); });
    connect(r, &TreeRow::renameRequested, this, rename);
    connect(r, &TreeRow::dragStarted, this, [this, r](const QPoint& p) { beginDrag(r, p); });
    connect(r, &TreeRow::dragMoved, this, &ProjectTreeView::moveDrag);
    connect(r, &TreeRow::dragReleased, this, &ProjectTreeView::endDrag);

    if (r->isExpanded()) {
        for (const ScriptNode& script : project.scripts)
            addScript(script, project.id);
    }
}

void ProjectTreeView::addScript(const ScriptNode& script, const QString& projectId)
{
    const UiState& s = m_ui.state();
    const QString id = script.id;
    const bool hasChildren = !script.scenes.empty() || !script.characters.empty() || !script.locations.empty()
                             || !script.props.empty();
    const bool expanded = s.openScripts.contains(id) || (isEntityViewer(s.currentView) && s.entityViewerScriptId == id);
    TreeRow* r = addRow(id, 2);
    m_dropIds.append(id);
    r->setExpandable(hasChildren, expanded);
    r->setIconName(QStringLiteral("description"));
    r->setLabel(script.title);
    r->setActive(m_projects.activeItemId() == id && !isEntityViewer(s.currentView) && s.currentView != View::Project);
    r->setRenamable(true);
    r->setDraggable(!m_compact);

    const bool favorite = script.isFavorite;
    auto* star = hoverButton("favoriteButton", favorite ? QStringLiteral("star") : QStringLiteral("star_border"),
                             sidebarText(favorite ? QStringLiteral("treeItem.removeFromFavorites")
                                                  : QStringLiteral("treeItem.addToFavorites")),
                             favorite ? favoriteStarColor() : QColor());
    r->addHoverButton(star);
    connect(star, &QToolButton::clicked, this, [this, id, projectId] { toggleFavorite(id, projectId); });

    const QString title = script.title;
    const auto rename = [this, id, title, projectId] {
        m_ui.setShowRenameDialog(true, RenameDialogData{id, title, RenameKind::Script, projectId});
    };
    const auto remove = [this, id, projectId] { deleteScript(id, projectId); };
    r->setActionsMenu([rename, remove](QMenu& menu) { addRenameDelete(menu, rename, remove); });
    r->setContextMenu([this, id, projectId, favorite, rename, remove](QMenu& menu) {
        connect(menu.addAction(sidebarText(favorite ? QStringLiteral("treeItem.removeFromFavorites")
                                                    : QStringLiteral("treeItem.addToFavorites"))),
                &QAction::triggered, this, [this, id, projectId] { toggleFavorite(id, projectId); });
        menu.addSeparator();
        addRenameDelete(menu, rename, remove);
    });
    connect(r, &TreeRow::clicked, this, [this, id] { m_loader.openScript(id); });
    connect(r, &TreeRow::chevronClicked, this, [this, id] { m_ui.toggleScript(id); });
    connect(r, &TreeRow::renameRequested, this, rename);
    connect(r, &TreeRow::dragStarted, this, [this, r](const QPoint& p) { beginDrag(r, p); });
    connect(r, &TreeRow::dragMoved, this, &ProjectTreeView::moveDrag);
    connect(r, &TreeRow::dragReleased, this, &ProjectTreeView::endDrag);

    if (!r->isExpanded())
        return;

    struct Group {
        const char* key;
        const char* icon;
        View view;
        bool hasView;
        TreeUiState::Node node;
        std::vector<EntityNode> items;
        bool upper;
    };
    const QString lang = i18n::language();
    std::vector<EntityNode> scenes;
    for (const SceneNode& scene : script.scenes)
        scenes.push_back({scene.id, scene.title, {}, {}});
    // No paper-clip glyph in the icon face: the film strip marks scenes.
    const Group groups[] = {
        {"scenes", "movie", View::Scenes, true, TreeUiState::Node::Scenes, std::move(scenes), true},
        {"characters", "person", View::Characters, true, TreeUiState::Node::Characters,
         sortedByName(script.characters, lang), false},
        {"locations", "location_on", View::Locations, true, TreeUiState::Node::Locations,
         sortedByName(script.locations, lang), false},
        {"props", "inventory_2", View::Script, false, TreeUiState::Node::Props, sortedByName(script.props, lang), false},
    };
    for (const Group& g : groups) {
        if (g.items.empty())
            continue;
        const QString gid = groupId(id, g.key);
        const bool groupOpen = m_ui.isOpen(g.node, id);
        TreeRow* gr = addRow(gid, 3);
        gr->setExpandable(true, groupOpen);
        gr->setIconName(QString::fromLatin1(g.icon));
        gr->setLabel(sidebarText(QStringLiteral("scriptChildren.") + QString::fromLatin1(g.key)));
        gr->setBadge(int(g.items.size()));
        gr->setActive(g.hasView && s.currentView == g.view && s.entityViewerScriptId == id);
        // Statistics per group are offered but not built yet: shown disabled rather than doing nothing.
        gr->setActionsMenu([](QMenu& menu) {
            QAction* stats = menu.addAction(icons::icon(QStringLiteral("bar_chart")),
                                            sidebarText(QStringLiteral("scriptChildren.statistics")));
            stats->setEnabled(false);
        });
        const TreeUiState::Node node = g.node;
        connect(gr, &TreeRow::chevronClicked, this, [this, node, id] { m_ui.toggle(node, id); });
        if (g.hasView) {
            const View view = g.view;
            connect(gr, &TreeRow::clicked, this, [this, view, id] { m_ui.navigateToEntityViewer(view, id); });
        }
        if (!groupOpen)
            continue;
        for (const EntityNode& item : g.items) {
            TreeRow* ir = addRow(item.id, 4);
            ir->setLabel(g.upper ? item.name.toUpper() : capitalised(item.name),
                         g.upper ? QStringLiteral("sceneLabel") : QStringLiteral("entityLabel"));
            ir->setActive(m_projects.activeItemId() == item.id);
            const QString itemId = item.id;
            connect(ir, &TreeRow::clicked, this, [this, itemId] { m_projects.setActiveItemId(itemId); });
        }
    }
}

void ProjectTreeView::deleteProject(const QString& id, bool isPrivate)
{
    const ProjectNode* project = m_projects.findProject(id);
    const bool hadScripts = project && !project->scripts.empty();
    try {
        m_projects.deleteProject(id, isPrivate);
    } catch (const std::exception&) {
        m_notifier.error(toastText(QStringLiteral("failedToDeleteProject")));
        return;
    }
    m_notifier.success(toastText(hadScripts ? QStringLiteral("projectMovedToTrash") : QStringLiteral("projectDeleted")));
}

void ProjectTreeView::deleteScript(const QString& id, const QString& projectId)
{
    try {
        m_projects.deleteScript(id, projectId);
    } catch (const std::exception&) {
        m_notifier.error(toastText(QStringLiteral("failedToDeleteScript")));
        return;
    }
    m_notifier.success(toastText(QStringLiteral("scriptMovedToTrash")));
}

void ProjectTreeView::toggleFavorite(const QString& scriptId, const QString& projectId)
{
    try {
        m_projects.toggleScriptFavorite(scriptId, projectId);
    } catch (const std::exception&) {
        m_notifier.error(toastText(QStringLiteral("failedToUpdateFavoriteStatus")));
    }
}

std::optional<QString> ProjectTreeView::targetAt(const QPoint& pos) const
{
    std::optional<QString> best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& id : m_dropIds) {
        const TreeRow* r = row(id);
        if (!r || !r->isVisible())
            continue;
        const QPoint centre = r->mapTo(this, r->rect().center());
        const int d = std::abs(centre.y() - pos.y());
        if (d < bestDistance) {
            bestDistance = d;
            best = id;
        }
    }
    return best;
}

void ProjectTreeView::beginDrag(TreeRow* r, const QPoint& globalPos)
{
    m_drag = Drag{r->id(), r, std::nullopt};
    auto* fade = new QGraphicsOpacityEffect(r);
    fade->setOpacity(0.5);
    r->setGraphicsEffect(fade);
    for (const auto& [id, each] : m_byId)
        each->setHoverAllowed(false);
    const ThemeTokens& t = Theme::instance().tokens();
    m_floating->setStyleSheet(QStringLiteral("QLabel#dragLabel { background: %1; color: %2; border-radius: 6px; padding: 4px 10px; }")
                                  .arg(t.accent.name(), t.accentText.name()));
    m_floating->setText(r->label());
    m_floating->adjustSize();
    m_floating->show();
    m_floating->raise();
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    qApp->installEventFilter(this);
    moveDrag(globalPos);
}

void ProjectTreeView::moveDrag(const QPoint& globalPos)
{
    if (!m_drag)
        return;
    const QPoint local = mapFromGlobal(globalPos);
    m_floating->move(local - QPoint(m_floating->width() / 2, m_floating->height() / 2));
    m_drag->target = targetAt(local);
    const bool overSection = m_drag->target == PRIVATE_SECTION_DROP_ID;
    if (m_sectionRow->property("dropOver").toBool() != overSection) {
        m_sectionRow->setProperty("dropOver", overSection);
        const ThemeTokens& t = Theme::instance().tokens();
        QColor tint = t.accent;
        tint.setAlphaF(0.5);
        m_sectionRow->setStyleSheet(overSection ? QStringLiteral("QFrame#privateSection { background: %1; border-radius: 5px; }")
                                                      .arg(tint.name(QColor::HexArgb))
                                                : QString());
    }
}

void ProjectTreeView::endDrag(const QPoint& globalPos)
{
    if (!m_drag)
        return;
    moveDrag(globalPos);
    QString dragged;
    const std::optional<QString> target = finishDrag(&dragged);
    dropOn(dragged, target);
}

std::optional<QString> ProjectTreeView::finishDrag(QString* draggedId)
{
    const Drag drag = *m_drag;
    m_drag.reset();
    qApp->removeEventFilter(this);
    m_floating->hide();
    QApplication::restoreOverrideCursor();
    if (drag.row)
        drag.row->setGraphicsEffect(nullptr);
    m_sectionRow->setStyleSheet(QString());
    m_sectionRow->setProperty("dropOver", false);
    for (const auto& [id, each] : m_byId)
        each->setHoverAllowed(true);
    *draggedId = drag.id;
    return drag.target;
}

bool ProjectTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_drag && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        QString dragged;
        finishDrag(&dragged);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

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
