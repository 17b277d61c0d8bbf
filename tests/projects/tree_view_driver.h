#pragma once

#include "projects/project_tree_model.h"
#include "projects/ui/project_tree_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>

namespace lumora::test {

// Drives the project tree as a pointer does, through its list's viewport, and reads its rows through the
// model. The view must be shown (rows have no place before).
class TreeViewDriver {
public:
    explicit TreeViewDriver(ProjectTreeView& view) : m_view(view) {}

    QWidget* viewport() const { return m_view.list()->viewport(); }
    bool shown(const QString& id) const { return m_view.indexOf(id).isValid(); }
    QVariant data(const QString& id, int role) const { return m_view.indexOf(id).data(role); }
    QString label(const QString& id) const { return data(id, Qt::DisplayRole).toString(); }
    std::optional<int> badge(const QString& id) const
    {
        const QVariant b = data(id, ProjectTreeModel::BadgeRole);
        return b.isValid() ? std::optional<int>(b.toInt()) : std::nullopt;
    }
    bool active(const QString& id) const { return data(id, ProjectTreeModel::ActiveRole).toBool(); }
    bool expandable(const QString& id) const { return data(id, ProjectTreeModel::ExpandableRole).toBool(); }
    bool expanded(const QString& id) const
    {
        const QModelIndex i = m_view.indexOf(id);
        return i.isValid() && m_view.list()->isExpanded(i);
    }
    int top(const QString& id) const { return m_view.rowRect(id).top(); }

    void send(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        const QPointF local(pos);
        QMouseEvent e(type, local, viewport()->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(viewport(), &e);
    }
    // The pointer over the row: its hover controls show.
    void hover(const QString& id) const
    {
        const QRect r = m_view.rowRect(id);
        ASSERT_FALSE(r.isEmpty()) << id.toStdString();
        send(QEvent::MouseMove, r.center(), Qt::NoButton, Qt::NoButton);
    }
    // A click on one part of a row (the label unless told), hovering first so that controls are there.
    void click(const QString& id, TreeRowPart part = TreeRowPart::Label, Qt::KeyboardModifiers modifiers = {}) const
    {
        hover(id);
        const QRect r = m_view.partRect(id, part);
        ASSERT_FALSE(r.isEmpty()) << id.toStdString() << " has no such part shown";
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, r.center());
    }

private:
    ProjectTreeView& m_view;
};

} // namespace lumora::test
