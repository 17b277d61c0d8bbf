/*
 * Makes hostile requests against a running backend and checks three things: the status of the
 * answer, that the victim's data stays the same, and that no server secret shows up. SetUp stores
 * a full set of rows for one account and a project for the other. Tests take a snapshot() digest
 * of the victim's rows before their attempts and compare it afterwards. Answers that pass through
 * keep(), directly or by way of bRpc() and bUpsert(), are collected in replies, which TearDown
 * searches for the secrets once the test body has ended.
 */
#include <functional>

#include <gtest/gtest.h>

#include "backend_env.h"

namespace lumora::test::backend {
namespace {

// Account A owns a project with a script, a scene, a note and preferences; account B, the
// attacker, owns a project of its own. Every case is an attempt by B (or by someone holding no
// valid token) on A's data; after each, A's rows must be exactly as they were, and no answer may
// carry a secret of the server.
class Security : public ::testing::Test {
public:  // the cases' lambdas reach in through a reference
    void SetUp() override {
        a = signUp(api, "Victim");
        b = signUp(api, "Attacker");
        const std::int64_t t = nowMs();
        aProject = uniqueId("project");
        aScript = uniqueId("script");
        aScene = uniqueId("scene");
        aNote = uniqueId("note");
        bProject = uniqueId("project");
        // Parents go in before the rows that refer to them: project, script, then scene and note.
        // Each step is asserted, because an attempt on a row that was never stored would leave the
        // snapshot unchanged and prove nothing. A fatal failure here keeps the test body from
        // running.
        ASSERT_EQ(upsert(api, a, "projects", json::array({projectRow(aProject, a.userId, t)}))["summary"]["updated"], 1);
        ASSERT_EQ(upsert(api, a, "scripts", json::array({scriptRow(aScript, aProject, t)}))["summary"]["updated"], 1);
        ASSERT_EQ(upsert(api, a, "scenes", json::array({sceneRow(aScene, aScript, t)}))["summary"]["updated"], 1);
        const json note{{"id", aNote}, {"script_id", aScript}, {"content", "private"}, {"color", "red"},
                        {"inline_mark_id", "comment-1"}, {"created_by", a.userId}, {"created_by_name", "Victim"},
                        {"created_at", t}, {"updated_at", t}, {"local_modified_at", t}};
        ASSERT_EQ(upsert(api, a, "notes", json::array({note}))["summary"]["updated"], 1);
        // The cases below rebuild this id from the user id, so the "prefs-" form must stay the
        // same in both places.
        const json prefs{{"id", "prefs-" + a.userId}, {"user_id", a.userId}, {"local_modified_at", t}};
        ASSERT_EQ(upsert(api, a, "user_preferences", json::array({prefs}))["summary"]["updated"], 1);
        ASSERT_EQ(upsert(api, b, "projects", json::array({projectRow(bProject, b.userId, t)}))["summary"]["updated"], 1);
        // Needed by claimsForA(): a forged token has to name a live session, or it could be
        // refused for that alone.
        aSession = db.scalar("select id from auth.sessions where user_id = $1::uuid", {a.userId}).value_or("");
    }

    // No answer of any test here may carry a secret of the server.
    void TearDown() override {
        const auto &env = backend().privateEnv;
        auto password = [](const std::string &url) {
            const auto start = url.find(':', url.find("://") + 3) + 1;
            return url.substr(start, url.find('@') - start);
        };
        const std::string secrets[] = {backend().jwtSecret, password(env.at("LUMORA_DEVSERVER_DATABASE_URL")),
                                       password(env.at("LUMORA_TEST_ADMIN_DATABASE_URL"))};
        for (const std::string &secret : secrets) {
            // A very short secret could turn up in an answer by chance, and a wrongly cut one
            // would make the search meaningless.
            ASSERT_GE(secret.size(), 16u);
            // Only answers handed to keep() are searched, so a new request in a test has to go
            // through it to be covered.
            for (const Reply &reply : replies)
                EXPECT_EQ(reply.raw.find(secret), std::string::npos) << reply.raw;
        }
    }

