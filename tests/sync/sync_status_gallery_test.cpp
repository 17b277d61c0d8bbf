// Run with --gtest_also_run_disabled_tests --gtest_filter='SyncStatusGallery.*'; the PNGs go to
// /tmp/lumora-sync-gallery for looking at by eye in both themes.
#include "live_backend.h"

#include "app/app_context.h"
#include "app/ui/app_frame.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/main_window.h"
#include "app/ui/user_menu.h"
#include "kit/notifier.h"
#include "kit/ui/theme.h"
#include "storage/local_db_fixture.h"
#include "sync/sync_status.h"
#include "sync/sync_status_poller.h"
#include "sync/ui/sync_indicator.h"
#include "sync/ui/sync_queue_list.h"
#include "sync/user_store.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLayout>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// Saves a picture of the widget as it stands, under a name that carries state and theme. A later
// run overwrites the files of an earlier one.
void shoot(QWidget& widget, const QString& name)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/lumora-sync-gallery");
    QDir().mkpath(dir);
    // No event loop runs here: the layout learns of a changed size hint only when told.
    if (widget.layout())
        widget.layout()->activate();
    // The first picture is thrown away. Grabbing a widget also carries out its pending resizes and
    // layout, so the second picture shows the settled state.
    widget.grab();
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Puts an item straight into the stored queue, without a record or an engine behind it. The views
// show only what they read from there, so that is enough.
void queue(LocalDbFixture& f, const QString& collection, const QString& id, SyncOperation op, int retries,
           std::optional<QString> error, qint64 ageMs)
{
    SyncQueueItem item;
    // Ages are counted back from the virtual clock: 5 * 60'000 makes an item five minutes old.
    item.createdAt = f.scheduler.nowMs() - ageMs;
    item.id = QStringLiteral("%1-%2-%3").arg(collection, id).arg(item.createdAt);
    item.collectionName = collection;
    item.documentId = id;
    item.operation = op;
    item.retryCount = retries;
    item.error = std::move(error);
    f.db->insert(Collection::SyncQueue, item.toRecord());
}

// The DISABLED_ prefix keeps GoogleTest from running this unless asked to. It checks nothing and
// only leaves pictures behind.
TEST(SyncStatusGallery, DISABLED_WritesScreenshots)
{
    // Each theme gets its own database, poller and widgets, so the second round starts from an
    // empty queue again.
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        const QString theme = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        LocalDbFixture f;
        Notifier notifier;
        // The poller's reader captures both variables by reference. A change to them shows only
        // after the next poll, hence the pollNow calls below.
        ConnectionState connection = ConnectionState::Online;
        bool syncing = false;
        SyncStatusPoller poller({f.scheduler, notifier, [&] { return readSyncStatus(*f.db, connection, syncing, false); }});
        QWidget panel;
        panel.setProperty("panel", true);
        // A plain QWidget paints a background set by a style sheet only with this attribute.
        panel.setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(&panel);
        auto* indicator = new SyncIndicator({poller, f.scheduler, f.scheduler,
                                             [&]() -> std::optional<std::vector<SyncQueueItem>> { return readRecentQueueItems(*f.db); },
                                             [] {}});
        row->addWidget(indicator);
        row->addStretch();
        panel.resize(220, 40);
        panel.show();
        // Nobody is signed in yet, so this is the guest's view, whatever the connection says.
        shoot(panel, QStringLiteral("indicator-offline-") + theme);
        // Signing in polls at once, so the empty queue reads as synced without the clock moving.
        poller.setSignedIn(true);
        shoot(panel, QStringLiteral("indicator-synced-") + theme);
        SyncQueueList* list = indicator->queueList();
        // The list stays in its loading state until the scheduler runs the read, and the picture
        // is taken in between.
        list->reload(false);
        list->show();
        shoot(*list, QStringLiteral("list-loading-") + theme);
        f.scheduler.runDue();
        shoot(*list, QStringLiteral("list-empty-") + theme);
        // Both items are below the limit of five attempts and count as pending, even the one that
        // carries an error.
        queue(f, Collection::Projects, QStringLiteral("project-0a1b2c3d4e5f"), SyncOperation::Create, 0, std::nullopt, 20'000);
        queue(f, Collection::Scripts, QStringLiteral("script-9f8e7d6c5b4a"), SyncOperation::Update, 2,
              QStringLiteral("bulk-sync timed out after 10000ms"), 5 * 60'000);
        poller.pollNow();
        shoot(panel, QStringLiteral("indicator-pending-") + theme);
        // Five retries make this a failed item, which outranks the pending ones in the indicator.
        queue(f, Collection::Scenes, QStringLiteral("scene-3c2b1a0f9e8d"), SyncOperation::Update, 5,
              QStringLiteral("script_id script-never-pushed-to-the-backend-at-all does not exist"), 3 * 3'600'000);
        queue(f, Collection::Notes, QStringLiteral("note-77aa66bb55cc"), SyncOperation::Delete, 0, std::nullopt, 2 * 86'400'000);
        poller.pollNow();
        shoot(panel, QStringLiteral("indicator-failed-") + theme);
        {
            // The block ends the menu and its account before the poller goes on, since the menu
            // holds a pointer to the poller.
            SilentServer silent;
            AccountHarness h(silent.settings());
            UserStore users(h.session);
            users.setCurrentUser(AppUser{QStringLiteral("3f0b6a52-0000-4000-8000-000000000001"), QStringLiteral("ada@example.com"),
                                         QStringLiteral("Ada Lovelace"), {}, {}, {}},
                                 true);
            UserMenu menu(h.settings, UserMenu::Account{users, notifier, {}, &poller});
            menu.popup(QPoint(0, 0));
            shoot(menu, QStringLiteral("menu-failed-") + theme);
            menu.hide();
        }
        // The list shows what its last reload read, which was an empty queue; the items added
        // since need a new one.
        list->reload(false);
        f.scheduler.runDue();
        shoot(*list, QStringLiteral("list-items-") + theme);
        // The failed item is still queued, but a running sync takes precedence over it.
        syncing = true;
        poller.pollNow();
        shoot(panel, QStringLiteral("indicator-syncing-") + theme);
        // The sync flag stays set on purpose: a lost connection outranks a run.
        connection = ConnectionState::Offline;
        poller.pollNow();
        shoot(panel, QStringLiteral("indicator-disconnected-") + theme);
        // The argument says that the device is offline. The items are still listed, with a note
        // beside them.
        list->reload(true);
        f.scheduler.runDue();
        shoot(*list, QStringLiteral("list-offline-") + theme);
        // The second argument marks sync as not set up. That state appears without a read, so no
        // runDue is needed.
        list->reload(false, false);
        shoot(*list, QStringLiteral("list-disabled-") + theme);
        list->hide();
    }
    // The second half shows the indicator in its real place, inside the sidebar of a whole window.
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        // Comes before the window, so that the home directory is in place when the program starts
        // and goes away only after the window has closed.
        TempHome home;
        ManualScheduler scheduler;
        MainWindow window(std::make_unique<AppContext>(AppContextOptions{&scheduler, {}}));
        window.resize(1200, 800);
        window.show();
        // Lets everything run that the start has scheduled within its first three virtual seconds.
        scheduler.advance(3000);
        const QString theme = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        shoot(*window.frame()->mainSidebar(), QStringLiteral("sidebar-guest-") + theme);
        // Only the poller is told of a sign-in; no account is needed for the picture.
        window.context().syncStatus().setSignedIn(true);
        shoot(*window.frame()->mainSidebar(), QStringLiteral("sidebar-signed-in-") + theme);
    }
}

} // namespace
} // namespace lumora::test
