#pragma once

#include "common/debouncer.h"
#include "common/retry_timer.h"
#include "kit/write_health.h"
#include "state/sidebar_order.h"
#include "state/tree_ui_state.h"
#include "storage/record.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumora {

class Clock;
class PreferencesService;
class Scheduler;
class ShortcutsStore;

// The main view shown in the window.
enum class View { Script, Trash, Settings, Favorites, Scenes, Characters, Locations, Project };

QString viewName(View view);                       // "script", "trash", ...
std::optional<View> viewFromName(const QString& name);

// The fixed properties of a view.
struct ViewTraits {
    bool hasSecondarySidebar = false;
    bool showSecondarySidebarByDefault = false;
    bool supportsHistoryPanel = false;
    bool respectsSecondarySidebarToggle = false;
};
ViewTraits viewTraits(View view);

enum class RenameKind { Project, Script };

struct RenameDialogData {
    QString id;
    QString currentName;
    RenameKind kind = RenameKind::Script;
    // Extra ids the rename needs (the script's project, the project's privacy as "private"/"public").
    QString contextId;
    bool operator==(const RenameDialogData&) const = default;
};

// Every interface field that is not document data, with the defaults of a fresh start.
struct UiState {
    View currentView = View::Script;
    bool showMainSidebar = true;
    bool showSceneSidebar = true;
    double mainSidebarWidth = 13;  // percent of the window width
    double sceneSidebarWidth = 20; // percent
    bool showHistoryPanel = false;
    bool showTimelinePanel = false;
    double timelineZoomLevel = 1;
    bool scrollSyncEnabled = true;
    bool showSceneNotes = true;
    bool showOutlinesInSidebar = true;
    bool focusModeEnabled = false;
    bool paginationEnabled = false;
    bool commentingModeEnabled = false;
    bool outlineVisible = true;
    int editorFontSize = 16;
    bool lockScriptToolbar = true;
    bool isToolbarLocked = false;
    QStringList openProjects;
    QStringList openScripts;
    QStringList openScenes;
    QStringList openCharacters;
    QStringList openLocations;
    QStringList openProps;
    bool privateOpen = true;
    bool publicOpen = true;
    std::optional<QString> uiOrder;
    std::optional<QString> lastActiveScriptId;
    std::optional<QString> currentUserId;
    bool preferencesLoaded = false;
    std::optional<QString> entityViewerScriptId;
    std::optional<QString> projectViewerId;
    QString settingsTab = QStringLiteral("editor");
    bool mobileMainSidebarOpen = false;
    bool mobileSceneSidebarOpen = false;
    bool mobileHistoryPanelOpen = false;
    bool showNewProjectDialog = false;
    bool showNewScriptDialog = false;
    std::optional<QString> newScriptTargetProjectId;
    bool showRenameDialog = false;
    std::optional<RenameDialogData> renameDialogData;
};

inline constexpr int MIN_FONT_SIZE = 12;
inline constexpr int DEFAULT_FONT_SIZE = 16;
inline constexpr int MAX_FONT_SIZE = 24;

// The interface state ("UIStore"). Changes only through its actions; every change emits `changed()`
// (and the more specific signals below, for views that care about one thing). Actions marked "saves"
// write the whole preferences record right after the change, but only once the preferences of a known
// user have been loaded. UI thread only; the services passed in outlive the store.
class UIStore : public QObject, public TreeUiState {
    Q_OBJECT
public:
    struct Dependencies {
        PreferencesService* preferences = nullptr; // null: nothing is ever saved or loaded
        // The open script's id, which goes into the record; never empty.
        std::function<std::optional<QString>()> activeScriptId;
        Scheduler& scheduler;                      // the 300 ms order delay
        Clock& clock;                              // localModifiedAt
    };

    explicit UIStore(Dependencies deps, QObject* parent = nullptr);

    const UiState& state() const { return m_state; }

    // The shortcut bindings go into the record when this store is set and loaded; loading the
    // preferences initialises it. May be null (then `keyboardShortcuts` is never written).
    void setShortcutsStore(ShortcutsStore* shortcuts) { m_shortcuts = shortcuts; }

    // Layout. Saves.
    void setShowMainSidebar(bool show);
    void setShowSceneSidebar(bool show);
    void setMainSidebarWidth(double percent);
    void setSceneSidebarWidth(double percent);
    void setLayout(bool showMainSidebar, bool showSceneSidebar);

    // Panels that are not remembered.
    void setShowHistoryPanel(bool show);
    void toggleHistoryPanel();
    void setShowTimelinePanel(bool show);
    void toggleTimelinePanel();
    void zoomTimelineIn();  // +0.25 up to 10
    void zoomTimelineOut(); // -0.25 down to 1

    // Tree expansion. Saves.
    void toggleProject(const QString& id);
    void toggleScript(const QString& id);
    void toggleScenes(const QString& scriptId);
    void toggleCharacters(const QString& scriptId);
    void toggleLocations(const QString& scriptId);
    void toggleProps(const QString& scriptId);
    void setPrivateOpen(bool open);
    void setPublicOpen(bool open);
    void initializeOpenProjects(const QStringList& ids); // does not save

