/*
 * Shows the profile section of the settings: a guest page without a signed-in user, otherwise an
 * account page with name, password and e-mail. Each of the three has a row whose button opens a
 * Form below it, built by row() and then buildForm(). A submit method checks the input, calls
 * setSaving() and passes the values on; refusals and answers alike come back through finish(). The
 * shown name and address come from UserStore through sync(), not from the forms.
 */
#include "sync/ui/profile_settings_page.h"

#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/settings_widgets.h"
#include "sync/profile_service.h"
#include "sync/user_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {
QString profileText(const char* key)
{
    return i18n::text(QStringLiteral("settings.profile"), QString::fromLatin1(key));
}

// The closure holds the bare pointer, so key has to stay valid as long as the text may be looked
// up again. String literals meet this.
translated::Text profileKey(const char* key)
{
    return [key] { return profileText(key); };
}
} // namespace

ProfileSettingsPage::ProfileSettingsPage(ProfileService& profile, UserStore& users, Notifier& notifier, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_users(users), m_notifier(notifier)
{
    setObjectName(QStringLiteral("profileSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    // Guest is index 0 and account is index 1; sync() and showsAccount() rely on this order.
    m_stack->addWidget(buildGuest());
    m_stack->addWidget(buildAccount());
    layout->addWidget(m_stack);
    connect(&m_users, &UserStore::changed, this, &ProfileSettingsPage::sync);
    // The signal reports later changes only, so the state at construction is read once by hand. It
    // has to follow the build methods, as it writes to the stack and the value labels.
    sync();
    retranslate();
}

bool ProfileSettingsPage::showsAccount() const
{
    return m_stack->currentIndex() == 1;
}

QWidget* ProfileSettingsPage::buildGuest()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("profileGuest"));
    QVBoxLayout* column = settings_widgets::scrollingPage(page);
    column->addWidget(settings_widgets::pageTitle(profileKey("title"), page));
    column->addWidget(settings_widgets::muted(profileKey("description"), page));
    QVBoxLayout* card = settings_widgets::card(column, page, QStringLiteral("profileGuestCard"), QString(), QString());
    auto* message = settings_widgets::muted(profileKey("anonymousMessage"), page);
    message->setObjectName(QStringLiteral("profileAnonymousMessage"));
    card->addWidget(message);
    column->addStretch(1);
    return page;
}

QWidget* ProfileSettingsPage::buildAccount()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("profileAccount"));
    QVBoxLayout* column = settings_widgets::scrollingPage(page);
    column->addWidget(settings_widgets::pageTitle(profileKey("title"), page));
    column->addWidget(settings_widgets::muted(profileKey("description"), page));

    QVBoxLayout* info = settings_widgets::card(column, page, QStringLiteral("profileInformation"),
                                               profileKey("information"), [] { return QString(); });
    // row() has to run before buildForm() for the same Form: it creates form.open, whose object
    // name buildForm() reads. Adding the box right after the row makes the form open directly
    // below it.
    info->addWidget(row(page, profileKey("name"), profileKey("changeNameDescription"), &m_currentName, m_name, "changeName"));
    buildForm(page, m_name, {{"name", "namePlaceholder"}}, false, [this] { submitName(); });
    info->addWidget(m_name.box);

    QVBoxLayout* security = settings_widgets::card(column, page, QStringLiteral("profileSecurity"),
                                                   profileKey("security"), [] { return QString(); });
    // A null value pointer leaves out the label for the current value, as there is no password to
    // display.
    security->addWidget(row(page, profileKey("password"), profileKey("passwordDescription"), nullptr, m_password,
                            "changePassword"));
    buildForm(page, m_password, {{"newPassword", "newPasswordPlaceholder"}, {"confirmPassword", "confirmPasswordPlaceholder"}},
              true, [this] { submitPassword(); });
    security->addWidget(m_password.box);
    security->addWidget(row(page, [] { return i18n::text(QStringLiteral("modals.auth.signUp"), QStringLiteral("emailLabel")); },
                            profileKey("emailDescription"), &m_currentEmail, m_email,
                            "changeEmail"));
    buildForm(page, m_email, {{"newEmail", "newEmailPlaceholder"}}, false, [this] { submitEmail(); });
    security->addWidget(m_email.box);
    column->addStretch(1);
    return page;
}

