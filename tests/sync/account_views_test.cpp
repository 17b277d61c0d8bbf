/*
 * Checks the account dialog, the profile tab, the callback view, the secret store fallback and the
 * hand-over of local records, each without a main window. Views are driven through their own
 * fields and buttons on top of a UserStore and an AccountHarness, and what the user is told is
 * read from the Notifier through Toasts. Tests about missing answers use a SilentServer and
 * advance the harness's clock; the others sign up an account on the live backend and wait for its
 * replies. The hand-over test works on its own database file and flushes the sync queue before
 * reading it.
 */
#include "live_backend.h"

#include "backend_env.h"
#include "kit/notifier.h"
#include "storage/database.h"
#include "storage/record.h"
#include "storage/sync_queue.h"
#include "sync/ownership_transfer.h"
#include "sync/profile_service.h"
#include "sync/ui/auth_callback_view.h"
#include "sync/ui/auth_dialog.h"
#include "sync/ui/profile_settings_page.h"
#include "sync/user_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// Keeps the texts in the order they were sent. Toasts sent before it is built are missed, and the
// connection holds this, so the object must not be moved or copied afterwards.
struct Toasts {
    explicit Toasts(Notifier& notifier)
    {
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind, const QString& text) { texts << text; });
    }
    QStringList texts;
};

