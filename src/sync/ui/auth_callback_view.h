#pragma once

#include "common/scheduler.h"
#include "sync/auth_client.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace lumora {

class Notifier;

// Completes the link of a confirmation or password-recovery e-mail (lumora://auth/callback?...): it
// waits at most 5000 ms for the session the link carries, then shows success (and closes, the
// application being the redirect target), the new-password form, or the error. The first outcome wins.
// Everything passed in outlives the view.
class AuthCallbackView : public QDialog {
    Q_OBJECT
public:
    enum class State { Loading, Success, Recovery, Error };
    static constexpr qint64 kOutcomeLimitMs = 5000;
    static constexpr qint64 kSuccessRedirectMs = 1200;
    static constexpr qint64 kPasswordRedirectMs = 1000;

    AuthCallbackView(AuthClient& auth, Notifier& notifier, Scheduler& scheduler, QWidget* parent = nullptr);
    ~AuthCallbackView() override;

    void start(const QUrl& url);

    State state() const { return m_state; }
    // Where the view goes once done: `redirect_to` when it is a local path ("/..." but not "//..."),
    // else "/".
    QString redirectPath() const { return m_redirect; }
    static QString safeRedirect(const QString& redirectTo);
    QString title() const;
    QString message() const;
    QLineEdit* newPassword() const { return m_newPassword; }
    QLineEdit* confirmPassword() const { return m_confirmPassword; }
    QPushButton* updateButton() const { return m_update; }
    QCheckBox* showPasswords() const { return m_show; }
    QPushButton* homeButton() const { return m_home; }
    QPushButton* retryButton() const { return m_retry; }
    void submitPassword();

Q_SIGNALS:
    // The view is done and the application shows path (always "/..." ).
    void redirected(const QString& path);

private:
    QWidget* buildStatus();
    QWidget* buildRecovery();
    void onEvent(const QString& event, const std::optional<AuthSession>& session);
    void succeed(bool alreadyConfirmed);
    void enterRecovery();
    void fail(const QString& message);
    void showStatus(const QString& title, const QString& message);
    void redirectAfter(qint64 ms);
    void syncUpdateButton();
    void stopWaiting();

    AuthClient& m_auth;
    Notifier& m_notifier;
    Scheduler& m_scheduler;
    QUrl m_url;
    State m_state = State::Loading;
    bool m_settled = false;
    bool m_recoveryMode = false;
    bool m_hadSession = false;
    QString m_error;
    QString m_errorDescription;
    QString m_redirect = QStringLiteral("/");
    std::function<void()> m_unsubscribe;
    TimerId m_limit = 0;
    TimerId m_redirectTimer = 0;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_home = nullptr;
    QPushButton* m_retry = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_confirmPassword = nullptr;
    QCheckBox* m_show = nullptr;
    QPushButton* m_update = nullptr;
    QLabel* m_recoveryError = nullptr;
};

} // namespace lumora
