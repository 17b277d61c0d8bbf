/*
 * Turns mouse and key input on a list of scene and outline rows into signals that carry entry ids;
 * the model is only read here, so reordering is left to whoever receives them. A press is
 * remembered first and becomes a drag once the pointer has moved far enough, and from then on a
 * floating label holds the drag state until release or Escape. Drag and drop share one exit, which
 * clears that state before it emits anything. Row heights depend on content, so data and font
 * changes can trigger a new layout.
 */
#include "editor/ui/scene_sidebar_list.h"

#include "editor/scene_list_model.h"
#include "editor/ui/scene_sidebar_delegate.h"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace lumora {

namespace {

constexpr int kDragThreshold = 8;
// Beyond this many changed rows the whole list is laid out again rather than each row measured first.
constexpr int kMeasuredChanges = 64;

} // namespace

SceneSidebarList::SceneSidebarList(SceneListModel& model, QWidget* parent) : QListView(parent), m_model(model)
{
    setObjectName(QStringLiteral("sceneList"));
    // The view does not take ownership of a delegate that is set on it, so the parent given here
    // is what deletes it.
    m_delegate = new SceneSidebarDelegate(model, this);
    m_delegate->setBaseFont(font());
    setItemDelegate(m_delegate);
    setModel(&model);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    verticalScrollBar()->setSingleStep(20);
    // With selection off, the keyboard commands work from the current index instead.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(false);
    // Lays the rows out again when the view is resized, as a new width can change their heights.
    setResizeMode(Adjust);
    setLayoutMode(SinglePass);
    // Delivers moves with no button held, which the cursor changes in mouseMoveEvent depend on.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
}

QString SceneSidebarList::idAt(const QModelIndex& index) const
{
    return index.isValid() ? m_model.row(index.row()).id() : QString();
}

// A list view lays its rows out again on insertions and removals only; a row whose text changed may
// need another height.
void SceneSidebarList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // By Qt's convention an empty role list means that anything may have changed.
    const bool textMayHaveChanged = roles.isEmpty() || roles.contains(Qt::DisplayRole);
    if (textMayHaveChanged && topLeft.isValid() && bottomRight.isValid()) {
        // The difference is one less than the number of rows: rows 0 to 64 give 64 and skip the
        // measuring, rows 0 to 63 are measured until one differs.
        bool relayout = bottomRight.row() - topLeft.row() >= kMeasuredChanges;
        for (int row = topLeft.row(); !relayout && row <= bottomRight.row(); ++row) {
            const QModelIndex index = m_model.index(row);
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = viewport()->rect();
            // Compares the height the row needs now with the one from the last layout; the first
            // mismatch ends the loop, since one layout pass covers all rows.
            relayout = m_delegate->sizeHint(option, index).height() != rectForIndex(index).height();
        }
        if (relayout)
            scheduleDelayedItemsLayout();
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void SceneSidebarList::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const QRect rect = visualRect(index);
        switch (m_delegate->partAt(index, rect, pos)) {
        case SceneSidebarDelegate::Part::Strip:
            event->accept();
            // topRight() is the last pixel inside the strip, so one more to the right places the
            // popup just outside it.
            Q_EMIT colorRequested(idAt(index), viewport()->mapToGlobal(
                                                   SceneSidebarDelegate::stripRect(rect).topRight() + QPoint(1, 0)));
            return;
        case SceneSidebarDelegate::Part::Regenerate:
            event->accept();
            // While the AI is busy the press is still consumed, so it neither requests anything
            // nor begins a drag.
            if (!m_model.aiBusy())
                Q_EMIT regenerateRequested(idAt(index));
            return;
        default:
            // Only presses that reach this branch can become a drag. The index is persistent, so
            // it follows its row if the model inserts or removes others before the pointer moves.
            m_pressed = index;
            m_pressPos = pos;
            break;
        }
    }
    QListView::mousePressEvent(event);
}

void SceneSidebarList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_ghost) {
        moveDrag(pos);
        event->accept();
        return;
    }
    // The distance is horizontal plus vertical: 5 pixels down and 3 across make 8 and start the
    // drag.
    if (m_pressed.isValid() && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= kDragThreshold) {
        startDrag(m_pressed);
        moveDrag(pos);
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(pos);
    switch (m_delegate->partAt(index, visualRect(index), pos)) {
    case SceneSidebarDelegate::Part::Strip:
    case SceneSidebarDelegate::Part::Regenerate:
        viewport()->setCursor(Qt::PointingHandCursor);
        break;
    case SceneSidebarDelegate::Part::Handle:
        viewport()->setCursor(Qt::OpenHandCursor);
        break;
    default:
        viewport()->unsetCursor();
        break;
    }
    QListView::mouseMoveEvent(event);
}

void SceneSidebarList::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = QPersistentModelIndex();
    if (m_ghost) {
        finishDrag(true);
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void SceneSidebarList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // The base class is not called and no press is remembered, so holding the second click cannot
    // start a drag.
    event->accept();
    if (event->button() != Qt::LeftButton || !index.isValid() || !m_model.row(index.row()).isScene())
        return;
    const auto part = m_delegate->partAt(index, visualRect(index), pos);
    if (part == SceneSidebarDelegate::Part::Body || part == SceneSidebarDelegate::Part::Handle)
        Q_EMIT activated(idAt(index));
}

