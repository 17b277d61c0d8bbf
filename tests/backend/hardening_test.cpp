/*
 * Checks how the devserver holds up against oversized nesting, password guessing, misused links
 * and replayed refresh tokens. The nesting test runs on the shared fixture server; the others
 * start their own `DevserverProcess`, so their settings and failure counts do not leak into other
 * tests. Links are read from that server's output, in the order it prints them, and opened without
 * following redirects, so the `Location` header can be examined.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "backend_env.h"
#include "devserver_process.h"

namespace lumora::test::backend {
namespace {

// `nested(2)` is `[[]]`: well-formed JSON, so a refusal cannot be put down to broken syntax.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(Hardening, DeeplyNestedBodiesAreRefusedAndTheServerStaysUp) {
    Api api;
    const std::string deep = nested(100000);
    struct Case {
        const char *name;
        const char *method;
        std::string path;
        std::string body;
        int status;
    };
    // The expected status shows which check comes first: 401 where an account is required before
    // the body is parsed, 400 where the body itself is turned down.
    const Case cases[] = {
        {"rpc", "POST", "/rest/v1/rpc/bulk_upsert_with_conflict_resolution",
         R"({"p_table_name":"projects","p_data":)" + deep + "}", 400},
        {"sign-up", "POST", "/auth/v1/signup", R"({"email":"deep@example.com","password":"longenough","data":)" + deep + "}", 400},
        // Only the public key: refused as no account before the body is looked at.
        {"user update", "PUT", "/auth/v1/user", R"({"data":)" + deep + "}", 401},
        {"profiles", "PATCH", "/rest/v1/profiles?id=eq.00000000-0000-4000-8000-000000000000", R"({"name":)" + deep + "}", 400},
        {"llm-proxy", "POST", "/functions/v1/llm-proxy", R"({"messages":)" + deep + "}", 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = api.send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        // Asked after each case, so a crash is pinned to the body that caused it by the trace
        // above.
        EXPECT_EQ(api.get("/auth/v1/health").status, 200) << "the server is still there";
    }
    // A signed-in caller's rows of ordinary depth still go through.
    const Account account = signUp(api);
    const Reply shallow = rpc(api, account, "bulk_upsert_with_conflict_resolution",
                              {{"p_table_name", "projects"}, {"p_data", json::array({projectRow(uniqueId("project"), account.userId, nowMs())})}});
    EXPECT_EQ(shallow.status, 200) << shallow.raw;
}

// Returns the reply unchecked, because the callers expect 200, 400 or 429 depending on the step.
Reply signInWith(Api &api, const std::string &email, const std::string &password) {
    return api.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
}

TEST(Hardening, WrongPasswordsAreSlowedDownButTheRightOneGetsInAfterTheWait) {
    // With three free failures, the fourth wrong password still gets 400 but starts the delay, so
    // the fifth attempt is the first to see 429. The 400 ms must outlast the gap between those two
    // requests.
    DevserverProcess server({{"LUMORA_DEVSERVER_AUTH_FREE_FAILURES", "3"}, {"LUMORA_DEVSERVER_AUTH_BASE_DELAY_MS", "400"}});
    Api api("127.0.0.1", server.port(), backend().key);
    const Account account = signUp(api);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(signInWith(api, account.email, "wrong password").status, 400) << "attempt " << i;
    const Reply slowed = signInWith(api, account.email, account.password);
    EXPECT_EQ(slowed.status, 429) << "even the right password waits its turn";
    EXPECT_EQ(slowed.body["error_code"], "over_request_rate_limit");
    EXPECT_EQ(slowed.headers.count("Retry-After"), 1u);

    // The wait ends on the server's clock; the test asks again until it has.
    Reply after;
    // The deadline only keeps a stuck server from hanging the test; a slow machine has ten seconds
    // for a wait that starts at 400 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = signInWith(api, account.email, account.password);
    } while (after.status == 429 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(after.status, 200) << after.raw;
}

TEST(Hardening, OneAddressTryingManyAccountsIsSlowedDownToo) {
    // The delay of a minute cannot run out between the last two requests, so the final 429 does
    // not depend on timing.
    DevserverProcess server({{"LUMORA_DEVSERVER_AUTH_FREE_FAILURES", "2"}, {"LUMORA_DEVSERVER_AUTH_BASE_DELAY_MS", "60000"}});
    Api api("127.0.0.1", server.port(), backend().key);
    // Two failures per address, each below its account's limit: twenty in all, the address's allowance.
    for (int i = 0; i < 10; ++i) {
        const std::string email = uniqueEmail();
        EXPECT_EQ(signInWith(api, email, "guess one").status, 400);
        EXPECT_EQ(signInWith(api, email, "guess two").status, 400);
    }
    EXPECT_EQ(signInWith(api, uniqueEmail(), "guess").status, 400) << "the 21st failure sets the delay";
    // A new address for the mail again, so no account has failures of its own here; the refusal
    // can only come from the shared client address.
    EXPECT_EQ(signInWith(api, uniqueEmail(), "guess").status, 429);
}

std::string pathOf(const std::string &line) {
    return line.substr(line.find("/auth/v1/verify"));
}

// A reply without the header gives an empty string, so the prefix checks below fail with a
// readable message.
std::string locationOf(const Reply &reply) {
    const auto it = reply.headers.find("Location");
    return it == reply.headers.end() ? std::string() : it->second;
}

TEST(Hardening, ConfirmationLinksRedirectWithTheSessionInTheFragment) {
    DevserverProcess server(std::map<std::string, std::string>{{"LUMORA_DEVSERVER_REQUIRE_EMAIL_CONFIRMATION", "1"}});
    Api api("127.0.0.1", server.port(), backend().key);
    const std::string email = uniqueEmail();
    const Reply signedUp = api.post("/auth/v1/signup?redirect_to=lumora%3A%2F%2Fauth%2Fcallback%3Fredirect_to%3D%2F",
                                    {{"email", email}, {"password", "confirm me please"}});
    ASSERT_EQ(signedUp.status, 200) << signedUp.raw;
    auto line = server.waitForLine("[Devserver] Confirmation link for ");
    ASSERT_TRUE(line);
    // Asked again, the first link stops working and the new one takes its place.
    ASSERT_EQ(api.post("/auth/v1/resend?redirect_to=lumora%3A%2F%2Fauth%2Fcallback", {{"type", "signup"}, {"email", email}}).status, 200);
    // The first line was consumed by the earlier wait, so this one finds the link from the resend.
    const auto again = server.waitForLine("[Devserver] Confirmation link for ");
    ASSERT_TRUE(again);
    const Reply stale = api.sendWithoutKey("GET", pathOf(*line), "");
    EXPECT_EQ(stale.status, 303);
    EXPECT_EQ(locationOf(stale).rfind("lumora://auth/callback?redirect_to=/&error=access_denied", 0), 0u) << locationOf(stale);

    const Reply confirmed = api.sendWithoutKey("GET", pathOf(*again), "");
    ASSERT_EQ(confirmed.status, 303) << confirmed.raw;
    const std::string location = locationOf(confirmed);
    // The tokens follow '#', and a browser does not send that part of an address to a server.
    EXPECT_EQ(location.rfind("lumora://auth/callback#access_token=", 0), 0u) << location;
    EXPECT_NE(location.find("&refresh_token="), std::string::npos);
    EXPECT_NE(location.find("&type=signup"), std::string::npos);
    EXPECT_EQ(signInWith(api, email, "confirm me please").status, 200);
}

TEST(Hardening, RecoveryLinksLeadToANewPasswordAndGoOnlyWhereAllowed) {
    // Without overrides the server runs on the fixture's settings, apart from its own port and
    // thread count.
    DevserverProcess server(std::map<std::string, std::string>{});
    Api api("127.0.0.1", server.port(), backend().key);
    const Account account = signUp(api);
    // A stranger's redirect_to is replaced by the allowed address: the session never leaves for it.
    ASSERT_EQ(api.post("/auth/v1/recover?redirect_to=https%3A%2F%2Fevil.example%2Fsteal", {{"email", account.email}}).status, 200);
    const auto line = server.waitForLine("[Devserver] Recovery link for ");
    ASSERT_TRUE(line);
    const Reply opened = api.sendWithoutKey("GET", pathOf(*line), "");
    ASSERT_EQ(opened.status, 303);
    const std::string location = locationOf(opened);
    EXPECT_EQ(location.rfind("lumora://auth/callback#access_token=", 0), 0u) << location;
    EXPECT_NE(location.find("&type=recovery"), std::string::npos);
    // 13 is the length of `access_token=`, so `start` is the first character of the token, which
    // runs up to the next '&'.
    const auto start = location.find("access_token=") + 13;
    const std::string access = location.substr(start, location.find('&', start) - start);
    // The token from the link stands in for the old password, which is not sent.
    const Reply changed = api.send("PUT", "/auth/v1/user", json{{"password", "a brand new one"}}.dump(), access);
    EXPECT_EQ(changed.status, 200) << changed.raw;
    EXPECT_EQ(signInWith(api, account.email, "a brand new one").status, 200);
    EXPECT_EQ(api.sendWithoutKey("GET", pathOf(*line), "").status, 303) << "a used link redirects with the error";

    // An address without an account gets the same answer and no link.
    EXPECT_EQ(api.post("/auth/v1/recover", {{"email", uniqueEmail()}}).raw, "{}");
    // The earlier recovery line is already consumed, so a match here would be a new link. The
    // short limit is spent in full when the test passes.
    EXPECT_FALSE(server.waitForLine("[Devserver] Recovery link for ", std::chrono::milliseconds(300)));
}

TEST(Hardening, ARetriedRefreshOutsideTheReuseIntervalEndsTheSession) {
    // Zero seconds leaves no time in which a used refresh token may be sent again.
    DevserverProcess server(std::map<std::string, std::string>{{"LUMORA_DEVSERVER_REFRESH_REUSE_SECONDS", "0"}});
    Api api("127.0.0.1", server.port(), backend().key);
    const Account account = signUp(api);
    const Reply first = api.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", account.refreshToken}});
    ASSERT_EQ(first.status, 200);
    // The first exchange used this token up, so sending it again counts as a replay.
    EXPECT_EQ(api.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", account.refreshToken}}).status, 400);
    // The access token from the successful exchange is refused as well, which shows that the whole
    // session ended and not just the old refresh token.
    EXPECT_EQ(api.get("/auth/v1/user", first.body["access_token"]).status, 403);
}

}  // namespace
}  // namespace lumora::test::backend
