/*
 * Checks how the state of the sync queue reaches the user, from the query up to the widgets. A
 * read turns the stored queue, the connection and the sync flag into one status; the poller
 * repeats that read while someone is signed in, raises toasts and feeds the indicator, the list
 * and the menu line. The fixtures use a real SQLite queue and a virtual clock, and tests change
 * the connection or the sync flag by setting plain fields. Such a change becomes visible only at
 * the next poll, so most steps are an arrangement followed by an advance of one poll interval.
 */
#include "live_backend.h"

#include "app/ui/user_menu.h"
#include "common/log.h"
#include "kit/notifier.h"
#include "kit/relative_time.h"
#include "kit/ui/theme.h"
#include "storage/local_db_fixture.h"
#include "storage/record.h"
#include "sync/sync_engine.h"
#include "sync/sync_status.h"
#include "sync/sync_status_poller.h"
#include "sync/ui/sync_indicator.h"
#include "sync/ui/sync_queue_list.h"
#include "sync/user_store.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// A queue on real SQLite, read the way the window reads it, with the connection state a test sets.
struct QueueFixture : LocalDbFixture {
    // Gathers both kinds of toast in one list in the order they come. The plain kind carries just
    // a text, which is stored as the title.
    QueueFixture()
    {
        QObject::connect(&notifier, &Notifier::detailedToast, [this](const Toast& t) { toasts.push_back(t); });
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind kind, const QString& text) {
            toasts.push_back(Toast{kind, text, {}, {}, {}});
        });
    }

    // Stores an item created `ageMs` ago.
    SyncQueueItem add(const QString& collection, const QString& documentId, SyncOperation operation, int retries = 0,
                      std::optional<QString> error = std::nullopt, qint64 ageMs = 0)
    {
        SyncQueueItem item;
        item.createdAt = scheduler.nowMs() - ageMs;
        // The virtual clock stands still between calls, so the same document could be added twice
        // at the same moment. The serial number keeps the ids apart.
        item.id = QStringLiteral("%1-%2-%3-%4").arg(collection, documentId).arg(item.createdAt).arg(++serial);
        item.collectionName = collection;
        item.documentId = documentId;
        item.operation = operation;
        item.retryCount = retries;
        item.error = std::move(error);
        // The 4,096 characters stand for a script's text, which the status and list reads are
        // expected to leave out. A delete has no text to send.
        if (operation != SyncOperation::Delete)
            item.data = Record{{"id", documentId}, {"content", std::string(4096, 'x')}};
        db->insert(Collection::SyncQueue, item.toRecord());
        return item;
    }
    // Takes the place of a queue run: only the stored count changes, and the poller has to notice
    // it by itself.
    void setRetries(const SyncQueueItem& item, int retries)
    {
        db->setFields(Collection::SyncQueue, item.id, Record{{"retryCount", retries}});
    }
    // Reads the database anew each time. A direct call does not count in reads, while a poll
    // through deps() does.
    SyncEngineStatus read() const { return readSyncStatus(*db, connection, syncing, false); }
    // The reader keeps a pointer to this fixture, so the fixture has to outlive the poller built
    // from it.
    SyncStatusPoller::Dependencies deps()
    {
        return {scheduler, notifier, [this] {
                    ++reads;
                    return read();
                }};
    }
    QStringList toastTitles() const
    {
        QStringList titles;
        for (const Toast& t : toasts)
            titles << t.title;
        return titles;
    }

    Notifier notifier;
    std::vector<Toast> toasts;
    // Used at the moment of each read, not when the poller is built, so a test can change both
    // fields between polls.
    ConnectionState connection = ConnectionState::Online;
    bool syncing = false;
    int reads = 0;
    int serial = 0;
};

