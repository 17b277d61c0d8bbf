#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace lumora {

// One row of the project tree: chevron (or a blank of its width), icon, label cut with an ellipsis,
// an optional count badge, and hover controls (extra buttons, the actions button, the drag handle).
// The badge gives way to the hover controls while the pointer is over the row or its menu is open; the
// controls that do not fit beside a 40-pixel label give way in turn, the drag handle first.
class TreeRow : public QFrame {
    Q_OBJECT
public:
    TreeRow(const QString& id, int depth, QWidget* parent = nullptr);

    const QString& id() const { return m_id; }

    void setExpandable(bool expandable, bool expanded);
    bool isExpandable() const { return m_expandable; }
    bool isExpanded() const { return m_expanded; }
    void setIconName(const QString& name);
    void setLabel(const QString& text, const QString& styleName = {});
    QString label() const { return m_text; }
    void setBadge(std::optional<int> count);
    std::optional<int> badge() const { return m_badgeCount; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Ctrl/Cmd-click on the label asks for a rename instead of the click.
    void setRenamable(bool renamable) { m_renamable = renamable; }
    void setDraggable(bool draggable);
    // Shown while hovering: added in order, before the actions button.
    void addHoverButton(QToolButton* button);
    // The actions menu (and the context menu) are built on demand.
    void setActionsMenu(std::function<void(QMenu&)> fill)
    {
        m_fillActions = std::move(fill);
        refreshHover();
    }
    void setContextMenu(std::function<void(QMenu&)> fill) { m_fillContext = std::move(fill); }
    std::unique_ptr<QMenu> buildActionsMenu();
    std::unique_ptr<QMenu> buildContextMenu();
    // The compact layout shows the hover controls at all times (and so never the badge).
    void setAlwaysShowControls(bool always);
    // While any drag runs the hover controls stay hidden.
    void setHoverAllowed(bool allowed);
    bool hoverControlsShown() const;

    QToolButton* chevronButton() const { return m_chevron; }
    QToolButton* actionsButton() const { return m_actions; }
    QLabel* badgeLabel() const { return m_badge; }
    QLabel* dragHandle() const { return m_grip; }

Q_SIGNALS:
    void clicked();
    void chevronClicked();
    void renameRequested();
    // The grip moved 8 px with the button held: the tree takes the drag from here (global positions).
    void dragStarted(const QPoint& globalPos);
    void dragMoved(const QPoint& globalPos);
    void dragReleased(const QPoint& globalPos);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The highlight is painted with the theme's tokens at paint time.
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHover();
    void fitHoverControls();
    void refreshLabel();
    void refreshStyle();

    QString m_id;
    QToolButton* m_chevron = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_hoverBox = nullptr;
    QToolButton* m_actions = nullptr;
    QLabel* m_grip = nullptr;
    QString m_text;
    std::optional<int> m_badgeCount;
    std::function<void(QMenu&)> m_fillActions;
    std::function<void(QMenu&)> m_fillContext;
    bool m_expandable = false;
    bool m_expanded = false;
    bool m_active = false;
    bool m_renamable = false;
    bool m_hovered = false;
    bool m_menuOpen = false;
    bool m_hoverAllowed = true;
    bool m_alwaysShowControls = false;
    bool m_draggable = false;
    bool m_pressOnGrip = false;
    bool m_dragging = false;
    QPoint m_pressPos;
};

} // namespace lumora