    // Modes. Save.
    void setScrollSyncEnabled(bool on);
    void toggleScrollSync();
    void setShowSceneNotes(bool on);
    void toggleShowSceneNotes();
    void setShowOutlinesInSidebar(bool on);
    void toggleShowOutlinesInSidebar();
    void setFocusModeEnabled(bool on);
    void toggleFocusMode();
    void setPaginationEnabled(bool on);
    void togglePagination();
    void setCommentingModeEnabled(bool on);
    void toggleCommentingMode();
    void setOutlineVisible(bool on);
    void toggleOutlineVisible();
    void setEditorFontSize(int px); // clamped to 12..24
    void setLockScriptToolbar(bool on); // also resets isToolbarLocked
    void setToolbarLocked(bool locked); // does not save
    // The Editor settings' "Reset to Defaults".
    void resetEditorSettings();

    // Compact-layout drawers. Do not save.
    void setMobileMainSidebarOpen(bool open);
    void setMobileSceneSidebarOpen(bool open);
    void setMobileHistoryPanelOpen(bool open);
    void closeMobileSidebars();

    // Routing. Leaving for a view other than "script" asks the view-leave hook to clear the active
    // script and the tree's active item (set by the composition root).
    void navigateTo(View view);
    void navigateToEntityViewer(View view, const QString& scriptId);
    void navigateToProject(const QString& projectId);
    void navigateToScript();
    void setOnLeaveScriptView(std::function<void()> hook) { m_onLeaveScriptView = std::move(hook); }

    // Order lists. `state().uiOrder` takes a delayed order when its 300 ms have passed; the getters
    // already answer with it, so that quick successive order changes build on one another.
    void savePreferences() override;
    void setUIOrder(const std::optional<QString>& json);          // saves; drops a delayed order
    void setUIOrderDebounced(const QString& json);                // 300 ms after the last call, then saves
    std::optional<QString> getUIOrder() const { return m_pendingOrder ? m_pendingOrder : m_state.uiOrder; }
    SidebarOrder getUIOrderObject() const;
    bool hasPendingOrder() const { return m_orderDelay.isPending(); }
    // Where a failed preferences write is reported (and its success after a retry); may stay null.
    void setWriteHealth(WriteHealth* health) { m_writeHealth = health; }
    // Takes and saves a delayed order now (before the user changes, at shut-down).
    void flushPendingOrder() { m_orderDelay.flush(); }

    void clearLastActiveScript();
    // Makes userId the owner of the state as it stands (preferences count as loaded) and saves it under
    // that id: after a change of account the layout and the open items carry over.
    void takeOverForUser(const QString& userId);
    void setSettingsTab(const QString& tab);

    // Reads "prefs-<userId>"; sets preferencesLoaded and initialises the shortcuts. A delayed order of
    // the previous user is saved first.
    void loadPreferencesFromDB(const QString& userId);

    // Window-level dialogs.
    void setShowNewProjectDialog(bool show);
    void setShowNewScriptDialog(bool show); // also clears the target project
    void openNewScriptDialog(const std::optional<QString>& projectId = std::nullopt);
    void setShowRenameDialog(bool show, const std::optional<RenameDialogData>& data = std::nullopt);

    // TreeUiState
    SidebarOrder uiOrderObject() const override { return getUIOrderObject(); }
    void updateProjectOrder(ProjectSection section, const QStringList& ids) override;
    void updateScriptOrder(const QString& projectId, const QStringList& ids) override;
    void moveScriptBetweenProjects(const QString& fromProjectId, const QStringList& fromIds,
                                   const QString& toProjectId, const QStringList& toIds) override;
    void addProjectToOrder(ProjectSection section, const QString& id) override;
    void addScriptToOrder(const QString& projectId, const QString& id) override;
    void removeProjectFromOrder(const QString& id) override;
    void removeScriptFromOrder(const QString& projectId, const QString& id) override;
    bool isOpen(Node node, const QString& id) const override;
    void toggle(Node node, const QString& id) override;
    std::optional<QString> lastActiveScriptId() const override { return m_state.lastActiveScriptId; }
    void showScriptView() override { navigateToScript(); }

Q_SIGNALS:
    void changed();
    void viewChanged(lumora::View view);
    void layoutChanged();        // sidebar flags and widths, history/timeline panels, drawers
    void modesChanged();         // focus, pagination, commenting, outlines, scroll sync, sidebar options
    void editorFontSizeChanged(int px);
    void toolbarChanged();       // lockScriptToolbar, isToolbarLocked
    void treeStateChanged();     // open lists, sections, order
    void dialogsChanged();
    void preferencesLoadedChanged(bool loaded);
    void settingsTabChanged(const QString& tab);

private:
    using Signal = void (UIStore::*)();

    template <typename T>
    bool assign(T& field, const T& value);
    void announce(Signal signal);
    template <typename T>
    void setAndSave(T& field, const T& value, Signal signal);
    template <typename T>
    void setOnly(T& field, const T& value, Signal signal);
    void setView(View view);
    void toggleIn(QStringList& list, const QString& id);
    QStringList& openList(Node node);
    const QStringList& openList(Node node) const;
    void changeOrder(const std::function<void(SidebarOrder&)>& edit);
    void applyPendingOrder();
    void applyStored(const Record& stored);
    Record preferencesRecord() const;

    UiState m_state;
    Dependencies m_deps;
    ShortcutsStore* m_shortcuts = nullptr;
    std::function<void()> m_onLeaveScriptView;
    std::optional<QString> m_pendingOrder;
    Debouncer m_orderDelay;
    RetryTimer m_saveRetry;
    WriteHealth* m_writeHealth = nullptr;
};

} // namespace lumora