// The rows run from the strongest condition to the weakest: guest, lost network, running sync,
// failed items, pending items, nothing.
TEST(SyncIndicatorStatus, IsDerivedInOrderOfPrecedence)
{
    struct Case {
        const char* name;
        bool signedIn;
        bool online;
        bool syncing;
        int pending;
        int failed;
        SyncIndicatorStatus expected;
        const char* text;
    };
    // Most rows also hold conditions of a lower rank, to show that these lose. The third has one
    // pending and one failed item and still reads as syncing.
    const Case cases[] = {
        {"guest, whatever the queue holds", false, true, true, 4, 2, SyncIndicatorStatus::Offline, "Offline"},
        {"network gone beats a run", true, false, true, 1, 1, SyncIndicatorStatus::Disconnected, "Offline"},
        {"a run beats failures", true, true, true, 1, 1, SyncIndicatorStatus::Syncing, "Syncing..."},
        {"two pending and one failed", true, true, false, 2, 1, SyncIndicatorStatus::Failed, "1 failed"},
        {"pending only", true, true, false, 3, 0, SyncIndicatorStatus::Pending, "3 pending"},
        {"nothing queued", true, true, false, 0, 0, SyncIndicatorStatus::Synced, "Synced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncViewStatus status;
        status.isOnline = c.online;
        status.isSyncing = c.syncing;
        status.pendingChanges = c.pending;
        status.failedChanges = c.failed;
        const SyncIndicatorStatus derived = syncIndicatorStatusFor(c.signedIn, status);
        EXPECT_EQ(derived, c.expected) << syncIndicatorStatusName(derived).toStdString();
        EXPECT_EQ(syncIndicatorText(derived, status), QString::fromLatin1(c.text));
    }
    // The menu's wording leaves out the count. A lost connection gets the same word there as in
    // the indicator.
    EXPECT_EQ(syncMenuStatusText(SyncIndicatorStatus::Disconnected), QStringLiteral("Offline"));
    EXPECT_EQ(syncMenuStatusText(SyncIndicatorStatus::Failed), QStringLiteral("failed"));
}

TEST(SyncStatusRead, CountsPendingAndReadsOnlyTheFailedItemsThroughTheIndex)
{
    QueueFixture f;
    // Items 0, 10, 20 and 30 get five retries and the other 36 get one. All of them carry an
    // error, so only the retry count can tell failed from pending.
    for (int i = 0; i < 40; ++i)
        f.add(Collection::Scripts, QStringLiteral("script-%1").arg(i), SyncOperation::Update, i % 10 == 0 ? 5 : 1, QStringLiteral("boom"));
    const SyncEngineStatus status = f.read();
    EXPECT_EQ(status.pending, 36);
    EXPECT_EQ(status.failed, 4);
    ASSERT_EQ(status.failedItems.size(), 4u);
    // Each of these items was stored with its data, so an empty field here means that the read
    // left it out.
    EXPECT_FALSE(status.failedItems[0].data) << "a failed item's text stays in the file";
    // A long queue must not be read row by row every two seconds.
    for (const Selector& selector : {Selector().lt("retryCount", MAX_RETRY_COUNT), Selector().gte("retryCount", MAX_RETRY_COUNT)})
        EXPECT_TRUE(f.db->queryPlan(Collection::SyncQueue, selector).join(' ').contains(QStringLiteral("INDEX")))
            << f.db->queryPlan(Collection::SyncQueue, selector).join('|').toStdString();
}

TEST(SyncStatusRead, TheListGetsTheTwentyFiveNewestItemsNewestFirstWithoutTheirData)
{
    QueueFixture f;
    // Scene 0 is 30 seconds old and each later one a second younger, down to scene 29 at one
    // second.
    for (int i = 0; i < 30; ++i)
        f.add(Collection::Scenes, QStringLiteral("scene-%1").arg(i), SyncOperation::Create, 0, std::nullopt, 30'000 - i * 1000);
    const std::vector<SyncQueueItem> items = readRecentQueueItems(*f.db);
    ASSERT_EQ(items.size(), 25u);
    EXPECT_EQ(items.front().documentId, QStringLiteral("scene-29"));
    // From scene 29 down, 25 items end at scene 5; scenes 0 to 4 are left out.
    EXPECT_EQ(items.back().documentId, QStringLiteral("scene-5"));
    EXPECT_FALSE(items.front().data);
    const QString plan = f.db->queryPlan(Collection::SyncQueue, {}, {{"createdAt", true}}).join(' ');
    // Only ties of the same moment are sorted apart, so the read stops after 25 rows of the index.
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX sync_queue_createdAt"))) << plan.toStdString();
    // SQLite words a sort of only the trailing terms differently, so this text would appear just
    // when the whole result had to be sorted.
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY"))) << plan.toStdString();
}

// The read counter tells the whole story: 1 at sign-in, 2 after one interval, 5 after three more,
// 6 after the offline poll, and still 6 long after signing out.
TEST(SyncStatusPolling, PollsAtOnceAndEveryTwoSecondsOnlyWhileSignedIn)
{
    QueueFixture f;
    SyncStatusPoller poller(f.deps());
    f.scheduler.advance(10'000);
    EXPECT_EQ(f.reads, 0) << "the guest is never polled";
    EXPECT_FALSE(poller.isPolling());
    // Not even an idle timer may be scheduled for a guest.
    EXPECT_EQ(f.scheduler.pendingCount(), 0);

    poller.setSignedIn(true);
    EXPECT_EQ(f.reads, 1) << "at once";
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Synced);
    f.add(Collection::Projects, QStringLiteral("project-1"), SyncOperation::Update);
    // The item was added after the first read, so 1 ms before the next one it is still unseen.
    f.scheduler.advance(SYNC_STATUS_POLL_MS - 1);
    EXPECT_EQ(f.reads, 1);
    EXPECT_EQ(poller.status().pendingChanges, 0);
    f.scheduler.advance(1);
    EXPECT_EQ(f.reads, 2);
    EXPECT_EQ(poller.status().pendingChanges, 1);
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Pending);
    f.scheduler.advance(3 * SYNC_STATUS_POLL_MS);
    EXPECT_EQ(f.reads, 5);

    f.connection = ConnectionState::Offline;
    // A lost connection is picked up by the ordinary poll; no network event is needed for it.
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Disconnected);

    poller.setSignedIn(false);
    EXPECT_FALSE(poller.isPolling());
    EXPECT_EQ(f.scheduler.pendingCount(), 0) << "no timer is left behind";
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Offline);
    // One item is still queued, yet the count returns to zero: signing out resets the status
    // instead of keeping the last one read.
    EXPECT_EQ(poller.status().pendingChanges, 0) << "the guest sees the initial status";
    f.scheduler.advance(10'000);
    EXPECT_EQ(f.reads, 6);
}

