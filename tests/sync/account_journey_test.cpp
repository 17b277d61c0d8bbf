/*
 * Runs the whole program window against a backend and checks what an account keeps or loses
 * through sign-up, restart, log-out, a vanished server and e-mailed links. Each start is an
 * OnlineWindow, which builds a MainWindow on a ManualScheduler and is ready once the user is
 * loaded and the start-up sync has ended. Starts within one test share the home directory and,
 * where one is passed, the secret store, so state reaches the next start through those and the
 * backend. Replies are awaited with waitUntil, while delays pass by advancing the scheduler.
 */
#include "live_backend.h"

#include "app/account_transition.h"
#include "app/app_context.h"
#include "app/ui/app_frame.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/main_window.h"
#include "app/ui/user_menu.h"
#include "backend_env.h"
#include "common/log.h"
#include "devserver_process.h"
#include "editor/script_store.h"
#include "kit/current_user.h"
#include "projects/projects_store.h"
#include "state/ui_store.h"
#include "storage/database.h"
#include "storage/record.h"
#include "sync/sync_manager.h"
#include "sync/ui/auth_callback_view.h"
#include "sync/ui/auth_dialog.h"
#include "sync/user_store.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// One start of the program with its window on virtual time, speaking to a backend; the secret store
// stands in for the keychain and outlives the starts like a keychain does.

struct OnlineWindow {
    // Without secrets the context uses its own store over a keychain that never answers.
    OnlineWindow(ManualScheduler& scheduler, const BackendSettings& backend, std::shared_ptr<MemorySecretStore> secrets)
        : clock(scheduler)
    {
        AppContextOptions options{&scheduler, {}};
        options.backend = backend;
        options.secrets = std::move(secrets);
        // Set for each start, so that even a context left to make its own secret store does not
        // depend on the keychain of the machine running the tests.
        options.keychain = [] { return std::make_unique<UnavailableKeychain>(); };
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(std::move(options)));
        window->resize(1200, 800);
        window->show();
        // Connected once the window exists, so toasts sent while it is being constructed are not
        // recorded. The lambda holds this, so an OnlineWindow has to stay where it was built.
        QObject::connect(&window->context().notifier(), &Notifier::toast,
                         [this](ToastKind, const QString& text) { toasts << text; });
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor. A start that never finishes loading is reported, and the test
        // body still runs.
        EXPECT_TRUE(waitUntil([&] { return !users().state().isLoadingUser; }));
        waitForSync();
        // Moves virtual time on by a second so that short delays left over from the start have run
        // before a test looks at the window.
        scheduler.advance(1000);
    }
    // The start-up and sign-in full syncs talk to the backend; the account's data loads after them.
    void waitForSync()
    {
        // The condition does work as well as asking: each poll runs the steps that are due, and
        // without that a push would never settle and the wait would not end. The manager is
        // fetched anew each time, and having none counts as finished.
        EXPECT_TRUE(waitUntil([&] {
            clock.runDue(); // the steps in which a push is settled
            SyncManager* sync = window->context().syncManager();
            return !sync || !sync->fullSyncInProgress();
        }));
    }
    UserStore& users() { return window->context().userStore(); }
    UIStore& ui() { return window->context().uiStore(); }
    ProjectsStore& projects() { return window->context().projectsStore(); }
    // Found by object name, so renaming the widget breaks this lookup; findChild then gives null.
    UserMenu* menu() { return window->findChild<UserMenu*>(QStringLiteral("userMenu")); }

    // Held by reference and also given to the context as a pointer, so the scheduler must outlive
    // this object.
    ManualScheduler& clock;
    std::unique_ptr<MainWindow> window;
    QStringList toasts;
};

// Opens the database file itself, so a test sees what reached the disk and not what a window holds
// in memory. It is called after the window's block has closed, and while the test's TempHome is
// still in place so that the default path leads to the test's data.
std::vector<Record> storedRecords(const QString& collection)
{
    ManualScheduler clock;
    const std::shared_ptr<Database> db = Database::open(Database::defaultPath(), clock);
    return db->find(collection);
}

