/*
 * Checks that get_changes_since, when asked for pages, hands out the same changes as one unpaged
 * pull, none lost and none twice. The fixture gives an account eleven changes and moves ten of
 * them to a single server time, so that a cursor made of the time alone could not tell them apart.
 * allPages() follows next_after from page to page, and changesOf() reduces an answer to table and
 * id pairs that can be compared across pages. Further tests cover resuming from a cursor, the byte
 * limit of a page, bad arguments and a foreign account.
 */
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "backend_env.h"

namespace lumora::test::backend {
namespace {

// changesOf() looks up each of these names in a const json, which requires the key to exist, so an
// answer must carry every table even when it has no rows. A change in a table not listed here
// would go uncounted.
const char *const kTables[] = {"projects", "scripts", "script_metadata", "scenes", "outlines", "characters",
                               "locations", "props", "notes", "script_versions", "user_preferences"};

using Key = std::pair<std::string, std::string>;  // table (or "@deleted:<table>"), id

// Every change an answer carries, rows and deletions alike.
std::multiset<Key> changesOf(const json &answer) {
    // A multiset, so that a change delivered twice counts twice and does not vanish.
    std::multiset<Key> keys;
    for (const char *table : kTables)
        for (const auto &row : answer[table])
            keys.insert({table, row["id"]});
    for (const auto &deletion : answer["@deleted"])
        keys.insert({"@deleted:" + deletion["table"].get<std::string>(), deletion["id"]});
    return keys;
}

// A null cursor asks for the first page, and the default time takes in the account's whole
// history.
Reply page(Api &api, const Account &who, int size, const json &after, const std::string &since = "1970-01-01T00:00:00Z") {
    return rpc(api, who, "get_changes_since",
               {{"p_user_id", who.userId}, {"p_since_timestamp", since}, {"p_page_size", size}, {"p_after", after}});
}

// An account whose changes mostly share one server time, so that page boundaries fall inside it.
class PagedChanges : public ::testing::Test {
protected:
    void SetUp() override {
        account = signUp(api);
        projectId = uniqueId("project");
        scriptId = uniqueId("script");
        const std::int64_t start = nowMs();
        upsert(api, account, "projects", json::array({projectRow(projectId, account.userId, start)}));
        upsert(api, account, "scripts", json::array({scriptRow(scriptId, projectId, start)}));
        json scenes = json::array();
        for (int i = 0; i < 9; ++i) {
            sceneIds.push_back(uniqueId("scene"));
            scenes.push_back(sceneRow(sceneIds.back(), scriptId, start, i + 1));
        }
        upsert(api, account, "scenes", scenes);
        // Two of the nine scenes become deletion records, which leaves seven scene rows.
        rpc(api, account, "bulk_delete", {{"p_table_name", "scenes"}, {"p_ids", json::array({sceneIds[0], sceneIds[1]})}});
        AdminDb db;
        // Recent, so that no purge of old deletion records running alongside takes them.
        const std::string shared = db.scalar("select (date_trunc('second', now()) - interval '1 minute' + "
                                             "interval '0.5 seconds')::text").value_or("");
        // Ordinary triggers do not fire in a session with this role, so none can replace the times
        // written below. The setting belongs to the session, so the updates have to run on this
        // same connection. The project is left out and keeps its own time.
        db.scalar("set session_replication_role = replica");
        db.scalar("update public.scenes set server_updated_at = $1 where script_id = $2", {shared, scriptId});
        db.scalar("update public.scripts set server_updated_at = $1 where id = $2", {shared, scriptId});
        db.scalar("update public.sync_deletions set deleted_at = $1 where user_id = $2", {shared, account.userId});
        db.scalar("set session_replication_role = origin");
    }

    // Follows next_after until the backend says no more follow.
    std::vector<json> allPages(int size) {
        std::vector<json> pages;
        json after = nullptr;
        // The bound ends the loop if a cursor never advances; the smallest page size used here
        // needs only 11 rounds.
        for (int guard = 0; guard < 100; ++guard) {
            const Reply reply = page(api, account, size, after);
            // ASSERT_EQ would not compile in a function that returns a value, hence the
            // expectation followed by a break.
            EXPECT_EQ(reply.status, 200) << reply.raw;
            if (reply.status != 200)
                break;
            pages.push_back(reply.body);
            if (!reply.body["has_more"].get<bool>())
                break;
            after = reply.body["next_after"];
        }
        return pages;
    }