TEST(SyncStatusPolling, TheMonitorsFirstSilenceDoesNotReadAsOffline)
{
    QueueFixture f;
    // Before the first word about the connection it is taken to be up, so a start does not flash
    // an offline state.
    f.connection = ConnectionState::Unknown;
    SyncStatusPoller poller(f.deps());
    poller.setSignedIn(true);
    EXPECT_TRUE(poller.status().isOnline);
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Synced);
}

// The poller sees only retry counts. An item is announced when a poll first finds it at the limit,
// and becomes eligible again once a poll has found it below.
TEST(SyncStatusPolling, AFailedItemIsAnnouncedOnceAndAgainOnlyAfterItFailsAnew)
{
    QueueFixture f;
    SyncStatusPoller poller(f.deps());
    poller.setSignedIn(true);
    // Four failures are one short of the limit, so this item is still pending at the first poll.
    const SyncQueueItem scene = f.add(Collection::Scenes, QStringLiteral("scene-1"), SyncOperation::Update, 4, QStringLiteral("fk_error"));
    // Has no error text, which brings out the general description checked below.
    f.add(Collection::Notes, QStringLiteral("note-1"), SyncOperation::Delete, 5);
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    ASSERT_EQ(f.toasts.size(), 1u) << "four failures are not yet a failed item";
    EXPECT_EQ(f.toasts[0].kind, ToastKind::Error);
    EXPECT_EQ(f.toasts[0].title, QStringLiteral("Sync failed: notes"));
    EXPECT_EQ(f.toasts[0].description, QStringLiteral("Failed to sync after multiple attempts")) << "no error of its own";
    EXPECT_EQ(f.toasts[0].durationMs, SYNC_FAILED_TOAST_MS);

    // The fifth failure; the note, already announced, must not be repeated along with it.
    f.setRetries(scene, 5);
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    ASSERT_EQ(f.toasts.size(), 2u);
    EXPECT_EQ(f.toasts[1].title, QStringLiteral("Sync failed: scenes"));
    EXPECT_EQ(f.toasts[1].description, QStringLiteral("fk_error"));
    EXPECT_EQ(poller.status().failedChanges, 2);
    // The status holds a general sentence for any number of failed items; the single reasons
    // appear in the toasts.
    EXPECT_EQ(poller.status().lastError, QStringLiteral("Some changes failed to sync"));

    f.scheduler.advance(5 * SYNC_STATUS_POLL_MS);
    EXPECT_EQ(f.toasts.size(), 2u) << "not on every poll";

    // The next queue run starts the item over; its fifth failure after that is news again.
    f.setRetries(scene, 0);
    // This poll is essential: it has to see the item below the limit. Going from 5 to 0 and back
    // to 5 between two polls would look like no change at all.
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    EXPECT_EQ(f.toasts.size(), 2u);
    f.setRetries(scene, 5);
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    // The scene is announced a second time, while the note, which stayed at its limit throughout,
    // is not.
    EXPECT_EQ(f.toastTitles(), (QStringList{"Sync failed: notes", "Sync failed: scenes", "Sync failed: scenes"}));
}

