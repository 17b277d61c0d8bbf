#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace lumora {

class ProjectsStore;
class ShortcutsStore;
class TrashStore;
class UIStore;

// The main sidebar: the header (user button, the place of the sync indicator, "Create new project"),
// quick access (Favorites, Trash, Settings with count badges; the current view's entry highlighted),
// the project tree, and the footer (Search, Help, and Feedback once a form can send). While the projects load a small spinner
// stands in for quick access and tree. The stores must outlive the sidebar.
class MainSidebar : public QWidget {
    Q_OBJECT
public:
    struct Stores {
        UIStore& ui;
        ProjectsStore& projects;
        TrashStore& trash;
        const ShortcutsStore* shortcuts = nullptr; // tooltips show no shortcut while null
    };

    explicit MainSidebar(Stores stores, QWidget* parent = nullptr);

    // Opening a script from the tree (the script loader's open).
    void setScriptOpener(std::function<void(const QString&)> opener) { m_openScript = std::move(opener); }
    // The name on the user button ("Guest" for the guest); an empty name shows "Loading...".
    void setUserName(const QString& name);
    // Replaces the simple project list by the real project tree (owned by the sidebar from then on).
    void setProjectTree(QWidget* tree);
    // Places the sync-status indicator in the header (owned by the sidebar from then on).
    void setSyncIndicator(QWidget* indicator);
    QWidget* syncIndicatorSlot() const { return m_syncSlot; }

    QPushButton* userButton() const { return m_userButton; }
    QToolButton* createProjectButton() const { return m_createProject; }
    QPushButton* favoritesEntry() const { return m_favorites; }
    QPushButton* trashEntry() const { return m_trash; }
    QPushButton* settingsEntry() const { return m_settings; }
    // Hidden while no feedback form has a destination to send to.
    QToolButton* feedbackButton() const { return m_feedback; }
    QLabel* favoritesBadge() const { return m_favoritesBadge; }
    QLabel* trashBadge() const { return m_trashBadge; }
    QTreeWidget* projectList() const { return m_projectList; }

    static QString initialsOf(const QString& name);

Q_SIGNALS:
    void userMenuRequested();
    void searchRequested();
    void helpRequested();
    void feedbackRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QWidget* buildHeader();
    QWidget* buildQuickAccess();
    QWidget* buildFooter();
    QPushButton* quickEntry(QWidget* parent, const char* name, const char* icon, const QString& text, QLabel** badge);
    void refreshShortcutTips();
    void refreshBadges();
    void refreshHighlight();
    void refreshLoading();
    void rebuildProjectList();

    UIStore& m_ui;
    ProjectsStore& m_projects;
    TrashStore& m_trashStore;
    const ShortcutsStore* m_shortcuts;
    std::function<void(const QString&)> m_openScript;
    QPushButton* m_userButton = nullptr;
    QLabel* m_avatar = nullptr;
    QWidget* m_syncSlot = nullptr;
    QToolButton* m_createProject = nullptr;
    QPushButton* m_favorites = nullptr;
    QPushButton* m_trash = nullptr;
    QPushButton* m_settings = nullptr;
    QLabel* m_favoritesBadge = nullptr;
    QLabel* m_trashBadge = nullptr;
    QStackedWidget* m_body = nullptr; // loading spinner or quick access + tree
    QVBoxLayout* m_treeHolder = nullptr;
    QWidget* m_tree = nullptr;
    QTreeWidget* m_projectList = nullptr;
    QToolButton* m_search = nullptr;
    QToolButton* m_feedback = nullptr;
    QToolButton* m_help = nullptr;
};

} // namespace lumora
