/*
 * Starts the whole program twice over the same home directory and keychain and follows one queue
 * item that the backend keeps refusing. The item is planted in the database before the first
 * start, one failure short of the limit, so the start's own push turns it into a failed item. The
 * test then checks toast, sidebar, menu and list, and after a restart checks them against the
 * item's new round of attempts. The session in the keychain has to be written before a window is
 * built, because the program signs itself in from it.
 */
#include "live_backend.h"

#include "app/app_context.h"
#include "app/ui/app_frame.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/main_window.h"
#include "app/ui/user_menu.h"
#include "backend_env.h"
#include "storage/database.h"
#include "storage/record.h"
#include "sync/auth_client.h"
#include "sync/sync_manager.h"
#include "sync/sync_status_poller.h"
#include "sync/ui/sync_indicator.h"
#include "sync/ui/sync_queue_list.h"
#include "sync/user_store.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// One start of the program, signed in to the development backend, on virtual time that only the test
// moves: the status is polled when the test says so.
struct SignedInWindow {
    // Returns only when the user is loaded and the start's sync is over, so a test begins with the
    // planted item already pushed.
    SignedInWindow(ManualScheduler& clock, std::shared_ptr<MemorySecretStore> keychain) : scheduler(clock)
    {
        AppContextOptions options{&scheduler, {}};
        options.backend = liveBackend();
        options.secrets = std::move(keychain);
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(std::move(options)));
        window->resize(1200, 800);
        window->show();
        Notifier& notifier = window->context().notifier();
        // Connected before the first wait, so that toasts raised while the user loads are
        // collected too. The lambda holds this object's address, so the object must not be moved.
        QObject::connect(&notifier, &Notifier::detailedToast, [this](const Toast& t) { toasts.push_back(t); });
        EXPECT_TRUE(waitUntil([&] { return !users().state().isLoadingUser; }));
        EXPECT_TRUE(users().state().isAuthenticated);
        // No sync manager counts as finished. Otherwise the scheduler has to be run in each round,
        // because virtual time does not move by itself.
        EXPECT_TRUE(waitUntil([&] {
            scheduler.runDue(); // the steps in which a push is settled
            SyncManager* sync = window->context().syncManager();
            return !sync || !sync->fullSyncInProgress();
        }));
    }
    UserStore& users() { return window->context().userStore(); }
    SyncIndicator* indicator() { return window->findChild<SyncIndicator*>(QStringLiteral("syncIndicator")); }
    UserMenu* menu() { return window->findChild<UserMenu*>(QStringLiteral("userMenu")); }
    // Counts by title, so that other toasts of the start do not disturb the result.
    int failureToasts() const
    {
        return int(std::count_if(toasts.begin(), toasts.end(),
                                 [](const Toast& t) { return t.title == QStringLiteral("Sync failed: scenes"); }));
    }
    // The click only schedules the read of the queue; without runDue the list would still be
    // loading.
    SyncQueueList* openQueueList()
    {
        indicator()->click();
        scheduler.runDue();
        return indicator()->queueList();
    }

    // Borrowed from the test, which must keep the clock alive for as long as the window.
    ManualScheduler& scheduler;
    std::unique_ptr<MainWindow> window;
    std::vector<Toast> toasts;
};