// Three starts over one home and one keychain: the guest signs up in the first, the second comes
// up signed in and logs out, and the third must come up signed out.
TEST(AccountJourney, AGuestSignsUpKeepsTheWorkAcrossRestartsAndLogsOutToEveryLocalProject)
{
    TempHome home;
    // A clock per start, kept: what a closed window left scheduled must not run into the next one.
    std::vector<std::unique_ptr<ManualScheduler>> clocks;
    // Adds a scheduler to the list and returns a reference to it. The reference stays good when
    // the vector grows, because the vector moves the pointers and not the schedulers.
    const auto clock = [&clocks]() -> ManualScheduler& { return *clocks.emplace_back(std::make_unique<ManualScheduler>()); };
    auto keychain = std::make_shared<MemorySecretStore>();
    const QString email = QString::fromStdString(backend::uniqueEmail());
    QString accountId;
    QString openScript;
    {
        OnlineWindow w(clock(), liveBackend(), keychain);
        ASSERT_FALSE(w.users().state().isAuthenticated);
        ASSERT_FALSE(w.projects().privateProjects().empty()) << "the guest's sample project";
        ASSERT_TRUE(w.window->context().scriptStore().activeScriptId());
        // Remembered before the sign-up, to be compared after it and again after the restart.
        openScript = *w.window->context().scriptStore().activeScriptId();
        // Hidden on purpose: reading the preferences below falls back to true, so a stored false
        // can only come from this change having been carried over.
        w.ui().setShowSceneSidebar(false);

        w.menu()->signInAction()->trigger();
        AuthDialog* dialog = w.window->authDialog();
        ASSERT_TRUE(dialog);
        dialog->tabs()->setCurrentIndex(1);
        dialog->registerName()->setText(QStringLiteral("Ada Writer"));
        dialog->registerEmail()->setText(email);
        // Six characters are the fewest that registration accepts.
        dialog->registerPassword()->setText(QStringLiteral("sixsix"));
        dialog->registerConfirm()->setText(QStringLiteral("sixsix"));
        // Starts listening just before the click, so the transition's log lines are caught from
        // the first one.
        LogCapture log;
        dialog->registerButton()->click();
        // Authentication, the sync and the closing of the dialog end at different moments, so each
        // has its own wait before the results are read.
        ASSERT_TRUE(waitUntil([&] { return w.users().state().isAuthenticated; }));
        w.waitForSync();
        ASSERT_TRUE(waitUntil([&] { return !w.window->authDialog(); })) << "the dialog closes";
        accountId = w.users().userId();
        EXPECT_TRUE(w.toasts.contains(QStringLiteral("Account created, Ada Writer!")));
        EXPECT_TRUE(log.contains(QStringLiteral("[StatePersistence] Anonymous → Authenticated transition detected")));
        EXPECT_TRUE(log.contains(QStringLiteral("[StatePersistence] Transferred 1 projects to account")));
        EXPECT_EQ(w.window->context().scriptStore().activeScriptId(), openScript) << "the open script stays";
        EXPECT_FALSE(w.ui().state().showSceneSidebar) << "and so does the layout";
        EXPECT_EQ(w.ui().state().currentUserId, accountId);
        EXPECT_EQ(w.menu()->nameLabel()->text(), QStringLiteral("Ada Writer"));
        // Compared in lower case, so the check does not depend on how the generated address is
        // written.
        EXPECT_EQ(w.menu()->detailLabel()->text(), email.toLower());
        // New comments are the account's, under its name.
        const CurrentUser author = w.window->context().currentUser().currentUser();
        EXPECT_EQ(author.id, accountId);
        EXPECT_EQ(author.displayName, QStringLiteral("Ada Writer"));
    }
    // The first window is closed by now, so this reads what it left on disk. The loops would also
    // pass over an empty collection; that the project still exists is checked by the second start.
    for (const Record& project : storedRecords(Collection::Projects))
        EXPECT_EQ(stringField(project, "userId"), accountId);
    // The sign-in's full sync pushed the handed-over project with its new owner.
    for (const Record& project : storedRecords(Collection::Projects))
        EXPECT_EQ(stringField(project, "syncStatus"), "synced");
    // Other collections may still have entries waiting; it is the projects that must have left the
    // queue.
    for (const Record& item : storedRecords(Collection::SyncQueue))
        EXPECT_NE(stringField(item, "collectionName"), Collection::Projects);
    // Several preference records may exist, so one match is enough: the id must be "prefs-"
    // followed by the account id, and the scene sidebar must be stored as hidden. A record without
    // that field reads as true and does not count.
    bool carried = false;
    for (const Record& prefs : storedRecords(Collection::UserPreferences))
        carried |= stringField(prefs, "id") == QStringLiteral("prefs-") + accountId && !boolField(prefs, "showSceneSidebar", true);
    EXPECT_TRUE(carried);

    {
        OnlineWindow w(clock(), liveBackend(), keychain);
        EXPECT_TRUE(w.users().state().isAuthenticated) << "the session in the keychain is validated";
        EXPECT_EQ(w.users().userId(), accountId);
        EXPECT_EQ(w.projects().privateProjects().size(), 1u) << "no second sample project for the account";
        EXPECT_EQ(w.window->context().scriptStore().activeScriptId(), openScript);
        EXPECT_FALSE(w.ui().state().showSceneSidebar);

        w.menu()->logOutAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return !w.users().state().isAuthenticated; }));
        // The toast gets a wait of its own, as it need not be there at the moment the state
        // changes.
        EXPECT_TRUE(waitUntil([&] { return w.toasts.contains(QStringLiteral("Ada Writer logged out")); }));
        // After logging out, the user is again the anonymous id of this installation, both in the
        // user store and for the authorship of new comments.
        EXPECT_EQ(w.users().userId(), w.window->context().anonymousUserId());
        EXPECT_EQ(w.window->context().currentUser().currentUser().id, w.window->context().anonymousUserId());
        EXPECT_EQ(w.projects().privateProjects().size(), 1u) << "the guest sees the account's local project";
        EXPECT_TRUE(w.menu()->signInAction()->isVisible());
        EXPECT_FALSE(w.menu()->logOutAction()->isVisible());
    }
    {
        // Uses the same keychain again: a session left behind by the log-out would sign this start
        // in.
        OnlineWindow w(clock(), liveBackend(), keychain);
        EXPECT_FALSE(w.users().state().isAuthenticated) << "signed out stays signed out";
        EXPECT_EQ(w.projects().privateProjects().size(), 1u);
    }
}

