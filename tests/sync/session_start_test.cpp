/*
 * Starts an account session against backends that are silent, refuse, answer for a live or an
 * ended session, or are not configured, and checks who the user is afterwards. The first test runs
 * a table: each row gets its own harness, with the session and perhaps a cached user stored before
 * the start, because the start decides from them. The result comes through a callback, which the
 * test waits for before it compares user, cache and log. The second test checks that sign-in and
 * sign-up report an error when there are no settings.
 */
#include "live_backend.h"

#include "backend_env.h"
#include "common/log.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// The two live values use the same settings; they differ only in whether the stored session is
// logged out on the backend before the start.
enum class Backend { Silent, Refusing, LiveSessionEnded, LiveSessionValid, NotConfigured };

// cachedUserWins is read only when authenticated is true, and an empty logLine skips the log
// check. cacheRemains describes the state after the start, so the valid session row goes from no
// cached user to one.
struct StartCase {
    const char* name;
    Backend backend;
    bool cachedUser;
    bool authenticated;   // the start gives an account
    bool cachedUserWins;  // ... and it is the cached one
    bool cacheRemains;
    const char* logLine;
};

const StartCase kStarts[] = {
    {"cached user, backend silent", Backend::Silent, true, true, true, true, "[Auth] Using cached user for offline mode:"},
    {"no cache, backend silent", Backend::Silent, false, false, false, false, "[Auth] No cached user, using anonymous mode"},
    {"cached user, backend refuses", Backend::Refusing, true, true, true, true, "[Auth] Using cached user for offline mode:"},
    {"cached user, session ended", Backend::LiveSessionEnded, true, false, false, false, "[Auth] Session expired, clearing stale cache"},
    {"valid session", Backend::LiveSessionValid, false, true, false, true, "[Auth] Validated session for:"},
    {"no configuration", Backend::NotConfigured, true, false, false, true, ""},
};

BackendSettings settingsFor(Backend backend, SilentServer& silent)
{
    switch (backend) {
    case Backend::Silent: return silent.settings();
    case Backend::Refusing: return refusingBackend();
    case Backend::LiveSessionEnded:
    case Backend::LiveSessionValid: return liveBackend();
    case Backend::NotConfigured: return BackendSettings{};
    }
    // The switch handles each enumerator, so this return is reached only by a value outside the
    // enumeration.
    return {};
}

TEST(SessionStart, TheUserFollowsTheBackendsAnswerOrItsSilence)
{
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.name);
        // Declared before the harness, so it is destroyed after it and the server outlives the
        // session that talks to it.
        SilentServer silent;
        AccountHarness h(settingsFor(c.backend, silent));
        const AppUser cached{QStringLiteral("3f0b6a52-0000-4000-8000-000000000001"), QStringLiteral("cached@example.com"),
                             QStringLiteral("Cached Writer"), QString(), QDateTime::currentDateTimeUtc(),
                             QDateTime::currentDateTimeUtc()};
        // The id expected after an authenticated start: the cached user's here, replaced below by
        // the id of the newly signed-up account in the live rows.
        QString accountId = cached.id;
        if (c.backend == Backend::LiveSessionEnded || c.backend == Backend::LiveSessionValid) {
            backend::Api api;
            const backend::Account account = backend::signUp(api, "Live Writer");
            accountId = QString::fromStdString(account.userId);
            // The time given is one hour (3'600'000 ms) ahead of the virtual clock, so the two
            // live rows differ by the backend's answer and not by the stored time.
            h.storeSession(QString::fromStdString(account.accessToken), QString::fromStdString(account.refreshToken),
                           h.scheduler.nowMs() + 3'600'000, {{"id", account.userId}, {"email", account.email}});
            if (c.backend == Backend::LiveSessionEnded) {
                // The logout has to succeed before the start, otherwise this row would repeat the
                // valid session case.
                ASSERT_EQ(api.post("/auth/v1/logout", backend::json::object(), account.accessToken).status, 204);
            }
        } else {
            h.storeSession(QStringLiteral("access"), QStringLiteral("refresh"), h.scheduler.nowMs() + 3'600'000,
                           {{"id", cached.id.toStdString()}, {"email", "cached@example.com"}});
        }
        if (c.cachedUser)
            h.storeCachedUser(AppUser{accountId, cached.email, cached.name, {}, cached.createdAt, cached.updatedAt});

        LogCapture log;
        std::optional<std::pair<AppUser, bool>> started;
        h.session.initialize([](const AppUser&, bool) {}, [&](const AppUser& user, bool authenticated) {
            started = std::make_pair(user, authenticated);
        });
        if (c.backend == Backend::Silent) {
            // Virtual time stops one millisecond short of the limit, at 1999 ms, where no user may
            // be given yet; the next millisecond reaches it.
            h.scheduler.advance(AUTH_TIMEOUT_MS - 1);
            EXPECT_FALSE(started) << "the limit is 2000 ms";
            h.scheduler.advance(1);
        }
        // This is an ASSERT because the lines below dereference the result.
        ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));

        EXPECT_EQ(started->second, c.authenticated);
        if (c.authenticated) {
            EXPECT_EQ(started->first.id, accountId);
            // In a live row the cached user would carry the same id as the account, so the name
            // tells them apart: "Cached Writer" from the cache, "Live Writer" from the sign-up.
            EXPECT_EQ(started->first.name == cached.name, c.cachedUserWins);
        } else {
            EXPECT_EQ(started->first.id, h.anonymousId);
            EXPECT_EQ(started->first.name, QStringLiteral("Guest"));
        }
        EXPECT_EQ(h.session.cachedUser().has_value(), c.cacheRemains);
        if (*c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logLine))) << log.lines().join(QLatin1Char('\n')).toStdString();
        }
        // Neither the tokens nor the cached user reach the log.
        EXPECT_FALSE(log.contains(QStringLiteral("access_token")));
        EXPECT_FALSE(log.contains(QStringLiteral("cached@example.com")));
    }
}

TEST(SessionStart, WithoutConfigurationEveryAccountOperationSaysSo)
{
    AccountHarness h(BackendSettings{});
    EXPECT_FALSE(h.session.isConfigured());
    std::optional<AccountResult> signIn, signUp;
    h.session.signIn(QStringLiteral("a@example.com"), QStringLiteral("whatever1"), [&](const AccountResult& r) { signIn = r; });
    h.session.signUp(QStringLiteral("a@example.com"), QStringLiteral("whatever1"), {}, [&](const AccountResult& r) { signUp = r; });
    // Nothing is waited for: both callbacks must have run by the time signIn and signUp return.
    ASSERT_TRUE(signIn && signUp);
    EXPECT_EQ(signIn->error, QStringLiteral("Supabase not configured"));
    EXPECT_EQ(signUp->error, QStringLiteral("Supabase not configured"));
}

} // namespace
} // namespace lumora::test
