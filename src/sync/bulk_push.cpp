/*
 * Pushes queued changes to the backend over REST RPC calls and gathers one combined result.
 * bulkPush sorts the operations into upsert batches and delete lists held in a shared PushRun,
 * then starts sendNextTable. That function sends one table's batches together, and the last answer
 * to arrive starts the next table; after the last table come the deletes, then finishRun hands the
 * result to the caller. The handlers update the counters and the result in PushRun without a lock,
 * so they must run on one thread.
 */
#include "sync/bulk_push.h"

#include "common/log.h"
#include "sync/backend_client.h"
#include "sync/sync_columns.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <map>
#include <memory>

namespace lumora {

namespace {

const QString kSync = QStringLiteral("Sync");
// Applies to each call on its own; a run of several tables can take several times as long.
constexpr qint64 kCallTimeoutMs = 10000;

// One upsert call's worth of rows. rows and ids are filled in step, and ids is what the answer is
// later matched against.
struct Batch {
    QString table;
    nlohmann::json rows = nlohmann::json::array();
    QStringList ids;
};

// The state of one bulkPush call. The answer handlers hold it by shared_ptr, so it lives until the
// last of them is gone; backend is only a reference and must outlive the run.
struct PushRun {
    BackendClient& backend;
    QString token;
    QPointer<QObject> context;
    std::function<void(PushResult)> done;
    std::vector<std::vector<Batch>> tables; // upsert batches, grouped by table in push order
    std::map<QString, QStringList> deletes;
    std::size_t nextTable = 0;
    // Calls of the current step still unanswered: one table's batches, or all the deletes. The
    // handler that brings it to 0 moves the run on.
    int outstanding = 0;
    PushResult result;
};

// Gives an empty string both for a missing field and for one that is not a string, so callers need
// only test for empty.
QString text(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void sendRpc(PushRun& run, const char* function, nlohmann::json params, BackendClient::Handler handler)
{
    BackendRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/rest/v1/rpc/") + QLatin1String(function);
    request.body = std::move(params);
    request.bearer = run.token;
    request.timeoutMs = kCallTimeoutMs;
    run.backend.send(request, run.context, std::move(handler));
}

// Records the same retryable error for each id and counts them all as failed. An empty id list
// changes nothing.
void failBatch(PushResult& result, const QString& table, const QStringList& ids, const QString& operation,
               const QString& message)
{
    for (const QString& id : ids)
        result.errors.push_back({table, id, operation, message, true});
    result.failed += int(ids.size());
}

// Row statuses as the backend names them, with the message a row gets when it carries none.
void settleRow(PushResult& result, const QString& table, const nlohmann::json& row)
{
    const QString id = text(row, "id");
    const QString status = text(row, "status");
    QString message = text(row, "error");
    if (status == QLatin1String("updated")) {
        ++result.synced;
        return;
    }
    // Whatever is not "updated" counts as failed, conflicts included, though a conflict is listed
    // in conflicts and not in errors.
    ++result.failed;
    if (status == QLatin1String("conflict")) {
        const auto at = row.find("server_modified_at");
        // A conflict without an integer server time is still reported, with 0 as its time.
        result.conflicts.push_back({table, id, at != row.end() && at->is_number_integer() ? at->get<qint64>() : 0});
        return;
    }
    bool retryable = true;
    if (status == QLatin1String("fk_error")) {
        if (message.isEmpty())
            message = QStringLiteral("Foreign key constraint violation");
    } else if (status == QLatin1String("permanent_error")) {
        retryable = false;
        if (message.isEmpty())
            message = QStringLiteral("Data validation error");
    } else {
        const auto flag = row.find("retryable");
        // For any other status the row is retried unless the backend says outright "retryable":
        // false; a missing or non-boolean flag leaves it retryable.
        retryable = flag == row.end() || !flag->is_boolean() || flag->get<bool>();
        if (message.isEmpty())
            message = QStringLiteral("Unknown error");
    }
    const auto deleted = row.find("deleted");
    // Needs both the permanent_error status and a boolean "deleted": true, so an ordinary
    // validation error is not taken for a refusal to revive a deleted record.
    const bool refused = status == QLatin1String("permanent_error") && deleted != row.end() && deleted->is_boolean()
                         && deleted->get<bool>();
    result.errors.push_back({table, id, QStringLiteral("update"), message, retryable, refused});
}

// Settles one batch: a failed call or an answer without a results array fails all its ids,
// otherwise the rows are settled one by one through settleRow and those left over are failed here.
void settleUpsertAnswer(PushResult& result, const Batch& batch, const BackendReply& reply)
{
    if (!reply.ok()) {
        log::error(kSync, QStringLiteral("Bulk upsert error for %1: %2").arg(batch.table, reply.error));
        return failBatch(result, batch.table, batch.ids, QStringLiteral("update"), reply.error);
    }
    // A body that is not an object gives end() as well, so the next test covers both a wrong body
    // and a missing field.
    const auto results = reply.body.is_object() ? reply.body.find("results") : reply.body.end();
    if (results == reply.body.end() || !results->is_array()) {
        const QString message = QStringLiteral("The server's answer carries no results");
        log::error(kSync, QStringLiteral("Bulk upsert exception for %1: %2").arg(batch.table, message));
        return failBatch(result, batch.table, batch.ids, QStringLiteral("update"), message);
    }
    QSet<QString> answered;
    // These three only feed the log line below; the counts the caller sees are kept by settleRow
    // and failBatch.
    int updated = 0, conflicts = 0, errors = 0;
    for (const auto& row : *results) {
        const QString id = row.is_object() ? text(row, "id") : QString();
        if (id.isEmpty() || !batch.ids.contains(id))
            continue; // a result for a row that was not sent says nothing about the rows that were
        answered.insert(id);
        const QString status = text(row, "status");
        (status == QLatin1String("updated") ? updated : status == QLatin1String("conflict") ? conflicts : errors)++;
        settleRow(result, batch.table, row);
    }
    // With a, b and c sent and only a answered, b and c end up here and failed grows by 2. An id
    // that occurs twice in the batch is listed once.
    QStringList unanswered;
    for (const QString& id : batch.ids)
        if (!answered.contains(id) && !unanswered.contains(id))
            unanswered.push_back(id);
    errors += int(unanswered.size());
    failBatch(result, batch.table, unanswered, QStringLiteral("update"), QStringLiteral("The server did not answer for this row"));
    log::info(kSync, QStringLiteral("Bulk upsert %1: %2 updated, %3 conflicts, %4 errors")
                         .arg(batch.table).arg(updated).arg(conflicts).arg(errors));
}

void finishRun(const std::shared_ptr<PushRun>& run)
{
    // A single conflict is enough to make this false, since conflicts are counted in failed.
    run->result.success = run->result.failed == 0;
    // The result is moved out, so nothing may read or settle into run->result after this.
    run->done(std::move(run->result));
}

// Runs after the last upsert table is answered. Sends one call per table, all at once, and
// finishes the run directly when there is nothing to delete.
void sendDeletes(const std::shared_ptr<PushRun>& run)
{
    if (run->deletes.empty())
        return finishRun(run);
    // Set to the full number before the first send. Counting up inside the loop could let an early
    // answer reach 0 and finish the run while calls are still to be sent.
    run->outstanding = int(run->deletes.size());
    for (const auto& [table, ids] : run->deletes) {
        nlohmann::json idList = nlohmann::json::array();
        for (const QString& id : ids)
            idList.push_back(id.toStdString());
        sendRpc(*run, "bulk_delete", {{"p_table_name", table.toStdString()}, {"p_ids", idList}},
                [run, table, ids](const BackendReply& reply) {
                    // The delete answer is a bare count such as {"deleted": 3}, which names no
                    // ids. Without an integer count, every id of the table is therefore failed
                    // together.
                    const bool counted = reply.ok() && reply.body.is_object() && reply.body.contains("deleted")
                                         && reply.body["deleted"].is_number_integer();
                    if (counted) {
                        const int deleted = reply.body["deleted"].get<int>();
                        run->result.synced += deleted;
                        log::info(kSync, QStringLiteral("Bulk delete %1: %2/%3 deleted").arg(table).arg(deleted).arg(ids.size()));
                    } else {
                        const QString message = reply.ok() ? QStringLiteral("The server's answer carries no count") : reply.error;
                        log::error(kSync, QStringLiteral("Bulk delete error for %1: %2").arg(table, message));
                        failBatch(run->result, table, ids, QStringLiteral("delete"), message);
                    }
                    if (--run->outstanding == 0)
                        finishRun(run);
                });
    }
}

// Sends the next table's batches concurrently and is called again by the last of their handlers,
// so a child table starts only once its parents are answered. Failed rows do not stop the run.
void sendNextTable(const std::shared_ptr<PushRun>& run)
{
    if (run->nextTable >= run->tables.size())
        return sendDeletes(run);
    // The index moves on before sending, so the call made by the last handler finds the following
    // table. Every entry holds at least one batch; an empty one would get no answer and the run
    // would stall.
    const std::vector<Batch>& batches = run->tables[run->nextTable++];
    run->outstanding = int(batches.size());
    for (const Batch& batch : batches) {
        sendRpc(*run, "bulk_upsert_with_conflict_resolution",
                {{"p_table_name", batch.table.toStdString()}, {"p_data", batch.rows}},
                [run, &batch](const BackendReply& reply) {
                    settleUpsertAnswer(run->result, batch, reply);
                    if (--run->outstanding == 0)
                        sendNextTable(run);
                });
    }
}

} // namespace

// With no operations at all, done runs before this function returns, with success true and zero
// counts.
void bulkPush(BackendClient& backend, const QString& accessToken, std::vector<PushOperation> operations,
              QObject* context, std::function<void(PushResult)> done)
{
    auto run = std::make_shared<PushRun>(PushRun{backend, accessToken, context, std::move(done), {}, {}, 0, 0, {}});
    // Points into operations, which lives until this function returns; the rows are copied into
    // JSON before anything is sent, so no handler needs these pointers.
    std::map<QString, std::vector<const PushOperation*>> upserts;
    for (const PushOperation& op : operations) {
        if (op.operation == SyncOperation::Delete)
            run->deletes[op.table].push_back(op.documentId);
        else
            upserts[op.table].push_back(&op);
    }
    for (const QString& table : syncTableOrder()) {
        const auto it = upserts.find(table);
        if (it == upserts.end())
            continue;
        std::vector<Batch> batches;
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            // Opens a new batch at rows 0, 50, 100 and so on: 120 rows give batches of 50, 50 and
            // 20. Row 0 always opens one, so batches.back() below is valid.
            if (i % BULK_SYNC_BATCH_SIZE == 0)
                batches.push_back(Batch{table, nlohmann::json::array(), {}});
            nlohmann::json row = toBackendRow(it->second[i]->data);
            // Set from the operation even if the data holds an id, because the answer is matched
            // by the ids put into batch.ids.
            row["id"] = it->second[i]->documentId.toStdString();
            batches.back().rows.push_back(std::move(row));
            batches.back().ids.push_back(it->second[i]->documentId);
        }
        run->tables.push_back(std::move(batches));
    }
    sendNextTable(run);
}

} // namespace lumora
