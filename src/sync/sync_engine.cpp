/*
 * Pushes the queued local changes to the backend and records the outcome of each item. A run goes
 * from processQueue() to withUser() for the user id, then to startPush(), which picks the items
 * that are due and sends them at once or in rounds. The answer is written back by settle() in
 * short transactions. The steps share a Run held by their callbacks, and m_processing admits one
 * run at a time. Once that flag is set, every way out has to pass through finish(), which clears
 * it and calls the caller's `done`.
 */
#include "sync/sync_engine.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/sync_queue.h"
#include "sync/auth_client.h"
#include "sync/sync_columns.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <memory>

namespace lumora {

namespace {
const QString kSync = QStringLiteral("Sync");

// The separator keeps different table and id pairs from giving the same key.
QString keyOf(const QString& table, const QString& id)
{
    return table + QChar(0x1f) + id;
}
} // namespace

// Doubles with every failure: RETRY_DELAY after the first, twice that after the second, 8 times
// after the fourth. The shift stops at 8, so from the ninth failure the factor stays 256, and
// MAX_RETRY_DELAY caps the result. Zero or fewer retries mean no wait.
qint64 retryDelayFor(int retries)
{
    if (retries <= 0)
        return 0;
    return std::min(RETRY_DELAY << std::min(retries - 1, 8), MAX_RETRY_DELAY);
}

// The state of one run. Each pending callback holds a shared pointer to it, so it lives until the
// last answer, even a late one.
struct SyncEngine::Run {
    Done done;
    QString userId;
    // The items due now. settle() works on a reference to this vector, so it must not change once
    // the push has begun.
    std::vector<SyncQueueItem> eligible;
    std::vector<std::vector<SyncQueueItem>> rounds;
    QueueRunResult result;
    // Set by finish(); callbacks that come later check it and do nothing.
    bool finished = false;
    // The running time limit, 0 when there is none. Answers also read it as "still waited for": a
    // limit that has fired sets it to 0.
    TimerId limit = 0;
};

SyncEngine::SyncEngine(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

// Calls `done` in every case. Offline, or while another run is under way, it answers at once with
// an untouched result, and the call is not remembered for later. A degraded connection does not
// stop a run.
void SyncEngine::processQueue(Done done)
{
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    if (m_connection == ConnectionState::Offline) {
        log::info(kSync, QStringLiteral("Skipping sync - connection is offline"));
        if (run->done)
            run->done(run->result);
        return;
    }
    log::info(kSync, QStringLiteral("Processing sync queue - connection state: %1").arg(connectionStateName(m_connection)));
    if (m_processing) {
        if (run->done)
            run->done(run->result);
        return;
    }
    // From here on the exits go through finish(); a plain return would leave the flag set and
    // block later runs.
    m_processing = true;
    if (!m_deps.auth.isConfigured()) {
        log::info(kSync, QStringLiteral("Supabase not configured, skipping sync"));
        return finish(run);
    }
    if (m_connection == ConnectionState::Degraded)
        log::info(kSync, QStringLiteral("Proceeding with sync - connection is degraded (slow but available)"));
    else
        log::info(kSync, QStringLiteral("Proceeding with sync - connection state: %1").arg(connectionStateName(m_connection)));
    withUser(run);
}

// Finds the id of the signed-in user before anything is pushed. Two limits apply: the engine's own
// timer, and one for the request that is 1000 ms longer, so the timer fires first and the timeout
// is handled here.
void SyncEngine::withUser(const std::shared_ptr<Run>& run)
{
    run->limit = m_deps.scheduler.callAfter(USER_ID_TIMEOUT_MS, [this, run] {
        // Cleared before finish(), which would otherwise cancel a timer that has already fired.
        run->limit = 0;
        log::warn(QStringLiteral("ConnectionHealth"), QStringLiteral("get-user-id timed out"));
        m_connection = ConnectionState::Degraded;
        log::warn(kSync, QStringLiteral("getUserId timed out, skipping sync"));
        finish(run);
    });
    // The answer may come after the engine is gone; the QPointer is then null and the callback
    // returns.
    QPointer<SyncEngine> self(this);
    m_deps.auth.getUser(USER_ID_TIMEOUT_MS + 1000, [self, run](const AuthResult& answer) {
        if (!self || run->finished || !run->limit)
            return;
        self->m_deps.scheduler.cancel(run->limit);
        run->limit = 0;
        const QString id = answer.success && answer.user && answer.user->is_object() && (*answer.user)["id"].is_string()
                               ? QString::fromStdString((*answer.user)["id"].get<std::string>())
                               : QString();
        // A failed call and a missing sign-in end the same way: no error is reported and the items
        // stay in the queue unchanged.
        if (id.isEmpty()) {
            log::info(kSync, QStringLiteral("No authenticated user, keeping items in queue"));
            return self->finish(run);
        }
        run->userId = id;
        self->startPush(run);
    });
}

// Gives items that used up their ordinary retries a fresh start, in the database and in the
// returned copies. Items at REFUSED_RETRY_COUNT or above were refused for good and are left alone.
// The pointers in `failed` stay valid because `items` is not resized.
std::vector<SyncQueueItem> SyncEngine::resetFailed(std::vector<SyncQueueItem> items)
{
    std::vector<SyncQueueItem*> failed;
    for (SyncQueueItem& item : items)
        if (item.retryCount >= MAX_RETRY_COUNT && item.retryCount < REFUSED_RETRY_COUNT)
            failed.push_back(&item);
    if (failed.empty())
        return items;
    log::info(kSync, QStringLiteral("Reset retry count for %1 failed items (retrying now that sync is available)").arg(failed.size()));
    // One transaction for all the resets; if it throws, startPush() ends the run with the error.
    m_deps.db.transaction([&] {
        for (SyncQueueItem* item : failed) {
            log::info(kSync, QStringLiteral("Reset item: %1/%2 (%3) - previous error: \"%4\", retries: %5")
                                 .arg(item->collectionName, item->documentId, syncOperationName(item->operation),
                                      item->error.value_or(QStringLiteral("none")))
                                 .arg(item->retryCount));
            m_deps.db.setFields(Collection::SyncQueue, item->id,
                                Record{{"retryCount", 0}, {"lastAttempt", nullptr}, {"error", nullptr}});
            // The copies have to follow the database, or startPush() would still compute a waiting
            // time from the old count.
            item->retryCount = 0;
            item->lastAttempt.reset();
            item->error.reset();
        }
    });
    return items;
}

// Sorts the stored items into due and waiting ones and chooses how the due ones are sent.
void SyncEngine::startPush(const std::shared_ptr<Run>& run)
{
    std::vector<SyncQueueItem> items;
    try {
        items = resetFailed(m_deps.queue.storedItems());
    } catch (const std::exception& e) {
        return finish(run, QString::fromUtf8(e.what()));
    }
    // Taken out of this run only; the refused items remain stored in the queue.
    std::erase_if(items, [](const SyncQueueItem& item) { return item.retryCount >= REFUSED_RETRY_COUNT; });
    if (items.empty()) {
        log::info(kSync, QStringLiteral("Sync queue is empty"));
        return finish(run);
    }
    const qint64 now = m_deps.scheduler.nowMs();
    std::optional<qint64> nextDue;
    for (SyncQueueItem& item : items) {
        // An item that never failed is due now. One that failed twice, last at 10 000, is due at
        // 10 000 plus twice RETRY_DELAY.
        const qint64 due = item.lastAttempt && item.retryCount > 0 ? *item.lastAttempt + retryDelayFor(item.retryCount) : now;
        // Moving an item out leaves its place in the vector, so items.size() below still counts
        // all of them.
        if (due <= now)
            run->eligible.push_back(std::move(item));
        else
            nextDue = std::min(nextDue.value_or(due), due);
    }
    // With nothing eligible every item is waiting, so nextDue is set. Adding 999 rounds up to full
    // seconds: 1 ms left shows as 1 s, 1500 ms as 2 s.
    if (run->eligible.empty()) {
        log::info(kSync, QStringLiteral("%1 items waiting for retry (next in %2s)")
                             .arg(items.size())
                             .arg((*nextDue - now + 999) / 1000));
        return finish(run);
    }
    run->result.ran = true;
    const int waiting = int(items.size() - run->eligible.size());
    // A queue of exactly the threshold still goes in one push.
    if (int(run->eligible.size()) > SYNC_THROTTLE_THRESHOLD) {
        log::info(kSync, QStringLiteral("Large queue detected (%1 items) - using throttled sync").arg(run->eligible.size()));
        // The last round takes what is left: with a batch size of 50, 120 items would give rounds
        // of 50, 50 and 20.
        for (std::size_t i = 0; i < run->eligible.size(); i += SYNC_THROTTLE_BATCH_SIZE) {
            const auto end = run->eligible.begin() + qsizetype(std::min(run->eligible.size(), i + SYNC_THROTTLE_BATCH_SIZE));
            run->rounds.emplace_back(run->eligible.begin() + qsizetype(i), end);
        }
        log::info(kSync, QStringLiteral("Throttled sync: %1 batches of %2 items").arg(run->rounds.size()).arg(SYNC_THROTTLE_BATCH_SIZE));
        return pushRound(run, 0);
    }
    log::info(kSync, QStringLiteral("Processing %1 items using BULK sync (%2 waiting for backoff)").arg(run->eligible.size()).arg(waiting));
    pushBulk(run);
}

// Builds what is sent without changing the queue items themselves. An item without data, such as a
// deletion, is sent with its id alone.
std::vector<PushOperation> SyncEngine::operationsFor(const std::vector<SyncQueueItem>& items, const QString& userId) const
{
    const QString anonymous = m_deps.anonymousId ? m_deps.anonymousId() : QString();
    std::vector<PushOperation> operations;
    operations.reserve(items.size());
    for (const SyncQueueItem& item : items) {
        Record data = item.data.value_or(Record{{"id", item.documentId}});
        // Data that carries the anonymous id goes out under the signed-in user; settleSuccess()
        // later writes the same id to the local record. Without an anonymous id nothing is
        // replaced.
        if (!anonymous.isEmpty() && stringField(data, "userId") == anonymous)
            data["userId"] = userId;
        // A field update carries only the changed fields; the backend orders changes by this time, and
        // the change was made when it was queued.
        if (item.operation != SyncOperation::Delete && !hasField(data, "localModifiedAt"))
            data["localModifiedAt"] = item.createdAt;
        operations.push_back({item.collectionName, item.documentId, item.operation, std::move(data)});
    }
    return operations;
}

// Sends all due items in one push under one time limit, then settles the answer. If the limit
// fires first, the run ends with an error and the queue is left as it was.
void SyncEngine::pushBulk(const std::shared_ptr<Run>& run)
{
    run->limit = m_deps.scheduler.callAfter(BULK_SYNC_TIMEOUT_MS, [this, run] {
        run->limit = 0;
        // The calls themselves go on; their answers are dropped and the items pushed again later, which
        // the backend accepts as the same change.
        log::warn(QStringLiteral("ConnectionHealth"), QStringLiteral("bulk-sync timed out"));
        m_connection = ConnectionState::Degraded;
        const QString error = QStringLiteral("bulk-sync timed out after %1ms").arg(BULK_SYNC_TIMEOUT_MS);
        log::error(kSync, QStringLiteral("Error processing sync queue: ") + error);
        finish(run, error);
    });
    const QString token = m_deps.auth.session() ? m_deps.auth.session()->accessToken : QString();
    bulkPush(m_deps.auth.backend(), token, operationsFor(run->eligible, run->userId), this, [this, run](PushResult result) {
        // The limit has fired or the run is over: settling this late answer could interfere with a
        // newer run.
        if (run->finished || !run->limit)
            return;
        // The limit covers the push only; settling goes on without one.
        m_deps.scheduler.cancel(run->limit);
        run->limit = 0;
        log::info(kSync, QStringLiteral("Bulk sync result: %1 synced, %2 failed, %3 conflicts")
                             .arg(result.synced).arg(result.failed).arg(result.conflicts.size()));
        // Told as soon as the backend has accepted something, before the local records are
        // settled.
        if (result.synced > 0 && m_deps.onSynced)
            m_deps.onSynced();
        // Taken before `result` is moved into settle().
        const QueueRunResult counts{true, {}, result.synced, result.failed, int(result.conflicts.size())};
        settle(run->eligible, std::move(result), run->userId, QStringLiteral("Error for "), [this, run, counts](const QString& error) {
            if (!error.isEmpty()) {
                log::error(kSync, QStringLiteral("Error processing sync queue: ") + error);
                return finish(run, error);
            }
            // Filled in after settling, so a run that fails while writing locally does not report
            // these counts.
            run->result.synced = counts.synced;
            run->result.failed = counts.failed;
            run->result.conflicts = counts.conflicts;
            log::info(kSync, QStringLiteral("Bulk sync queue processing complete"));
            finish(run);
        });
    });
}

// Sends one round, settles it, then schedules the next, so rounds never overlap. An index past the
// last round closes the run.
void SyncEngine::pushRound(const std::shared_ptr<Run>& run, std::size_t round)
{
    if (round >= run->rounds.size()) {
        log::info(kSync, QStringLiteral("Throttled sync complete: %1 synced, %2 failed").arg(run->result.synced).arg(run->result.failed));
        return finish(run);
    }
    // Checked before each round, as the state may change during a delay. The rounds not sent yet
    // stay queued.
    if (m_connection == ConnectionState::Offline) {
        log::info(kSync, QStringLiteral("Went offline during throttled sync, pausing"));
        return finish(run);
    }
    const std::vector<SyncQueueItem>& items = run->rounds[round];
    log::info(kSync, QStringLiteral("Processing batch %1/%2 (%3 items)").arg(round + 1).arg(run->rounds.size()).arg(items.size()));
    const QString token = m_deps.auth.session() ? m_deps.auth.session()->accessToken : QString();
    bulkPush(m_deps.auth.backend(), token, operationsFor(items, run->userId), this, [this, run, round](PushResult result) {
        const QueueRunResult counts{true, {}, result.synced, result.failed, int(result.conflicts.size())};
        settle(run->rounds[round], std::move(result), run->userId, QStringLiteral("Throttled batch error for "),
               [this, run, round, counts](const QString& error) {
                   // A failure to write locally stops the remaining rounds; the counts of the
                   // rounds settled before stay in the result.
                   if (!error.isEmpty()) {
                       log::error(kSync, QStringLiteral("Error during throttled sync: ") + error);
                       return finish(run, error);
                   }
                   // Added up, unlike in pushBulk(), because every round contributes its own
                   // counts.
                   run->result.synced += counts.synced;
                   run->result.failed += counts.failed;
                   run->result.conflicts += counts.conflicts;
                   // No delay after the last round: three rounds have two delays between them.
                   if (round + 1 >= run->rounds.size())
                       return pushRound(run, round + 1);
                   log::info(kSync, QStringLiteral("Throttle delay: %1ms").arg(SYNC_THROTTLE_DELAY_MS));
                   QPointer<SyncEngine> self(this);
                   m_deps.scheduler.callAfter(SYNC_THROTTLE_DELAY_MS, [self, run, round] {
                       if (self)
                           self->pushRound(run, round + 1);
                   });
               });
    });
}

// What the steps of one settling share. `items` is a reference into the Run, which the `done`
// callback keeps alive.
struct SyncEngine::Settling {
    const std::vector<SyncQueueItem>& items;
    PushResult result;
    QString userId;
    QString errorPrefix;
    std::function<void(const QString&)> done;
    QHash<QString, qint64> conflicts;
    // Points into result.errors, so `result` must not be changed or moved once the table is
    // filled.
    QHash<QString, const PushError*> errors;
    // One time for the whole answer, so items settled in different steps get the same stamp.
    qint64 now = 0;
    std::size_t next = 0;
};

// Indexes the conflicts and errors by document, so that each item finds its outcome by lookup, and
// starts the first step.
void SyncEngine::settle(const std::vector<SyncQueueItem>& items, PushResult result, const QString& userId,
                        const QString& errorPrefix, std::function<void(const QString& error)> done)
{
    // `result` gets its final place here, before the pointers into it are taken below.
    auto settling = std::make_shared<Settling>(Settling{items, std::move(result), userId, errorPrefix, std::move(done), {}, {}, 0, 0});
    for (const PushConflict& c : settling->result.conflicts)
        settling->conflicts.insert(keyOf(c.table, c.documentId), c.serverModifiedAt);
    // The operation is part of the key, so a failed deletion is not taken for a failed update of
    // the same document.
    for (const PushError& e : settling->result.errors)
        settling->errors.insert(keyOf(e.table, e.documentId) + QChar(0x1f) + e.operation, &e);
    settling->now = m_deps.scheduler.nowMs();
    settleStep(settling);
}

// Settles items from `next` on, in one transaction, until the item limit or the time budget is
// reached, then schedules itself again. The first item is taken whatever the time, so every step
// makes progress. Steps committed earlier stay in force if a later one fails.
void SyncEngine::settleStep(const std::shared_ptr<Settling>& settling)
{
    const std::size_t last = std::min(settling->items.size(), settling->next + SETTLE_ITEMS_PER_TRANSACTION);
    std::size_t end = settling->next;
    QElapsedTimer spent;
    spent.start();
    try {
        m_deps.db.transaction([&] {
            // A settled script rewrites its whole record: a few large ones already fill a step.
            while (end < last && (end == settling->next || spent.elapsed() < SETTLE_STEP_BUDGET_MS))
                settleItem(*settling, settling->items[end++]);
        });
    } catch (const std::exception& e) {
        // The items not settled stay queued as they were and go again with the next run.
        return settling->done(QString::fromUtf8(e.what()));
    }
    // Moves on only after the transaction has succeeded.
    settling->next = end;
    if (end >= settling->items.size())
        return settling->done(QString());
    QPointer<SyncEngine> self(this);
    // A delay of 0 returns to the scheduler, so other work can run between two steps.
    m_deps.scheduler.callAfter(0, [self, settling] {
        if (self)
            self->settleStep(settling);
    });
}

// An item ends as a conflict, an error or a success. Success is the default: an item the answer
// names in neither list counts as accepted.
void SyncEngine::settleItem(const Settling& settling, const SyncQueueItem& item)
{
    const QString key = keyOf(item.collectionName, item.documentId);
    const bool isDelete = item.operation == SyncOperation::Delete;
    // Everything but a deletion is looked up as "update", inserts included.
    const auto error = settling.errors.find(key + QChar(0x1f) + (isDelete ? QStringLiteral("delete") : QStringLiteral("update")));
    // A conflict is checked before an error and does not apply to deletions. The record is marked
    // and its queue item removed, so the same change is not pushed again by itself.
    if (!isDelete && settling.conflicts.contains(key)) {
        log::info(kSync, QStringLiteral("Conflict for %1/%2").arg(item.collectionName, item.documentId));
        if (isSyncedCollection(item.collectionName))
            m_deps.db.setFields(item.collectionName, item.documentId,
                                Record{{"syncStatus", SyncStatus::Conflict}, {"remoteModifiedAt", settling.now}});
        m_deps.db.remove(Collection::SyncQueue, item.id);
    } else if (error != settling.errors.end()) {
        const QString message = (*error)->message.isEmpty() ? QStringLiteral("Bulk sync error") : (*error)->message;
        log::error(kSync, settling.errorPrefix + QStringLiteral("%1/%2: %3").arg(item.collectionName, item.documentId, message));
        log::error(kSync, QStringLiteral("Error details: ") + message);
        // An ordinary failure adds one but stops just below REFUSED_RETRY_COUNT, so it can never
        // pass for a final refusal.
        const int retries = (*error)->refusedForGood ? REFUSED_RETRY_COUNT : std::min(item.retryCount + 1, REFUSED_RETRY_COUNT - 1);
        // `lastAttempt` and `retryCount` together give the next due time in startPush().
        m_deps.db.setFields(Collection::SyncQueue, item.id,
                            Record{{"retryCount", retries}, {"lastAttempt", settling.now}, {"error", message}});
    } else {
        settleSuccess(item, settling.userId, settling.now);
    }
}

// Removes the queue item and marks the local record as synced, unless it has changed since the
// push.
void SyncEngine::settleSuccess(const SyncQueueItem& item, const QString& userId, qint64 now)
{
    m_deps.db.remove(Collection::SyncQueue, item.id);
    if (item.operation == SyncOperation::Delete)
        return;
    if (!isSyncedCollection(item.collectionName)) {
        log::warn(kSync, QStringLiteral("Collection %1 not found, cannot update syncStatus for %2").arg(item.collectionName, item.documentId));
        return;
    }
    // The time that was sent: the data's own or, as in operationsFor(), the time of queuing. For a
    // push at 100, a record still at 100 becomes synced, while one edited at 150 keeps its status.
    const qint64 pushedAt = item.data && hasField(*item.data, "localModifiedAt") ? intField(*item.data, "localModifiedAt")
                                                                                 : item.createdAt;
    const auto stored = m_deps.db.modify(item.collectionName, item.documentId, [&](Record record) {
        // A change made while this one was on its way has its own queue item and stays pending.
        if (intField(record, "localModifiedAt") <= pushedAt) {
            record["syncStatus"] = SyncStatus::Synced;
            record["remoteModifiedAt"] = now;
        }
        // Written even when a newer change is waiting, because the owner does not depend on which
        // change was pushed.
        if (item.collectionName == Collection::Projects || item.collectionName == Collection::UserPreferences)
            record["userId"] = userId;
        return record;
    });
    if (!stored)
        log::info(kSync, QStringLiteral("Document %1/%2 not found locally after sync (likely deleted)").arg(item.collectionName, item.documentId));
}

// Ends a run once; later calls return at the first check, so a timeout and an answer cannot both
// report.
void SyncEngine::finish(const std::shared_ptr<Run>& run, const QString& error)
{
    if (run->finished)
        return;
    run->finished = true;
    if (run->limit)
        m_deps.scheduler.cancel(run->limit);
    run->limit = 0;
    // Cleared before `done` is called, so the caller can start the next run from inside it.
    m_processing = false;
    run->result.error = error;
    if (run->done)
        run->done(run->result);
}

} // namespace lumora
