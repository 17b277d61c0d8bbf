#pragma once

#include "kit/ui/translated.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace lumora {

class Notifier;
class ProfileService;
class UserStore;

// The Profile tab of the settings: for the guest a sign-in message; for an account the name, and under
// Security the password and the e-mail, each changed in its own small form (Cancel, Save). Every
// service and store outlives the page.
class ProfileSettingsPage : public QWidget {
    Q_OBJECT
public:
    // One of the three forms.
    struct Form {
        QWidget* box = nullptr;
        QPushButton* open = nullptr; // the row's button that shows the form
        std::vector<QLineEdit*> fields;
        QLabel* error = nullptr;
        QPushButton* save = nullptr;
        QPushButton* cancel = nullptr;
    };

    ProfileSettingsPage(ProfileService& profile, UserStore& users, Notifier& notifier, QWidget* parent = nullptr);

    bool showsAccount() const;
    const Form& nameForm() const { return m_name; }
    const Form& passwordForm() const { return m_password; }
    const Form& emailForm() const { return m_email; }
    QLabel* currentName() const { return m_currentName; }
    QLabel* currentEmail() const { return m_currentEmail; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QWidget* buildGuest();
    QWidget* buildAccount();
    QWidget* row(QWidget* parent, translated::Text title, translated::Text description, QLabel** value, Form& form,
                 const char* buttonKey);
    void buildForm(QWidget* parent, Form& form, const std::vector<std::pair<const char*, const char*>>& fields,
                   bool secret, std::function<void()> submit);
    void closeForm(Form& form);
    void finish(Form& form, bool success, const QString& error, const char* successKey);
    void setSaving(Form& form, bool saving);
    void submitName();
    void submitPassword();
    void submitEmail();
    void sync();

    ProfileService& m_profile;
    UserStore& m_users;
    Notifier& m_notifier;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_currentName = nullptr;
    QLabel* m_currentEmail = nullptr;
    Form m_name;
    Form m_password;
    Form m_email;
};

} // namespace lumora
