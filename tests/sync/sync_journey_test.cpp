/*
 * Runs the whole program window and a second device against one backend account, and checks that
 * the open editor shows what the other device wrote. Text travels from the window to the backend
 * by a full sync, to the other device, back to the backend with a new first line, and into the
 * window by another full sync. The journey is then repeated with a second window that shares the
 * first one's home folder and secret store, as after a restart.
 */
#include "live_backend.h"
#include "sync_device.h"

#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "app/ui/user_menu.h"
#include "backend_env.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "sync/sync_manager.h"
#include "sync/ui/auth_dialog.h"
#include "sync/user_store.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// The program with its window on virtual time, signed in to a backend account.
struct SignedInWindow {
    // Ends only when the user is loaded and no full sync is in progress, so a test starts from a
    // settled window whether or not a session was found.
    SignedInWindow(ManualScheduler& scheduler, std::shared_ptr<MemorySecretStore> secrets) : clock(scheduler)
    {
        AppContextOptions options{&scheduler, {}};
        options.backend = liveBackend();
        options.secrets = std::move(secrets);
        // Offers no keychain, which leaves the in-memory secret store passed by the test as the
        // place that carries a session from one window to the next.
        options.keychain = [] { return std::make_unique<UnavailableKeychain>(); };
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(std::move(options)));
        window->resize(1200, 800);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return !context().userStore().state().isLoadingUser; }));
        waitForSync();
        // Lets delayed work that falls within the next second of virtual time run before the test
        // looks at the window.
        scheduler.advance(1000);
    }
    // Goes through the menu action and the dialog's fields and button, then waits for the sync
    // that may follow the sign-in.
    void signIn(const backend::Account& account, ManualScheduler& scheduler)
    {
        window->findChild<UserMenu*>(QStringLiteral("userMenu"))->signInAction()->trigger();
        AuthDialog* dialog = window->authDialog();
        ASSERT_TRUE(dialog);
        dialog->signInEmail()->setText(QString::fromStdString(account.email));
        dialog->signInPassword()->setText(QString::fromStdString(account.password));
        dialog->signInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return context().userStore().state().isAuthenticated; }));
        waitForSync();
        scheduler.advance(1000);
    }
    void waitForSync()
    {
        EXPECT_TRUE(waitUntil([&] {
            clock.runDue(); // the steps in which a push is settled
            return !context().syncManager()->fullSyncInProgress();
        }));
    }
    // The callback writes to a local variable, so the function must not return normally before the
    // sync has reported.
    void fullSync()
    {
        bool done = false;
        context().syncManager()->runFullSync(context().userId(), [&](const FullSyncResult& r) {
            EXPECT_TRUE(r.success) << r.error.toStdString();
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    AppContext& context() { return window->context(); }
    QString editorText() { return window->editor()->toPlainText(); }

    // Only a reference: the scheduler has to outlive the window, which runs on it.
    ManualScheduler& clock;
    std::unique_ptr<MainWindow> window;
};

// The other device rewrites the script's first line.
void rewriteFirstLineOn(SyncDevice& device, const QString& scriptId, const QString& from, const QString& to)
{
    // Syncs first so that the edit is made on the window's latest text; without this the script
    // might not exist on the device at all.
    ASSERT_TRUE(device.fullSync().success);
    std::optional<Record> script = device.record(Collection::Scripts, scriptId);
    ASSERT_TRUE(script.has_value());
    QString content = device.content.contentOf(*script);
    // Guards the replacement below, which would silently change nothing if the text were absent.
    ASSERT_TRUE(content.contains(from)) << from.toStdString() << " in " << content.left(400).toStdString();
    (*script)["content"] = content.replace(from, to);
    // Later than the window's writes, whose clock moves by seconds only.
    device.harness.scheduler.advance(600'000);
    device.content.saveScript(*script);
    // Without this second sync the new line would stay on the device, and the window would have
    // nothing to pull.
    ASSERT_TRUE(device.fullSync().success);
}

TEST(SyncJourney, TheOpenScriptShowsTheTextAnotherDeviceWroteAfterEachPullAndAcrossARestart)
{
    // Lives for the whole test, so the second window opens the data the first one left.
    TempHome home;
    std::vector<std::unique_ptr<ManualScheduler>> clocks;
    // Gives each window a new clock. The vector owns the clocks through pointers, so the
    // references stay valid when it grows, and it outlives both windows.
    const auto clock = [&clocks]() -> ManualScheduler& { return *clocks.emplace_back(std::make_unique<ManualScheduler>()); };
    auto keychain = std::make_shared<MemorySecretStore>();
    backend::Api api;
    const backend::Account account = backend::signUp(api);
    SyncDevice other{liveBackend()};
    other.signIn(account);
    QString scriptId;
    {
        ManualScheduler& scheduler = clock();
        SignedInWindow w(scheduler, keychain);
        w.signIn(account, scheduler);
        ASSERT_TRUE(w.context().scriptStore().activeScriptId());
        // Kept outside the block, because the second window must open the same script.
        scriptId = *w.context().scriptStore().activeScriptId();
        // What the editor wrote since the sign-in reaches the backend before the other device looks.
        w.fullSync();
        // Everything up to the first line break, which is the text the other device will look for.
        const QString firstLine = w.editorText().section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(firstLine.isEmpty());

        rewriteFirstLineOn(other, scriptId, firstLine, QStringLiteral("INT. REMOTE OFFICE - NIGHT"));
        w.fullSync();
        // Gives the window's delayed work time to run before the editor is read.
        scheduler.advance(1000);
        EXPECT_EQ(w.context().scriptStore().activeScriptId(), scriptId);
        EXPECT_TRUE(w.editorText().startsWith(QStringLiteral("INT. REMOTE OFFICE - NIGHT"))) << w.editorText().left(80).toStdString();
    }
    {
        ManualScheduler& scheduler = clock();
        // There is no sign-in here: the session comes from the shared secret store.
        SignedInWindow w(scheduler, keychain);
        ASSERT_EQ(w.context().scriptStore().activeScriptId(), scriptId);
        // Checked before any explicit sync in this window, so the remote text must be there once
        // the program has started.
        EXPECT_TRUE(w.editorText().startsWith(QStringLiteral("INT. REMOTE OFFICE - NIGHT")));

        rewriteFirstLineOn(other, scriptId, QStringLiteral("INT. REMOTE OFFICE - NIGHT"), QStringLiteral("EXT. ROOF - DAWN"));
        w.fullSync();
        scheduler.advance(1000);
        EXPECT_TRUE(w.editorText().startsWith(QStringLiteral("EXT. ROOF - DAWN"))) << w.editorText().left(80).toStdString();
    }
}

} // namespace
} // namespace lumora::test