// A row has no label for a line it does not show, so an absent label reads as empty text.
QString rowText(QFrame* row, const char* name)
{
    const auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

TEST(SyncStatusJourney, AFailedItemIsAnnouncedOnceShownInTheSidebarAndStillListedAfterARestart)
{
    backend::Api api;
    const backend::Account account = backend::signUp(api);
    TempHome home;
    // The clocks are held by pointer, so the references handed out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<ManualScheduler>> clocks;
    // Every call makes a new clock, so the database and each window get one of their own.
    const auto clock = [&clocks]() -> ManualScheduler& { return *clocks.emplace_back(std::make_unique<ManualScheduler>()); };
    // Shared by both starts, which is what keeps the user signed in across the restart.
    auto keychain = std::make_shared<MemorySecretStore>();
    // Stored under the key that belongs to this backend's address, with an expiry one hour ahead
    // of a fresh virtual clock.
    keychain->write(AuthClient::sessionKeyFor(liveBackend().url),
                    AuthClient::storedForm(AuthSession{QString::fromStdString(account.accessToken),
                                                       QString::fromStdString(account.refreshToken),
                                                       clock().nowMs() + 3'600'000,
                                                       {{"id", account.userId}, {"email", account.email}}}),
                    nullptr);
    // A scene of a script the backend has never seen, pushed four times in vain already: the next
    // refusal makes it a failed item.
    const QString sceneId = QString::fromStdString(backend::uniqueId("scene"));
    {
        // Open only within this block, so the file is released before the window opens it.
        const std::shared_ptr<Database> db = Database::open(Database::defaultPath(), clock());
        SyncQueueItem item;
        // The clock made last is the one just handed to the database; the item is a minute old by
        // it.
        item.createdAt = clocks.back()->nowMs() - 60'000;
        item.id = QStringLiteral("scenes-%1-%2-abcde").arg(sceneId).arg(item.createdAt);
        item.collectionName = Collection::Scenes;
        item.documentId = sceneId;
        item.operation = SyncOperation::Update;
        item.data = Record{{"id", sceneId}, {"number", 1}, {"title", "INT. NOWHERE - DAY"}, {"documentOrder", 0},
                           {"scriptId", "script-never-pushed"}, {"syncStatus", "pending"}, {"localModifiedAt", 1}};
        // The limit is 5, so the item starts at 4 and the refusal during the first start brings it
        // to 5.
        item.retryCount = MAX_RETRY_COUNT - 1;
        item.error = QStringLiteral("script_id script-never-pushed does not exist");
        db->insert(Collection::SyncQueue, item.toRecord());
    }

    {
        SignedInWindow w(clock(), keychain);
        SyncIndicator* indicator = w.indicator();
        ASSERT_TRUE(indicator);
        EXPECT_TRUE(indicator->isVisibleTo(w.window.get()));
        // The item has already failed, but the indicator learns of it from a poll.
        w.scheduler.advance(SYNC_STATUS_POLL_MS);
        EXPECT_EQ(indicator->status(), SyncIndicatorStatus::Failed);
        EXPECT_EQ(indicator->fullText(), QStringLiteral("1 failed"));
        // Has to stop the test on failure, since the toast found below is read without a further
        // check.
        ASSERT_EQ(w.failureToasts(), 1);
        const auto toast = std::find_if(w.toasts.begin(), w.toasts.end(),
                                        [](const Toast& t) { return t.title == QStringLiteral("Sync failed: scenes"); });
        EXPECT_EQ(toast->kind, ToastKind::Error);
        EXPECT_TRUE(toast->description.contains(QStringLiteral("does not exist"))) << toast->description.toStdString();
        // The menu names the state without the count that the indicator shows.
        EXPECT_EQ(w.menu()->syncStatusText()->text(), QStringLiteral("failed"));
        EXPECT_FALSE(w.menu()->syncStatusLine()->isHidden());

        SyncQueueList* list = w.openQueueList();
        ASSERT_EQ(list->state(), SyncQueueList::State::Items);
        ASSERT_EQ(list->rows().size(), 1);
        EXPECT_EQ(rowText(list->rows()[0], "queueDocumentId"), QStringLiteral("ID: ") + sceneId);
        EXPECT_EQ(rowText(list->rows()[0], "queueRetries"), QStringLiteral("Retries: 5"));
        list->hide();

        w.scheduler.advance(2 * SYNC_STATUS_POLL_MS);
        EXPECT_EQ(w.failureToasts(), 1) << "announced once, not on every poll";
    }

    // The first window is gone by now. The new one shares only what was stored: the queue in the
    // home directory and the session in the keychain.
    SignedInWindow w(clock(), keychain);
    w.scheduler.advance(SYNC_STATUS_POLL_MS);
    // The start's queue run gave the item a fresh round of attempts; the backend refused it once more.
    SyncQueueList* list = w.openQueueList();
    ASSERT_EQ(list->state(), SyncQueueList::State::Items);
    ASSERT_EQ(list->rows().size(), 1);
    QFrame* row = list->rows()[0];
    EXPECT_EQ(rowText(row, "queueOperation"), QStringLiteral("update"));
    EXPECT_EQ(rowText(row, "queueTable"), QStringLiteral("scenes"));
    EXPECT_EQ(rowText(row, "queueDocumentId"), QStringLiteral("ID: ") + sceneId);
    EXPECT_TRUE(rowText(row, "queueError").startsWith(QStringLiteral("Error: script_id script-never-pushed does not exist")));
    // The item was stored with 5 attempts. The start's run reset it and pushed it, and one new
    // refusal makes 1, so it counts as pending again and not as failed.
    EXPECT_EQ(rowText(row, "queueRetries"), QStringLiteral("Retries: 1"));
    EXPECT_EQ(w.indicator()->status(), SyncIndicatorStatus::Pending);
    EXPECT_EQ(w.indicator()->fullText(), QStringLiteral("1 pending"));
    list->hide();
    // A new window knows nothing of what the last one said: the item that was failed at the start is
    // announced once more, and then not again while it waits for its next attempts.
    EXPECT_EQ(w.failureToasts(), 1);
    w.scheduler.advance(2 * SYNC_STATUS_POLL_MS);
    EXPECT_EQ(w.failureToasts(), 1);
}

} // namespace
} // namespace lumora::test
