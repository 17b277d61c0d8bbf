/*
 * Runs registration, login, logout, token renewal and a language-model call through the client
 * classes and checks the resulting state. Signed joins an AccountHarness with a UserStore; start()
 * settles the initial user, and run() turns a callback-style action into a plain return value. The
 * peer is the backend from liveBackend(), a DevserverProcess with a short token life, or a local
 * TCP server with canned answers. The renewal timer is moved by the harness scheduler, while
 * replies arrive in real time and are awaited with waitUntil.
 */
#include "live_backend.h"

#include "backend_env.h"
#include "common/log.h"
#include "devserver_process.h"
#include "sync/llm_proxy.h"
#include "sync/user_store.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

QString freshEmail()
{
    return QString::fromStdString(backend::uniqueEmail());
}

// The order of the members matters: users is built on h.session, so h must be constructed first
// and destroyed last.
struct Signed {
    AccountHarness h;
    UserStore users{h.session};
    explicit Signed(const BackendSettings& settings) : h(settings) {}

    void start()
    {
        users.initializeUser();
        ASSERT_TRUE(waitUntil([&] { return !users.state().isLoadingUser; }));
    }
    AccountResult run(const std::function<void(std::function<void(const AccountResult&)>)>& action)
    {
        std::optional<AccountResult> result;
        action([&](const AccountResult& r) { result = r; });
        // An answer given during the call ends the wait just as a later one does. On a time-out
        // the test is marked failed and the caller gets a default AccountResult instead of reading
        // an empty optional.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(AccountResult{});
    }
};

TEST(AccountActions, RegisterSignsInAndLogoutEndsTheSessionEverywhere)
{
    Signed s(liveBackend());
    s.start();
    const QString email = freshEmail();
    LogCapture log;
    const AccountResult registered = s.run([&](auto done) {
        s.users.registerUser(email, QStringLiteral("six666"), QStringLiteral("Ada Writer"), done);
    });
    ASSERT_TRUE(registered.success) << registered.error.toStdString();
    EXPECT_TRUE(registered.isNewUser);
    EXPECT_TRUE(s.users.state().isAuthenticated);
    EXPECT_EQ(s.users.displayName(), QStringLiteral("Ada Writer"));
    EXPECT_TRUE(log.contains(QStringLiteral("[UserStore] User registered: ")));
    ASSERT_TRUE(s.h.storedSession());
    ASSERT_TRUE(s.h.session.cachedUser());
    // Copied before logout, which drops the session; the token is needed afterwards to question
    // the backend directly.
    const QString token = s.h.auth.session()->accessToken;

    bool loggedOut = false;
    s.users.logout([&] { loggedOut = true; });
    ASSERT_TRUE(waitUntil([&] { return loggedOut; }));
    EXPECT_FALSE(s.users.state().isAuthenticated);
    EXPECT_EQ(s.users.userId(), s.h.anonymousId);
    EXPECT_FALSE(s.h.storedSession());
    EXPECT_FALSE(s.h.session.cachedUser());
    EXPECT_TRUE(log.contains(QStringLiteral("[UserStore] User logged out, reverted to anonymous")));
    backend::Api api;
    // Sent past the client, so the 403 shows that logout reached the server and did not just clear
    // local state.
    EXPECT_EQ(api.get("/auth/v1/user", token.toStdString()).status, 403) << "the backend ended the session too";

    // The same account signs in again with its password; a wrong one is the backend's message.
    const AccountResult wrong = s.run([&](auto done) { s.users.login(email, QStringLiteral("not-it-at-all"), done); });
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(s.users.state().loginError, QStringLiteral("Invalid login credentials"));
    EXPECT_FALSE(s.users.state().isAuthenticated);
    const AccountResult right = s.run([&](auto done) { s.users.login(email, QStringLiteral("six666"), done); });
    EXPECT_TRUE(right.success);
    EXPECT_FALSE(right.isNewUser);
    EXPECT_TRUE(s.users.state().loginError.isEmpty());
    EXPECT_EQ(s.users.state().currentUser->email, email.toLower());
    // The capture has been running since before registration, so this covers the password in the
    // register call and in the successful login.
    EXPECT_FALSE(log.contains(QStringLiteral("six666")));
}