    // Every row of A's, and A's account, as one digest.
    std::string snapshot() {
        // Whole rows are turned into text, so a change in any column alters the digest, and
        // sorting makes it independent of the order in which rows are read. The letter in front
        // keeps rows of different tables distinct. Since rows are selected by their owner or
        // parent, moving one away or attaching a new one shows up as well.
        return db.scalar(
                     "select md5(coalesce(string_agg(x, '|' order by x), '')) from ("
                     " select 'p' || t::text x from public.projects t where user_id = $1"
                     " union all select 's' || t::text from public.scripts t where project_id = $2"
                     " union all select 'c' || t::text from public.scenes t where script_id = $3"
                     " union all select 'n' || t::text from public.notes t where script_id = $3"
                     " union all select 'u' || t::text from public.user_preferences t where user_id = $1"
                     " union all select 'f' || t::text from public.profiles t where id = $1::uuid"
                     " union all select 'a' || t::text from auth.users t where id = $1::uuid) rows",
                     {a.userId, aProject, aScript})
            .value_or("");
    }

    // Stores a copy and hands the reply back, so that it can be wrapped around a call in place.
    Reply keep(Reply reply) {
        replies.push_back(reply);
        return reply;
    }
    Reply bRpc(const std::string &function, const json &params) { return keep(rpc(api, b, function, params)); }
    // The call itself answers 200 even when the row is refused; the verdict on the row is the
    // status in its result, which the cases look at.
    json bUpsert(const std::string &table, const json &row) {
        const Reply reply = bRpc("bulk_upsert_with_conflict_resolution", {{"p_table_name", table}, {"p_data", {row}}});
        EXPECT_EQ(reply.status, 200) << reply.raw;
        return reply.body["results"][0];
    }

    // What a stolen-but-tampered token looks like for A: A's id and live session.
    json claimsForA(std::int64_t expiresIn = 3600) const {
        // Token times are in seconds, while nowMs() counts milliseconds. A negative expiresIn
        // gives a token that has already expired.
        const std::int64_t now = nowMs() / 1000;
        return {{"sub", a.userId}, {"role", "authenticated"}, {"aud", "authenticated"}, {"session_id", aSession},
                {"iat", now}, {"exp", now + expiresIn}};
    }

    // Each of these must refuse the token with 401.
    void expectTokenRefusedEverywhere(const std::string &token) {
        // Covers four separate entry points: sign-in, remote functions, the profiles table and the
        // AI function. A check missing from one of them would not show through the others.
        const Reply user = keep(api.get("/auth/v1/user", token));
        EXPECT_EQ(user.status, 401) << user.raw;
        const Reply changes = keep(api.post("/rest/v1/rpc/get_changes_since",
                                            {{"p_user_id", a.userId}, {"p_since_timestamp", "1970-01-01T00:00:00Z"}},
                                            token));
        EXPECT_EQ(changes.status, 401) << changes.raw;
        const Reply profile = keep(api.get("/rest/v1/profiles?id=eq." + a.userId, token));
        EXPECT_EQ(profile.status, 401) << profile.raw;
        const Reply llm = keep(api.post("/functions/v1/llm-proxy",
                                        {{"messages", {{{"role", "user"}, {"content", "hi"}}}}}, token));
        // This backend answers 503 to a valid account because it has no AI settings, so 401 shows
        // that the token is judged first.
        EXPECT_EQ(llm.status, 401) << llm.raw;
        EXPECT_EQ(llm.body["success"], false);
    }