// Builds one line with texts on the left and the opening button on the right. If value is not
// null, it receives the label that sync() fills later. form is captured by reference in the click
// handler, so it has to live as long as the page, as the member forms do; a local Form would
// dangle.
QWidget* ProfileSettingsPage::row(QWidget* parent, translated::Text title, translated::Text description, QLabel** value,
                                  Form& form, const char* buttonKey)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A row's title is the weight of the text around it, under the card's own heading.
    auto* heading = new QLabel(line);
    translated::text(heading, std::move(title));
    // Works on a copy of the label's font and changes the weight alone, so family and size stay as
    // they were.
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    texts->addWidget(heading);
    if (value) {
        *value = new QLabel(line);
        (*value)->setObjectName(QStringLiteral("profileValue"));
        (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(*value);
    }
    texts->addWidget(settings_widgets::muted(std::move(description), line));
    layout->addLayout(texts, 1);
    form.open = new QPushButton(line);
    translated::text(form.open, profileKey(buttonKey));
    // The translation key doubles as the object name: "changeName" gives "changeNameButton", and
    // buildForm() makes "changeNameButtonForm" from that.
    form.open->setObjectName(QString::fromLatin1(buttonKey) + QStringLiteral("Button"));
    layout->addWidget(form.open, 0, Qt::AlignTop);
    // box and fields are still unset when this is connected; buildForm() fills them before a click
    // can happen. front() requires a form with at least one field.
    connect(form.open, &QPushButton::clicked, this, [&form] {
        form.box->show();
        form.open->hide();
        form.fields.front()->setFocus();
    });
    return line;
}