TEST(AccountActions, TheAccessTokenIsRenewedAMinuteBeforeItExpires)
{
    backend::DevserverProcess server(std::map<std::string, std::string>{{"LUMORA_DEVSERVER_JWT_EXPIRY", "120"}});
    Signed s(backendOnPort(server.port()));
    s.start();
    const AccountResult registered = s.run([&](auto done) {
        s.users.registerUser(freshEmail(), QStringLiteral("renew me please"), {}, done);
    });
    ASSERT_TRUE(registered.success) << registered.error.toStdString();
    const AuthSession first = *s.h.auth.session();
    QStringList events;
    auto unsubscribe = s.h.auth.onAuthStateChange([&](const QString& event, const auto&) { events << event; });

    // The token lives 120 s. With a margin of 60,000 ms this advances 59,999 ms, one short of the
    // renewal, and the next 1 ms reaches it.
    s.h.scheduler.advance(120'000 - AuthClient::kRefreshMarginMs - 1);
    EXPECT_TRUE(events.isEmpty());
    s.h.scheduler.advance(1);
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("TOKEN_REFRESHED")); }));
    EXPECT_NE(s.h.auth.session()->refreshToken, first.refreshToken);
    EXPECT_GT(s.h.auth.session()->expiresAtMs, first.expiresAtMs);
    EXPECT_TRUE(s.users.state().isAuthenticated) << "a renewal is no change of user";
    // The renewed session must also replace the stored one, because the refresh token has changed
    // with it.
    EXPECT_EQ(*s.h.storedSession(), AuthClient::storedForm(*s.h.auth.session()));
    // The handler writes to events, which is destroyed before s, so it must be detached before
    // teardown.
    unsubscribe();
}

TEST(AccountActions, AnUnreadableAnswerIsAClearErrorAndChangesNothing)
{
    // A server that speaks HTTP but answers garbage, nested too deep for comfort, or too little.
    struct Case {
        const char* name;
        QByteArray body;
    };
    // The bodies fail in different ways: the first is no JSON, the second is balanced but 200,000
    // bytes of pure nesting, the third parses and lacks the tokens.
    const Case cases[] = {
        {"not JSON", "<html>gateway</html>"},
        {"nested 100000 deep", QByteArray(100000, '[') + QByteArray(100000, ']')},
        {"a session without tokens", R"({"user":{"id":"u"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body = c.body] {
                socket->readAll();
                // With status 200 the client cannot go by the HTTP code and has to reject the body
                // itself.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes after the pending bytes are written, so the long body is not cut off.
                socket->disconnectFromHost();
            });
        });
        Signed s(BackendSettings{QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("k")});
        const AccountResult result = s.run([&](auto done) { s.users.login(QStringLiteral("a@b.co"), QStringLiteral("pw123456"), done); });
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(s.h.auth.session());
        EXPECT_FALSE(s.h.storedSession());
        EXPECT_FALSE(s.h.session.cachedUser());
    }
}

} // namespace
} // namespace lumora::test

namespace lumora::test {
namespace {

TEST(LLMProxyCall, ErrorsComeBackAsText)
{
    AccountHarness guest(liveBackend());
    std::optional<LLMProxyResult> result;
    callLLMProxy(guest.auth, LLMProxyRequest{}, [&](const LLMProxyResult& r) { result = r; });
    // Without a session the callback runs before callLLMProxy returns, hence no waitUntil.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, QStringLiteral("Not authenticated"));

    // Signed in, against a backend with no model behind it: the function's own error.
    Signed s(liveBackend());
    s.start();
    const AccountResult registered = s.run([&](auto done) {
        s.users.registerUser(freshEmail(), QStringLiteral("ask the model"), {}, done);
    });
    ASSERT_TRUE(registered.success);
    // Without the reset the guest's answer would still be here and end the wait below at once.
    result.reset();
    LogCapture log;
    callLLMProxy(s.h.auth, LLMProxyRequest{{{{"role", "user"}, {"content", "Write a scene."}}}, QString(), 0.7, 100},
                 [&](const LLMProxyResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error, QStringLiteral("The AI service is not configured on this server"));
    EXPECT_TRUE(log.contains(QStringLiteral("[LLMProxy] Edge function error:")));
}

} // namespace
} // namespace lumora::test
