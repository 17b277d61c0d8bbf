/*
 * Signs a user in or registers one from the two tabs of a dialog. A submit method marks its button
 * busy and hands the trimmed values and the password to UserStore; the answer frees the button,
 * then either shows the error or raises a toast and closes the dialog. A button's enabled state is
 * the busy flag that the submit methods and retranslate() read. Fixed texts are given as closures
 * or set again in retranslate(), so they can follow a language change.
 */
#include "sync/ui/auth_dialog.h"

#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/settings_widgets.h"
#include "kit/ui/translated.h"
#include "sync/user_store.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {
// Applies to registering alone; signing in sends whatever was typed. Five characters are refused,
// six pass.
constexpr int kMinRegisterPassword = 6;

QString signInText(const char* key)
{
    return i18n::text(QStringLiteral("modals.auth.signIn"), QString::fromLatin1(key));
}
QString signUpText(const char* key)
{
    return i18n::text(QStringLiteral("modals.auth.signUp"), QString::fromLatin1(key));
}
QString toastText(const char* key)
{
    return i18n::text(QStringLiteral("toasts.auth"), QString::fromLatin1(key));
}

using translated::Text;

// The closure keeps the pointer, not a copy of the characters, so key has to outlive the widget
// that uses the text. String literals, as passed throughout this dialog, do.
Text signInKey(const char* key)
{
    return [key] { return signInText(key); };
}
Text signUpKey(const char* key)
{
    return [key] { return signUpText(key); };
}

// Appends caption, edit and a small gap to the column, so the order of the calls is the order on
// screen. The texts go in as closures and not as finished strings, which leaves them open to
// translation later.
QLineEdit* field(QVBoxLayout* column, QWidget* parent, const char* name, Text label, Text placeholder,
                 bool secret = false)
{
    auto* caption = new QLabel(parent);
    translated::text(caption, std::move(label));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    translated::placeholder(edit, std::move(placeholder));
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    // The buddy link lets a mnemonic in the caption move the focus to the edit.
    caption->setBuddy(edit);
    column->addWidget(caption);
    column->addWidget(edit);
    column->addSpacing(4);
    return edit;
}

// Starts hidden and empty; showError() decides from the text whether it becomes visible. The
// caller still has to put it into a layout.
QLabel* errorLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("destructive", true);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QVBoxLayout* tabColumn(QWidget* page, Text title, Text description)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    column->addWidget(settings_widgets::heading(std::move(title), page));
    column->addWidget(settings_widgets::muted(std::move(description), page));
    column->addSpacing(12);
    return column;
}

Text emailPlaceholder()
{
    return [] { return i18n::text(QStringLiteral("modals.auth"), QStringLiteral("emailPlaceholder")); };
}

// The dots of a password field: the same in every language.
Text dots()
{
    return [] { return QString(8, QChar(0x2022)); };
}
} // namespace

AuthDialog::AuthDialog(UserStore& users, Notifier& notifier, QWidget* parent)
    : QDialog(parent), m_users(users), m_notifier(notifier)
{
    setObjectName(QStringLiteral("authDialog"));
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("authTabs"));
    // The order fixes the indexes that retranslate() uses: 0 is sign-in, 1 is register. The titles
    // stay empty until then.
    m_tabs->addTab(buildSignIn(), QString());
    m_tabs->addTab(buildRegister(), QString());
    layout->addWidget(m_tabs);
    // Connected after the tabs are added, because QTabWidget emits currentChanged for the first
    // tab too. From here on, a switch of tabs clears the login error held in the store.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { m_users.clearLoginError(); });
    // Has to follow both build methods, since it writes to the tabs and to both buttons, which
    // have no text of their own before this.
    retranslate();
}

QWidget* AuthDialog::buildSignIn()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("loginTab"));
    QVBoxLayout* column = tabColumn(page, signInKey("title"), signInKey("description"));
    m_signInEmail = field(column, page, "signInEmail", signInKey("emailLabel"), emailPlaceholder());
    m_signInPassword = field(column, page, "signInPassword", signInKey("passwordLabel"), dots(), true);
    m_signInError = errorLabel(page, "signInError");
    column->addWidget(m_signInError);
    m_signInButton = new QPushButton(page);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signInButton->setProperty("variant", QStringLiteral("primary"));
    // Return pressed elsewhere in the dialog can trigger this button, while the password field has
    // its own connection below.
    m_signInButton->setDefault(true);
    column->addSpacing(8);
    column->addWidget(m_signInButton);
    auto* note = settings_widgets::muted(signInKey("dataLinkedNote"), page);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    connect(m_signInButton, &QPushButton::clicked, this, &AuthDialog::submitSignIn);
    connect(m_signInPassword, &QLineEdit::returnPressed, this, &AuthDialog::submitSignIn);
    return page;
}