    Api api;
    // Looks into the database directly, past the API under test, for the snapshots and the session
    // id.
    AdminDb db;
    Account a, b;
    std::string aProject, aScript, aScene, aNote, bProject, aSession;
    std::vector<Reply> replies;
};

TEST_F(Security, AnotherAccountCannotReadChangeOrDeleteTheRows) {
    struct Case {
        const char *name;
        // Takes the fixture as an argument, so the cases capture at most the time they use.
        std::function<void(Security &)> attempt;
    };
    // One minute ahead, so that the attacker's rows are newer than the stored ones. Otherwise
    // conflict resolution would turn them away as outdated, and ownership would go untested.
    const std::int64_t later = nowMs() + 60'000;
    const Case cases[] = {
        {"pull with its own id sees none of them",
         [](Security &s) {
             const Reply reply = s.bRpc("get_changes_since", {{"p_user_id", s.b.userId}, {"p_since_timestamp", "1970-01-01T00:00:00Z"}});
             ASSERT_EQ(reply.status, 200);
             // The attacker's own project must still appear; an answer that was empty for everyone
             // would not show that rows are told apart by owner.
             EXPECT_EQ(reply.body["projects"].size(), 1u);
             EXPECT_EQ(reply.body["projects"][0]["id"], s.bProject);
             for (const char *table : {"scripts", "scenes", "notes", "user_preferences"})
                 EXPECT_TRUE(reply.body[table].empty()) << table;
         }},
        {"pull naming the other account's id returns nothing",
         [](Security &s) {
             const Reply reply = s.bRpc("get_changes_since", {{"p_user_id", s.a.userId}, {"p_since_timestamp", "1970-01-01T00:00:00Z"}});
             ASSERT_EQ(reply.status, 200);
             // Goes through whatever keys the answer has, so a table added to it later is checked
             // too. The server's time is the one value that may be filled.
             for (const auto &[table, rows] : reply.body.items()) {
                 if (table != "server_time") {
                     EXPECT_TRUE(rows.empty()) << table;
                 }
             }
         }},
        {"overwrite the project as its own",
         [later](Security &s) {
             // Which refusal the server chooses is left open here; the snapshot after the case
             // settles that nothing was written.
             EXPECT_NE(s.bUpsert("projects", projectRow(s.aProject, s.b.userId, later))["status"], "updated");
         }},
        {"overwrite the project keeping the owner's id",
         [later](Security &s) {
             // The row is consistent with the stored one, so the refusal has to come from who is
             // calling and not from the owner it names.
             EXPECT_NE(s.bUpsert("projects", projectRow(s.aProject, s.a.userId, later))["status"], "updated");
         }},
        {"partial update of the script",
         [later](Security &s) {
             EXPECT_NE(s.bUpsert("scripts", {{"id", s.aScript}, {"title", "Taken"}, {"local_modified_at", later}})["status"],
                       "updated");
         }},
        {"move the script into its own project",
         [later](Security &s) {
             // The new parent belongs to the attacker, so checking the parent alone would let this
             // through; the present owner of the script has to count.
             EXPECT_NE(s.bUpsert("scripts", scriptRow(s.aScript, s.bProject, later))["status"], "updated");
         }},
        {"attach a scene to the script",
         [later](Security &s) {
             // The scene's id is new, so no stored row stands in the way. The other account's
             // script is treated like a parent that does not exist.
             EXPECT_EQ(s.bUpsert("scenes", sceneRow(uniqueId("scene"), s.aScript, later))["status"], "fk_error");
         }},
        {"rewrite the note",
         [later](Security &s) {
             EXPECT_NE(s.bUpsert("notes", {{"id", s.aNote}, {"content", "gone"}, {"local_modified_at", later}})["status"],
                       "updated");
         }},
        {"preferences under the other account's id",
         [later](Security &s) {
             // Tried twice: first on the row that exists, then with an unused id, where only the
             // user id inside the row can give the attempt away.
             const json row{{"id", "prefs-" + s.a.userId}, {"user_id", s.a.userId}, {"local_modified_at", later}};
             EXPECT_NE(s.bUpsert("user_preferences", row)["status"], "updated");
             const json fresh{{"id", uniqueId("prefs")}, {"user_id", s.a.userId}, {"local_modified_at", later}};
             EXPECT_EQ(s.bUpsert("user_preferences", fresh)["status"], "error");
         }},
        {"delete the rows",
         [](Security &s) {
             const std::pair<const char *, std::string> targets[] = {
                 {"projects", s.aProject}, {"scripts", s.aScript}, {"scenes", s.aScene}, {"notes", s.aNote},
                 {"user_preferences", "prefs-" + s.a.userId}};
             for (const auto &[table, id] : targets) {
                 const Reply reply = s.bRpc("bulk_delete", {{"p_table_name", table}, {"p_ids", {id}}});
                 // The call is not refused as such; rows of another account are just not counted
                 // as deleted.
                 EXPECT_EQ(reply.body, (json{{"deleted", 0}, {"requested", 1}})) << table << reply.raw;
             }
         }},
        {"read the profile",
         [](Security &s) {
             const Reply reply = s.keep(s.api.get("/rest/v1/profiles?id=eq." + s.a.userId, s.b.accessToken));
             EXPECT_EQ(reply.status, 200);
             // The foreign profile is filtered out, so the answer is an empty list with status 200
             // and not an error.
             EXPECT_EQ(reply.body, json::array());
         }},
        {"rename the profile",
         [](Security &s) {
             // With this Prefer header the answer lists the rows that were changed, so an empty
             // list means the update matched none.
             const Reply reply = s.keep(s.api.send("PATCH", "/rest/v1/profiles?id=eq." + s.a.userId,
                                                   json{{"name", "Owned"}}.dump(), s.b.accessToken,
                                                   {{"Prefer", "return=representation"}}));
             EXPECT_EQ(reply.body, json::array()) << reply.raw;
         }},
        {"only the public key, no account",
         [](Security &s) {
             // No token is passed, so the request carries nothing but the public key.
             const Reply reply = s.keep(s.api.post("/rest/v1/rpc/bulk_delete",
                                                   {{"p_table_name", "projects"}, {"p_ids", {s.aProject}}}));
             EXPECT_EQ(reply.status, 401) << reply.raw;
             EXPECT_EQ(s.keep(s.api.get("/rest/v1/profiles?id=eq." + s.a.userId)).status, 401);
         }},
    };
    const std::string before = snapshot();
    ASSERT_FALSE(before.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.attempt(*this);
        // Compared after each case, so that a change is reported under the name of the case that
        // caused it.
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Security, ForgedExpiredOrPrivilegedTokensAreRefused) {
    const std::string &secret = backend().jwtSecret;
    ASSERT_FALSE(aSession.empty());
    // Each altered set of claims starts from a complete one and differs in one point, so that
    // nothing else can explain the refusal.
    json privileged = claimsForA();
    privileged["role"] = "service_role";
    json superuser = claimsForA();
    superuser["role"] = "postgres";
    json noSession = claimsForA();
    noSession.erase("session_id");
    // Header and claims are followed by a dot and an empty signature, the form of a token that
    // declares it has none.
    const std::string unsignedToken = base64Url(R"({"alg":"none","typ":"JWT"})") + "." + base64Url(claimsForA().dump()) + ".";
    struct Case {
        const char *name;
        std::string token;
    };
    // The expired token and those with a changed role or no session are signed with the server's
    // real secret: a valid signature must not be enough. The shortened one is a real token that
    // has lost the last four characters of its signature.
    const Case cases[] = {
        {"signed with another secret", signToken(claimsForA(), "another secret, long enough to look real")},
        {"expired", signToken(claimsForA(-10), secret)},
        {"algorithm none", unsignedToken},
        {"header claims HS512", signTokenWithHeader({{"alg", "HS512"}, {"typ", "JWT"}}, claimsForA(), secret)},
        {"role service_role", signToken(privileged, secret)},
        {"role postgres", signToken(superuser, secret)},
        {"no session", signToken(noSession, secret)},
        {"a signature cut short", a.accessToken.substr(0, a.accessToken.size() - 4)},
        {"not a token at all", "' or 1=1 --"},
    };
    const std::string before = snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectTokenRefusedEverywhere(c.token);
        EXPECT_EQ(snapshot(), before);
    }
    // The same claims, correctly signed and current, are accepted: the cases above fail for the
    // reason they name.
    EXPECT_EQ(api.get("/auth/v1/user", signToken(claimsForA(), secret)).status, 200);
}

TEST_F(Security, TableNamesOutsideTheListAndSqlInNamesAreRefusedWithoutEffect) {
    // Real tables outside the synced set stand next to altered spellings of a synced one: quoted,
    // with a schema, in capitals, with SQL appended. All are refused, so a name has to match the
    // list exactly.
    const std::string names[] = {"auth.users", "profiles", "projects; drop table public.scripts; --",
                                 "\"projects\"", "public.projects", "pg_catalog.pg_authid", "PROJECTS", ""};
    const std::string before = snapshot();
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        Reply reply = bRpc("bulk_upsert_with_conflict_resolution",
                           {{"p_table_name", name}, {"p_data", {projectRow(aProject, b.userId, nowMs() + 1000)}}});
        EXPECT_EQ(reply.status, 400) << reply.raw;
        // The exact message shows that the name was stopped by the list and did not reach the
        // database to fail there.
        EXPECT_EQ(reply.body["message"], "p_table_name is not one of the synced tables");
        // The victim's user id is among the ids because profiles and auth.users are keyed by it,
        // so a delete that got through would hit a real row.
        reply = bRpc("bulk_delete", {{"p_table_name", name}, {"p_ids", {aProject, a.userId}}});
        EXPECT_EQ(reply.status, 400) << reply.raw;
    }
    const json row = projectRow(uniqueId("project"), b.userId, nowMs());
    // The row is valid apart from one extra column, whose name tries to close the quotes around
    // it. The count further down confirms that the rest of the row was not stored without that
    // column.
    json sqlInColumn = row;
    sqlInColumn["name\" = 'x'; drop table public.scripts; --"] = "x";
    EXPECT_EQ(bUpsert("projects", sqlInColumn)["status"], "permanent_error");
    // A function that PostgreSQL itself provides must not be callable just because it exists.
    EXPECT_EQ(bRpc("pg_sleep", {{"seconds", 1}}).status, 404);
    // A known function with a parameter it does not have is treated as unknown, hence 404 and not
    // 400.
    EXPECT_EQ(bRpc("bulk_delete", {{"p_table_name", "projects"}, {"p_ids", {aProject}}, {"extra", 1}}).status, 404);
    EXPECT_EQ(keep(api.post("/rest/v1/rpc/get_changes_since;select", json::object(), b.accessToken)).status, 404);
    // to_regclass gives null for a table that does not exist, so "t" means that both survived the
    // drop statements above.
    EXPECT_TRUE(db.scalar("select to_regclass('public.scripts') is not null and to_regclass('auth.users') is not null") ==
                std::optional<std::string>("t"));
    EXPECT_EQ(db.count("select count(*) from public.projects where id = $1", {row["id"].get<std::string>()}), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Security, RequestsWithoutTheKeyOrTooLargeAreRefusedWithJson) {
    // Same server, different public key.
    Api wrongKey(backend().host, backend().port, "sb_publishable_wrong");
    struct Case {
        const char *name;
        std::function<Reply()> send;
        int status;
    };
    // 33 MiB of spaces, which is not valid JSON either; the expected 413 shows that size is judged
    // before the content is parsed.
    const std::string large(33u * 1024u * 1024u, ' ');
    // The requests are wrapped in functions so that they run inside the loop, under the trace of
    // their case. The unknown path names a real table: scripts can be reached through the remote
    // functions, but not at a path of its own.
    const Case cases[] = {
        {"no apikey", [this] { return api.sendWithoutKey("POST", "/auth/v1/signup", "{}"); }, 401},
        {"wrong apikey", [&] { return wrongKey.get("/auth/v1/user", a.accessToken); }, 401},
        {"unknown path", [this] { return api.get("/rest/v1/scripts", a.accessToken); }, 404},
        {"body over the limit", [&] { return api.send("POST", "/rest/v1/rpc/bulk_delete", large, a.accessToken); }, 413},
        {"body not JSON", [this] { return api.send("POST", "/rest/v1/rpc/bulk_delete", "{\"p_ids\":", a.accessToken); }, 400},
        {"parameter of the wrong type",
         [this] { return api.post("/rest/v1/rpc/bulk_delete", {{"p_table_name", 5}, {"p_ids", {}}}, a.accessToken); }, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = keep(c.send());
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        // Errors must be JSON objects with a message, whichever stage of the server refused the
        // request.
        EXPECT_TRUE(reply.body.is_object() && reply.body.contains("message")) << reply.raw;
    }
    // The health check is the exception that answers without a key.
    EXPECT_EQ(api.sendWithoutKey("GET", "/auth/v1/health", "").status, 200);
}

TEST_F(Security, AnswersNeverCarryTheServersSecrets) {
    // Provoke the kinds of answers most likely to say too much: database errors, refused
    // tokens, failed sign-ins, and the AI function without settings.
    bRpc("get_changes_since", {{"p_user_id", b.userId}, {"p_since_timestamp", "not a time"}});
    // The number is text that is no number and the row lacks its other fields, to draw out an
    // error about the data.
    bRpc("bulk_upsert_with_conflict_resolution",
         {{"p_table_name", "scenes"}, {"p_data", {{{"id", "x"}, {"number", "NaN"}, {"local_modified_at", 1}}}}});
    keep(api.post("/auth/v1/token?grant_type=password", {{"email", a.email}, {"password", "wrong"}}));
    keep(api.get("/auth/v1/user", signToken(claimsForA(-5), backend().jwtSecret)));
    keep(api.post("/functions/v1/llm-proxy", {{"messages", {{{"role", "user"}, {"content", "hi"}}}}}, a.accessToken));
    // Confirms that each of the five answers went through keep(), without which TearDown would
    // have nothing to search.
    ASSERT_EQ(replies.size(), 5u);
    for (const Reply &reply : replies)
        EXPECT_GE(reply.status, 200) << reply.raw;
    // The check itself runs in TearDown, for the answers of every test here.
}

}  // namespace
}  // namespace lumora::test::backend
