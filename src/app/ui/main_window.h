#pragma once

#include "app/launch_request.h"
#include "state/action_dispatch.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;

namespace lumora {

class ActionDispatcher;
class AiScenesWiring;
class AnalysisViews;
class EditorModeBinder;
class FormattingToolbar;
class ScriptToolbar;
class AppContext;
class BackupSettingsPage;
class MoreOptionsMenu;
class ScriptFileOpener;
class ScriptPrinter;
class AppFrame;
class CommentLayer;
class AuthCallbackView;
class AuthDialog;
class EditorSession;
class LoadingSkeleton;
class ProjectTreeView;
class ScriptEditor;
class SearchDialog;
class SearchResultOpener;
class ToastArea;
class TrashView;
class WindowDialogs;

// The single main window (label "main"): the database banner over the loading skeleton or the interface
// frame, the notification area and the window-level dialogs. It owns the application context, boots it
// once connected, and keeps the editor session in step with the open script. The native title stays
// "Lumora"; the interface's own title is pageTitle().
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // For a context built elsewhere (tests give it a manual scheduler). Boots it.
    explicit MainWindow(std::unique_ptr<AppContext> context, QWidget* parent = nullptr);
    ~MainWindow() override;

    ScriptEditor* editor() const;
    AiScenesWiring* aiScenes() const { return m_aiScenes; }
    ScriptToolbar* scriptToolbar() const { return m_scriptToolbar; }
    FormattingToolbar* formattingToolbar() const { return m_formattingToolbar; }
    AppContext& context() { return *m_context; }
    AppFrame* frame() const { return m_frame; }
    LoadingSkeleton* skeleton() const { return m_skeleton; }
    ToastArea* toastArea() const { return m_toasts; }
    WindowDialogs* dialogs() const { return m_dialogs; }
    CommentLayer* comments() const { return m_comments; }
    // The statistics dialog and the timeline.
    AnalysisViews* analysis() const { return m_analysis; }
    // The search dialog, shown (made on first use).
    SearchDialog* openSearch();
    // Null until the search was first opened.
    SearchDialog* searchDialog() const { return m_search; }
    // Whether the skeleton still stands in for the interface.
    bool isLoading() const;
    QString pageTitle() const { return m_pageTitle; }
    // The sign-in dialog while it is open, else null.
    AuthDialog* authDialog() const;
    // The view that completes a confirmation or recovery link, while it is open, else null.
    AuthCallbackView* authCallbackView() const;

public Q_SLOTS:
    // Completes a lumora://auth/callback link (e-mail confirmation, password recovery) in the
    // callback view. Other addresses are ignored.
    void openAuthCallback(const QUrl& url);

public:
    // What a launch asked to open (files from the file manager or the command line, return links),
    // on the first launch and on every later one. Held until the first load is over and no script is
    // still being opened, then: screenplays are imported as new scripts, the first backup is offered
    // in the Backup tab's import dialog, return links go to openAuthCallback().
    void openLaunchRequests(const std::vector<LaunchRequest>& requests);

    // The commands of the menu bar.
    ActionOutcome runGlobalAction(const QString& id);
    void chooseAndImportScript();
    void printScript();
    void showBackupSettings();
    ScriptFileOpener& fileOpener() const { return *m_fileOpener; }
    ScriptPrinter& printer() const { return *m_printer; }
    MoreOptionsMenu* moreOptionsMenu() const { return m_moreOptions; }
    BackupSettingsPage* backupPage() const { return m_backupPage; }
    // Whether launch requests are still held back.
    bool hasPendingLaunchRequests() const { return !m_pendingLaunch.empty(); }

Q_SIGNALS:
    void pageTitleChanged(const QString& title);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void buildInterface();
    void installKeyDispatch();
    void connectFrameRequests();
    void installToolbars();
    void installViews();
    void installFileOpening();
    void installComments();
    void installAccount();
    void installSyncIndicator();
    void refreshUser();
    void showAuthDialog(bool show);
    void refreshScriptToolbar();
    void rebuildSession();
    // A pull replaced or deleted scripts: the open one is reloaded or closed.
    void onScriptsChangedRemotely(const QStringList& replaced, const QStringList& removed);
    void refreshLoading();
    void refreshPageTitle();
    void endSession();
    void deliverLaunchRequests();
    void openBackupFile(const QString& path);
    // The quit question, when changes cannot be written; the window stays until it is answered.
    void askBeforeLosingChanges();

    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<ActionDispatcher> m_globalActions;
    std::unique_ptr<ActionDispatcher> m_editorActions;
    QStackedWidget* m_stack = nullptr;
    LoadingSkeleton* m_skeleton = nullptr;
    AppFrame* m_frame = nullptr;
    ToastArea* m_toasts = nullptr;
    WindowDialogs* m_dialogs = nullptr;
    EditorModeBinder* m_binder = nullptr;
    CommentLayer* m_comments = nullptr;
    ScriptToolbar* m_scriptToolbar = nullptr;
    FormattingToolbar* m_formattingToolbar = nullptr;
    TrashView* m_trashView = nullptr;
    SearchDialog* m_search = nullptr;
    SearchResultOpener* m_searchOpener = nullptr;
    ProjectTreeView* m_tree = nullptr;
    AnalysisViews* m_analysis = nullptr;
    AiScenesWiring* m_aiScenes = nullptr; // owned by the scene sidebar
    std::unique_ptr<EditorSession> m_session;
    std::unique_ptr<ScriptFileOpener> m_fileOpener;
    std::unique_ptr<ScriptPrinter> m_printer;
    MoreOptionsMenu* m_moreOptions = nullptr;
    BackupSettingsPage* m_backupPage = nullptr;
    std::vector<LaunchRequest> m_pendingLaunch;
    QString m_pageTitle;
    // Held as dialogs so that this header needs neither class.
    QPointer<QDialog> m_authDialog;
    QPointer<QDialog> m_callbackView;
    bool m_loaded = false; // the first load is over and the frame shown
    bool m_closeAnyway = false;
};

} // namespace lumora