TEST(AuthDialogChecks, RegisterIsCheckedBeforeAnythingIsSent)
{
    // A backend that would hang: nothing may reach it.
    SilentServer silent;
    AccountHarness h(silent.settings());
    UserStore users(h.session);
    Notifier notifier;
    AuthDialog dialog(users, notifier);
    struct Case {
        const char* name;
        const char* password;
        const char* confirmation;
        const char* error;
    };
    // The first case breaks both rules, being three characters long and unequal, and still reports
    // the mismatch: equality is checked before length. The second is equal, so its five characters
    // are what is refused.
    const Case cases[] = {
        {"different and short", "abc", "abd", "Passwords do not match"},
        {"equal but five", "abcde", "abcde", "Password must be at least 6 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.registerPassword()->setText(QString::fromLatin1(c.password));
        dialog.registerConfirm()->setText(QString::fromLatin1(c.confirmation));
        dialog.submitRegister();
        EXPECT_EQ(dialog.registerError()->text(), QString::fromLatin1(c.error));
        // The flag goes up as soon as a request starts, as the last part of this test shows, so
        // finding it down means the check stopped the submit.
        EXPECT_FALSE(users.state().isLoggingIn) << "nothing was sent";
        EXPECT_TRUE(dialog.registerButton()->isEnabled());
    }
    // Six characters are enough here; the request goes out and the button says so.
    dialog.registerEmail()->setText(QStringLiteral("six@example.com"));
    dialog.registerPassword()->setText(QStringLiteral("sixsix"));
    dialog.registerConfirm()->setText(QStringLiteral("sixsix"));
    dialog.submitRegister();
    // The server never replies, so the busy state holds still and can be read without a race.
    EXPECT_TRUE(users.state().isLoggingIn);
    EXPECT_EQ(dialog.registerButton()->text(), QStringLiteral("Creating account..."));
    EXPECT_FALSE(dialog.registerButton()->isEnabled());
}

// One wrong password and then the right one in the same dialog, which shows that a failure leaves
// it ready for another try.
TEST(AuthDialogChecks, AWrongPasswordIsShownUnderTheFieldsAndInAToast)
{
    backend::Api api;
    const backend::Account account = backend::signUp(api);
    AccountHarness h(liveBackend());
    UserStore users(h.session);
    Notifier notifier;
    // Built before the dialog, so the comparison with a list of exactly one toast covers
    // everything the dialog sends.
    Toasts toasts(notifier);
    AuthDialog dialog(users, notifier);
    dialog.signInEmail()->setText(QString::fromStdString(account.email));
    dialog.signInPassword()->setText(QStringLiteral("not the password"));
    dialog.submitSignIn();
    // Read before events are processed, so the answer cannot have arrived yet and the button still
    // shows the busy text.
    EXPECT_EQ(dialog.signInButton()->text(), QStringLiteral("Signing in..."));
    ASSERT_TRUE(waitUntil([&] { return !toasts.texts.isEmpty(); }));
    EXPECT_EQ(toasts.texts, QStringList{QStringLiteral("Invalid login credentials")});
    EXPECT_EQ(dialog.signInError()->text(), QStringLiteral("Invalid login credentials"));
    EXPECT_EQ(dialog.signInButton()->text(), QStringLiteral("Sign In"));

    // Just the password is replaced; the address typed for the first attempt is still in its
    // field.
    dialog.signInPassword()->setText(QString::fromStdString(account.password));
    dialog.submitSignIn();
    ASSERT_TRUE(waitUntil([&] { return users.state().isAuthenticated; }));
    // The failed attempt's toast is still in the list, so the last one is compared. Writer is the
    // name of the account that signUp makes.
    EXPECT_EQ(toasts.texts.last(), QStringLiteral("Welcome, Writer!"));
}

// A signed-in account on the fixture's backend with its profile tab.
struct ProfileSetup {
    // The service takes the harness's client, the user store and the session, so those members
    // must stay declared above it: members are built in the order of declaration, whatever the
    // initializer list says. The lambda counts how often the service asks for a connection check.
    ProfileSetup() : profile(h.auth, users, h.session, [this] { ++connectionChecks; })
    {
        // Joins the two so that a change made through the user store ends up in the service. The
        // store expects a flag and an error text while the service gives a ProfileResult, and the
        // inner lambda turns one into the other.
        users.setProfileUpdater([this](const nlohmann::json& data, std::function<void(bool, const QString&)> done) {
            profile.updateUserProfile(data, [done = std::move(done)](const ProfileResult& r) { done(r.success, r.error); });
        });
        account = backend::signUp(api);
        std::optional<AccountResult> result;
        users.login(QString::fromStdString(account.email), QString::fromStdString(account.password),
                    [&](const AccountResult& r) { result = r; });
        // The callback writes to a local variable, so the constructor must not return before it
        // has run. EXPECT is used because gtest's ASSERT cannot return from a constructor.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    }

    backend::Api api;
    backend::Account account;
    AccountHarness h{liveBackend()};
    UserStore users{h.session};
    ProfileService profile;
    Notifier notifier;
    // Stays at zero while the backend answers; the test that changes name, password and e-mail
    // checks this at its end.
    int connectionChecks = 0;
};

// Opens the form, fills its fields in order and saves. A list shorter than the form is allowed:
// value() gives an empty string past the end, so the remaining fields are cleared and keep nothing
// from an earlier case.
void fillAndSave(const ProfileSettingsPage::Form& form, const QStringList& values)
{
    form.open->click();
    for (std::size_t i = 0; i < form.fields.size(); ++i)
        form.fields[i]->setText(values.value(int(i)));
    form.save->click();
}

TEST(ProfileTab, NamePasswordAndEmailChangeWithTheirChecks)
{
    ProfileSetup s;
    Toasts toasts(s.notifier);
    ProfileSettingsPage page(s.profile, s.users, s.notifier);
    ASSERT_TRUE(page.showsAccount());
    EXPECT_EQ(page.currentName()->text(), QStringLiteral("Writer"));

    // Refers to the page's own forms without copying them, so the page must outlive the table.
    struct Refusal {
        const char* name;
        const ProfileSettingsPage::Form& form;
        QStringList values;
        const char* text;
    };
    // Each case fails for one reason. Three spaces count as no name; "eight888" and "eight889" are
    // both long enough and differ in the last character; "seven77" is equal but one short of
    // eight; "writer@nowhere" has no dot after the at sign.
    const Refusal refusals[] = {
        {"blank name", page.nameForm(), {QStringLiteral("   ")}, "Failed to update profile. Please try again."},
        {"one password field empty", page.passwordForm(), {QStringLiteral("eight888"), QString()}, "Failed to update profile. Please try again."},
        {"passwords differ", page.passwordForm(), {QStringLiteral("eight888"), QStringLiteral("eight889")}, "New passwords do not match."},
        {"seven characters", page.passwordForm(), {QStringLiteral("seven77"), QStringLiteral("seven77")}, "Password must be at least 8 characters."},
        {"no e-mail", page.emailForm(), {QString()}, "Failed to update profile. Please try again."},
        {"not an e-mail", page.emailForm(), {QStringLiteral("writer@nowhere")}, "Invalid email address."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // Emptied for each case, so the comparison below demands exactly one toast from this
        // refusal.
        toasts.texts.clear();
        fillAndSave(r.form, r.values);
        // Refused here or by the service before any call: the answer is already there.
        EXPECT_EQ(r.form.error->text(), QString::fromLatin1(r.text));
        EXPECT_EQ(toasts.texts, QStringList{QString::fromLatin1(r.text)});
        EXPECT_FALSE(r.form.box->isHidden()) << "the form stays open with what was typed";
    }

    fillAndSave(page.nameForm(), {QStringLiteral("Ada Lovelace")});
    // The text is read before the reply can be processed, while the request is still on its way.
    EXPECT_EQ(page.nameForm().save->text(), QStringLiteral("Saving..."));
    ASSERT_TRUE(waitUntil([&] { return toasts.texts.contains(QStringLiteral("Name updated successfully")); }));
    EXPECT_EQ(s.users.displayName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(page.currentName()->text(), QStringLiteral("Ada Lovelace"));
    // The session's cached copy has to follow too, since that is the account's name as the program
    // remembers it apart from the store and the page.
    EXPECT_EQ(s.h.session.cachedUser()->name, QStringLiteral("Ada Lovelace"));
    EXPECT_TRUE(page.nameForm().box->isHidden());
    std::optional<nlohmann::json> row;
    // A flag apart from the row, because an empty row is also a possible answer: read tells that
    // the callback ran, row tells whether anything was found.
    bool read = false;
    s.profile.getProfile(s.users.userId(), [&](const std::optional<nlohmann::json>& r) {
        row = r;
        read = true;
    });
    ASSERT_TRUE(waitUntil([&] { return read; }));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["name"], "Ada Lovelace") << "the profiles row follows the account's name";

    fillAndSave(page.passwordForm(), {QStringLiteral("eight888"), QStringLiteral("eight888")});
    ASSERT_TRUE(waitUntil([&] { return toasts.texts.contains(QStringLiteral("Password updated successfully")); }));
    // Signs in with the address from the sign-up, so this check has to come before the e-mail is
    // changed below.
    EXPECT_EQ(s.api.post("/auth/v1/token?grant_type=password", {{"email", s.account.email}, {"password", "eight888"}}).status, 200);

    const QString newEmail = QString::fromStdString(backend::uniqueEmail());
    fillAndSave(page.emailForm(), {newEmail});
    ASSERT_TRUE(waitUntil([&] { return toasts.texts.contains(QStringLiteral("Email updated successfully")); }));
    EXPECT_EQ(s.users.state().currentUser->email, newEmail);
    EXPECT_EQ(page.currentEmail()->text(), newEmail);
    // Every call was answered, so none of them gave the service a reason to ask for a connection
    // check.
    EXPECT_EQ(s.connectionChecks, 0);
}

// Covers both layers: the page shows a message in place of the account's forms, and the service
// refuses even when it is called directly.
TEST(ProfileTab, TheGuestIsAskedToSignInAndTheServiceRefusesWithoutAnAccount)
{
    AccountHarness h(liveBackend());
    UserStore users(h.session);
    users.setCurrentUser(h.session.guest(), false);
    ProfileService profile(h.auth, users, h.session);
    Notifier notifier;
    ProfileSettingsPage page(profile, users, notifier);
    EXPECT_FALSE(page.showsAccount());
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("profileAnonymousMessage"))->text(),
              QStringLiteral("Sign in to manage your profile"));
    std::optional<ProfileResult> result;
    profile.changePassword(QStringLiteral("eight888"), QStringLiteral("eight888"), [&](const ProfileResult& r) { result = r; });
    // There is no wait before this, so the refusal must have come within the call itself, ahead of
    // any request. The password given is valid, which leaves the missing account as the only
    // reason.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, PROFILE_ERRORS::NOT_AUTHENTICATED);
    EXPECT_EQ(ProfileService::errorText(result->error), QStringLiteral("You must be logged in to update your profile."));
}

TEST(ProfileTab, ACallThatDoesNotAnswerFailsAfterFiveSecondsAndAsksForACheck)
{
    SilentServer silent;
    AccountHarness h(silent.settings());
    // An hour of validity on the harness's clock, far more than the time advanced below, so the
    // session does not run out during the test.
    h.storeSession(QStringLiteral("a"), QStringLiteral("r"), h.scheduler.nowMs() + 3'600'000, {{"id", "u-1"}, {"email", "a@b.co"}});
    std::optional<AppUser> started;
    h.session.initialize([](const AppUser&, bool) {}, [&](const AppUser& u, bool) { started = u; });
    // Has to be stored before the user store is filled, because the line that does so takes the
    // cached user out of an optional that would otherwise be empty.
    h.storeCachedUser(AppUser{QStringLiteral("u-1"), QStringLiteral("a@b.co"), QStringLiteral("A"), {}, {}, {}});
    UserStore users(h.session);
    users.setCurrentUser(*h.session.cachedUser(), true);
    int checks = 0;
    ProfileService profile(h.auth, users, h.session, [&] { ++checks; });
    std::optional<ProfileResult> result;
    profile.changeEmail(QStringLiteral("new@example.com"), [&](const ProfileResult& r) { result = r; });
    // Stops one millisecond short of the limit and then adds that one, which pins the timeout from
    // both sides: no answer before it, and a failure exactly on it.
    h.scheduler.advance(REQUEST_TIMEOUT_MS - 1);
    EXPECT_FALSE(result);
    h.scheduler.advance(1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, PROFILE_ERRORS::UPDATE_FAILED);
    // At least one check is demanded and no exact number, so the service may ask more than once.
    EXPECT_GE(checks, 1);
}

TEST(CallbackView, TheRedirectStaysInsideTheProgram)
{
    // Paths with a single leading slash pass unchanged. "//evil.example/x" also starts with a
    // slash, but a URL reader takes what follows two slashes for a host, so it becomes "/". A full
    // address, an empty text and a path without its slash end there as well.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"}, {"/settings", "/settings"}, {"//evil.example/x", "/"}, {"https://evil.example", "/"}, {"", "/"},
        {"settings", "/"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(AuthCallbackView::safeRedirect(QString::fromLatin1(given)), QString::fromLatin1(expected)) << given;
}

// Runs three links that bring no session. The view must end in its error state with the right
// text, once in the toast and once on the page.
TEST(CallbackView, WithoutAnOutcomeItFailsWithTheLinksOwnErrorOrATimeOut)
{
    struct Case {
        const char* name;
        BackendSettings backend;
        const char* url;
        // Zero means that the failure is expected within start() itself; otherwise it is the
        // virtual time after which it must appear.
        qint64 wait;
        const char* message;
    };
    SilentServer silent;
    // Without settings the view gives up at once. A link that carries an error is still given the
    // whole limit, and then its description is shown with %20 turned back into spaces. With no
    // description the general timeout text is used.
    const Case cases[] = {
        {"no configuration", BackendSettings{}, "lumora://auth/callback", 0, "Supabase is not configured."},
        {"expired link", silent.settings(),
         "lumora://auth/callback?error=access_denied&error_description=Email%20link%20is%20invalid%20or%20has%20expired",
         AuthCallbackView::kOutcomeLimitMs, "Email link is invalid or has expired"},
        {"nothing at all", silent.settings(), "lumora://auth/callback?redirect_to=//evil", AuthCallbackView::kOutcomeLimitMs,
         "Confirmation timed out. The link may be invalid or expired."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness gives each case its own clock and client, so no timer or session is left
        // over from the case before.
        AccountHarness h(c.backend);
        Notifier notifier;
        Toasts toasts(notifier);
        AuthCallbackView view(h.auth, notifier, h.scheduler);
        view.start(QUrl(QString::fromLatin1(c.url)));
        if (c.wait > 0) {
            // One millisecond before the limit the view must still be loading, and the next one
            // must end it.
            h.scheduler.advance(c.wait - 1);
            EXPECT_EQ(view.state(), AuthCallbackView::State::Loading);
            h.scheduler.advance(1);
        }
        EXPECT_EQ(view.state(), AuthCallbackView::State::Error);
        EXPECT_EQ(view.title(), QStringLiteral("Confirmation Failed"));
        EXPECT_EQ(view.message(), QString::fromLatin1(c.message));
        // Compares the whole list, so a second toast for the same failure would be noticed.
        EXPECT_EQ(toasts.texts, QStringList{QStringLiteral("Failed to confirm: ") + QString::fromLatin1(c.message)});
        EXPECT_FALSE(view.homeButton()->isHidden());
        // The third link asks for "//evil" and is sent to "/", as safeRedirect demands; the other
        // two name no target and get the same default.
        EXPECT_EQ(view.redirectPath(), QStringLiteral("/"));
    }
}

// The session is restored before the view exists, so the view cannot wait for a sign-in event and
// has to notice the open session by itself.
TEST(CallbackView, ARecoveryLinkWithASessionAlreadyOpenGoesStraightToTheForm)
{
    SilentServer silent;
    AccountHarness h(silent.settings());
    h.storeSession(QStringLiteral("a"), QStringLiteral("r"), h.scheduler.nowMs() + 3'600'000, {{"id", "u-1"}});
    bool restored = false;
    h.auth.restoreSession([&] { restored = true; });
    // Asserted without a wait: restoring a session that is still valid calls back before it
    // returns, even though the server never answers.
    ASSERT_TRUE(restored);
    Notifier notifier;
    AuthCallbackView view(h.auth, notifier, h.scheduler);
    view.start(QUrl(QStringLiteral("lumora://auth/callback?type=recovery")));
    // The clock has not moved since start(), so the form was reached without any delay.
    EXPECT_EQ(view.state(), AuthCallbackView::State::Recovery);
    view.showPasswords()->setChecked(true);
    // One checkbox serves the form: ticking it makes the typed text readable and turns its own
    // label into the way back.
    EXPECT_EQ(view.newPassword()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(view.showPasswords()->text(), QStringLiteral("Hide password"));
}


TEST(SecretStorage, WithoutAKeychainTheSessionLivesInMemoryAndTheUserIsToldOnce)
{
    int notices = 0;
    // The keychain is unavailable from the start, so the store must take over with its memory and
    // call the notice function.
    FallbackSecretStore store(std::make_unique<UnavailableKeychain>(), [&] { ++notices; });
    std::optional<QString> read;
    store.write(QStringLiteral("session"), QStringLiteral("tokens"), nullptr);
    store.read(QStringLiteral("session"), [&](bool available, const std::optional<QString>& v) {
        EXPECT_TRUE(available);
        read = v;
    });
    // A second write after the fallback began; it must not bring a second notice.
    store.write(QStringLiteral("session"), QStringLiteral("newer"), nullptr);
    // The value was read between the two writes, so it is still the first one.
    EXPECT_EQ(read, QStringLiteral("tokens"));
    EXPECT_TRUE(store.isFallingBack());
    EXPECT_EQ(notices, 1);
    store.remove(QStringLiteral("session"), nullptr);
    // Assigns whatever comes back over the earlier "tokens". The variable therefore ends up empty
    // only if the callback ran and found nothing after the removal.
    store.read(QStringLiteral("session"), [&](bool, const std::optional<QString>& v) { read = v; });
    EXPECT_FALSE(read);
}

// Gives one record of each kind to the guest, plus one note by another author, and hands them to
// an account. All start as synced, so a changed status must come from the transfer.
TEST(OwnershipTransfer, EverythingLocalGoesToTheAccountAndTheGuestsNotesStayTheirs)
{
    TempHome home;
    ManualScheduler clock;
    const std::shared_ptr<Database> db = Database::open(home.file(QStringLiteral("lumora.db")), clock);
    // Works on the database and clock by reference, so it is declared after them and goes first.
    SyncQueue queue(*db, clock);
    const QString guest = QStringLiteral("user-guest-0001");
    const QString account = QStringLiteral("3f0b6a52-0000-4000-8000-0000000000aa");
    db->insert(Collection::Projects, Record{{"id", "project-1"}, {"name", "Mine"}, {"isPrivate", true}, {"scriptIds", Record::array()},
                                            {"userId", guest.toStdString()}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    db->insert(Collection::ScriptVersions, Record{{"id", "version-1"}, {"scriptId", "script-1"}, {"versionNumber", 1}, {"title", "Draft"}, {"content", "{}"},
                                                  {"createdAt", 1}, {"createdBy", guest.toStdString()}, {"isAutoSave", false},
                                                  {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    // The two notes differ in their id and author, which makes the author the only thing that can
    // decide which one changes hands.
    for (const auto& [id, author] : {std::pair{"note-1", guest}, std::pair{"note-2", QStringLiteral("someone-else")}})
        db->insert(Collection::Notes, Record{{"id", id}, {"scriptId", "script-1"}, {"content", "n"}, {"color", "yellow"},
                                             {"inlineMarkId", "m"}, {"createdBy", author.toStdString()}, {"createdByName", "Guest"},
                                             {"createdAt", 1}, {"updatedAt", 1}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    // The preference id is "prefs-" followed by the user id, so the account's record is a
    // different one. The font size is put in as a field that must stay behind.
    db->insert(Collection::UserPreferences, Record{{"id", ("prefs-" + guest).toStdString()}, {"userId", guest.toStdString()},
                                                   {"showSceneSidebar", false}, {"mainSidebarWidth", 17}, {"activeScriptId", "script-1"},
                                                   {"editorFontSize", 20}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});

    // The new owner comes before the old one. Both are plain strings, so swapping them would
    // compile and hand the data over the wrong way.
    const OwnershipTransferResult result = transferDataOwnership(*db, queue, clock, account, guest, QStringLiteral("Ada"));
    // The stored items are read below, so what the queue still holds back has to be written out
    // first.
    queue.flush();
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.transferredProjects, 1);
    EXPECT_EQ(result.transferredVersions, 1);
    EXPECT_EQ(stringField(*db->findById(Collection::Projects, QStringLiteral("project-1")), "userId"), account);
    // It was synced before; pending marks the change of owner as something the server does not
    // have yet.
    EXPECT_EQ(stringField(*db->findById(Collection::Projects, QStringLiteral("project-1")), "syncStatus"), QStringLiteral("pending"));
    EXPECT_EQ(stringField(*db->findById(Collection::ScriptVersions, QStringLiteral("version-1")), "createdBy"), account);
    const Record mine = *db->findById(Collection::Notes, QStringLiteral("note-1"));
    EXPECT_EQ(stringField(mine, "createdBy"), account);
    // The name shown beside the note changes together with its author id, or the note would still
    // be signed as Guest.
    EXPECT_EQ(stringField(mine, "createdByName"), QStringLiteral("Ada"));
    EXPECT_EQ(stringField(*db->findById(Collection::Notes, QStringLiteral("note-2")), "createdBy"), QStringLiteral("someone-else"));
    const Record prefs = *db->findById(Collection::UserPreferences, QStringLiteral("prefs-") + account);
    // The fallback is true, so false proves that the field was copied over.
    EXPECT_FALSE(boolField(prefs, "showSceneSidebar", true));
    EXPECT_EQ(intField(prefs, "mainSidebarWidth"), 17);
    EXPECT_EQ(stringField(prefs, "activeScriptId"), QStringLiteral("script-1"));
    EXPECT_FALSE(prefs.contains("editorFontSize")) << "only the layout and the open items are carried";
    const std::vector<SyncQueueItem> items = queue.storedItems();
    // The version, the note and the preferences were changed as well, but they add nothing to the
    // queue.
    ASSERT_EQ(items.size(), 1u) << "the project alone is queued";
    EXPECT_EQ(items[0].documentId, QStringLiteral("project-1"));
    // The queued copy must already name the account, since a copy made before the change would
    // send the guest as owner.
    EXPECT_EQ(stringField(*items[0].data, "userId"), account);

    // Handing over again finds nothing left to move and keeps the account's preferences.
    const OwnershipTransferResult again = transferDataOwnership(*db, queue, clock, account, guest, QStringLiteral("Ada"));
    // The project already belongs to the account after the first run, so it is not counted a
    // second time.
    EXPECT_EQ(again.transferredProjects, 0);
}

} // namespace
} // namespace lumora::test
