/*
 * Tests what a pull does to the local database: which copy of a record wins, when the watermark
 * moves, how many rows are applied, and how odd answers are handled. Most cases put rows on a live
 * backend through its API, prepare local copies directly in the device's database, pull once and
 * compare both. The last test uses canned answers, since it needs replies that are malformed or
 * report an error. Local and remote times are set around one common moment, which decides who is
 * newer.
 */
#include "sync_device.h"

#include "canned_backend.h"

#include "common/log.h"
#include "storage/local_db_fixture.h"
#include "sync/conflict_copy.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

using nlohmann::json;

// Another device's work on the backend, pulled into a device that holds older or newer copies.
class SyncPullTest : public ::testing::Test {
protected:
    // Puts the project on the backend only, so the first pull of each test brings it in as a new
    // row, which the insert counts below include.
    void SetUp() override
    {
        account = backend::signUp(api);
        device.signIn(account);
        projectId = backend::uniqueId("project");
        backend::upsert(api, account, "projects", json::array({backend::projectRow(projectId, account.userId, t)}));
    }

    std::string remoteScript(const std::string& content, std::int64_t modified)
    {
        const std::string id = backend::uniqueId("script");
        json row = backend::scriptRow(id, projectId, modified);
        row["content"] = content;
        row["title"] = "Remote";
        // An explicit null, so that the pull has to clear the local deletedAt and not merely leave
        // it alone.
        row["deleted_at"] = nullptr;
        backend::upsert(api, account, "scripts", json::array({row}));
        return id;
    }

    // Inserts past the writer, so the status and time stay as given and no push is queued. Each
    // copy is marked as deleted, to show whether a pull clears that.
    void localScript(const std::string& id, const char* status, qint64 modified, const char* content)
    {
        device.db->insert(Collection::Scripts,
                          Record{{"id", id}, {"title", "Local"}, {"projectId", projectId}, {"content", content},
                                 {"deletedAt", 77}, {"syncStatus", status}, {"localModifiedAt", modified}});
    }

    // The record must exist, as the optional is dereferenced unchecked.
    Record script(const std::string& id) { return *device.record(Collection::Scripts, QString::fromStdString(id)); }

    backend::Api api;
    backend::Account account;
    SyncDevice device{liveBackend()};
    std::string projectId;
    // The common moment for all rows. Local copies are set 5000 ms before or after it, so the
    // order does not depend on how fast the test runs.
    const std::int64_t t = backend::nowMs();
};

// Four scripts cover the cases: no local copy, a synced one, a pending newer one and a pending
// older one. Only the last has local text that the pull would otherwise lose.
TEST_F(SyncPullTest, TheBackendsCopyWinsUnlessAPendingLocalChangeIsNewerAndNoWordIsLost)
{
    const std::string fresh = remoteScript("REMOTE NEW", t);
    const std::string synced = remoteScript("REMOTE ONE", t);
    const std::string newerHere = remoteScript("REMOTE TWO", t);
    const std::string olderHere = remoteScript("REMOTE THREE", t);
    // Synced and 5 seconds older, pending and 5 seconds newer, then pending and 5 seconds older
    // than the backend's row.
    localScript(synced, "synced", t - 5000, "LOCAL ONE");
    localScript(newerHere, "pending", t + 5000, "LOCAL TWO");
    localScript(olderHere, "pending", t - 5000, "LOCAL THREE");

    LogCapture log;
    const PullResult result = device.pull();
    ASSERT_TRUE(result.success) << result.error.toStdString();
    // Only the pending, newer copy counts as kept.
    EXPECT_EQ(result.kept, 1);
    EXPECT_EQ(result.errors, 0);
    EXPECT_TRUE(log.contains("[Sync] Successfully pulled and applied server changes"));

    // New to this device: inserted as synced.
    EXPECT_EQ(stringField(script(fresh), "content"), "REMOTE NEW");
    EXPECT_EQ(stringField(script(fresh), "syncStatus"), "synced");
    // Synced here: replaced, and the pulled null deleted_at takes the script out of the trash.
    EXPECT_EQ(stringField(script(synced), "content"), "REMOTE ONE");
    EXPECT_FALSE(script(synced).contains("deletedAt"));
    // The row arrives with project_id, so this also shows that column names are turned into field
    // names.
    EXPECT_EQ(stringField(script(synced), "projectId"), QString::fromStdString(projectId));
    // Pending and newer here: keeps its values and waits for its push.
    EXPECT_EQ(stringField(script(newerHere), "content"), "LOCAL TWO");
    EXPECT_EQ(stringField(script(newerHere), "syncStatus"), "pending");
    // Pending but older: the backend's text wins, the local one survives as a version.
    EXPECT_EQ(stringField(script(olderHere), "content"), "REMOTE THREE");
    EXPECT_EQ(stringField(script(olderHere), "syncStatus"), "synced");
    const std::vector<Record> versions = device.versions.listVersions(QString::fromStdString(olderHere));
    // An ASSERT, because the next lines index the first element.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(stringField(versions[0], "title"), CONFLICT_COPY_TITLE);
    // The text is read through loadVersion and not from the listed record.
    EXPECT_EQ(stringField(*device.versions.loadVersion(recordId(versions[0])), "content"), "LOCAL THREE");
    // A synced script replaced by the backend's text had nothing unpushed: no copy.
    EXPECT_TRUE(device.versions.listVersions(QString::fromStdString(synced)).empty());
    EXPECT_TRUE(device.record(Collection::Projects, QString::fromStdString(projectId)).has_value());
}

