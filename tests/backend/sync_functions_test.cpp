/*
 * Runs the backend's sync calls as a signed-up account and checks the answer given for each row,
 * the batch summaries and what ends up stored. The fixture gives each test a fresh account with a
 * stored project and script. A test then pushes rows whose times are offsets from the fixture's
 * start, or deletes some, and reads the outcome back through pull or straight from the database.
 * Order matters throughout: a parent must be stored before its child, and a row's
 * local_modified_at is weighed against the stored one. Since the tests share one backend, rows are
 * looked up by ids generated for the test, not by position or total.
 */
#include <chrono>
#include <ctime>
#include <set>

#include <gtest/gtest.h>

#include "backend_env.h"

namespace lumora::test::backend {
namespace {

// An account with one project and one script of its own.
class SyncFunctions : public ::testing::Test {
protected:
    // The order is fixed: the project row needs the account's user id, and a script whose project
    // is not stored is answered fk_error. A failed ASSERT here makes GoogleTest skip the test
    // body, so tests may take both rows as stored.
    void SetUp() override {
        account = signUp(api);
        projectId = uniqueId("project");
        scriptId = uniqueId("script");
        start = nowMs();
        ASSERT_EQ(upsert(api, account, "projects", json::array({projectRow(projectId, account.userId, start)}))
                      ["summary"]["updated"], 1);
        ASSERT_EQ(upsert(api, account, "scripts", json::array({scriptRow(scriptId, projectId, start)}))
                      ["summary"]["updated"], 1);
    }

    // Returns an array, not a single row, so that a caller can tell missing from duplicated. The
    // answer is const, and nlohmann's const operator[] does not add a missing key, so the table
    // must be present in it.
    static json rowsOf(const json &answer, const std::string &table, const std::string &id) {
        json found = json::array();
        for (const auto &row : answer[table])
            if (row["id"] == id)
                found.push_back(row);
        return found;
    }

