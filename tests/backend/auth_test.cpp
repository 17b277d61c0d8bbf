/*
 * Drives the sign-up, token, user, logout and profiles endpoints through Api and checks status,
 * error code and body of the replies. What a reply cannot show, such as the stored password hash
 * or the number of user rows, is read from the database through AdminDb. The tests make their own
 * accounts, so none needs rows left by another. Within a test the order matters: tokens are spent,
 * sessions ended and addresses changed, and later requests rely on that state.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "backend_env.h"

namespace lumora::test::backend {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char may hold. The text is a copy, so the caller keeps its own spelling.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Hands back the reply unchecked, so the same helper serves sign-ins expected to succeed and those
// expected to be refused.
Reply signIn(Api &api, const std::string &email, const std::string &password) {
    return api.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
}

// A successful call spends the token and answers with its successor, so each use in a test moves
// the session on.
Reply refresh(Api &api, const std::string &token) {
    return api.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
}

TEST(Auth, SignUpOpensSessionCreatesProfileAndStoresOnlyAnArgon2idHash) {
    Api api;
    const std::string email = uniqueEmail();
    // The "data" object is expected in two places afterwards: as user_metadata in the reply and,
    // for its name, in the profiles row.
    const Reply reply = api.post("/auth/v1/signup",
                                 {{"email", email}, {"password", "s3cret-words"}, {"data", {{"name", "Ada Writer"}}}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["token_type"], "bearer");
    EXPECT_EQ(reply.body["expires_in"], 3600);
    EXPECT_FALSE(reply.body["refresh_token"].get<std::string>().empty());
    const json &user = reply.body["user"];
    // The service answers with the address in lower case, so the expected value is lowered too,
    // whatever case uniqueEmail used.
    EXPECT_EQ(user["email"], lower(email));
    EXPECT_EQ(user["user_metadata"]["name"], "Ada Writer");
    // The address counts as confirmed at once, which fits the session being opened by the sign-up
    // itself.
    EXPECT_FALSE(user["email_confirmed_at"].is_null());
    const std::string id = user["id"];

    const Reply me = api.get("/auth/v1/user", reply.body["access_token"]);
    ASSERT_EQ(me.status, 200) << me.raw;
    EXPECT_EQ(me.body["id"], id);
    EXPECT_EQ(me.body["created_at"], user["created_at"]);

    AdminDb db;
    const auto hash = db.scalar("select encrypted_password from auth.users where id = $1::uuid", {id});
    ASSERT_TRUE(hash);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: 0 when the hash begins with the marker, npos otherwise.
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u) << *hash;
    EXPECT_EQ(hash->find("s3cret-words"), std::string::npos);
    EXPECT_EQ(db.scalar("select name from public.profiles where id = $1::uuid", {id}), "Ada Writer");
}

// Two sessions are in play: the one opened by signUp and the one opened by signIn. Only the second
// is rotated, first to second to third token, and only that one ends when the first token returns.
TEST(Auth, SignInRefreshRotatesTokensAndAReusedRefreshTokenEndsTheSession) {
    Api api;
    const Account account = signUp(api);
    const Reply signedIn = signIn(api, account.email, account.password);
    ASSERT_EQ(signedIn.status, 200) << signedIn.raw;
    EXPECT_EQ(signedIn.body["user"]["id"], account.userId);
    const std::string firstRefresh = signedIn.body["refresh_token"];

    const Reply refreshed = refresh(api, firstRefresh);
    ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
    const std::string secondRefresh = refreshed.body["refresh_token"];
    const std::string access = refreshed.body["access_token"];
    EXPECT_NE(secondRefresh, firstRefresh);
    EXPECT_EQ(api.get("/auth/v1/user", access).status, 200);

    // A retry right after the rotation (its answer lost on the way) gets the same successor.
    const Reply retried = refresh(api, firstRefresh);
    ASSERT_EQ(retried.status, 200) << retried.raw;
    EXPECT_EQ(retried.body["refresh_token"], secondRefresh);

    // Once the successor itself was spent, the first token showing up again looks like a stolen copy.
    const Reply third = refresh(api, secondRefresh);
    ASSERT_EQ(third.status, 200) << third.raw;
    // This must come after the second token was spent. The same request a few lines earlier, with
    // the second token still unused, was answered with 200.
    const Reply reused = refresh(api, firstRefresh);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.body["error_code"], "refresh_token_not_found");
    // The third token was never used before, so its refusal comes from the session having ended,
    // not from the token being spent.
    EXPECT_EQ(refresh(api, third.body["refresh_token"]).status, 400);
    // The same access token got 200 above; ending the session also stops access tokens already
    // handed out.
    EXPECT_EQ(api.get("/auth/v1/user", access).status, 403);
    // The sign-up session is another session and stands.
    EXPECT_EQ(api.get("/auth/v1/user", account.accessToken).status, 200);
}

// Status, error code and message are the same for each case, so a reply does not tell whether the
// address has an account.
TEST(Auth, RefusedSignInsAllLookTheSame) {
    Api api;
    const Account account = signUp(api);
    struct Case {
        const char *name;
        json body;
    };
    // Each case differs from a valid sign-in in one field. A password that is a number is answered
    // as wrong credentials, not as a malformed request.
    const Case cases[] = {
        {"wrong password", {{"email", account.email}, {"password", account.password + "x"}}},
        {"unknown e-mail", {{"email", uniqueEmail()}, {"password", account.password}}},
        {"empty password", {{"email", account.email}, {"password", ""}}},
        {"password not text", {{"email", account.email}, {"password", 12345678}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = api.post("/auth/v1/token?grant_type=password", c.body);
        EXPECT_EQ(reply.status, 400) << reply.raw;
        EXPECT_EQ(reply.body["error_code"], "invalid_credentials");
        EXPECT_EQ(reply.body["msg"], "Invalid login credentials");
    }
    EXPECT_EQ(api.post("/auth/v1/token?grant_type=magic", {{"email", account.email}}).status, 400);
    EXPECT_EQ(refresh(api, "not-a-token").body["error_code"], "refresh_token_not_found");
    // The right password still works after three failed tries on this address, which also shows
    // that the cases failed for their own changed field.
    EXPECT_EQ(signIn(api, account.email, account.password).status, 200);
}

TEST(Auth, SignUpRefusals) {
    Api api;
    const Account existing = signUp(api);
    struct Case {
        const char *name;
        // Kept as text rather than json so that a body that does not parse can be sent as well.
        std::string body;
        int status;
        const char *errorCode;
    };
    // In these cases 422 answers a well-formed request whose address is taken or password too
    // short, 400 a malformed one.
    const Case cases[] = {
        {"e-mail taken, other case",
         json{{"email", lower(existing.email)}, {"password", "another-pass"}}.dump(), 422, "user_already_exists"},
        {"password of 5 characters", json{{"email", uniqueEmail()}, {"password", "12345"}}.dump(), 422, "weak_password"},
        {"no @ in the e-mail", json{{"email", "writer.example.test"}, {"password", "123456"}}.dump(), 400,
         "validation_failed"},
        {"blank in the e-mail", json{{"email", "a b@example.test"}, {"password", "123456"}}.dump(), 400,
         "validation_failed"},
        {"metadata not an object", json{{"email", uniqueEmail()}, {"password", "123456"}, {"data", "x"}}.dump(), 400,
         "validation_failed"},
        {"body not JSON", "{email:", 400, "bad_json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = api.send("POST", "/auth/v1/signup", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        EXPECT_EQ(reply.body["error_code"], c.errorCode);
        EXPECT_TRUE(reply.body["msg"].is_string());
    }
    AdminDb db;
    // Compared without case, so a second row for the same address in another spelling would be
    // counted.
    EXPECT_EQ(db.count("select count(*) from auth.users where lower(email) = lower($1)", {existing.email}), 1);
    // A password of exactly 6 characters is enough.
    EXPECT_EQ(api.post("/auth/v1/signup", {{"email", uniqueEmail()}, {"password", "123456"}}).status, 200);
}

TEST(Auth, UpdateUserChangesEmailPasswordAndMergesMetadata) {
    Api api;
    Account account = signUp(api, "First Name");
    const std::string newEmail = uniqueEmail();
    Reply updated = api.send("PUT", "/auth/v1/user",
                             json{{"email", newEmail}, {"data", {{"avatar_url", "a.png"}}}}.dump(), account.accessToken);
    ASSERT_EQ(updated.status, 200) << updated.raw;
    EXPECT_EQ(updated.body["email"], lower(newEmail));
    // The name from the sign-up survives though this request did not send it: metadata is merged
    // key by key. The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(updated.body["user_metadata"], (json{{"name", "First Name"}, {"avatar_url", "a.png"}}));

    updated = api.send("PUT", "/auth/v1/user", json{{"password", "a whole new one"}}.dump(), account.accessToken);
    ASSERT_EQ(updated.status, 200) << updated.raw;
    // The old address fails whatever the password, so the second line is the one that proves the
    // old password is gone.
    EXPECT_EQ(signIn(api, account.email, account.password).status, 400);
    EXPECT_EQ(signIn(api, newEmail, account.password).status, 400);
    EXPECT_EQ(signIn(api, newEmail, "a whole new one").status, 200);

    const Account other = signUp(api);
    const Reply taken = api.send("PUT", "/auth/v1/user", json{{"email", other.email}}.dump(), account.accessToken);
    EXPECT_EQ(taken.status, 422) << taken.raw;
    EXPECT_EQ(taken.body["error_code"], "email_exists");
    EXPECT_EQ(api.send("PUT", "/auth/v1/user", json{{"password", "short"}}.dump(), account.accessToken).status, 422);
    EXPECT_EQ(api.send("PUT", "/auth/v1/user", json{{"email", "nope"}}.dump(), account.accessToken).status, 400);
    EXPECT_EQ(api.send("PUT", "/auth/v1/user", json{{"data", {{"name", "x"}}}}.dump()).status, 401);
    // Still the address set first, so the refused changes wrote nothing. The token dates from the
    // sign-up: changing address and password did not end that session.
    EXPECT_EQ(api.get("/auth/v1/user", account.accessToken).body["email"], lower(newEmail));
}

// Three sessions of one account: the sign-up's and two sign-ins. The local scope ends only the
// second; the logout without a scope then ends both others.
TEST(Auth, LogoutEndsSessionsByScope) {
    Api api;
    const Account account = signUp(api);
    const Reply second = signIn(api, account.email, account.password);
    const Reply third = signIn(api, account.email, account.password);
    ASSERT_EQ(second.status, 200);
    ASSERT_EQ(third.status, 200);

    EXPECT_EQ(api.post("/auth/v1/logout?scope=local", json::object(), second.body["access_token"]).status, 204);
    EXPECT_EQ(api.get("/auth/v1/user", second.body["access_token"]).status, 403);
    EXPECT_EQ(refresh(api, second.body["refresh_token"]).status, 400);
    EXPECT_EQ(api.get("/auth/v1/user", account.accessToken).status, 200);

    EXPECT_EQ(api.post("/auth/v1/logout", json::object(), third.body["access_token"]).status, 204);
    // The explicit get makes both list elements std::string; with a json element among them the
    // list's type could not be deduced.
    for (const std::string &token : {account.accessToken, third.body["access_token"].get<std::string>()}) {
        EXPECT_EQ(api.get("/auth/v1/user", token).status, 403);
        const Reply rpcReply = api.post("/rest/v1/rpc/get_changes_since",
                                        {{"p_user_id", account.userId}, {"p_since_timestamp", "1970-01-01T00:00:00Z"}},
                                        token);
        // The same ended session is answered with 401 here but with 403 by the user endpoint.
        EXPECT_EQ(rpcReply.status, 401) << rpcReply.raw;
    }
    EXPECT_EQ(refresh(api, account.refreshToken).status, 400);
    EXPECT_EQ(api.post("/auth/v1/logout", json::object()).status, 401);
    EXPECT_EQ(signIn(api, account.email, account.password).status, 200);
}

TEST(Auth, ProfileReadAndUpdate) {
    Api api;
    const Account account = signUp(api, "Profile Owner");
    const std::string path = "/rest/v1/profiles?id=eq." + account.userId;

    Reply rows = api.get(path + "&select=id,name", account.accessToken);
    ASSERT_EQ(rows.status, 200) << rows.raw;
    EXPECT_EQ(rows.body, (json::array({{{"id", account.userId}, {"name", "Profile Owner"}}})));

    // This Accept value asks for one object instead of an array of rows; when no row matches, the
    // answer is 406.
    const httplib::Headers single{{"Accept", "application/vnd.pgrst.object+json"}};
    const httplib::Headers representation{{"Prefer", "return=representation"}};
    Reply patched = api.send("PATCH", path,
                             json{{"name", "New Name"}, {"avatar_url", nullptr}, {"updated_at", "2025-03-01T10:00:00Z"}}.dump(),
                             account.accessToken, representation);
    ASSERT_EQ(patched.status, 200) << patched.raw;
    EXPECT_EQ(patched.body[0]["name"], "New Name");
    // Without the Prefer header the update answers 204 and returns no row.
    EXPECT_EQ(api.send("PATCH", path, json{{"name", "Quiet"}}.dump(), account.accessToken).status, 204);

    Reply one = api.get(path, account.accessToken, single);
    ASSERT_EQ(one.status, 200) << one.raw;
    EXPECT_EQ(one.body["name"], "Quiet");
    // The time sent with the first PATCH, its Z written as +00:00. The second PATCH sent only a
    // name and left it unchanged.
    EXPECT_EQ(one.body["updated_at"], "2025-03-01T10:00:00+00:00");
    EXPECT_EQ(api.get("/rest/v1/profiles?id=eq.00000000-0000-4000-8000-000000000000", account.accessToken, single).status,
              406);

    struct Refusal {
        const char *name;
        std::string method, path, body;
        int status;
    };
    // The requests carry a valid token, so the refusals come from their shape. Even the account's
    // own id is refused as a value to write, and a PATCH must name its row.
    const Refusal refusals[] = {
        {"id may not change", "PATCH", path, json{{"id", account.userId}}.dump(), 400},
        {"unknown column", "PATCH", path, json{{"role", "admin"}}.dump(), 400},
        {"name not text", "PATCH", path, json{{"name", 5}}.dump(), 400},
        {"PATCH without filter", "PATCH", "/rest/v1/profiles", json{{"name", "All"}}.dump(), 400},
        {"other filter", "GET", "/rest/v1/profiles?name=eq.Quiet", "", 400},
        {"other operator", "GET", "/rest/v1/profiles?id=neq." + account.userId, "", 400},
        {"select of a missing column", "GET", path + "&select=id,password", "", 400},
        {"id not a uuid", "GET", "/rest/v1/profiles?id=eq.1%20or%201=1", "", 400},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        const Reply reply = api.send(r.method, r.path, r.body, account.accessToken);
        EXPECT_EQ(reply.status, r.status) << reply.raw;
        EXPECT_TRUE(reply.body.contains("message")) << reply.raw;
    }
    // Neither the refused "All" nor the number 5 reached the row.
    EXPECT_EQ(api.get(path, account.accessToken, single).body["name"], "Quiet");
}

}  // namespace
}  // namespace lumora::test::backend
