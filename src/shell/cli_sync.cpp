/*
 * Runs one sync, or reports the state of the sync queue, and exits. The full sync is a chain of
 * asynchronous steps made sequential: each starts a request, then sits in a shared event loop
 * until the callback stores its answer and quits the loop. A step that fails ends the chain with
 * its own exit status. The sync objects are built on the open database, so they are destroyed
 * before it is released and the provider closed.
 */
#include "shell/cli_sync.h"

#include "common/paths.h"
#include "common/scheduler.h"
#include "kit/local_settings.h"
#include "shell/cli_backend.h"
#include "shell/cli_database.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/database_provider.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"
#include "storage/version_service.h"
#include "sync/account_session.h"
#include "sync/auth_client.h"
#include "sync/backend_client.h"
#include "sync/conflict_copy.h"
#include "sync/secret_store.h"
#include "sync/sync_manager.h"
#include "sync/sync_status.h"

#include <QEventLoop>

namespace lumora {

namespace {

constexpr int kFailed = 1;
constexpr int kUnreachable = 2;

void printJson(QTextStream& out, const nlohmann::ordered_json& json)
{
    out << QString::fromStdString(json.dump(2)) << "\n";
}

// Works from the local database alone: no backend is asked, hence the connection state Unknown.
int status(QTextStream& out, QTextStream& err)
{
    SystemClock clock;
    DatabaseProvider provider(clock);
    std::shared_ptr<Database> db = openAppDatabase(provider, err);
    if (!db)
        return kFailed;
    printJson(out, readSyncStatus(*db, ConnectionState::Unknown, false, false).toJson());
    db.reset();
    provider.close();
    return 0;
}

// The editor's sync machinery for one data folder, without its window.
struct CliSync : CliBackend {
    // The first lambdas look up the stored anonymous id when called. The one for conflict copies
    // reads userId the same way, so the id can be filled in after construction, once the backend
    // has named the user.
    CliSync(Database& db, QTextStream& err)
        : CliBackend(err, QStringLiteral("lumora-cli: no keychain available")), queue(db, scheduler, [this] { return storedAnonymousUserId(settings); }),
          writer(db, queue, scheduler), content(writer, scheduler),
          versions(RecordAccess{db, writer, queue, scheduler}, content),
          manager(SyncEngine::Dependencies{db, queue, auth, scheduler, [this] { return storedAnonymousUserId(settings); }},
                  conflictCopyKeeper(versions, content, [this] { return userId; }))
    {
        manager.stop(); // one full sync and nothing after it
    }

    // The order of these members matters: each is built from ones above it and destroyed before
    // them. Moving writer above queue, for example, would hand it a queue not yet constructed.
    SyncQueue queue;
    DocumentWriter writer;
    ContentStore content;
    VersionService versions;
    // Empty until fullSync learns who is signed in.
    QString userId;
    SyncManager manager;
    QEventLoop loop;
};

// Goes from configuration to reachability to user to sync, since each step needs the one before
// it.
int fullSync(CliSync& sync, QTextStream& out, QTextStream& err)
{
    if (!sync.auth.isConfigured()) {
        err << "lumora-cli: " << notConfiguredError() << "\n";
        return kFailed;
    }
    bool reachable = false;
    // The callback writes to locals by reference, which holds because exec() keeps this function
    // from returning until the callback quits the loop. quit() ends only a running loop, so the
    // answer has to arrive after exec() begins.
    sync.manager.monitor().checkNow([&](bool ok) {
        reachable = ok;
        sync.loop.quit();
    });
    sync.loop.exec();
    if (!reachable) {
        err << "lumora-cli: the backend cannot be reached\n";
        return kUnreachable;
    }
    AuthResult user;
    sync.auth.getUser(USER_ID_TIMEOUT_MS, [&](const AuthResult& r) {
        user = r;
        sync.loop.quit();
    });
    sync.loop.exec();
    // The order of the tests matters: the user is looked into only after it is known to be there.
    if (!user.success || !user.user || !(*user.user)["id"].is_string()) {
        err << "lumora-cli: not signed in (lumora-cli account signin EMAIL)\n";
        // Losing the backend between the two requests still gives status 2; a plain refusal gives
        // 1.
        return user.unreachable ? kUnreachable : kFailed;
    }
    // Must be set before the sync starts, because the conflict copy lambda reads it.
    sync.userId = QString::fromStdString((*user.user)["id"].get<std::string>());
    sync.manager.engine().setConnectionState(sync.manager.monitor().state());
    FullSyncResult result;
    sync.manager.runFullSync(sync.userId, [&](const FullSyncResult& r) {
        result = r;
        sync.loop.quit();
    });
    sync.loop.exec();
    // The counts are printed after a failed sync too; the reason goes to err, so the output stays
    // pure JSON.
    printJson(out, {{"success", result.success},
                    {"pushed", result.pushed},
                    {"pulled", result.pulled},
                    {"conflicts", result.conflicts},
                    {"failures", result.failures},
                    {"queueLeft", result.queueLeft}});
    if (!result.success)
        err << "lumora-cli: " << result.error << "\n";
    return result.success ? 0 : kFailed;
}

} // namespace

int runSyncCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() == 1 && args[0] == QLatin1String("status"))
        return status(out, err);
    if (!args.isEmpty()) {
        err << "usage: lumora-cli sync          one full sync for the signed-in user, the outcome as JSON\n"
               "       lumora-cli sync status   the sync queue: pending and failed items\n";
        return 64;
    }
    SystemClock clock;
    DatabaseProvider provider(clock);
    std::shared_ptr<Database> db = openAppDatabase(provider, err);
    if (!db)
        return kFailed;
    // Declared outside the block so the status outlives the sync objects, which must end before
    // db.reset().
    int code = kFailed;
    {
        CliSync sync(*db, err);
        code = fullSync(sync, out, err);
    }
    db.reset();
    provider.close();
    return code;
}

} // namespace lumora