    Api api;
    Account account;
    std::string projectId;
    std::string scriptId;
    // The local_modified_at of both rows stored by SetUp. Tests add to it to make a change count
    // as newer, so start + 10 wins over the stored row.
    std::int64_t start = 0;
};

TEST_F(SyncFunctions, PartialRowIsMergedIntoTheStoredRow) {
    const json answer = upsert(api, account, "scripts",
                               json::array({{{"id", scriptId}, {"title", "Renamed"}, {"is_favorite", true},
                                             {"local_modified_at", start + 10}}}));
    ASSERT_EQ(answer["results"].size(), 1u);
    EXPECT_EQ(answer["results"][0]["status"], "updated");
    // An accepted row is answered with the time it carried, here start + 10, which is now the
    // stored time.
    EXPECT_EQ(answer["results"][0]["server_modified_at"], start + 10);
    EXPECT_EQ(answer["summary"], (json{{"updated", 1}, {"conflicts", 0}, {"errors", 0}}));

    const json rows = rowsOf(pull(api, account), "scripts", scriptId);
    ASSERT_EQ(rows.size(), 1u);
    const json &row = rows[0];
    EXPECT_EQ(row["title"], "Renamed");
    EXPECT_EQ(row["is_favorite"], true);
    EXPECT_EQ(row["local_modified_at"], start + 10);
    // Columns the partial row did not carry keep their values.
    EXPECT_EQ(row["content"], "{\"root\":{}}");
    EXPECT_EQ(row["scene_ids"], json::array({"scene-a", "scene-b"}));
    // The stored content {"root":{}} is 11 characters long. These expected values come from
    // scriptRow, so a change to that helper has to be followed here.
    EXPECT_EQ(row["original_size"], 11);
    EXPECT_EQ(row["project_id"], projectId);

    // A null clears a column.
    upsert(api, account, "scripts", json::array({{{"id", scriptId}, {"content", nullptr}, {"local_modified_at", start + 11}}}));
    // A missing column is kept while an explicit null overwrites, so the two are not
    // interchangeable in a pushed row. The time start + 11 keeps this write ahead of the start +
    // 10 stored above; an earlier time would be a conflict.
    EXPECT_TRUE(rowsOf(pull(api, account), "scripts", scriptId)[0]["content"].is_null());
}

TEST_F(SyncFunctions, OlderLocalChangeIsAnsweredConflictAndChangesNothing) {
    // Raises the stored time to start + 100. Of the next two rows, start + 99 is older and loses,
    // while start + 100 is equal and wins, so only a strictly older time conflicts.
    upsert(api, account, "scripts", json::array({{{"id", scriptId}, {"title", "Newer"}, {"local_modified_at", start + 100}}}));
    const json answer = upsert(api, account, "scripts",
                               json::array({{{"id", scriptId}, {"title", "Stale"}, {"local_modified_at", start + 99}},
                                            {{"id", scriptId}, {"title", "Same time"}, {"local_modified_at", start + 100}}}));
    EXPECT_EQ(answer["results"][0]["status"], "conflict");
    // A conflict reports the stored time, start + 100, not the start + 99 that was sent, so the
    // sender learns what it lost against.
    EXPECT_EQ(answer["results"][0]["server_modified_at"], start + 100);
    EXPECT_EQ(answer["results"][0]["retryable"], false);
    // The same time again is the same change sent twice (a retried push): accepted.
    EXPECT_EQ(answer["results"][1]["status"], "updated");
    EXPECT_EQ(answer["summary"], (json{{"updated", 1}, {"conflicts", 1}, {"errors", 0}}));
    EXPECT_EQ(rowsOf(pull(api, account), "scripts", scriptId)[0]["title"], "Same time");
}

TEST_F(SyncFunctions, ChildBeforeItsParentIsAnsweredFkErrorUntilTheParentArrives) {
    // This script is missing at first and stored halfway through; orphanScript names a project
    // that is never stored.
    const std::string laterScript = uniqueId("script");
    const std::string sceneId = uniqueId("scene");
    const std::string orphanScript = uniqueId("script");
    json answer = upsert(api, account, "scenes", json::array({sceneRow(sceneId, laterScript, start)}));
    EXPECT_EQ(answer["results"][0]["status"], "fk_error") << answer.dump();
    // Unlike a conflict or a permanent error, a missing parent can be cured by sending the same
    // row again, as is done below once the script exists.
    EXPECT_EQ(answer["results"][0]["retryable"], true);
    answer = upsert(api, account, "scripts", json::array({scriptRow(orphanScript, uniqueId("project"), start)}));
    EXPECT_EQ(answer["results"][0]["status"], "fk_error") << answer.dump();

    upsert(api, account, "scripts", json::array({scriptRow(laterScript, projectId, start)}));
    answer = upsert(api, account, "scenes", json::array({sceneRow(sceneId, laterScript, start)}));
    EXPECT_EQ(answer["results"][0]["status"], "updated") << answer.dump();
    // Asks the database itself, to show that the refused script was not stored in spite of its
    // error.
    AdminDb db;
    EXPECT_EQ(db.count("select count(*) from public.scripts where id = $1", {orphanScript}), 0);
}

TEST_F(SyncFunctions, ValuesAColumnCannotTakeArePermanentErrorsAndTheRestOfTheBatchStands) {
    const std::string good = uniqueId("scene");
    struct Case {
        const char *name;
        std::string table;
        // Plain json, because one case puts an array where a row object belongs.
        json row;
    };
    const std::string bad = uniqueId("bad");
    // The ids are chosen so that the named defect is what gets refused. Ids built on bad belong to
    // rows that must never appear. Scene cases using good update a scene that the valid row of the
    // same batch has just stored, so their missing columns are no fault in themselves. Cases on
    // projectId carry start + 1, newer than the stored start, so they cannot fail as conflicts.
    const Case cases[] = {
        {"text for a whole number", "script_versions",
         {{"id", bad + "-1"}, {"script_id", scriptId}, {"version_number", "first"}, {"title", "v"}, {"content", "c"},
          {"created_at", start}, {"created_by", account.userId}, {"is_auto_save", true}, {"local_modified_at", start}}},
        {"outline level out of range", "outlines",
         {{"id", bad + "-2"}, {"level", 7}, {"title", "Act"}, {"document_order", 0}, {"script_id", scriptId},
          {"local_modified_at", start}}},
        {"new row without a required column", "scenes",
         {{"id", bad + "-3"}, {"number", 1}, {"script_id", scriptId}, {"document_order", 0}, {"local_modified_at", start}}},
        {"no local_modified_at", "scenes", {{"id", good}, {"title", "x"}}},
        {"local_modified_at as text", "scenes", {{"id", good}, {"title", "x"}, {"local_modified_at", "1700000000000"}}},
        {"fractional time", "scenes", {{"id", good}, {"title", "x"}, {"local_modified_at", 1.5}}},
        {"unknown column", "scenes", {{"id", good}, {"title", "x"}, {"syncStatus", "pending"}, {"local_modified_at", start}}},
        {"word for a boolean", "projects", {{"id", projectId}, {"is_private", "maybe"}, {"local_modified_at", start + 1}}},
        {"number for a list", "projects", {{"id", projectId}, {"script_ids", 5}, {"local_modified_at", start + 1}}},
        {"id of 101 characters", "projects", projectRow(std::string(101, 'p'), account.userId, start)},
        {"row not an object", "scenes", json::array({1, 2})},
        {"id not text", "scenes", {{"id", 42}, {"local_modified_at", start}}},
    };
    AdminDb db;
    // Hashes the whole project row as text, so a change to any column shows, not just to the
    // columns the cases name.
    const auto projectNow = [&] { return db.scalar("select md5(t::text) from public.projects t where id = $1", {projectId}); };
    const auto before = projectNow();
    // A valid row of the same table goes first in every batch.
    const auto goodRow = [&](const std::string &table) -> json {
        // Takes a new id instead of projectId; otherwise the valid row itself would write to the
        // project whose hash must stay the same.
        if (table == "projects")
            return projectRow(uniqueId("project"), account.userId, start);
        if (table == "outlines")
            return {{"id", uniqueId("outline")}, {"level", 1}, {"title", "Act"}, {"document_order", 0},
                    {"script_id", scriptId}, {"local_modified_at", start}};
        if (table == "script_versions")
            return {{"id", uniqueId("version")}, {"script_id", scriptId}, {"version_number", 1}, {"title", "v"},
                    {"content", "c"}, {"created_at", start}, {"created_by", account.userId}, {"is_auto_save", true},
                    {"local_modified_at", start}};
        // The same scene is sent again in each scenes case. Its time equals the stored one, which
        // counts as a repeated push, so it is answered updated every time.
        return sceneRow(good, scriptId, start);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = upsert(api, account, c.table, json::array({goodRow(c.table), c.row}));
        // Must be fatal, since the lines below index the second result.
        ASSERT_EQ(answer["results"].size(), 2u) << answer.dump();
        EXPECT_EQ(answer["results"][0]["status"], "updated");
        EXPECT_EQ(answer["results"][1]["status"], "permanent_error") << answer.dump();
        EXPECT_EQ(answer["results"][1]["retryable"], false);
        EXPECT_FALSE(answer["results"][1]["error"].get<std::string>().empty());
        EXPECT_EQ(answer["summary"]["errors"], 1);
    }
    // The pattern matches the -1, -2 and -3 suffixes given to the rows that would have been new.
    EXPECT_EQ(db.count("select count(*) from public.script_versions where id like $1", {bad + "%"}), 0);
    EXPECT_EQ(db.count("select count(*) from public.outlines where id like $1", {bad + "%"}), 0);
    EXPECT_EQ(db.count("select count(*) from public.scenes where id like $1", {bad + "%"}), 0);
    EXPECT_EQ(projectNow(), before);
}

TEST_F(SyncFunctions, BulkDeleteCountsWhatItRemovedAndTakesChildrenAlong) {
    const std::string sceneA = uniqueId("scene");
    const std::string sceneB = uniqueId("scene");
    upsert(api, account, "scenes", json::array({sceneRow(sceneA, scriptId, start), sceneRow(sceneB, scriptId, start, 2)}));

    // Three ids are sent: a stored scene, an unknown one and the first again. The answer is
    // requested 3, the length of the list, and deleted 1, the rows really removed; unknown and
    // repeated ids are not errors.
    Reply reply = rpc(api, account, "bulk_delete",
                      {{"p_table_name", "scenes"}, {"p_ids", json::array({sceneA, uniqueId("scene"), sceneA})}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body, (json{{"deleted", 1}, {"requested", 3}}));
    // An empty list is a valid request that removes nothing.
    reply = rpc(api, account, "bulk_delete", {{"p_table_name", "scenes"}, {"p_ids", json::array()}});
    EXPECT_EQ(reply.body, (json{{"deleted", 0}, {"requested", 0}}));

    // sceneB was left in place so that this delete has to reach two levels down, from project to
    // script to scene. The count is still 1, because children removed along the way are not
    // included.
    reply = rpc(api, account, "bulk_delete", {{"p_table_name", "projects"}, {"p_ids", json::array({projectId})}});
    EXPECT_EQ(reply.body, (json{{"deleted", 1}, {"requested", 1}}));
    AdminDb db;
    EXPECT_EQ(db.count("select count(*) from public.scripts where id = $1", {scriptId}), 0);
    EXPECT_EQ(db.count("select count(*) from public.scenes where id = $1", {sceneB}), 0);
}

// The "@deleted" list mixes all tables, so an entry is matched on both table and id.
json deletionsOf(const json &answer, const std::string &table, const std::string &id) {
    json found = json::array();
    for (const auto &d : answer["@deleted"])
        if (d["table"] == table && d["id"] == id)
            found.push_back(d);
    return found;
}

TEST_F(SyncFunctions, DeletionsAreHandedOutToTheOwnerAndDecideWhatMayComeBack) {
    const std::string sceneId = uniqueId("scene");
    upsert(api, account, "scenes", json::array({sceneRow(sceneId, scriptId, start)}));
    // The scene is deleted before its script so that it gets a record of its own; removed along
    // with the script, it would leave none.
    rpc(api, account, "bulk_delete", {{"p_table_name", "scenes"}, {"p_ids", json::array({sceneId})}});
    rpc(api, account, "bulk_delete", {{"p_table_name", "scripts"}, {"p_ids", json::array({scriptId})}});

    const json answer = pull(api, account);
    const json scene = deletionsOf(answer, "scenes", sceneId);
    ASSERT_EQ(scene.size(), 1u);
    // start was read in the test process and deleted_at is set on the server, so the lower bound
    // is loosened by 5000 in case the two clocks disagree.
    EXPECT_GE(scene[0]["deleted_at"].get<std::int64_t>(), start - 5000);
    EXPECT_EQ(deletionsOf(answer, "scripts", scriptId).size(), 1u);
    // Another account never hears of them.
    Account stranger = signUp(api, "Stranger");
    EXPECT_TRUE(pull(api, stranger)["@deleted"].empty());

    // Offsets from the recorded deletion time fall surely before or after it, whatever the
    // difference between the two clocks.
    const std::int64_t deletedAt = deletionsOf(answer, "scripts", scriptId)[0]["deleted_at"];
    struct Case {
        const char *name;
        json row;
        const char *status;
    };
    // The order matters: the first two cases need the script to be still deleted, and the last one
    // brings it back. The first is refused although it is newer than the deletion, because a title
    // alone does not make a whole row.
    const Case cases[] = {
        {"a field update cannot bring it back", {{"id", scriptId}, {"title", "Renamed"}, {"local_modified_at", deletedAt + 10}},
         "permanent_error"},
        {"a whole row older than the deletion loses", scriptRow(scriptId, projectId, deletedAt - 10), "conflict"},
        {"a whole row newer than the deletion comes back", scriptRow(scriptId, projectId, deletedAt + 10), "updated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const json result = upsert(api, account, "scripts", json::array({c.row}))["results"][0];
        EXPECT_EQ(result["status"], c.status) << result.dump();
        EXPECT_EQ(result["retryable"], false);
        // The answer may lack the deleted flag, which value() then reads as false. It is expected
        // to be true just for the refused field update, telling the sender that the row is gone.
        EXPECT_EQ(result.value("deleted", false), c.status == std::string("permanent_error"));
    }
    const json back = pull(api, account);
    // Once the row is back its deletion must no longer be handed out, or one pull would carry both
    // the row and its removal.
    EXPECT_TRUE(deletionsOf(back, "scripts", scriptId).empty());
    EXPECT_EQ(rowsOf(back, "scripts", scriptId).size(), 1u);
    // Deleted again later: recorded again.
    rpc(api, account, "bulk_delete", {{"p_table_name", "scripts"}, {"p_ids", json::array({scriptId})}});
    EXPECT_EQ(deletionsOf(pull(api, account), "scripts", scriptId).size(), 1u);
}

TEST_F(SyncFunctions, ACascadeLeavesOnlyTheParentsDeletionAndOldRecordsArePurged) {
    const std::string sceneId = uniqueId("scene");
    upsert(api, account, "scenes", json::array({sceneRow(sceneId, scriptId, start)}));
    rpc(api, account, "bulk_delete", {{"p_table_name", "projects"}, {"p_ids", json::array({projectId})}});
    const json answer = pull(api, account);
    // Whoever reads the pull has to drop the children on its own when it sees the parent's
    // deletion, as the script and the scene are not listed.
    EXPECT_EQ(deletionsOf(answer, "projects", projectId).size(), 1u);
    EXPECT_TRUE(deletionsOf(answer, "scripts", scriptId).empty());
    EXPECT_TRUE(deletionsOf(answer, "scenes", sceneId).empty());

    AdminDb db;
    // Ages the record directly, since the test cannot wait for it to grow old.
    db.scalar("update public.sync_deletions set deleted_at = now() - interval '91 days' where id = $1", {projectId});
    // Called for its side effect: purging happens during a later bulk_delete, even one whose id
    // matches no row.
    rpc(api, account, "bulk_delete", {{"p_table_name", "scenes"}, {"p_ids", json::array({uniqueId("scene")})}});
    EXPECT_EQ(db.count("select count(*) from public.sync_deletions where id = $1", {projectId}), 0);
}

// Writes whole seconds, so a fraction is lost. The text is 20 characters plus the terminator and
// fits the buffer. gmtime_r fills the caller's struct instead of a shared static one.
std::string isoUtc(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

TEST_F(SyncFunctions, ChangesSinceAWatermarkAreTheRowsWrittenAfterIt) {
    const std::string oldScene = uniqueId("scene");
    const std::string recentScene = uniqueId("scene");
    const std::string freshScene = uniqueId("scene");
    upsert(api, account, "scenes",
           json::array({sceneRow(oldScene, scriptId, start), sceneRow(recentScene, scriptId, start, 2),
                        sceneRow(freshScene, scriptId, start, 3)}));
    // Back-date two rows behind the trigger's back: one well before the watermark, one just
    // before it, inside the window the pull re-sends to cover writes still committing.
    AdminDb db;
    // In PostgreSQL's replica role ordinary triggers do not fire, so the times written below are
    // kept. The setting belongs to the session, so the updates must go through this same db
    // object.
    db.scalar("set session_replication_role = replica");
    // The watermark used below is 5 minutes ago. This scene, at 10 minutes, lies 5 minutes before
    // it and must be left out; the next, at 5 minutes 30 seconds, lies 30 seconds before it and
    // must still be sent.
    db.scalar("update public.scenes set server_updated_at = now() - interval '10 minutes' where id = $1", {oldScene});
    db.scalar("update public.scenes set server_updated_at = now() - interval '5 minutes 30 seconds' where id = $1",
              {recentScene});
    // The project is aged too while the script is not, so the same pull must return no project and
    // one script.
    db.scalar("update public.projects set server_updated_at = now() - interval '10 minutes' where id = $1", {projectId});
    // Turns the triggers back on for the rest of this session.
    db.scalar("set session_replication_role = origin");

    // The times taken before and after the pull bracket the moment at which the server stamps its
    // answer.
    const auto before = std::chrono::system_clock::now();
    const json answer = pull(api, account, isoUtc(before - std::chrono::minutes(5)));
    const auto after = std::chrono::system_clock::now();

    std::set<std::string> tables;
    for (const auto &[key, value] : answer.items())
        tables.insert(key);
    // Compares the full set of keys, so a table without changes must still be present as an empty
    // list, as projects is here. A table added to the pull has to be added to this set.
    EXPECT_EQ(tables, (std::set<std::string>{"server_time", "projects", "scripts", "script_metadata", "scenes",
                                             "outlines", "characters", "locations", "props", "notes",
                                             "script_versions", "user_preferences", "@deleted"}));
    std::set<std::string> scenes;
    for (const auto &row : answer["scenes"])
        scenes.insert(row["id"]);
    EXPECT_EQ(scenes, (std::set<std::string>{recentScene, freshScene}));
    EXPECT_TRUE(answer["projects"].empty());
    EXPECT_EQ(answer["scripts"].size(), 1u);

    const std::string serverTime = answer["server_time"];
    ASSERT_EQ(serverTime.size(), 27u) << serverTime;  // 2025-01-02T03:04:05.678901Z
    EXPECT_EQ(serverTime.back(), 'Z');
    // The first 19 characters run to the seconds, and text of this fixed width sorts in time
    // order, so comparing strings compares times. Two seconds either way allow for clock
    // differences and dropped fractions.
    EXPECT_GE(serverTime.substr(0, 19), isoUtc(before - std::chrono::seconds(2)).substr(0, 19));
    EXPECT_LE(serverTime.substr(0, 19), isoUtc(after + std::chrono::seconds(2)).substr(0, 19));

    // A watermark 5 minutes ahead stays later than every write even after the re-send window is
    // taken off, so nothing is due.
    const json later = pull(api, account, isoUtc(after + std::chrono::minutes(5)));
    EXPECT_TRUE(later["scenes"].empty());
    EXPECT_TRUE(later["scripts"].empty());
    const Reply badWatermark = rpc(api, account, "get_changes_since",
                                   {{"p_user_id", account.userId}, {"p_since_timestamp", "yesterday at noon"}});
    EXPECT_EQ(badWatermark.status, 400) << badWatermark.raw;
}

TEST_F(SyncFunctions, EveryTableTakesAFullRowAndGivesItBack) {
    const std::int64_t t = start;
    const std::string sceneId = uniqueId("scene");
    // Projects and scripts are left out because SetUp stores one of each.
    const std::map<std::string, json> rows{
        {"script_metadata",
         {{"id", "metadata-" + scriptId}, {"script_id", scriptId}, {"title", "T"}, {"author", "A"}, {"written_by", "W"},
          {"based_on", "B"}, {"contact_info", "C"}, {"draft_date", "D"}, {"copyright", "(c)"}, {"local_modified_at", t}}},
        {"scenes",
         {{"id", sceneId}, {"number", 1}, {"title", "INT. HOUSE - DAY"}, {"excerpt", "E"}, {"character_ids", {"char-1"}},
          {"color", "red"}, {"document_order", 0}, {"script_id", scriptId}, {"local_modified_at", t}}},
        {"outlines",
         {{"id", uniqueId("outline")}, {"level", 2}, {"title", "Act"}, {"document_order", 1}, {"color", "blue"},
          {"script_id", scriptId}, {"local_modified_at", t}}},
        {"characters", {{"id", uniqueId("char")}, {"name", "ANNA"}, {"description", "d"}, {"color", "teal"},
                        {"script_id", scriptId}, {"local_modified_at", t}}},
        {"locations", {{"id", uniqueId("loc")}, {"name", "HOUSE"}, {"script_id", scriptId}, {"local_modified_at", t}}},
        {"props", {{"id", uniqueId("prop")}, {"name", "KEY"}, {"script_id", scriptId}, {"local_modified_at", t}}},
        {"notes",
         {{"id", uniqueId("note")}, {"script_id", scriptId}, {"scene_id", sceneId}, {"content", "Fix"}, {"color", "amber"},
          {"inline_mark_id", "comment-1"}, {"created_by", account.userId}, {"created_by_name", "Writer"},
          {"created_by_avatar", "x.png"}, {"created_at", t}, {"updated_at", t}, {"is_resolved", false},
          {"local_modified_at", t}}},
        {"script_versions",
         {{"id", "version-" + scriptId + "-1-" + std::to_string(t)}, {"script_id", scriptId}, {"version_number", 1},
          {"title", "v1"}, {"content", "c"}, {"cursor_position", "{}"}, {"created_at", t}, {"created_by", account.userId},
          {"is_auto_save", true}, {"is_compressed", false}, {"original_size", 1}, {"compressed_size", 1},
          {"scene_count", 1}, {"character_count", 1}, {"word_count", 3}, {"local_modified_at", t}}},
        {"user_preferences",
         {{"id", "prefs-" + account.userId}, {"user_id", account.userId}, {"open_project_ids", {projectId}},
          {"open_script_ids", json::array()}, {"private_section_open", true}, {"main_sidebar_width", 13.5},
          {"scene_sidebar_width", 20}, {"active_script_id", scriptId}, {"editor_font_size", 16},
          {"keyboard_shortcuts", "{}"}, {"ui_order", "{\"scripts\":{}}"}, {"local_modified_at", t}}},
    };
    // A std::map iterates in key order, so the note is sent before the scene it names and must
    // still be accepted: scene_id, unlike script_id, does not need its target to be stored first.
    for (const auto &[table, row] : rows) {
        SCOPED_TRACE(table);
        EXPECT_EQ(upsert(api, account, table, json::array({row}))["results"][0]["status"], "updated");
    }
    const json answer = pull(api, account);
    for (const auto &[table, row] : rows) {
        SCOPED_TRACE(table);
        const json back = rowsOf(answer, table, row["id"]);
        ASSERT_EQ(back.size(), 1u);
        // Checks the columns that were sent; others that the server adds are allowed, such as
        // server_updated_at below.
        for (const auto &[column, value] : row.items())
            EXPECT_EQ(back[0][column], value) << column;
        EXPECT_TRUE(back[0]["server_updated_at"].is_string());
    }
}

TEST_F(SyncFunctions, BulkCallsAreBounded) {
    json rows = json::array();
    // 501 is one more than a call accepts. The refusal is a 400 for the whole call, not an error
    // for each row.
    for (int i = 0; i < 501; ++i)
        rows.push_back(sceneRow(uniqueId("scene"), scriptId, start, i));
    Reply reply = rpc(api, account, "bulk_upsert_with_conflict_resolution", {{"p_table_name", "scenes"}, {"p_data", rows}});
    EXPECT_EQ(reply.status, 400) << reply.raw.substr(0, 200);
    json ids = json::array();
    for (int i = 0; i < 501; ++i)
        ids.push_back("scene-" + std::to_string(i));
    reply = rpc(api, account, "bulk_delete", {{"p_table_name", "scenes"}, {"p_ids", ids}});
    EXPECT_EQ(reply.status, 400) << reply.raw;
    // The nested braces build the object {"id": "x"}, not a list, so this call is refused for the
    // shape of p_data.
    reply = rpc(api, account, "bulk_upsert_with_conflict_resolution", {{"p_table_name", "scenes"}, {"p_data", {{"id", "x"}}}});
    EXPECT_EQ(reply.status, 400) << reply.raw;
    AdminDb db;
    // Counted before the valid batch below, to show that the oversized call stored none of its
    // rows, not even the first 500.
    EXPECT_EQ(db.count("select count(*) from public.scenes where script_id = $1", {scriptId}), 0);

    // Dropping one row leaves exactly 500, the largest batch accepted. The ids are all different,
    // so each row counts as one update.
    rows.erase(rows.begin());
    const json answer = upsert(api, account, "scenes", rows);
    EXPECT_EQ(answer["summary"]["updated"], 500);
}

}  // namespace
}  // namespace lumora::test::backend
