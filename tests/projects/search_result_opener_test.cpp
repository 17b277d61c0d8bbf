/*
 * Runs SearchResultOpener against a real ScriptStore and a hand-driven clock, and checks whether
 * and when it emits navigationRequested. The opener asks for a script through a callback; the
 * test's callback raises the store's loading flag and schedules the end of the load. The clock
 * then moves in single milliseconds, so the moment of the signal is known exactly. One further
 * test covers a result in the script that is already open.
 */
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "projects/search_result_opener.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

SearchResult resultIn(const QString& scriptId)
{
    SearchResult r;
    r.id = "script-" + scriptId + "-4";
    r.type = QStringLiteral("script");
    r.scriptId = scriptId;
    r.matchIndex = 3;
    r.matchedText = QStringLiteral("Lamp");
    return r;
}

// The opener over the real editor state; a load is played by hand: it starts when the opener asks and
// ends after loadMs (never when negative).
struct OpenerCase {
    const char* name;
    qint64 loadMs;
    bool loadsOtherScript; // the load that ends is of another script than the one asked for
    qint64 sentAtMs;       // when the request goes out; -1: never
};

class SearchResultOpenerTest : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(SearchResultOpenerTest, RequestFollowsTheLoad)
{
    const OpenerCase& c = GetParam();
    ManualScheduler scheduler;
    ScriptStore store;
    store.setActiveScript(QStringLiteral("script-open"), QStringLiteral("{}"), std::nullopt);
    QStringList opened;
    // The flag goes up inside open() itself, since the callback runs before open() returns. A
    // negative loadMs schedules nothing, which leaves the store loading for good.
    SearchResultOpener opener(store, scheduler, [&](const QString& id) {
        opened.push_back(id);
        store.setIsLoadingScript(true);
        if (c.loadMs >= 0)
            scheduler.callAfter(c.loadMs, [&store, &c, id] {
                // The new script is made active before the flag falls. Swapped, there would be a
                // moment with no load running and "script-open" still active.
                store.setActiveScript(c.loadsOtherScript ? QStringLiteral("script-else") : id, QStringLiteral("{}"),
                                      std::nullopt);
                store.setIsLoadingScript(false);
            });
    });
    QSignalSpy sent(&opener, &SearchResultOpener::navigationRequested);
    const qint64 start = scheduler.nowMs();
    opener.open(resultIn(QStringLiteral("script-other")));
    EXPECT_EQ(opened, QStringList({"script-other"}));
    qint64 sentAt = -1;
    // 7000 steps reach past the slowest load, 5001 + 32 = 5033 ms, so a request sent late would
    // still be caught and fail the -1 cases.
    for (int step = 0; step < 7000 && sentAt < 0; ++step) {
        scheduler.advance(1);
        if (sent.count())
            sentAt = scheduler.nowMs() - start;
    }
    EXPECT_EQ(sentAt, c.sentAtMs);
    if (sentAt >= 0) {
        const auto request = sent[0][0].value<SearchNavigationRequest>();
        EXPECT_EQ(request.scriptId, "script-other");
        EXPECT_EQ(request.matchIndex, 3);
        EXPECT_EQ(request.matchedText, "Lamp");
    }
}

// A load of 120 ms gives a request at 152 ms. The loads of 4999 and 5001 ms stand on either side
// of the longest wait the opener accepts.
INSTANTIATE_TEST_SUITE_P(Loads, SearchResultOpenerTest,
                         ::testing::Values(OpenerCase{"quickLoad", 120, false, 120 + 32},
                                           OpenerCase{"loadJustInTime", 4999, false, 4999 + 32},
                                           OpenerCase{"loadTooSlow", 5001, false, -1},
                                           OpenerCase{"otherScriptLoaded", 100, true, -1},
                                           OpenerCase{"neverLoads", -1, false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SearchResultOpener, OpenScriptGetsTheRequestOnTheNextFrameWithoutLoading)
{
    ManualScheduler scheduler;
    ScriptStore store;
    store.setActiveScript(QStringLiteral("script-open"), QStringLiteral("{}"), std::nullopt);
    int opens = 0;
    SearchResultOpener opener(store, scheduler, [&](const QString&) { ++opens; });
    QSignalSpy sent(&opener, &SearchResultOpener::navigationRequested);
    opener.open(resultIn(QStringLiteral("script-open")));
    // One millisecond short of a frame nothing may have gone out; the next one completes the
    // frame.
    scheduler.advance(SearchResultOpener::FRAME_MS - 1);
    EXPECT_EQ(sent.count(), 0);
    scheduler.advance(1);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(opens, 0);
}

} // namespace
} // namespace lumora::test