void SceneSidebarList::keyPressEvent(QKeyEvent* event)
{
    if (m_ghost && event->key() == Qt::Key_Escape) {
        cancelDrag();
        event->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        if (m_model.row(current.row()).isScene())
            Q_EMIT activated(idAt(current));
        event->accept();
        return;
    }
    // Alt with an arrow moves the current entry past its neighbour, the drag of the keyboard.
    if ((event->modifiers() & Qt::AltModifier) && current.isValid() &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // At either end the target falls outside the list, for example -1 for Up on row 0; nothing
        // is emitted, but the key is still consumed.
        const int target = current.row() + (event->key() == Qt::Key_Up ? -1 : 1);
        if (target >= 0 && target < m_model.rowCount())
            Q_EMIT dropped(idAt(current), idAt(m_model.index(target)));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void SceneSidebarList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_model.row(index.row()).isScene()) {
        // Lets the event travel on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT contextMenuRequested(idAt(index), event->globalPos());
}

void SceneSidebarList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The delegate must have the new font before the rows are measured again.
        m_delegate->setBaseFont(font());
        scheduleDelayedItemsLayout();
    }
}

void SceneSidebarList::startDrag(const QModelIndex& index)
{
    const QRect rect = visualRect(index);
    m_draggedId = idAt(index);
    m_ghost = new QLabel(viewport());
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taken before the delegate is told which entry is dragged, and at the screen's pixel ratio so
    // that it stays sharp.
    m_ghost->setPixmap(m_delegate->picture(index, rect, devicePixelRatioF()));
    // The shadow takes the copy's one graphics effect; its 90 % opacity is drawn into the picture.
    auto* shadow = new QGraphicsDropShadowEffect(m_ghost);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_ghost->setGraphicsEffect(shadow);
    m_ghost->setGeometry(rect);
    m_ghost->show();
    m_ghost->raise();
    // Measured from the press, not from the current position, so the grabbed point stays under the
    // pointer. Pressing at y 112 on a row whose top is 100 gives 12; a pointer at 150 then puts
    // the copy at 138.
    m_grabOffsetY = m_pressPos.y() - rect.top();
    m_delegate->setDraggedId(m_draggedId);
    viewport()->update(rect);
    // Escape reaches keyPressEvent only while the list has the focus.
    setFocus(Qt::MouseFocusReason);
}

void SceneSidebarList::moveDrag(const QPoint& pos)
{
    // Vertical only: the copy keeps its column.
    const int y = pos.y() - m_grabOffsetY;
    // Keeps the copy inside the viewport. The inner max covers a viewport shorter than the copy,
    // where the upper bound would otherwise drop below 0, which std::clamp does not allow.
    m_ghost->move(m_ghost->x(), std::clamp(y, 0, std::max(0, viewport()->height() - m_ghost->height())));
}

QString SceneSidebarList::nearestTarget() const
{
    // The copy is a child of the viewport, so its geometry and visualRect() share coordinates,
    // whatever the scroll position.
    const int centre = m_ghost->geometry().center().y();
    const bool draggingScene = m_model.rowOf(m_draggedId) >= 0 && m_model.row(m_model.rowOf(m_draggedId)).isScene();
    bool seenScene = false;
    QString best;
    int bestDistance = INT_MAX;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const SceneListRow& entry = m_model.row(row);
        seenScene = seenScene || entry.isScene();
        // Outline entries in front of the first scene are no place for a scene.
        if (draggingScene && !entry.isScene() && !seenScene)
            continue;
        const int d = std::abs(visualRect(m_model.index(row)).center().y() - centre);
        // Strictly less, so on a tie the upper entry wins: with the copy at 100 and centres at 90
        // and 110, the one at 90 is kept. The dragged entry competes too.
        if (d < bestDistance) {
            bestDistance = d;
            best = entry.id();
        }
    }
    return best;
}

void SceneSidebarList::cancelDrag()
{
    finishDrag(false);
}

void SceneSidebarList::finishDrag(bool drop)
{
    // Forgotten here as well as on release; after Escape the button may still be down, and the
    // next move would start the drag again.
    m_pressed = QPersistentModelIndex();
    if (!m_ghost)
        return;
    const QString id = m_draggedId;
    // Has to come before the label is deleted and the id cleared, because nearestTarget() reads
    // both.
    const QString target = drop ? nearestTarget() : QString();
    delete m_ghost;
    m_ghost = nullptr;
    m_draggedId.clear();
    m_delegate->setDraggedId({});
    viewport()->update();
    // By now isDragging() is false, so receivers may change the model or call cancelDrag() without
    // ending this drag twice. Dropping an entry on itself emits nothing.
    if (!drop)
        Q_EMIT dragCancelled();
    else if (!target.isEmpty() && target != id)
        Q_EMIT dropped(id, target);
}

} // namespace lumora
