/*
 * Drives EntityDerivationQueue with a hand-moved clock and checks when, in what order and how
 * often completions run. A request waits out a debounce time that each further request restarts;
 * then the entities are derived and handed to the request's completion, which here appends to a
 * shared results list. The first group derives in the timer's own turn. The second derives in the
 * background, so results arrive through the Qt event loop, through a later derivation starting, or
 * through flush. The last test destroys the queue in the middle of a calculation.
 */
#include "editor/entity_derivation_queue.h"

#include "common/scheduler.h"
#include "editor/document.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace lumora;

namespace {

// The heading text is what tells one request's document from another's, since it comes back as the
// title of the first scene.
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
    // Time on the manual clock when the completion ran, not wall time.
    qint64 atMs;
};

class DerivationQueue : public ::testing::Test {
protected:
    // Declared before the queue, which is constructed from it; members are destroyed in reverse
    // order, so the scheduler also outlives the queue.
    ManualScheduler scheduler{0};
    EntityDerivationQueue queue{scheduler};
    std::vector<Result> results;

    // The returned completion keeps the tag as a bare pointer, so pass string literals or
    // something else that outlives the queue's work.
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
    // The second request came at 300, so the wait now ends at 800. At 799 nothing may have run,
    // although 500 has long passed since the first request.
    scheduler.advance(499);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(queue.isPending());
    scheduler.advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].tag, QStringLiteral("second"));
    EXPECT_EQ(results[0].firstSceneTitle, QStringLiteral("INT. B - DAY"));
    EXPECT_EQ(results[0].atMs, 800);
    EXPECT_FALSE(queue.isPending());
    // A further long stretch shows that the replaced request was dropped and not merely delayed.
    scheduler.advance(5000);
    EXPECT_EQ(results.size(), 1u);
}

// A script left soon after an edit has its last text derived even when the next script's request
// arrives within the wait: a request replaces only the waiting one of its own script.
TEST_F(DerivationQueue, TheLatestRequestOfEachScriptRuns)
{
    // Records isPending as seen from inside each completion; the wrapped completions hold it by
    // reference.
    std::vector<bool> pendingDuring;
    const auto noting = [&](const char* tag) {
        return [this, tag, &pendingDuring, inner = record(tag)](const QString& id, const ScriptEntities& e,
                                                                 const Document& d) {
            pendingDuring.push_back(queue.isPending());
            inner(id, e, d);
        };
    };
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), noting("s1 first"));
    scheduler.advance(100);
    queue.request(scriptWithHeading(QStringLiteral("INT. B - DAY")), QStringLiteral("s2"), noting("s2"));
    scheduler.advance(100);
    queue.request(scriptWithHeading(QStringLiteral("INT. C - DAY")), QStringLiteral("s1"), noting("s1 last"));
    // The last request came at 200, so one millisecond short of a full wait after it even the s2
    // request from 100 is still held back.
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME - 1);
    EXPECT_TRUE(results.empty()) << "every request restarts the one wait";
    scheduler.advance(1);
    ASSERT_EQ(results.size(), 2u);
    // Replacing a request also moves it to the back: s1 was asked for first, but its latest
    // request came after that of s2, so s2 is handed over first.
    EXPECT_EQ(results[0].tag, QStringLiteral("s2"));
    EXPECT_EQ(results[0].firstSceneTitle, QStringLiteral("INT. B - DAY"));
    EXPECT_EQ(results[1].tag, QStringLiteral("s1 last"));
    EXPECT_EQ(results[1].firstSceneTitle, QStringLiteral("INT. C - DAY"));
    EXPECT_EQ(pendingDuring, (std::vector<bool>{true, false})) << "only the last completion finds nothing due";
    EXPECT_FALSE(queue.isPending());

    // Requests spaced beyond the wait each run.
    queue.request(scriptWithHeading(QStringLiteral("INT. D - DAY")), QStringLiteral("s1"), record("s1"));
    // Longer than the wait, so this request runs without a later one to restart the timer.
    scheduler.advance(600);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].firstSceneTitle, QStringLiteral("INT. D - DAY"));
}

