/*
 * Brings the backend's changes into the local database, page by page and in short transactions
 * with the event loop running between them. Each page is requested, unpacked into rows and
 * deletions, applied in steps, and followed by the next page or by the closing step. One shared
 * Apply object carries the state through all these callbacks. Two stored marks make this
 * restartable: the watermark, moved only when the last page is in, and a cursor, stored after each
 * earlier page. Local changes newer than the backend's are kept.
 */
#include "sync/sync_pull.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/sync_queue.h"
#include "storage/sync_queue_item.h"
#include "sync/auth_client.h"
#include "sync/pulled_deletions.h"
#include "sync/sync_columns.h"

#include <QMap>

namespace lumora {

namespace {
const QString kSync = QStringLiteral("Sync");
// Applies to each page's request, not to the whole pull.
constexpr qint64 kPullTimeoutMs = 10000;

struct TableCount {
    int inserted = 0;
    int updated = 0;
};

// A script whose stored text differs from the backend's and was never pushed as it is.
bool holdsUnpushedText(const Record& local, const Record& pulled)
{
    // Text already synced can be replaced without a copy, since the backend has had it. Pending
    // and conflicting text may exist only on this device.
    const QString status = stringField(local, "syncStatus");
    if (status != QLatin1String(SyncStatus::Pending) && status != QLatin1String(SyncStatus::Conflict))
        return false;
    if (!pulled.contains("content") || stringField(local, "content").isEmpty())
        return false;
    return stringField(local, "content") != stringField(pulled, "content");
}
} // namespace

// The state of one pull, from its first request to its done callback. The callbacks share it by
// shared_ptr, so it lives as long as a reply or a scheduled step still refers to it.
struct SyncPull::Apply {
    QPointer<QObject> context;
    QString userId;
    std::function<void(const PullResult&)> done;
    QString since;            // the watermark this pull started from; it asks every page from there
    QString startedAt;        // the backend's time at the first page: the watermark once all are in
    nlohmann::json after;     // where the page asked for starts; null for the first
    bool hasMore = false;
    int pages = 0;
    // The page being applied.
    nlohmann::json answer;
    // The pointers lead into answer, so answer must not be replaced or changed while rows are
    // still to be applied.
    std::vector<std::pair<QString, const nlohmann::json*>> rows; // table, row
    std::vector<PulledDeletion> deletions; // applied after the rows
    // With 250 rows and 30 deletions, a value of 260 stands for the deletion at index 10.
    std::size_t next = 0; // into rows, then on into deletions
    // One object for all pages, so its totals cover the whole pull when finishApply reads them.
    std::unique_ptr<PulledDeletions> deleter;
    QMap<QString, TableCount> counts;
    PullResult result;
};

namespace {
// The cursor lies in the same collection as the main sync state, under its own id, so writing one
// leaves the other alone.
const QString kCursorId = QStringLiteral("pull_cursor");

// Checks the shape of a page position, both as the backend sends it and as it is read back from
// the database, so that later code can read at, kind and id without testing them.
bool isCursor(const nlohmann::json& value)
{
    return value.is_object() && value.contains("at") && value["at"].is_string() && value.contains("kind")
           && value["kind"].is_string() && value.contains("id") && value["id"].is_string();
}
} // namespace

// Falls back to NO_WATERMARK when nothing is stored, when reading fails, or when the stored mark
// belongs to another account, whose mark says nothing about what this one has received. A mark
// stored without a user id is accepted for any user.
QString SyncPull::watermark(const QString& userId) const
{
    try {
        if (const auto state = m_deps.db.findById(Collection::SyncState, QString::fromLatin1(SyncState::MainId)))
            if (const auto parsed = SyncState::fromRecord(*state); parsed && parsed->lastSyncAt) {
                if (!userId.isEmpty() && parsed->lastSyncUserId && *parsed->lastSyncUserId != userId)
                    return QString::fromLatin1(NO_WATERMARK);
                return *parsed->lastSyncAt;
            }
    } catch (const std::exception& e) {
        log::error(kSync, QStringLiteral("Error getting last sync timestamp: ") + QString::fromUtf8(e.what()));
    }
    return QString::fromLatin1(NO_WATERMARK);
}

nlohmann::json SyncPull::storedCursor(const QString& userId) const
{
    try {
        // The comparison with the current watermark also rules out a cursor left from before a
        // completed pull, because that pull moved the watermark on.
        const auto stored = m_deps.db.findById(Collection::SyncState, kCursorId);
        // A cursor belongs to one account's pull from one watermark; any other pull starts afresh.
        if (!stored || stringField(*stored, "pullUserId") != userId || stringField(*stored, "pullSince") != watermark(userId)
            || stringField(*stored, "pullStartedAt").isEmpty())
            return nullptr;
        // With exceptions switched off, unreadable text parses to a discarded value, which
        // isCursor rejects, so the pull starts from the watermark instead of failing.
        nlohmann::json after = nlohmann::json::parse(stringField(*stored, "pullAfter").toStdString(), nullptr, false);
        if (isCursor(after))
            return nlohmann::json{{"after", std::move(after)}, {"startedAt", stringField(*stored, "pullStartedAt").toStdString()}};
    } catch (const std::exception& e) {
        log::error(kSync, QStringLiteral("Error reading the pull cursor: ") + QString::fromUtf8(e.what()));
    }
    return nullptr;
}

void SyncPull::pull(const QString& userId, QObject* context, std::function<void(const PullResult&)> done)
{
    if (!m_deps.auth.isConfigured()) {
        log::info(kSync, QStringLiteral("Supabase not configured, skipping pull"));
        PullResult skipped;
        skipped.success = true;
        return done(skipped);
    }
    QPointer<QObject> guard(context);
    m_deps.auth.restoreSession([this, guard, context, userId, done = std::move(done)]() mutable {
        // If the context was destroyed while the session was being restored, the pull ends here
        // and done is not called.
        if (context && !guard)
            return;
        requestChanges(userId, context, std::move(done));
    });
}

void SyncPull::requestChanges(const QString& userId, QObject* context, std::function<void(const PullResult&)> done)
{
    auto apply = std::make_shared<Apply>();
    apply->context = context;
    apply->userId = userId;
    apply->done = std::move(done);
    // Read once and kept for all pages. The cursor is stored together with this value, and
    // storedCursor accepts it only while the two still agree.
    apply->since = watermark(userId);
    apply->deleter = std::make_unique<PulledDeletions>(m_deps.db);
    if (const nlohmann::json cursor = storedCursor(userId); !cursor.is_null()) {
        apply->after = cursor["after"];
        // A resumed pull keeps the time of the interrupted pull's first page. Taking a newer time
        // would pass over changes made since then to records that lie before the cursor.
        apply->startedAt = QString::fromStdString(cursor["startedAt"].get<std::string>());
        log::info(kSync, QStringLiteral("Resuming the pull after ")
                             + QString::fromStdString(apply->after["kind"].get<std::string>()) + QLatin1Char('/')
                             + QString::fromStdString(apply->after["id"].get<std::string>()));
    }
    requestPage(apply);
}

// Asks for one page, starting at after, or at the beginning when after is null. The token is read
// from the session again for each page.
void SyncPull::requestPage(const std::shared_ptr<Apply>& apply)
{
    BackendRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/rest/v1/rpc/get_changes_since");
    request.body = nlohmann::json{{"p_user_id", apply->userId.toStdString()},
                                  {"p_since_timestamp", apply->since.toStdString()},
                                  {"p_page_size", m_pageSize},
                                  {"p_after", apply->after}};
    request.bearer = m_deps.auth.session() ? m_deps.auth.session()->accessToken : QString();
    request.timeoutMs = kPullTimeoutMs;
    m_deps.auth.backend().send(request, apply->context, [this, apply](const BackendReply& reply) {
        // Ends the pull with what earlier pages did still in the result, so the caller can report
        // scripts that were already replaced.
        const auto fail = [&](const QString& message) {
            log::error(kSync, QStringLiteral("Error pulling changes: ") + message);
            apply->result.error = QStringLiteral("Failed to pull changes: ") + message;
            log::error(kSync, QStringLiteral("Error pulling server changes: ") + apply->result.error);
            apply->done(apply->result);
        };
        if (!reply.ok())
            return fail(reply.error);
        // Without server_time there would be no value for the next watermark, so the answer is
        // refused before any of its rows is applied.
        if (!reply.body.is_object() || !reply.body.contains("server_time") || !reply.body["server_time"].is_string())
            return fail(QStringLiteral("The server's answer carries no server_time"));
        if (!takePage(apply, reply.body))
            return fail(QStringLiteral("The server's answer says more changes follow but not where they start"));
        applyNext(apply);
    });
}

bool SyncPull::takePage(const std::shared_ptr<Apply>& apply, const nlohmann::json& body)
{
    // The body is copied because the rows collected below point into it and are applied after the
    // reply's callback has returned.
    apply->answer = body;
    // A missing or non-boolean has_more means that this is the last page.
    const auto more = apply->answer.find("has_more");
    apply->hasMore = more != apply->answer.end() && more->is_boolean() && more->get<bool>();
    const auto nextAfter = apply->answer.find("next_after");
    if (apply->hasMore && (nextAfter == apply->answer.end() || !isCursor(*nextAfter)))
        return false;
    // Only the first page sets the time. If page one is answered at 10:00:00 and page three at
    // 10:00:04, a change made at 10:00:02 to a record on page one was not seen; a watermark of
    // 10:00:00 lets the next pull fetch it.
    if (apply->startedAt.isEmpty())
        apply->startedAt = QString::fromStdString(apply->answer["server_time"].get<std::string>());
    ++apply->pages;
    QStringList summary;
    for (auto it = apply->answer.begin(); it != apply->answer.end(); ++it) {
        if (it->is_array())
            summary << QStringLiteral("%1:%2").arg(QString::fromStdString(it.key())).arg(it->size());
    }
    log::info(kSync, QStringLiteral("Applying server changes: ") + summary.join(QStringLiteral(", ")));
    apply->rows.clear();
    apply->next = 0;
    // Rows are lined up in the shared table order, not in the order of the answer's keys. Tables
    // the answer lacks are passed over.
    for (const QString& table : syncTableOrder()) {
        const auto it = apply->answer.find(table.toStdString());
        if (it == apply->answer.end() || !it->is_array())
            continue;
        // The loop variable has to be a reference: the address of a copy would dangle after each
        // turn.
        for (const auto& row : *it)
            apply->rows.emplace_back(table, &row);
    }
    apply->deletions = deletionsOf(apply->answer);
    // Arrays for tables this program does not sync are only logged; they do not stop the pull.
    for (auto it = apply->answer.begin(); it != apply->answer.end(); ++it) {
        const QString table = QString::fromStdString(it.key());
        if (it->is_array() && it.key() != DELETIONS_KEY && !isSyncedCollection(table))
            log::warn(kSync, QStringLiteral("Unknown table: ") + table);
    }
    return true;
}

void SyncPull::pageApplied(const std::shared_ptr<Apply>& apply)
{
    if (!apply->hasMore)
        return finishApply(apply);
    // Runs only once the whole page is committed, so a stored cursor never points past changes
    // that were not applied. The position has to be taken before answer is emptied. The last page
    // stores none, as finishApply moves the watermark instead.
    apply->after = apply->answer["next_after"];
    storeCursor(*apply);
    apply->answer = nlohmann::json();
    apply->rows.clear();
    apply->deletions.clear();
    // Going through the scheduler lets the event loop run between pages and keeps the call stack
    // from growing with their number.
    m_deps.scheduler.callAfter(0, [this, apply] {
        if (apply->context)
            requestPage(apply);
    });
}

void SyncPull::storeCursor(const Apply& apply)
{
    try {
        // The fixed id means each page overwrites the cursor of the one before. The position is
        // stored as JSON text, which storedCursor parses again.
        Record cursor{{"id", kCursorId}, {"pullUserId", apply.userId}, {"pullSince", apply.since},
                      {"pullStartedAt", apply.startedAt}, {"pullAfter", QString::fromStdString(apply.after.dump())}};
        m_deps.db.upsert(Collection::SyncState, cursor);
    } catch (const std::exception& e) {
        // Only a resumed pull misses it: it then starts again from the watermark.
        log::error(kSync, QStringLiteral("Error storing the pull cursor: ") + QString::fromUtf8(e.what()));
    }
}

// Applies one transaction's worth of the page, then schedules itself for the rest. A page with
// nothing in it goes straight to pageApplied.
void SyncPull::applyNext(const std::shared_ptr<Apply>& apply)
{
    const std::size_t total = apply->rows.size() + apply->deletions.size();
    if (apply->next >= total)
        return pageApplied(apply);
    // A transaction holds rows or deletions, never both, so that it stays within the bound.
    const std::size_t rows = apply->rows.size();
    // If the bound were 100, then 250 rows and 30 deletions would run as 0 to 100, 100 to 200, 200
    // to 250 and 250 to 280: the third step stops at the last row, so deletions start in a
    // transaction of their own.
    std::size_t end = std::min(apply->next < rows ? rows : total, apply->next + PULL_ROWS_PER_TRANSACTION);
    // Large scripts also end a transaction early: writing a hundred of them at once is a long block.
    std::size_t bytes = 0;
    for (std::size_t i = apply->next; i < std::min(end, rows); ++i) {
        const auto content = apply->rows[i].second->find("content");
        bytes += content != apply->rows[i].second->end() && content->is_string() ? content->get_ref<const std::string&>().size() : 0;
        if (bytes > PULL_BYTES_PER_TRANSACTION) {
            // The row that passes the limit is left for the next transaction, unless it is the
            // first of this one. A single script above the limit is therefore written alone, and
            // every step moves forward by at least one row.
            end = std::max(i, apply->next + 1);
            break;
        }
    }
    try {
        m_deps.db.transaction([&] {
            for (std::size_t i = apply->next; i < std::min(end, rows); ++i)
                applyRow(*apply, apply->rows[i].first, *apply->rows[i].second);
            // The indices count rows and deletions together, so the number of rows is subtracted
            // to get positions within deletions.
            if (end > rows)
                applyDeletions(*apply, std::max(apply->next, rows) - rows, end - rows);
        });
        // Queued only after the transaction has returned, so one that was rolled back leaves no
        // queue items behind.
        std::vector<PulledDeletions::Requeue> kept = apply->deleter->takeRequeued();
        for (PulledDeletions::Requeue& record : kept) {
            const QString id = recordId(record.record);
            m_deps.queue.queue(record.collection, id, SyncOperation::Update, std::move(record.record));
        }
        // Stored at once: a full sync that follows must see them queued, not queue them again.
        if (!kept.empty())
            m_deps.queue.flush();
    } catch (const std::exception& e) {
        // The watermark and the cursor stay: the next pull asks again for this page.
        const QString message = QString::fromUtf8(e.what());
        log::error(kSync, QStringLiteral("Error pulling server changes: ") + message);
        // Transactions committed before the failure stay. The next pull gets those rows again and
        // merges them into the records already there.
        apply->result.error = message;
        return apply->done(apply->result);
    }
    apply->next = end;
    if (end >= total)
        return pageApplied(apply);
    m_deps.scheduler.callAfter(0, [this, apply] {
        if (apply->context)
            applyNext(apply);
    });
}

// Inserts a row the database does not have; otherwise it either keeps the local record or merges
// the backend's fields into it.
void SyncPull::applyRow(Apply& apply, const QString& table, const nlohmann::json& row)
{
    QStringList cleared;
    Record pulled = fromBackendRow(row, &cleared);
    const QString id = stringField(pulled, "id");
    const qint64 now = m_deps.scheduler.nowMs();
    // Each row in its own savepoint: a row the local schema refuses leaves the others standing.
    try {
        m_deps.db.transaction([&] {
            const std::optional<Record> local = m_deps.db.findById(table, id);
            if (!local) {
                pulled["localModifiedAt"] = now;
                pulled["remoteModifiedAt"] = now;
                m_deps.db.insert(table, pulled);
                ++apply.counts[table].inserted;
                return;
            }
            const bool pending = stringField(*local, "syncStatus") == QLatin1String(SyncStatus::Pending);
            // Only a strictly newer pending record wins. Local 2000 against pulled 1500 is kept;
            // 2000 against 2000 is overwritten. A record in conflict is not pending, so the
            // backend's version replaces it, after a copy where its text differs.
            if (pending && intField(*local, "localModifiedAt") > intField(pulled, "localModifiedAt")) {
                ++apply.result.kept; // its queue item pushes it
                return;
            }
            // The copy comes before the write. If making it throws, the upsert is not reached and
            // the local text stays.
            if (table == Collection::Scripts && m_deps.keepConflictCopy && holdsUnpushedText(*local, pulled))
                m_deps.keepConflictCopy(*local);
            const bool textReplaced = table == Collection::Scripts && pulled.contains("content")
                                      && stringField(*local, "content") != stringField(pulled, "content");
            // Starting from the local record keeps fields that the backend does not send. Fields
            // reported as cleared are erased afterwards, since merging alone would leave their old
            // values.
            Record merged = *local;
            for (auto it = pulled.begin(); it != pulled.end(); ++it)
                merged[it.key()] = it.value();
            for (const QString& field : cleared)
                merged.erase(field.toStdString());
            // The local version is settled by this, so the search for orphaned pending records no
            // longer finds it.
            merged["syncStatus"] = SyncStatus::Synced;
            merged["remoteModifiedAt"] = now;
            m_deps.db.upsert(table, merged);
            ++apply.counts[table].updated;
            if (textReplaced)
                apply.result.replacedScripts << id;
        });
    } catch (const std::exception& e) {
        // A refused row is counted and the pull goes on, so a successful result can still carry
        // errors.
        ++apply.result.errors;
        log::error(kSync, QStringLiteral("Error applying %1/%2: %3").arg(table, id, QString::fromUtf8(e.what())));
    }
}

// Takes positions within deletions, from included and to excluded. It runs inside the transaction
// opened by applyNext.
void SyncPull::applyDeletions(Apply& apply, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        apply.deleter->apply(apply.deletions[i]);
}

void SyncPull::finishApply(const std::shared_ptr<Apply>& apply)
{
    if (apply->deleter) {
        apply->result.removed = apply->deleter->removed();
        // Added to the count, because applyRow has already counted the pending records it left
        // alone.
        apply->result.kept += apply->deleter->kept();
        apply->result.removedScripts = apply->deleter->removedScripts();
        if (apply->result.removed || apply->deleter->kept())
            log::info(kSync, QStringLiteral("Deletions: %1 removed, %2 kept").arg(apply->result.removed).arg(apply->deleter->kept()));
    }
    for (auto it = apply->counts.begin(); it != apply->counts.end(); ++it) {
        apply->result.inserted += it->inserted;
        apply->result.updated += it->updated;
        if (it->inserted || it->updated)
            log::info(kSync, QStringLiteral("%1: %2 inserted, %3 updated").arg(it.key()).arg(it->inserted).arg(it->updated));
    }
    const PullResult& r = apply->result;
    if (r.inserted || r.updated || r.errors)
        log::info(kSync, QStringLiteral("Applied: %1 inserted, %2 updated, %3 errors").arg(r.inserted).arg(r.updated).arg(r.errors));
    try {
        // The stored state is loaded first so that only the two pull fields change and the rest is
        // written back as it was.
        SyncState state;
        if (const auto stored = m_deps.db.findById(Collection::SyncState, state.id))
            if (const auto parsed = SyncState::fromRecord(*stored))
                state = *parsed;
        state.lastSyncAt = apply->startedAt;
        state.lastSyncUserId = apply->userId;
        // One transaction, so the watermark does not move without the finished pull's cursor being
        // removed. If it fails, the old watermark stays and the next pull asks for these changes
        // again; this pull still counts as successful.
        m_deps.db.transaction([&] {
            m_deps.db.upsert(Collection::SyncState, state.toRecord());
            m_deps.db.remove(Collection::SyncState, kCursorId);
        });
    } catch (const std::exception& e) {
        log::error(kSync, QStringLiteral("Error setting last sync timestamp: ") + QString::fromUtf8(e.what()));
    }
    log::info(kSync, QStringLiteral("Successfully pulled and applied server changes"));
    apply->result.success = true;
    apply->done(apply->result);
}

} // namespace lumora