// A watermark that moved on a failed pull would make the next one skip changes that never arrived.
TEST_F(SyncPullTest, TheWatermarkMovesOnlyAfterASuccessfulPull)
{
    EXPECT_EQ(device.puller.watermark(), NO_WATERMARK);
    ASSERT_TRUE(device.pull().success);
    const QString first = device.puller.watermark();
    EXPECT_NE(first, NO_WATERMARK);

    // The backend hands out the last moments again (a write may commit just behind a pull); they
    // change nothing here.
    const PullResult again = device.pull();
    EXPECT_TRUE(again.success);
    // The project is already here from the first pull, so seeing it again must neither count as an
    // insert nor add a second record.
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(device.db->count(Collection::Projects), 1);

    // Without an answer the watermark stays where it was.
    SyncDevice offline{refusingBackend()};
    offline.signIn(account);
    // Seeds the watermark by hand, since this device never completes a pull. Starting from a real
    // value shows that a failure does not reset it either.
    offline.db->upsert(Collection::SyncState, SyncState{QStringLiteral("main"), first, std::nullopt}.toRecord());
    LogCapture log;
    const PullResult failed = offline.pull();
    EXPECT_FALSE(failed.success);
    EXPECT_TRUE(failed.error.startsWith("Failed to pull changes: "));
    EXPECT_TRUE(log.contains("[Sync] Error pulling changes:"));
    EXPECT_EQ(offline.puller.watermark(), first);
}

TEST_F(SyncPullTest, ManyRowsArriveInSeveralTransactions)
{
    json rows = json::array();
    const std::string scriptId = remoteScript("x", t);
    // Twenty rows more than one transaction takes, so at least two are needed. All scenes belong
    // to one script and are numbered from 1.
    for (int i = 0; i < PULL_ROWS_PER_TRANSACTION + 20; ++i)
        rows.push_back(backend::sceneRow(scriptId + "-s" + std::to_string(i), scriptId, t, i + 1));
    // Uploads in batches of at most 50 rows: the first covers rows 0 to 49, the second starts at
    // 50, and std::min ends the last batch at the final row.
    for (std::size_t i = 0; i < rows.size(); i += 50)
        backend::upsert(api, account, "scenes", json(std::vector<json>(rows.begin() + long(i), rows.begin() + long(std::min(rows.size(), i + 50)))));

    LogCapture log;
    const PullResult result = device.pull();
    ASSERT_TRUE(result.success);
    // The two extra inserts are the project from SetUp and the script that owns the scenes.
    EXPECT_EQ(result.inserted, PULL_ROWS_PER_TRANSACTION + 20 + 2);
    EXPECT_EQ(device.db->count(Collection::Scenes), PULL_ROWS_PER_TRANSACTION + 20);
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] scenes: %1 inserted, 0 updated").arg(PULL_ROWS_PER_TRANSACTION + 20)));
}

// Unusable content inside a valid answer is passed over and the pull still succeeds, whereas an
// answer without a server time fails as a whole.
TEST(SyncPullAnswers, UnknownTablesAreSkippedAndAnAnswerWithoutServerTimeChangesNothing)
{
    struct Case {
        const char* name;
        QByteArray answer;
        bool success;
        const char* watermark;
        const char* logLine;
    };
    // The first case also gives scripts as a string instead of a list; the pull must still succeed
    // and store no script. The failing cases start without a watermark and must end without one.
    const Case cases[] = {
        {"unknown table", R"({"server_time":"2026-01-01T00:00:00Z","mystery":[{"id":"x"}],"scripts":"not a list"})", true,
         "2026-01-01T00:00:00Z", "[Sync] Unknown table: mystery"},
        {"no server_time", R"({"scripts":[]})", false, NO_WATERMARK, "[Sync] Error pulling changes: The server's answer carries no server_time"},
        {"not JSON", "[[[", false, NO_WATERMARK, "[Sync] Error pulling changes: The server's answer is not valid JSON"},
        {"server error", R"({"message":"down"})", false, NO_WATERMARK, "[Sync] Error pulling changes: down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedBackend canned;
        // Only the server error case answers with status 500; the malformed answers come with 200,
        // so the body alone must make them fail.
        canned.answer("/rest/v1/rpc/get_changes_since", QByteArray(c.name) == "server error" ? 500 : 200, c.answer);
        SyncDevice device(canned.settings());
        // Set directly, as there is no account to sign in with and the pull needs a user id.
        device.userId = QStringLiteral("3f0b6a52-0000-4000-8000-00000000f00d");
        LogCapture log;
        const PullResult result = device.pull();
        EXPECT_EQ(result.success, c.success) << result.error.toStdString();
        EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(device.puller.watermark(), QString::fromLatin1(c.watermark));
        EXPECT_EQ(device.db->count(Collection::Scripts), 0);
    }
}

} // namespace
} // namespace lumora::test