TEST(SyncStatusPolling, TheNetworkGoingAndComingIsSaidWhileSignedIn)
{
    QueueFixture f;
    SyncStatusPoller poller(f.deps());
    // Network events reach the poller for a guest too, and it has to ignore them.
    poller.networkOffline();
    poller.networkOnline();
    EXPECT_TRUE(f.toasts.empty()) << "nothing for the guest";

    poller.setSignedIn(true);
    f.connection = ConnectionState::Offline;
    poller.networkOffline();
    EXPECT_FALSE(poller.status().isOnline);
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Disconnected);
    // Set before the event, because the event causes a poll at once. With the old value that poll
    // would report the connection as still lost.
    f.connection = ConnectionState::Online;
    const int reads = f.reads;
    poller.networkOnline();
    // The clock has not moved, so the extra read can only come from the event.
    EXPECT_EQ(f.reads, reads + 1) << "an immediate poll";
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Synced);
    ASSERT_EQ(f.toasts.size(), 2u);
    EXPECT_EQ(f.toasts[0].kind, ToastKind::Warning);
    EXPECT_EQ(f.toasts[0].title, QStringLiteral("You're offline"));
    EXPECT_EQ(f.toasts[1].kind, ToastKind::Success);
    EXPECT_EQ(f.toasts[1].title, QStringLiteral("Connection restored"));
}

// The reader's exception must not get out of the poller, neither into the caller at sign-in nor so
// as to end the timer.
TEST(SyncStatusPolling, AFailingReadIsLoggedAndPollingGoesOn)
{
    QueueFixture f;
    bool fail = true;
    SyncStatusPoller poller({f.scheduler, f.notifier, [&]() -> SyncEngineStatus {
                                 if (fail)
                                     throw std::runtime_error("disk gone");
                                 return f.read();
                             }});
    LogCapture log;
    // The first poll runs inside this call and throws, so the log line is there as soon as it
    // returns.
    poller.setSignedIn(true);
    EXPECT_TRUE(log.contains(QStringLiteral("[useSyncStatus] Error checking sync status: disk gone")));
    fail = false;
    f.add(Collection::Scripts, QStringLiteral("script-1"), SyncOperation::Create);
    // The timer is still running after the failed poll, and the next read brings the status up to
    // date.
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    EXPECT_EQ(poller.indicatorStatus(), SyncIndicatorStatus::Pending);
}

