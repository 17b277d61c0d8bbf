#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lumora {

class Notifier;
class UserStore;

// The sign-in dialog: the Sign in tab first, then Register. Each checks what it can before sending,
// shows the error under its fields and in a toast, and closes with a welcome toast. Opened and closed
// through the user state's showAuthDialog; both stores outlive the dialog.
class AuthDialog : public QDialog {
    Q_OBJECT
public:
    AuthDialog(UserStore& users, Notifier& notifier, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* signInEmail() const { return m_signInEmail; }
    QLineEdit* signInPassword() const { return m_signInPassword; }
    QPushButton* signInButton() const { return m_signInButton; }
    QLabel* signInError() const { return m_signInError; }
    QLineEdit* registerName() const { return m_registerName; }
    QLineEdit* registerEmail() const { return m_registerEmail; }
    QLineEdit* registerPassword() const { return m_registerPassword; }
    QLineEdit* registerConfirm() const { return m_registerConfirm; }
    QPushButton* registerButton() const { return m_registerButton; }
    QLabel* registerError() const { return m_registerError; }

    void submitSignIn();
    void submitRegister();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QWidget* buildSignIn();
    QWidget* buildRegister();
    void setBusy(QPushButton* button, bool busy);
    void showError(QLabel* label, const QString& text);

    UserStore& m_users;
    Notifier& m_notifier;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_signInEmail = nullptr;
    QLineEdit* m_signInPassword = nullptr;
    QPushButton* m_signInButton = nullptr;
    QLabel* m_signInError = nullptr;
    QLineEdit* m_registerName = nullptr;
    QLineEdit* m_registerEmail = nullptr;
    QLineEdit* m_registerPassword = nullptr;
    QLineEdit* m_registerConfirm = nullptr;
    QPushButton* m_registerButton = nullptr;
    QLabel* m_registerError = nullptr;
};

} // namespace lumora