    Api api;
    Account account;
    std::string projectId;
    std::string scriptId;
    std::vector<std::string> sceneIds;
};

TEST_F(PagedChanges, PagesHandOutEveryChangeOnceWhereManyShareOneTime) {
    const json whole = pull(api, account);
    EXPECT_FALSE(whole.contains("has_more"));  // the call without a page size answers as it always did
    const std::multiset<Key> expected = changesOf(whole);
    // One project, one script, seven scenes and two deletions.
    ASSERT_EQ(expected.size(), 1u + 1u + 7u + 2u);

    // Sizes 2, 3 and 4 do not divide 11, so their last page is partly filled; 50 takes everything
    // in one page.
    for (const int size : {1, 2, 3, 4, 50}) {
        SCOPED_TRACE("page size " + std::to_string(size));
        const std::vector<json> pages = allPages(size);
        std::multiset<Key> seen;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::multiset<Key> changes = changesOf(pages[i]);
            EXPECT_LE(changes.size(), std::size_t(size));
            EXPECT_FALSE(changes.empty());
            EXPECT_EQ(pages[i]["has_more"], i + 1 < pages.size());
            seen.insert(changes.begin(), changes.end());
        }
        // Rounds up: 11 changes at size 4 give (11 + 3) / 4 = 3 pages. More pages would mean that
        // some were cut short.
        EXPECT_EQ(pages.size(), (expected.size() + size - 1) / size);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(PagedChanges, ACursorResumesWhereTheLastPageEndedAndPagesStayWithinTheirBytes) {
    const json first = page(api, account, 4, nullptr).body;
    ASSERT_TRUE(first["has_more"].get<bool>());
    // The same cursor asked again, as after an interruption, gives the same next page.
    const json second = page(api, account, 4, first["next_after"]).body;
    EXPECT_EQ(changesOf(page(api, account, 4, first["next_after"]).body), changesOf(second));
    for (const Key &key : changesOf(second))
        EXPECT_EQ(changesOf(first).count(key), 0u) << key.first << " " << key.second;

    // Large rows: a page holds about two megabytes, and at least one row however large.
    const std::string big(1500 * 1024, 'x');
    // Each large row has about 1.5 million bytes of content, so all three together cannot fit into
    // one page.
    json large = json::array();
    for (int i = 0; i < 3; ++i) {
        json row = scriptRow(uniqueId("script"), projectId, nowMs());
        row["content"] = big + std::to_string(i);
        large.push_back(row);
    }
    upsert(api, account, "scripts", large);
    int scriptsSeen = 0;
    // With 1000 rows allowed per page, the row count cannot cause a split here; only the byte
    // limit can.
    for (const json &p : allPages(1000)) {
        EXPECT_LE(p["scripts"].size(), 2u);
        scriptsSeen += int(p["scripts"].size());
    }
    // The fixture's own script and the three large ones.
    EXPECT_EQ(scriptsSeen, 4);
}

TEST_F(PagedChanges, BadPageArgumentsAreRefusedAndOtherAccountsGetEmptyPages) {
    // Size and cursor are json values so that a case can hold the wrong type, such as the text
    // "10". That is also why the loop calls rpc directly, as page() takes an int.
    struct Case {
        const char *name;
        json size;
        json after;
    };
    const Case cases[] = {
        {"no rows per page", 0, nullptr},
        {"a negative page", -5, nullptr},
        {"a cursor that is not an object", 10, "page-2"},
        {"a cursor without its id", 10, {{"at", "2026-03-01T10:00:00Z"}, {"kind", "scenes"}}},
        {"a cursor with a bad time", 10, {{"at", "soon"}, {"kind", "scenes"}, {"id", "x"}}},
        {"a page size in text", "10", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = rpc(api, account, "get_changes_since",
                                {{"p_user_id", account.userId}, {"p_since_timestamp", "1970-01-01T00:00:00Z"},
                                 {"p_page_size", c.size}, {"p_after", c.after}});
        EXPECT_EQ(reply.status, 400) << reply.raw;
    }
    Account stranger = signUp(api, "Stranger");
    const Reply other = rpc(api, stranger, "get_changes_since",
                            {{"p_user_id", account.userId}, {"p_since_timestamp", "1970-01-01T00:00:00Z"},
                             {"p_page_size", 10}, {"p_after", nullptr}});
    ASSERT_EQ(other.status, 200) << other.raw;
    // Asking for someone else's changes is answered with nothing, not with an error, and has_more
    // is false so that a client following pages stops.
    EXPECT_TRUE(changesOf(other.body).empty());
    EXPECT_FALSE(other.body["has_more"].get<bool>());
}

}  // namespace
}  // namespace lumora::test::backend
