/*
 * Walks one account through required e-mail confirmation on a devserver of its own: sign-up
 * without a session, refused sign-in, the link, then a successful sign-in. No mail is read; the
 * link comes from the server's standard output.
 */
#include <gtest/gtest.h>

#include "backend_env.h"
#include "devserver_process.h"

namespace lumora::test::backend {
namespace {

TEST(EmailConfirmation, WhenRequiredSignInWaitsForTheLink) {
    DevserverProcess server(std::map<std::string, std::string>{{"LUMORA_DEVSERVER_REQUIRE_EMAIL_CONFIRMATION", "1"}});
    Api api("127.0.0.1", server.port(), backend().key);
    const std::string email = uniqueEmail();
    const std::string password = "confirm me please";

    const Reply signedUp = api.post("/auth/v1/signup", {{"email", email}, {"password", password}});
    ASSERT_EQ(signedUp.status, 200) << signedUp.raw;
    EXPECT_FALSE(signedUp.body.contains("access_token"));
    EXPECT_TRUE(signedUp.body["email_confirmed_at"].is_null());
    EXPECT_FALSE(signedUp.body["confirmation_sent_at"].is_null());

    const json credentials{{"email", email}, {"password", password}};
    Reply signIn = api.post("/auth/v1/token?grant_type=password", credentials);
    EXPECT_EQ(signIn.status, 400);
    EXPECT_EQ(signIn.body["error_code"], "email_not_confirmed");
    // A wrong password says nothing about the confirmation.
    signIn = api.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "not it"}});
    EXPECT_EQ(signIn.body["error_code"], "invalid_credentials");

    // The sign-up above makes the server print this line, and `waitForLine()` gives it up to ten
    // seconds to arrive.
    const auto line = server.waitForLine("[Devserver] Confirmation link for ");
    ASSERT_TRUE(line);
    const std::string link = line->substr(line->find("http://"));
    // Only the path and query are kept, since `api` already holds the host and port. The request
    // goes without a key, as a link opened from a mail would.
    const std::string path = link.substr(link.find("/auth/v1/verify"));
    const Reply confirmed = api.sendWithoutKey("GET", path, "");
    ASSERT_EQ(confirmed.status, 200) << confirmed.raw;
    EXPECT_FALSE(confirmed.body["access_token"].get<std::string>().empty());
    EXPECT_FALSE(confirmed.body["user"]["email_confirmed_at"].is_null());

    EXPECT_EQ(api.post("/auth/v1/token?grant_type=password", credentials).status, 200);
    // The link works once: the same path is now refused just like the made-up token below.
    EXPECT_EQ(api.sendWithoutKey("GET", path, "").status, 403);
    EXPECT_EQ(api.sendWithoutKey("GET", "/auth/v1/verify?type=signup&token=guess", "").status, 403);
}

}  // namespace
}  // namespace lumora::test::backend