// The first start registers against a private server, which then stops; the second start gets the
// same settings and keychain but has nobody to talk to.
TEST(AccountJourney, WithTheBackendGoneTheCachedAccountStartsSignedInWithItsProjects)
{
    TempHome home;
    std::vector<std::unique_ptr<ManualScheduler>> clocks;
    const auto clock = [&clocks]() -> ManualScheduler& { return *clocks.emplace_back(std::make_unique<ManualScheduler>()); };
    auto keychain = std::make_shared<MemorySecretStore>();
    BackendSettings settings;
    QString accountId;
    {
        backend::DevserverProcess server(std::map<std::string, std::string>{});
        // Copied out of the block, so the second start still aims at this port after the server
        // has gone.
        settings = backendOnPort(server.port());
        // Declared after the server, so the window closes first and the server is there for as
        // long as the window runs.
        OnlineWindow w(clock(), settings, keychain);
        // Stays empty until the callback has run, which tells no answer yet apart from a refusal.
        // The callback writes to this local by reference, so the wait has to end before the block
        // does.
        std::optional<AccountResult> registered;
        w.users().registerUser(QString::fromStdString(backend::uniqueEmail()), QStringLiteral("offline writer"),
                               QStringLiteral("Offline Writer"), [&](const AccountResult& r) { registered = r; });
        ASSERT_TRUE(waitUntil([&] { return registered.has_value(); }));
        ASSERT_TRUE(registered->success);
        accountId = w.users().userId();
    }
    // The devserver is gone: its port refuses, which counts like a backend that does not answer.
    LogCapture log;
    // The capture is already running here, because the line about the cached user is written while
    // this constructor waits for the start to finish.
    OnlineWindow w(clock(), settings, keychain);
    EXPECT_TRUE(w.users().state().isAuthenticated);
    EXPECT_EQ(w.users().userId(), accountId);
    EXPECT_EQ(w.users().displayName(), QStringLiteral("Offline Writer"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Auth] Using cached user for offline mode:")));
    ASSERT_EQ(w.projects().privateProjects().size(), 1u) << "the account's projects, on local data";
    EXPECT_TRUE(w.window->context().scriptStore().activeScriptId());
}

// Passes no secret store, so both starts fall back to memory. The home is shared, which shows that
// the session is missing from the files kept there too.
TEST(AccountJourney, WithoutAKeychainTheWriterIsToldOnceAndSignsInAgainNextStart)
{
    backend::Api api;
    // Signed up directly through the API, so the login below is the first thing a window does with
    // this account.
    const backend::Account account = backend::signUp(api);
    TempHome home;
    std::vector<std::unique_ptr<ManualScheduler>> clocks;
    const auto clock = [&clocks]() -> ManualScheduler& { return *clocks.emplace_back(std::make_unique<ManualScheduler>()); };
    const QString notice = QStringLiteral("No keychain is available: you stay signed in until Lumora closes, then sign in again.");
    {
        OnlineWindow w(clock(), liveBackend(), nullptr);
        std::optional<AccountResult> result;
        w.users().login(QString::fromStdString(account.email), QString::fromStdString(account.password),
                        [&](const AccountResult& r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->success) << "the session lives in memory";
        EXPECT_TRUE(w.users().state().isAuthenticated);
        // Exactly one notice is expected for the whole start; on a mismatch all toasts are
        // printed, joined by a bar.
        EXPECT_EQ(w.toasts.count(notice), 1) << w.toasts.join(QLatin1Char('|')).toStdString();
    }
    OnlineWindow w(clock(), liveBackend(), nullptr);
    EXPECT_FALSE(w.users().state().isAuthenticated) << "no session survived the restart";
}

TEST(AccountJourney, TheConfirmationLinkOfASignUpSignsInThroughTheCallback)
{
    // Needs a server of its own, because this setting makes a sign-up wait for its confirmation
    // and would change the result of the other tests.
    backend::DevserverProcess server(std::map<std::string, std::string>{{"LUMORA_DEVSERVER_REQUIRE_EMAIL_CONFIRMATION", "1"}});
    TempHome home;
    ManualScheduler scheduler;
    OnlineWindow w(scheduler, backendOnPort(server.port()), std::make_shared<MemorySecretStore>());
    const QString email = QString::fromStdString(backend::uniqueEmail());
    std::optional<AccountResult> registered;
    w.users().registerUser(email, QStringLiteral("confirm me"), {}, [&](const AccountResult& r) { registered = r; });
    ASSERT_TRUE(waitUntil([&] { return registered.has_value(); }));
    // The sign-up itself counts as a success here although it brings no session; the two are
    // checked apart.
    ASSERT_TRUE(registered->success) << registered->error.toStdString();
    EXPECT_FALSE(w.window->context().authClient().session()) << "no session until the address is confirmed";

    // The server prints the link, so its output takes the place of a mailbox.
    const auto line = server.waitForLine("[Devserver] Confirmation link for ");
    ASSERT_TRUE(line);
    backend::Api api("127.0.0.1", server.port(), backend::backend().key);
    // Cuts the host off the printed link, since the API object already knows the address: what is
    // left starts with /auth/v1/verify. If that text were absent, find would give npos and substr
    // would throw.
    const backend::Reply opened = api.sendWithoutKey("GET", line->substr(line->find("/auth/v1/verify")), "");
    // The link answers with a redirect, and its Location header carries the lumora address that
    // the program opens; the status is asserted before the header is read.
    ASSERT_EQ(opened.status, 303);
    const QUrl callback(QString::fromStdString(opened.headers.find("Location")->second));
    EXPECT_EQ(callback.scheme(), QStringLiteral("lumora"));

    w.window->openAuthCallback(callback);
    AuthCallbackView* view = w.window->authCallbackView();
    ASSERT_TRUE(view);
    // Read straight after opening, before events are processed, so the view is still waiting for
    // its outcome.
    EXPECT_EQ(view->title(), QStringLiteral("Confirming your email..."));
    ASSERT_TRUE(waitUntil([&] { return view->state() == AuthCallbackView::State::Success; }));
    EXPECT_EQ(view->title(), QStringLiteral("Email Confirmed!"));
    EXPECT_TRUE(w.toasts.contains(QStringLiteral("Email confirmed successfully! Welcome!")));
    EXPECT_TRUE(w.users().state().isAuthenticated);
    EXPECT_TRUE(w.window->context().authClient().session());
    // The success page stays up for this long before it leaves. Time is virtual, so it has to be
    // moved by hand; the wait after it covers the removal of the view.
    scheduler.advance(AuthCallbackView::kSuccessRedirectMs);
    EXPECT_TRUE(waitUntil([&] { return !w.window->authCallbackView(); })) << "the view goes to the editor";
}

// Follows a forgotten password from the request to a sign-in with the new one. The proof at the
// end is the server's, not the view's.
TEST(AccountJourney, ARecoveryLinkLeadsThroughTheCallbackToANewPasswordThatSignsIn)
{
    backend::DevserverProcess server(std::map<std::string, std::string>{});
    backend::Api api("127.0.0.1", server.port(), backend::backend().key);
    const backend::Account account = backend::signUp(api);
    TempHome home;
    ManualScheduler scheduler;
    OnlineWindow w(scheduler, backendOnPort(server.port()), std::make_shared<MemorySecretStore>());
    std::optional<AuthResult> sent;
    w.window->context().authClient().resetPasswordForEmail(QString::fromStdString(account.email), AccountSession::redirectAddress(),
                                                           [&](const AuthResult& r) { sent = r; });
    ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(sent->success);
    const auto line = server.waitForLine("[Devserver] Recovery link for ");
    ASSERT_TRUE(line);
    const backend::Reply opened = api.sendWithoutKey("GET", line->substr(line->find("/auth/v1/verify")), "");
    ASSERT_EQ(opened.status, 303);

    w.window->openAuthCallback(QUrl(QString::fromStdString(opened.headers.find("Location")->second)));
    AuthCallbackView* view = w.window->authCallbackView();
    ASSERT_TRUE(view);
    // The form appears once the link has been turned into a session, so the fields must not be
    // filled before this.
    ASSERT_TRUE(waitUntil([&] { return view->state() == AuthCallbackView::State::Recovery; }));
    EXPECT_TRUE(w.toasts.contains(QStringLiteral("Enter your new password to finish resetting it.")));
    // Each step breaks one rule: first two equal entries of seven characters, then eight
    // characters against a different confirmation. When both hold "eight888" the button is
    // enabled.
    view->newPassword()->setText(QStringLiteral("seven77"));
    view->confirmPassword()->setText(QStringLiteral("seven77"));
    EXPECT_FALSE(view->updateButton()->isEnabled()) << "seven characters are too few";
    view->newPassword()->setText(QStringLiteral("eight888"));
    view->confirmPassword()->setText(QStringLiteral("eight88"));
    EXPECT_FALSE(view->updateButton()->isEnabled()) << "the two must match";
    view->confirmPassword()->setText(QStringLiteral("eight888"));
    ASSERT_TRUE(view->updateButton()->isEnabled());
    view->updateButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.toasts.contains(QStringLiteral("Password updated successfully!")); }));
    scheduler.advance(AuthCallbackView::kPasswordRedirectMs);
    EXPECT_TRUE(waitUntil([&] { return !w.window->authCallbackView(); }));
    // Asks the server directly for a token with the new password; 200 shows that the change was
    // stored there and not just reported by the view.
    EXPECT_EQ(api.post("/auth/v1/token?grant_type=password", {{"email", account.email}, {"password", "eight888"}}).status, 200);
}

} // namespace
} // namespace lumora::test
