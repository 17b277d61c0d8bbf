/*
 * Tests how DatabaseProvider shares one opening among threads, hands on a failure, and shuts down.
 * The concurrent tests inject an opener that stops at a gate: the first caller enters it, three
 * more pile up behind the provider, and then the gate is released. Exceptions are turned into
 * Outcome values inside the worker threads, so the test thread can compare what the callers got.
 */
#include "storage/database_provider.h"

#include "common/error.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "support/temp_home.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace lumora;

namespace {

// An opener that blocks until released, so that other callers arrive while the opening is in flight.
class GatedOpener {
public:
    explicit GatedOpener(QString path) : m_path(std::move(path)) {}

    std::shared_ptr<Database> operator()()
    {
        // The number is taken before blocking, so with failures = 1 the first call throws and the
        // second one opens the file.
        const int call = ++calls;
        // A promise can be set only once, so a second call needs a fresh one put in its place
        // first.
        entered.set_value();
        m_gate.wait();
        if (call <= failures)
            throw Error(QStringLiteral("disk full"));
        return Database::open(m_path, m_clock);
    }
    void release() { m_release.set_value(); }

    std::atomic<int> calls{0};
    int failures = 0;
    std::promise<void> entered;

private:
    QString m_path;
    ManualScheduler m_clock;
    std::promise<void> m_release;
    // Initialised from m_release, which must therefore stay declared above it. Once released the
    // gate stays open, and later calls pass straight through.
    std::shared_future<void> m_gate = m_release.get_future().share();
};

// Polls with a ten-second limit, so a condition that is not met fails the test instead of hanging
// it.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Outcome {
    std::shared_ptr<Database> db;
    QString error;
};

Outcome call(DatabaseProvider& provider)
{
    try {
        return {provider.getDatabase(), {}};
    } catch (const Error& e) {
        return {nullptr, e.message()};
    }
}

// First caller opens; three more arrive while it is still opening; then the opening finishes.
std::vector<Outcome> concurrentFirstCalls(DatabaseProvider& provider, GatedOpener& opener)
{
    auto first = std::async(std::launch::async, [&] { return call(provider); });
    opener.entered.get_future().wait();
    std::vector<std::future<Outcome>> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(std::async(std::launch::async, [&] { return call(provider); }));
    // The gate must stay shut until all three are waiting. A caller arriving later would meet a
    // finished opening and prove nothing about sharing, or after a failure would start an opening
    // of its own.
    EXPECT_TRUE(waitFor([&] { return provider.waitingCallers() == 3; }));
    opener.release();
    std::vector<Outcome> outcomes = {first.get()};
    for (auto& other : others)
        outcomes.push_back(other.get());
    return outcomes;
}

TEST(DatabaseProviderTest, ConcurrentFirstCallersShareOneOpening)
{
    test::TempHome home;
    GatedOpener opener(home.file("lumora.db"));
    DatabaseProvider provider([&] { return opener(); });
    const auto outcomes = concurrentFirstCalls(provider, opener);
    EXPECT_EQ(opener.calls, 1);
    for (const Outcome& o : outcomes) {
        ASSERT_TRUE(o.db);
        EXPECT_EQ(o.db, outcomes[0].db);
    }
    EXPECT_EQ(provider.getDatabase(), outcomes[0].db);
    EXPECT_EQ(opener.calls, 1);
}

TEST(DatabaseProviderTest, AFailedOpeningReachesEveryWaiterAndTheNextCallStartsAfresh)
{
    test::TempHome home;
    GatedOpener opener(home.file("lumora.db"));
    opener.failures = 1;
    DatabaseProvider provider([&] { return opener(); });
    LogCapture log;
    const auto outcomes = concurrentFirstCalls(provider, opener);
    for (const Outcome& o : outcomes) {
        EXPECT_FALSE(o.db);
        EXPECT_EQ(o.error, "disk full");
    }
    EXPECT_EQ(log.count("[DB] Failed to create database: disk full"), 1);
    EXPECT_FALSE(provider.current());

    // The first opening used up this promise, and setting it again would throw. The gate is still
    // open, so the retry does not block.
    opener.entered = {};
    auto retry = std::async(std::launch::async, [&] { return call(provider); });
    const Outcome second = retry.get();
    ASSERT_TRUE(second.db);
    EXPECT_EQ(opener.calls, 2);
    EXPECT_EQ(provider.current(), second.db);
}

TEST(DatabaseProviderTest, OpensTheFileInTheUserDataFolderAndClosesItAtShutdown)
{
    test::TempHome home;
    ManualScheduler clock;
    DatabaseProvider provider(clock);
    auto db = provider.getDatabase();
    EXPECT_EQ(db->path(), home.file("data/lumora.db"));
    EXPECT_TRUE(QFileInfo::exists(db->path()));

    LogCapture log;
    // The test still holds its own pointer here, so a closed db shows that shutdown closes the
    // database itself and does not just drop the provider's reference.
    EXPECT_TRUE(provider.closeForShutdown());
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(provider.current());
    EXPECT_EQ(log.lines(), (QStringList{"[Shutdown] Closing database...", "[Shutdown] Database closed successfully"}));
}

} // namespace