// The indicator and its list, on the same real queue.
struct IndicatorFixture : QueueFixture {
    // The poller is built before the indicator, which takes a reference to it. The three callbacks
    // read the fixture's fields when called, so a test can switch them at any time.
    IndicatorFixture()
        : poller(deps()),
          indicator({poller, scheduler, scheduler, [this] { return load(); }, [this] { ++signIns; }, [this] { return enabled; }})
    {
    }
    // An empty optional means that the read failed, while an empty vector means that nothing is
    // queued. The list shows a different note for each.
    std::optional<std::vector<SyncQueueItem>> load()
    {
        if (loadFails)
            return std::nullopt;
        return readRecentQueueItems(*db);
    }
    // For use while signed in: a guest's click asks for a sign-in and leaves the list closed.
    SyncQueueList* openList()
    {
        indicator.click();
        scheduler.runDue();
        return indicator.queueList();
    }

    // Has to stand before the indicator, since members are built in the order of their
    // declaration.
    SyncStatusPoller poller;
    SyncIndicator indicator;
    int signIns = 0;
    bool enabled = true;
    bool loadFails = false;
};

// All cases share one fixture and nothing is undone between them, so their order matters. Each
// adds a condition that outranks those already there: the failed scene joins two pending projects,
// the run starts over the failure, and the connection goes during the run.
TEST(SyncIndicatorView, ShowsEachStatusWithItsLabelIconColourAndTooltip)
{
    IndicatorFixture f;
    const ThemeTokens& t = Theme::instance().tokens();
    struct Case {
        const char* name;
        // Changes the shared fixture; the result shows after the advance in the loop.
        std::function<void(IndicatorFixture&)> arrange;
        SyncIndicatorStatus status;
        const char* text;
        const char* tooltip;
        QColor colour;
    };
    const Case cases[] = {
        {"guest", [](IndicatorFixture&) {}, SyncIndicatorStatus::Offline, "Offline", "Offline", t.mutedText},
        {"synced", [](IndicatorFixture& x) { x.poller.setSignedIn(true); }, SyncIndicatorStatus::Synced, "Synced", "Synced", t.mutedText},
        {"pending",
         [](IndicatorFixture& x) {
             x.add(Collection::Projects, QStringLiteral("project-1"), SyncOperation::Update);
             x.add(Collection::Projects, QStringLiteral("project-2"), SyncOperation::Update);
         },
         SyncIndicatorStatus::Pending, "2 pending", "pending", t.mutedText},
        {"failed",
         [](IndicatorFixture& x) { x.add(Collection::Scenes, QStringLiteral("scene-1"), SyncOperation::Create, 5, QStringLiteral("boom")); },
         SyncIndicatorStatus::Failed, "1 failed", "failed", t.destructive},
        {"syncing", [](IndicatorFixture& x) { x.syncing = true; }, SyncIndicatorStatus::Syncing, "Syncing...", "Syncing...", t.mutedText},
        {"disconnected", [](IndicatorFixture& x) { x.connection = ConnectionState::Offline; }, SyncIndicatorStatus::Disconnected,
         "Offline", "Offline", t.mutedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(f);
        // Moves on by one poll, which makes the arrangement visible. In the first case nobody is
        // signed in and the advance changes nothing.
        f.scheduler.advance(SYNC_STATUS_POLL_MS);
        EXPECT_EQ(f.indicator.status(), c.status);
        EXPECT_EQ(f.indicator.property("syncStatus").toString(), syncIndicatorStatusName(c.status));
        // Only these two states have a number to tell; the others are shown by their icon alone.
        const bool counted = c.status == SyncIndicatorStatus::Failed || c.status == SyncIndicatorStatus::Pending;
        EXPECT_EQ(f.indicator.accessibleName(), QString::fromLatin1(c.text));
        // The full text is empty for states without a count, while the accessible name above
        // carries the words in every state.
        EXPECT_EQ(f.indicator.fullText(), counted ? QString::fromLatin1(c.text) : QString()) << "the icon says the rest";
        EXPECT_EQ(f.indicator.toolTip(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(SyncIndicator::colourFor(c.status), c.colour);
        // The style sheet is searched for the colour in its form with alpha, so both sides must
        // use the same notation.
        EXPECT_TRUE(f.indicator.styleSheet().contains(c.colour.name(QColor::HexArgb)));
        EXPECT_FALSE(f.indicator.icon().isNull());
        EXPECT_EQ(f.indicator.toolButtonStyle(), counted ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly)
            << "the words only where a count is to be told";
    }
}

TEST(SyncIndicatorView, InANarrowHeaderTheCountStandsAlone)
{
    IndicatorFixture f;
    f.poller.setSignedIn(true);
    // A count of two digits, to show that the narrow form keeps the whole number.
    for (int i = 0; i < 12; ++i)
        f.add(Collection::Scenes, QStringLiteral("scene-%1").arg(i), SyncOperation::Update, 5, QStringLiteral("boom"));
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    ASSERT_EQ(f.indicator.fullText(), QStringLiteral("12 failed"));
    // Qt holds back resize events while a widget is hidden. Once shown, the widget gets them at
    // once, and the text can be checked straight after a resize.
    f.indicator.show();
    f.indicator.resize(f.indicator.sizeHint());
    EXPECT_EQ(f.indicator.text(), QStringLiteral("12 failed"));
    // At its smallest width the button drops the word and keeps the number: "12 failed" becomes
    // "12".
    f.indicator.resize(f.indicator.minimumSizeHint());
    EXPECT_EQ(f.indicator.text(), QStringLiteral("12"));
    EXPECT_LT(f.indicator.minimumSizeHint().width(), f.indicator.sizeHint().width());
    EXPECT_EQ(f.indicator.accessibleName(), QStringLiteral("12 failed")) << "a screen reader still hears the words";
    // The short form must not stick: given its width back, the button shows the words again.
    f.indicator.resize(f.indicator.sizeHint());
    EXPECT_EQ(f.indicator.text(), QStringLiteral("12 failed"));
}

TEST(SyncIndicatorView, TheGuestIsAskedToSignInAndAnAccountGetsTheList)
{
    IndicatorFixture f;
    // For a guest the click calls the sign-in callback and opens nothing.
    f.indicator.click();
    EXPECT_EQ(f.signIns, 1);
    EXPECT_EQ(f.indicator.queueList()->state(), SyncQueueList::State::Closed) << "no list for the guest";

    f.poller.setSignedIn(true);
    // A record the backend refused as older than its copy has left the queue: it waits for the next
    // pull, and the list has nothing to show for it.
    Record conflicted = scriptRecord(QStringLiteral("script-conflicted"));
    // Inserted straight into the scripts, so no queue item goes with it. The list reads the queue
    // alone and therefore reports that everything is in sync.
    conflicted["syncStatus"] = "conflict";
    f.db->insert(Collection::Scripts, conflicted);
    SyncQueueList* list = f.openList();
    // Still one from the guest's click: an account's click does not ask for a sign-in.
    EXPECT_EQ(f.signIns, 1);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->state(), SyncQueueList::State::Empty);
    EXPECT_EQ(list->noteLabel()->text(), QStringLiteral("Everything's in sync"));
    EXPECT_FALSE(list->offlineLabel()->isVisible());
    list->hide();

    // While it is not yet known whether someone is signed in, the indicator stays out of sight
    // instead of showing a guest's state.
    f.indicator.setUserLoading(true);
    EXPECT_TRUE(f.indicator.isHidden());
    f.indicator.setUserLoading(false);
    EXPECT_FALSE(f.indicator.isHidden());
}

TEST(SyncQueueListView, ShowsTheNewestItemsWithTheirOperationTimeErrorAndRetries)
{
    IndicatorFixture f;
    f.poller.setSignedIn(true);
    // Each character is 1 ms older than the one before it, all about an hour old, so character-0
    // is the newest of them. With the project and the scene below that makes 29 items, four more
    // than the list takes.
    for (int i = 0; i < 27; ++i)
        f.add(Collection::Characters, QStringLiteral("character-%1").arg(i), SyncOperation::Update, 0, std::nullopt, 3'600'000 + i);
    f.add(Collection::Projects, QStringLiteral("project-new"), SyncOperation::Create, 0, std::nullopt, 5 * 60'000);
    f.add(Collection::Scenes, QStringLiteral("scene-gone"), SyncOperation::Delete, 2, QStringLiteral("permanent_error: no such row"), 60'000);
    f.scheduler.advance(SYNC_STATUS_POLL_MS);

    SyncQueueList* list = f.indicator.queueList();
    // Calls the list directly instead of clicking, to look at it before the scheduler has run the
    // read.
    list->reload(false);
    EXPECT_EQ(list->state(), SyncQueueList::State::Loading);
    EXPECT_EQ(list->noteLabel()->text(), QStringLiteral("Loading..."));
    f.scheduler.runDue();
    ASSERT_EQ(list->state(), SyncQueueList::State::Items);
    ASSERT_EQ(list->rows().size(), 25);
    const auto* scroll = list->findChild<QScrollArea*>();
    // The rows need more room than the limit, so the scroll area stops at its greatest height.
    EXPECT_EQ(scroll->height(), SyncQueueList::kMaxListHeight) << "25 rows scroll past 500 points";
    EXPECT_EQ(list->width(), SyncQueueList::kWidth);

    const ThemeTokens& t = Theme::instance().tokens();
    // Gives null for a label that the row does not have, which the cases below use for lines left
    // out.
    const auto child = [](QFrame* row, const char* name) { return row->findChild<QLabel*>(QString::fromLatin1(name)); };
    struct Case {
        int row;
        const char* operation;
        const char* table;
        QColor colour;
        const char* id;
        const char* error;   // null: no error line
        const char* retries; // null: no retries line
    };
    // Newest first: the scene is one minute old, the project five, character-0 an hour. Only the
    // scene has an error and retries, so the other two rows lack both lines.
    const Case cases[] = {
        {0, "delete", "scenes", t.destructive, "ID: scene-gone", "Error: permanent_error: no such row", "Retries: 2"},
        {1, "create", "projects", t.success, "ID: project-new", nullptr, nullptr},
        {2, "update", "characters", t.accent, "ID: character-0", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        QFrame* row = list->rows().at(c.row);
        EXPECT_EQ(child(row, "queueOperation")->text(), QString::fromLatin1(c.operation));
        EXPECT_TRUE(child(row, "queueOperation")->styleSheet().contains(c.colour.name(QColor::HexArgb)));
        EXPECT_EQ(child(row, "queueTable")->text(), QString::fromLatin1(c.table));
        EXPECT_EQ(child(row, "queueDocumentId")->text(), QString::fromLatin1(c.id));
        EXPECT_EQ(child(row, "queueDocumentId")->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QLabel* error = child(row, "queueError");
        // An absent label and a null in the table both become an empty string, so one comparison
        // covers a shown line and one left out.
        EXPECT_EQ(error ? error->text() : QString(), c.error ? QString::fromUtf8(c.error) : QString());
        if (error) {
            EXPECT_TRUE(error->styleSheet().contains(t.destructive.name(QColor::HexArgb)));
        }
        QLabel* retries = child(row, "queueRetries");
        EXPECT_EQ(retries ? retries->text() : QString(), c.retries ? QString::fromLatin1(c.retries) : QString());
    }
    // The clock has moved one poll interval since the item was added, so it is slightly older than
    // the minute used here; the wording is coarse enough to be the same.
    EXPECT_EQ(child(list->rows().at(0), "queueTime")->text(), timeAgoInWords(f.scheduler.nowMs() - 60'000, f.scheduler.nowMs()));
    // A minute and an hour have to read differently, which shows that each row uses its own time.
    EXPECT_NE(child(list->rows().at(0), "queueTime")->text(), child(list->rows().at(2), "queueTime")->text());
}

TEST(SyncQueueListView, SaysWhenItIsOfflineDisabledOrCannotRead)
{
    IndicatorFixture f;
    f.poller.setSignedIn(true);
    f.add(Collection::Notes, QStringLiteral("note-1"), SyncOperation::Update);
    f.connection = ConnectionState::Offline;
    // The list learns that the device is offline from the poller's status, so a poll has to come
    // before it is opened.
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    SyncQueueList* list = f.openList();
    EXPECT_EQ(list->state(), SyncQueueList::State::Items) << "what waits is still shown";
    EXPECT_TRUE(list->offlineLabel()->isVisible());
    EXPECT_EQ(list->offlineLabel()->text(), QStringLiteral("Offline"));
    list->hide();

    f.connection = ConnectionState::Online;
    // Brings the indicator back online first, so that the failing read is the only thing wrong
    // when the list opens.
    f.scheduler.advance(SYNC_STATUS_POLL_MS);
    f.loadFails = true;
    LogCapture log;
    list = f.openList();
    EXPECT_EQ(list->state(), SyncQueueList::State::LoadFailed);
    EXPECT_EQ(list->noteLabel()->text(), QStringLiteral("The sync queue could not be read"));
    // The item shown at the last opening must be gone, or old rows would stand beside the failure
    // note.
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to load sync queue items:")));
    list->hide();

    // The loader is still set to fail. That the list reads as disabled shows that this is asked
    // before any read.
    f.enabled = false;
    list = f.openList();
    EXPECT_EQ(list->state(), SyncQueueList::State::Disabled);
    EXPECT_EQ(list->noteLabel()->text(), QStringLiteral("Sync is not set up in this build"));
    list->hide();
}

TEST(SyncStatusMenuLine, TheSignedInUserSeesTheStateUnderTheirAddress)
{
    SilentServer silent;
    AccountHarness h(silent.settings());
    UserStore users(h.session);
    // The false marks the user as not authenticated, which is the guest's state.
    users.setCurrentUser(h.session.guest(), false);
    QueueFixture f;
    SyncStatusPoller poller(f.deps());
    // The menu gets a pointer to the poller and is declared after it, so it is destroyed first.
    UserMenu menu(h.settings, UserMenu::Account{users, f.notifier, {}, &poller});
    EXPECT_TRUE(menu.syncStatusLine()->isHidden()) << "the guest has nothing to sync";

    users.setCurrentUser(AppUser{QStringLiteral("3f0b6a52-0000-4000-8000-000000000001"), QStringLiteral("ada@example.com"),
                                 QStringLiteral("Ada Lovelace"), {}, {}, {}},
                         true);
    // The user store and the poller are told of the sign-in separately; nothing in this test
    // passes it from one to the other.
    poller.setSignedIn(true);
    EXPECT_FALSE(menu.syncStatusLine()->isHidden());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* text;
    };
    // The cases build on one another as the indicator's do: each adds something that outranks the
    // state before it, and nothing is taken back.
    const Case cases[] = {
        {"synced", [] {}, "Synced"},
        {"pending", [&] { f.add(Collection::Projects, QStringLiteral("project-1"), SyncOperation::Update); }, "pending"},
        {"failed", [&] { f.add(Collection::Notes, QStringLiteral("note-1"), SyncOperation::Delete, 5); }, "failed"},
        {"syncing", [&] { f.syncing = true; }, "Syncing..."},
        {"disconnected", [&] { f.connection = ConnectionState::Offline; }, "Offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        f.scheduler.advance(SYNC_STATUS_POLL_MS);
        // The line follows the poller while the menu stays closed, and it names the state without
        // a count: "pending", not "1 pending".
        EXPECT_EQ(menu.syncStatusText()->text(), QString::fromLatin1(c.text));
    }
}

} // namespace
} // namespace lumora::test
