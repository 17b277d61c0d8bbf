#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>

class QLabel;
class QStackedWidget;

namespace lumora {

class ActionDispatcher;
class EditorModeBinder;
class FormattingToolbar;
class ScriptToolbar;
class AppContext;
class AppFrame;
class AuthCallbackView;
class AuthDialog;
class EditorSession;
class LoadingSkeleton;
class ProjectTreeView;
class ScriptEditor;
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
    ScriptToolbar* scriptToolbar() const { return m_scriptToolbar; }
    FormattingToolbar* formattingToolbar() const { return m_formattingToolbar; }
    AppContext& context() { return *m_context; }
    AppFrame* frame() const { return m_frame; }
    LoadingSkeleton* skeleton() const { return m_skeleton; }
    ToastArea* toastArea() const { return m_toasts; }
    WindowDialogs* dialogs() const { return m_dialogs; }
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

Q_SIGNALS:
    void pageTitleChanged(const QString& title);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildInterface();
    void installKeyDispatch();
    void connectFrameRequests();
    void installToolbars();
    void installViews();
    void installAccount();
    void refreshUser();
    void showAuthDialog(bool show);
    void refreshScriptToolbar();
    void rebuildSession();
    void refreshLoading();
    void refreshPageTitle();
    void endSession();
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
    ScriptToolbar* m_scriptToolbar = nullptr;
    FormattingToolbar* m_formattingToolbar = nullptr;
    TrashView* m_trashView = nullptr;
    ProjectTreeView* m_tree = nullptr;
    std::unique_ptr<EditorSession> m_session;
    QString m_pageTitle;
    // Held as dialogs so that this header needs neither class.
    QPointer<QDialog> m_authDialog;
    QPointer<QDialog> m_callbackView;
    bool m_loaded = false; // the first load is over and the frame shown
    bool m_closeAnyway = false;
};

} // namespace lumora