TEST_F(DerivationQueue, CancelFlushAndRequestsFromACompletion)
{
    // After cancel the request must be gone altogether: nothing pending, and nothing when its time
    // would have come.
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), record("dropped"));
    queue.cancel();
    EXPECT_FALSE(queue.isPending());
    scheduler.advance(1000);
    EXPECT_TRUE(results.empty());

    // This completion records nothing itself, so an entry in results can come only from the
    // request it makes.
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"),
                  [this](const QString&, const ScriptEntities&, const Document&) {
                      queue.request(scriptWithHeading(QStringLiteral("INT. B - DAY")), QStringLiteral("s1"),
                                    record("chained"));
                  });
    // Flush runs what was waiting when it was called. If it also ran requests made by completions,
    // one that keeps asking again would hold it forever.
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
    // The completion takes the document by reference, so for a null pointer the queue has to
    // supply an empty one.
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

namespace {

// On a worker thread the result reaches the completion only through this thread's event loop, in
// request order, and a flush (the shutdown's) hands everything over before it returns.
class BackgroundDerivationQueue : public DerivationQueue {
protected:
    // Switched on before the first request, so each derivation of these tests goes to the worker.
    void SetUp() override { queue.calculateInBackground(true); }
};

TEST_F(BackgroundDerivationQueue, TheResultComesThroughTheEventLoop)
{
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), record("first"));
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    EXPECT_TRUE(results.empty()); // no completion inside the timer's own turn
    EXPECT_TRUE(queue.isPending());
    // qWaitFor processes events while it waits, which is what lets the worker's result in; the ten
    // seconds are a limit, not a delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].firstSceneTitle, QStringLiteral("INT. A - DAY"));
    EXPECT_FALSE(queue.isPending());
    // One more round of events shows that the result is not delivered twice.
    QCoreApplication::processEvents();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(BackgroundDerivationQueue, CompletionsKeepRequestOrderAndFlushFinishesEverything)
{
    queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"), record("a"));
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME); // a is calculating
    queue.request(scriptWithHeading(QStringLiteral("INT. B - DAY")), QStringLiteral("s2"), record("b"));
    // No events are processed between the two advances, so a can only have been handed over
    // directly, by the timer turn that starts b.
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME); // a handed over before b starts
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].tag, QStringLiteral("a"));
    queue.request(scriptWithHeading(QStringLiteral("INT. C - DAY")), QStringLiteral("s1"), record("c"));
    queue.request(scriptWithHeading(QStringLiteral("INT. D - DAY")), QStringLiteral("s3"), record("d"));
    // Here the expected order crosses the two stages: the running b comes before the waiting c and
    // d, which keep the order of their requests.
    queue.flush(); // b (running), c and d (waiting) all handed over now
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1].tag, QStringLiteral("b"));
    EXPECT_EQ(results[2].tag, QStringLiteral("c"));
    EXPECT_EQ(results[2].firstSceneTitle, QStringLiteral("INT. C - DAY"));
    EXPECT_EQ(results[3].tag, QStringLiteral("d"));
    EXPECT_FALSE(queue.isPending());
    QCoreApplication::processEvents(); // the late "done" of b finds nothing to hand over
    EXPECT_EQ(results.size(), 4u);

    // Two scripts calculated together on the worker come back in their order.
    queue.request(scriptWithHeading(QStringLiteral("INT. E - DAY")), QStringLiteral("s1"), record("e"));
    queue.request(scriptWithHeading(QStringLiteral("INT. F - DAY")), QStringLiteral("s2"), record("f"));
    scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    // Both entries must arrive, so the wait is for the full count of six and not for the first
    // change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == 6u; }, 10000));
    EXPECT_EQ(results[4].firstSceneTitle, QStringLiteral("INT. E - DAY"));
    EXPECT_EQ(results[5].firstSceneTitle, QStringLiteral("INT. F - DAY"));
    EXPECT_FALSE(queue.isPending());
}

// A plain TEST rather than the fixture, because the queue has to be destroyed inside the body
// while the scheduler and the flag live on.
TEST(BackgroundDerivationQueueLifetime, AQueueGoneWhileCalculatingNeverRunsTheCompletion)
{
    ManualScheduler scheduler{0};
    bool called = false;
    {
        EntityDerivationQueue queue{scheduler};
        queue.calculateInBackground(true);
        queue.request(scriptWithHeading(QStringLiteral("INT. A - DAY")), QStringLiteral("s1"),
                      [&](const QString&, const ScriptEntities&, const Document&) { called = true; });
        scheduler.advance(ENTITY_CALC_DEBOUNCE_TIME);
    }
    // Gives a result posted by the worker the chance to arrive after the queue is gone; without
    // this the test would pass without proving anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