QWidget* AuthDialog::buildRegister()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("registerTab"));
    QVBoxLayout* column = tabColumn(page, signUpKey("title"), signUpKey("description"));
    m_registerName = field(column, page, "registerName", signUpKey("nameLabel"), signUpKey("namePlaceholder"));
    m_registerEmail = field(column, page, "registerEmail", signUpKey("emailLabel"), emailPlaceholder());
    m_registerPassword = field(column, page, "registerPassword", signUpKey("passwordLabel"), dots(), true);
    m_registerConfirm = field(column, page, "registerConfirm", signUpKey("confirmPasswordLabel"), dots(), true);
    m_registerError = errorLabel(page, "registerError");
    column->addWidget(m_registerError);
    m_registerButton = new QPushButton(page);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setProperty("variant", QStringLiteral("primary"));
    column->addSpacing(8);
    column->addWidget(m_registerButton);
    auto* note = settings_widgets::muted(signUpKey("dataLinkedNote"), page);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    connect(m_registerButton, &QPushButton::clicked, this, &AuthDialog::submitRegister);
    connect(m_registerConfirm, &QLineEdit::returnPressed, this, &AuthDialog::submitRegister);
    return page;
}

// The button's enabled state is the sole record of a running request, so change it through here to
// keep state and label together. A button other than m_signInButton is given the register texts.
void AuthDialog::setBusy(QPushButton* button, bool busy)
{
    const bool signIn = button == m_signInButton;
    button->setEnabled(!busy);
    button->setText(signIn ? signInText(busy ? "signingInButton" : "signInButton")
                           : signUpText(busy ? "signingUpButton" : "signUpButton"));
}

// An empty text hides the label, so showError(label, QString()) is the way to clear an old error
// before a new attempt.
void AuthDialog::showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void AuthDialog::submitSignIn()
{
    // Return in the password field arrives here even when the button is disabled, so this check is
    // what stops a second request while one is running.
    if (!m_signInButton->isEnabled())
        return;
    showError(m_signInError, QString());
    setBusy(m_signInButton, true);
    QPointer<AuthDialog> self(this);
    // The address is trimmed, but the password is sent as typed, because spaces may belong to it.
    m_users.login(m_signInEmail->text().trimmed(), m_signInPassword->text(), [self](const AccountResult& result) {
        if (!self)
            return;
        // Done before the result is looked at, so a failed attempt leaves the form ready for
        // another try.
        self->setBusy(self->m_signInButton, false);
        if (!result.success) {
            const QString error = result.error.isEmpty() ? toastText("loginFailed") : result.error;
            self->showError(self->m_signInError, error);
            self->m_notifier.error(error);
            return;
        }
        // The name is copied into the closure, which may run after result is gone. result.user is
        // dereferenced unchecked, so a successful result has to carry a user. For the name Sam the
        // toast ends in ", Sam!".
        self->m_notifier.show(ToastKind::Success, [name = result.user->name] {
            return toastText("welcome") + QStringLiteral(", ") + name + QStringLiteral("!");
        });
        self->accept();
    });
}

void AuthDialog::submitRegister()
{
    if (!m_registerButton->isEnabled())
        return;
    const QString password = m_registerPassword->text();
    // The mismatch is told first: a writer who typed two different passwords needs that fixed anyway.
    if (password != m_registerConfirm->text())
        return showError(m_registerError, signUpText("passwordMismatch"));
    // Both fields are known to be equal here, so checking one is enough: "abcde" typed twice has
    // five characters and stops at this line. These local refusals appear in the label without a
    // toast, and the button has not been made busy yet.
    if (password.size() < kMinRegisterPassword)
        return showError(m_registerError, signUpText("passwordTooShort"));
    showError(m_registerError, QString());
    setBusy(m_registerButton, true);
    // The answer may come after the dialog is gone; the guard turns null then, and the callback
    // leaves without touching it.
    QPointer<AuthDialog> self(this);
    m_users.registerUser(m_registerEmail->text().trimmed(), password, m_registerName->text().trimmed(),
                         [self](const AccountResult& result) {
                             if (!self)
                                 return;
                             // As with signing in, the button is freed for either outcome, before
                             // a failure returns early.
                             self->setBusy(self->m_registerButton, false);
                             if (!result.success) {
                                 const QString error = result.error.isEmpty() ? toastText("registrationFailed") : result.error;
                                 self->showError(self->m_registerError, error);
                                 self->m_notifier.error(error);
                                 return;
                             }
                             self->m_notifier.show(ToastKind::Success, [name = result.user->name] {
                                 return toastText("accountCreated") + QStringLiteral(", ") + name + QStringLiteral("!");
                             });
                             self->accept();
                         });
}

void AuthDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Also supplies the first texts, called from the constructor. The window title, tab titles and
// button labels are set from plain strings, so they are renewed here by hand beside
// translated::again().
void AuthDialog::retranslate()
{
    setWindowTitle(signInText("title"));
    m_tabs->setTabText(0, signInText("title"));
    m_tabs->setTabText(1, signUpText("tabLabel"));
    translated::again(this);
    // A button that is busy keeps saying so, in the new language.
    setBusy(m_signInButton, !m_signInButton->isEnabled());
    // Feeding the button its own state leaves it unchanged: a disabled one gives busy = true, is
    // disabled again and gets the "signingUpButton" text in the current language.
    setBusy(m_registerButton, !m_registerButton->isEnabled());
}

} // namespace lumora