// Creates the hidden form that belongs to a row. fields holds pairs of label key and placeholder
// key, and their order gives the indexes that the submit methods use: for the password form, 0 is
// the new password and 1 the confirmation.
void ProfileSettingsPage::buildForm(QWidget* parent, Form& form,
                                    const std::vector<std::pair<const char*, const char*>>& fields, bool secret,
                                    std::function<void()> submit)
{
    form.box = new QWidget(parent);
    form.box->setObjectName(form.open->objectName() + QStringLiteral("Form"));
    auto* column = new QVBoxLayout(form.box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(4);
    for (const auto& [label, placeholder] : fields) {
        auto* caption = new QLabel(form.box);
        translated::text(caption, profileKey(label));
        auto* edit = new QLineEdit(form.box);
        edit->setObjectName(QString::fromLatin1(label));
        translated::placeholder(edit, profileKey(placeholder));
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        caption->setBuddy(edit);
        column->addWidget(caption);
        column->addWidget(edit);
        // submit is copied for every field and once more for the save button, so Return and a
        // click run the same code.
        connect(edit, &QLineEdit::returnPressed, this, submit);
        form.fields.push_back(edit);
    }
    form.error = new QLabel(form.box);
    form.error->setProperty("destructive", true);
    form.error->setWordWrap(true);
    form.error->hide();
    column->addWidget(form.error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    form.cancel = new QPushButton(form.box);
    translated::text(form.cancel, profileKey("cancel"));
    form.save = new QPushButton(form.box);
    // Saving while the form waits for the account service, in whatever language is current then.
    translated::text(form.save, [save = form.save] { return profileText(save->isEnabled() ? "save" : "saving"); });
    form.save->setProperty("variant", QStringLiteral("primary"));
    buttons->addWidget(form.cancel);
    buttons->addWidget(form.save);
    column->addLayout(buttons);
    // Cancel discards the input without asking. It is disabled while a request runs, so the form
    // cannot be cancelled before its answer.
    connect(form.cancel, &QPushButton::clicked, this, [this, &form] { closeForm(form); });
    connect(form.save, &QPushButton::clicked, this, submit);
    form.box->hide();
}

// Returns the form to its first state for both cancel and success. The fields are emptied, so a
// typed password does not linger in a hidden widget and the next opening starts blank.
void ProfileSettingsPage::closeForm(Form& form)
{
    for (QLineEdit* edit : form.fields)
        edit->clear();
    form.error->hide();
    form.box->hide();
    form.open->show();
}

void ProfileSettingsPage::setSaving(Form& form, bool saving)
{
    // The save button's enabled state is the busy flag: the submit methods test it, and the
    // label's closure picks "save" or "saving" from it after a language change.
    form.save->setEnabled(!saving);
    form.cancel->setEnabled(!saving);
    form.save->setText(profileText(saving ? "saving" : "save"));
}

// The common end for local refusals and service answers. After a refusal the form was never set to
// saving, so resetting it changes nothing. On failure the form stays open with its input, ready
// for correction.
void ProfileSettingsPage::finish(Form& form, bool success, const QString& error, const char* successKey)
{
    setSaving(form, false);
    if (success) {
        closeForm(form);
        // successKey is read in this branch alone, which is why the local refusals can pass
        // nullptr. The closure keeps the pointer, so it has to be a literal.
        m_notifier.show(ToastKind::Success, [successKey] { return profileText(successKey); });
        return;
    }
    // Error constants from the checks here and errors from the services take the same way to a
    // text, and label and toast show the same words.
    const QString text = ProfileService::errorText(error);
    form.error->setText(text);
    form.error->show();
    m_notifier.error(text);
}

void ProfileSettingsPage::submitName()
{
    // Return in the field gets here even while the save button is disabled, so this check prevents
    // a second request.
    if (!m_name.save->isEnabled())
        return;
    // Trimmed before the test, so a name of nothing but spaces counts as empty and is refused.
    const QString name = m_name.fields[0]->text().trimmed();
    if (name.isEmpty())
        return finish(m_name, false, PROFILE_ERRORS::UPDATE_FAILED, nullptr);
    setSaving(m_name, true);
    // The page may be destroyed while the request runs; the callback then finds a null pointer and
    // does nothing.
    QPointer<ProfileSettingsPage> self(this);
    m_users.updateProfile({{"name", name.toStdString()}}, [self](bool ok, const QString& error) {
        if (self)
            self->finish(self->m_name, ok, error, "nameUpdated");
    });
}

void ProfileSettingsPage::submitPassword()
{
    if (!m_password.save->isEnabled())
        return;
    // Taken as typed, without trimming, since spaces may be part of a password.
    const QString password = m_password.fields[0]->text();
    const QString confirmation = m_password.fields[1]->text();
    // Tested before the comparison: "abc" with an empty confirmation is reported as UPDATE_FAILED,
    // not as PASSWORD_MISMATCH.
    if (password.isEmpty() || confirmation.isEmpty())
        return finish(m_password, false, PROFILE_ERRORS::UPDATE_FAILED, nullptr);
    if (password != confirmation)
        return finish(m_password, false, PROFILE_ERRORS::PASSWORD_MISMATCH, nullptr);
    setSaving(m_password, true);
    QPointer<ProfileSettingsPage> self(this);
    m_profile.changePassword(password, confirmation, [self](const ProfileResult& result) {
        if (self)
            self->finish(self->m_password, result.success, result.error, "passwordUpdated");
    });
}

void ProfileSettingsPage::submitEmail()
{
    if (!m_email.save->isEnabled())
        return;
    const QString email = m_email.fields[0]->text().trimmed();
    // The empty case comes first, so an empty field gets UPDATE_FAILED, and INVALID_EMAIL is left
    // for text that fails the format check.
    if (email.isEmpty())
        return finish(m_email, false, PROFILE_ERRORS::UPDATE_FAILED, nullptr);
    if (!ProfileService::isValidEmail(email))
        return finish(m_email, false, PROFILE_ERRORS::INVALID_EMAIL, nullptr);
    setSaving(m_email, true);
    QPointer<ProfileSettingsPage> self(this);
    // Success closes the form and shows the toast, but the address in the row stays as it is until
    // the store reports a change and sync() runs.
    m_profile.changeEmail(email, [self](const ProfileResult& result) {
        if (self)
            self->finish(self->m_email, result.success, result.error, "emailUpdated");
    });
}

void ProfileSettingsPage::sync()
{
    const UserState& state = m_users.state();
    // Both parts are needed: the flag alone would not make the dereferences of currentUser below
    // valid.
    const bool signedIn = state.isAuthenticated && state.currentUser;
    m_stack->setCurrentIndex(signedIn ? 1 : 0);
    // Without a user the labels keep their last text, but they sit on the account page, which is
    // not the current one then. Open forms are left alone, so a change in the store does not wipe
    // half-typed input.
    if (signedIn) {
        m_currentName->setText(state.currentUser->name);
        m_currentEmail->setText(state.currentUser->email);
    }
}

void ProfileSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ProfileSettingsPage::retranslate()
{
    // One call is enough here, because the fixed texts were handed over as closures, including the
    // save label that depends on the busy state.
    translated::again(this);
}

} // namespace lumora
