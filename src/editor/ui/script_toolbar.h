#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QMenu;

namespace lumora {

class ShortcutsStore;
class ToolbarButton;
class UIStore;

// The bar above the editor text for the open script. Left (hidden in the compact layout): the layout
// menu and the breadcrumb of project name and script title with a spinner while saving. Right: the
// mode buttons (page breaks, outline blocks, commenting, focus mode), drawn in the text colour while
// their mode is on and muted otherwise, each tooltip naming what a click switches to and the bound
// shortcut; history with the number of stored versions as a badge; the timeline; statistics and more
// options.
// The stores outlive the bar.
class ScriptToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxBadgeCount = 99;

    ScriptToolbar(UIStore& ui, const ShortcutsStore& shortcuts, QWidget* parent = nullptr);

    // By action id ("togglePagination", "toggleOutlineVisible", "toggleCommentingMode",
    // "toggleFocusMode", "toggleHistoryPanel", "toggleTimelinePanel") or "statistics", "moreOptions"; null
    // otherwise.
    ToolbarButton* button(const QString& id) const { return m_buttons.value(id); }
    QLabel* historyBadge() const { return m_badge; }
    QWidget* leftPart() const { return m_left; }

    void setBreadcrumb(const QString& projectName, const QString& scriptTitle);
    void setSaving(bool saving);
    // Stored versions of the open script; the badge shows from 1 and says 99 above 99.
    void setVersionCount(int count);
    // The import and export menu the more-options button pops up; it keeps the bar shown while
    // open. Without one, a click only emits moreOptionsRequested.
    void setMoreOptionsMenu(QMenu* menu);
    void setCompact(bool compact);

Q_SIGNALS:
    void statisticsRequested();
    void moreOptionsRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    QWidget* buildLeft();
    ToolbarButton* addButton(const QString& id, const QString& icon);
    void refreshModes();
    void placeBadge();

    UIStore& m_ui;
    const ShortcutsStore& m_shortcuts;
    QHash<QString, ToolbarButton*> m_buttons;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QLabel* m_project = nullptr;
    QLabel* m_slash = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_badge = nullptr;
    bool m_compact = false;
};

} // namespace lumora
