#include "editor/entity_derivation_queue.h"

#include "common/scheduler.h"
#include "editor/document.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumora;

namespace {

std::shared_ptr<const Document> scriptWithHeading(const QString& heading)
{
    auto d = std::make_shared<Document>();
    d->blocks.push_back(Block::makeElement(QStringLiteral("heading"), heading));
    d->blocks.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("JOHN")));
    return d;
}

struct Result {
    QString tag;
    QString scriptId;
    QString firstSceneTitle;
    qint64 atMs;
};

class DerivationQueue : public ::testing::Test {
protected:
    ManualScheduler scheduler{0};
    EntityDerivationQueue queue{scheduler};
    std::vector<Result> results;

    EntityDerivationQueue::Completion record(const char* tag)
    {
        return [this, tag](const QString& scriptId, const ScriptEntities& e, const Document&) {
            results.push_back({QString::fromUtf8(tag), scriptId,
                               e.scenes.isEmpty() ? QString() : e.scenes.first().title, scheduler.nowMs()});
        };
    }
};

TEST_F(DerivationQueue, RunsOnceHalfASecondAfterTheLastRequest)
{
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), record("first"));
    scheduler.advance(300);
    queue.request(scriptWithHeading(QStringLiteral("INT. B - DAY")), QStringLiteral("s1"), record("second"));
    scheduler.advance(499);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(queue.isPending());
    scheduler.advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].tag, QStringLiteral("second"));
    EXPECT_EQ(results[0].firstSceneTitle, QStringLiteral("INT. B - DAY"));
    EXPECT_EQ(results[0].atMs, 800);
    EXPECT_FALSE(queue.isPending());
    scheduler.advance(5000);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(DerivationQueue, OnlyTheLatestRunsWhicheverScriptItCameFrom)
{
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), record("s1"));
    scheduler.advance(100);
    queue.request(scriptWithHeading(QStringLiteral("INT. B - DAY")), QStringLiteral("s2"), record("s2"));
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].scriptId, QStringLiteral("s2"));

    // Requests spaced beyond the wait each run.
    queue.request(scriptWithHeading(QStringLiteral("INT. C - DAY")), QStringLiteral("s1"), record("s1"));
    scheduler.advance(600);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].scriptId, QStringLiteral("s1"));
    EXPECT_EQ(results[1].firstSceneTitle, QStringLiteral("INT. C - DAY"));
}

TEST_F(DerivationQueue, CancelFlushAndRequestsFromACompletion)
{
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), record("dropped"));
    queue.cancel();
    EXPECT_FALSE(queue.isPending());
    scheduler.advance(1000);
    EXPECT_TRUE(results.empty());

    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"),
                  [this](const QString&, const ScriptEntities&, const Document&) {
                      queue.request(scriptWithHeading(QStringLiteral("INT. B - DAY")), QStringLiteral("s1"),
                                    record("chained"));
                  });
    queue.flush();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(queue.isPending()); // the completion's own request waits its turn
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].tag, QStringLiteral("chained"));
}

TEST_F(DerivationQueue, ARequestWithoutADocumentStillCompletesWithEmptyLists)
{
    bool called = false;
    queue.request(nullptr, QStringLiteral("s1"), [&](const QString& id, const ScriptEntities& e, const Document& d) {
        called = true;
        EXPECT_EQ(id, QStringLiteral("s1"));
        EXPECT_TRUE(e.isEmpty());
        EXPECT_TRUE(d.blocks.empty());
    });
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    EXPECT_TRUE(called);
}

} // namespace
