/*
 * Finishes an e-mail link in a two-page dialog: page 0 shows progress and outcome, page 1 takes a
 * new password. start() reads the URL, subscribes to auth events and sets a time limit; an event,
 * an existing session or the limit then leads to succeed(), enterRecovery() or fail(). Those three
 * set m_settled and call stopWaiting(), so later events change nothing. A confirmed e-mail and a
 * stored password both end in redirectAfter(), which emits redirected() and closes the dialog.
 */
#include "sync/ui/auth_callback_view.h"

#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/settings_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace lumora {

namespace {
// Compared with QString::size(), which counts UTF-16 code units. The placeholder and the error
// toast spell out the 8 as plain text, so change them together with it.
constexpr int kMinPassword = 8;

// A missing key and an empty value both come back as an empty string, which lets start() use
// isEmpty() to decide whether to look in the fragment.
QString queryValue(const QUrlQuery& query, const char* name)
{
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}
} // namespace

AuthCallbackView::AuthCallbackView(AuthClient& auth, Notifier& notifier, Scheduler& scheduler, QWidget* parent)
    : QDialog(parent), m_auth(auth), m_notifier(notifier), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("authCallbackView"));
    setWindowTitle(QStringLiteral("Lumora"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_stack = new QStackedWidget(this);
    // The order fixes the page indexes: status is 0 and recovery is 1, as start(), fail() and
    // enterRecovery() expect.
    m_stack->addWidget(buildStatus());
    m_stack->addWidget(buildRecovery());
    layout->addWidget(m_stack);
}

AuthCallbackView::~AuthCallbackView()
{
    // The event and timer callbacks capture a bare this, so they have to be withdrawn before the
    // object goes. stopWaiting() covers the subscription and the limit but not the redirect timer,
    // hence the second call.
    stopWaiting();
    m_scheduler.cancel(m_redirectTimer);
}

QString AuthCallbackView::safeRedirect(const QString& redirectTo)
{
    return redirectTo.startsWith(QLatin1Char('/')) && !redirectTo.startsWith(QStringLiteral("//")) ? redirectTo
                                                                                                    : QStringLiteral("/");
}

QWidget* AuthCallbackView::buildStatus()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title = settings_widgets::pageTitle(QString(), page);
    m_title->setObjectName(QStringLiteral("callbackTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_message = settings_widgets::muted(QString(), page);
    m_message->setObjectName(QStringLiteral("callbackMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Title, message and buttons stay together in the middle of the taller recovery page's room.
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_home = new QPushButton(QStringLiteral("Go to Home"), page);
    m_home->setObjectName(QStringLiteral("goHomeButton"));
    m_retry = new QPushButton(QStringLiteral("Try Again"), page);
    m_retry->setObjectName(QStringLiteral("tryAgainButton"));
    m_retry->setProperty("variant", QStringLiteral("primary"));
    buttons->addWidget(m_home);
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttons);
    column->addStretch(1);
    m_home->hide();
    m_retry->hide();
    // Goes to "/" whatever redirect_to asked for, and without the delay of redirectAfter().
    connect(m_home, &QPushButton::clicked, this, [this] {
        Q_EMIT redirected(QStringLiteral("/"));
        accept();
    });
    // Replays the stored link from the beginning; start() clears m_settled and hides both buttons
    // again.
    connect(m_retry, &QPushButton::clicked, this, [this] { start(m_url); });
    return page;
}

QWidget* AuthCallbackView::buildRecovery()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(settings_widgets::pageTitle(QStringLiteral("Set a new password"), page));
    column->addWidget(settings_widgets::muted(QStringLiteral("Choose a new password for your account."), page));
    column->addSpacing(8);
    auto addField = [&](const QString& label, const QString& placeholder, const char* name) {
        auto* caption = new QLabel(label, page);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        edit->setEchoMode(QLineEdit::Password);
        caption->setBuddy(edit);
        column->addWidget(caption);
        column->addWidget(edit);
        // Both fields are connected, since editing either one can make or break the match.
        connect(edit, &QLineEdit::textChanged, this, &AuthCallbackView::syncUpdateButton);
        return edit;
    };
    m_newPassword = addField(QStringLiteral("New password"), QStringLiteral("At least 8 characters"), "newPassword");
    m_confirmPassword = addField(QStringLiteral("Confirm password"), QStringLiteral("Re-enter new password"), "confirmPassword");
    m_show = new QCheckBox(QStringLiteral("Show password"), page);
    m_show->setObjectName(QStringLiteral("showPassword"));
    connect(m_show, &QCheckBox::toggled, this, [this](bool shown) {
        const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
        m_newPassword->setEchoMode(mode);
        m_confirmPassword->setEchoMode(mode);
        m_show->setText(shown ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    });
    column->addWidget(m_show);
    m_recoveryError = new QLabel(page);
    m_recoveryError->setProperty("destructive", true);
    m_recoveryError->setWordWrap(true);
    m_recoveryError->hide();
    column->addWidget(m_recoveryError);
    m_update = new QPushButton(QStringLiteral("Update password"), page);
    m_update->setObjectName(QStringLiteral("updatePasswordButton"));
    m_update->setProperty("variant", QStringLiteral("primary"));
    column->addSpacing(8);
    column->addWidget(m_update);
    column->addStretch(1);
    connect(m_update, &QPushButton::clicked, this, &AuthCallbackView::submitPassword);
    // Return reaches submitPassword() even while the button is disabled, which is why that method
    // checks length and match itself.
    connect(m_confirmPassword, &QLineEdit::returnPressed, this, &AuthCallbackView::submitPassword);
    // Reads both fields and sets m_update, so it has to come after they are created. With empty
    // fields it leaves the button disabled.
    syncUpdateButton();
    return page;
}

void AuthCallbackView::start(const QUrl& url)
{
    // Drops whatever an earlier run left pending. Without this a retry would overwrite
    // m_unsubscribe and lose the means to end the old subscription, and an old limit could fail
    // the new run.
    stopWaiting();
    m_scheduler.cancel(m_redirectTimer);
    // On a retry url refers to m_url itself; assigning a QUrl to itself is harmless.
    m_url = url;
    m_settled = false;
    m_state = State::Loading;
    const QUrlQuery query(url);
    // The fragment is parsed like a query string: "#access_token=abc&type=recovery" yields the
    // items access_token and type.
    const QUrlQuery fragment(url.fragment(QUrl::FullyDecoded));
    m_error = queryValue(query, "error");
    m_errorDescription = queryValue(query, "error_description");
    // The hosted service puts an error of the link in the fragment as often as in the query.
    if (m_error.isEmpty())
        m_error = queryValue(fragment, "error");
    if (m_errorDescription.isEmpty())
        m_errorDescription = queryValue(fragment, "error_description");
    m_redirect = safeRedirect(queryValue(query, "redirect_to"));
    const auto isRecovery = [](const QString& v) { return v == QLatin1String("recovery"); };
    // One match in these three places is enough. The flag decides whether a session counts as a
    // confirmed e-mail or opens the password form.
    m_recoveryMode = isRecovery(queryValue(query, "type")) || isRecovery(queryValue(query, "action")) ||
                     isRecovery(queryValue(fragment, "type"));
    m_home->hide();
    m_retry->hide();
    m_stack->setCurrentIndex(0);
    if (m_recoveryMode)
        showStatus(QStringLiteral("Verifying reset link..."), QStringLiteral("Please wait while we verify your password-reset link."));
    else
        showStatus(QStringLiteral("Confirming your email..."), QStringLiteral("Please wait while we verify your email address."));

    if (!m_auth.isConfigured()) {
        fail(QStringLiteral("Supabase is not configured."));
        return;
    }
    // Subscribed before setSessionFromUrl() below, so that an event raised during that call is
    // already heard.
    m_unsubscribe = m_auth.onAuthStateChange(
        [this](const QString& event, const std::optional<AuthSession>& session) { onEvent(event, session); });
    // An error named by the link is not reported at once, as a session may still arrive and win.
    // When the limit fires, the description is preferred, then the bare code, such as
    // "access_denied", then the timeout text. The id is zeroed first because this timer has
    // already run and stopWaiting() would otherwise cancel it.
    m_limit = m_scheduler.callAfter(kOutcomeLimitMs, [this] {
        m_limit = 0;
        const QString detail = !m_errorDescription.isEmpty() ? m_errorDescription : m_error;
        fail(!detail.isEmpty() ? detail : QStringLiteral("Confirmation timed out. The link may be invalid or expired."));
    });
    // The link's own session, when it carries one; its events decide the outcome.
    if (fragment.hasQueryItem(QStringLiteral("access_token"))) {
        // The result is ignored: if no deciding event follows, the limit ends the wait. Returning
        // here keeps a session from before the link from being taken for the link's own.
        m_auth.setSessionFromUrl(url, [](const AuthResult&) {});
        return;
    }
    m_hadSession = m_auth.session().has_value();
    // With no session either, nothing is decided yet and the wait goes on until an event or the
    // limit.
    if (m_hadSession) {
        if (m_recoveryMode)
            enterRecovery();
        else
            succeed(true);
    }
}

void AuthCallbackView::onEvent(const QString& event, const std::optional<AuthSession>& session)
{
    if (m_settled)
        return;
    // During a recovery any event that brings a session opens the form. PASSWORD_RECOVERY does so
    // without one, even when the link did not name a recovery.
    if (event == QLatin1String("PASSWORD_RECOVERY") || (session && m_recoveryMode))
        return enterRecovery();
    // Other events, and these two without a session, leave the wait running. A sign-in despite an
    // error in the link is greeted as already confirmed.
    if ((event == QLatin1String("SIGNED_IN") || event == QLatin1String("USER_UPDATED")) && session)
        succeed(event == QLatin1String("SIGNED_IN") && !m_error.isEmpty());
}

void AuthCallbackView::stopWaiting()
{
    // The handle is cleared after use, so a second call, such as the destructor's after an
    // outcome, does not unsubscribe twice.
    if (m_unsubscribe)
        m_unsubscribe();
    m_unsubscribe = nullptr;
    m_scheduler.cancel(m_limit);
    m_limit = 0;
}

// alreadyConfirmed changes the wording of the toast and nothing else; state, texts and redirect
// are the same.
void AuthCallbackView::succeed(bool alreadyConfirmed)
{
    m_settled = true;
    stopWaiting();
    m_state = State::Success;
    showStatus(QStringLiteral("Email Confirmed!"), QStringLiteral("Redirecting you to the editor..."));
    m_notifier.success(alreadyConfirmed ? QStringLiteral("You're already confirmed. Welcome back!")
                                        : QStringLiteral("Email confirmed successfully! Welcome!"));
    redirectAfter(kSuccessRedirectMs);
}

// No redirect is scheduled here: it follows from submitPassword() once the service has accepted
// the new password.
void AuthCallbackView::enterRecovery()
{
    m_settled = true;
    stopWaiting();
    m_state = State::Recovery;
    m_stack->setCurrentIndex(1);
    m_notifier.info(QStringLiteral("Enter your new password to finish resetting it."));
    m_newPassword->setFocus();
}

void AuthCallbackView::fail(const QString& message)
{
    m_settled = true;
    stopWaiting();
    m_state = State::Error;
    m_stack->setCurrentIndex(0);
    showStatus(QStringLiteral("Confirmation Failed"),
               message.isEmpty() ? QStringLiteral("There was a problem confirming your request. Please try again or contact support.")
                                 : message);
    m_home->show();
    m_retry->show();
    m_notifier.error(QStringLiteral("Failed to confirm: ") + message);
}

void AuthCallbackView::showStatus(const QString& title, const QString& message)
{
    m_title->setText(title);
    m_message->setText(message);
}

QString AuthCallbackView::title() const
{
    return m_title->text();
}

QString AuthCallbackView::message() const
{
    return m_message->text();
}

void AuthCallbackView::redirectAfter(qint64 ms)
{
    // A newer redirect replaces a pending one, so redirected() is not emitted for both. The target
    // is read from m_redirect when the timer fires, not when it is set.
    m_scheduler.cancel(m_redirectTimer);
    m_redirectTimer = m_scheduler.callAfter(ms, [this] {
        m_redirectTimer = 0;
        Q_EMIT redirected(m_redirect);
        accept();
    });
}

void AuthCallbackView::syncUpdateButton()
{
    const QString password = m_newPassword->text();
    // Seven matching characters keep the button disabled, eight matching ones enable it.
    m_update->setEnabled(password.size() >= kMinPassword && password == m_confirmPassword->text());
}

void AuthCallbackView::submitPassword()
{
    const QString password = m_newPassword->text();
    if (password.size() < kMinPassword)
        return m_notifier.error(QStringLiteral("Password must be at least 8 characters long."));
    if (password != m_confirmPassword->text())
        return m_notifier.error(QStringLiteral("Passwords do not match."));
    m_update->setEnabled(false);
    m_update->setText(QStringLiteral("Updating..."));
    m_recoveryError->hide();
    // The dialog may be destroyed before the answer arrives; the QPointer is then null and the
    // callback returns without touching any widget.
    QPointer<AuthCallbackView> self(this);
    m_auth.updateUser({{"password", password.toStdString()}}, 5000, [self](const AuthResult& result) {
        if (!self)
            return;
        self->m_update->setText(QStringLiteral("Update password"));
        // The fields stay editable during the request, so the button is set from their present
        // text instead of simply being enabled.
        self->syncUpdateButton();
        if (!result.success) {
            const QString error = !result.error.isEmpty()
                                      ? result.error
                                      : i18n::text(QStringLiteral("settings.profile.errors"), QStringLiteral("updateFailed"));
            self->m_recoveryError->setText(error);
            self->m_recoveryError->show();
            self->m_notifier.error(error);
            return;
        }
        self->m_notifier.success(QStringLiteral("Password updated successfully!"));
        self->redirectAfter(kPasswordRedirectMs);
    });
}

} // namespace lumora
