/*
 * Checks how generation and regeneration requests run from the guard to the stored result, with a
 * model that answers on command. The flow builds a prompt from the script, marks the store busy
 * and sends through the generator; the test then answers, fails, cancels or lets the time run out.
 * What the flow did is read from the store's state, the recorded requests and the toasts. Answers
 * are given in the order the requests were sent, including those for requests already given up.
 * The last test uses the store alone.
 */
#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "editor/document.h"
#include "kit/notifier.h"

#include <gtest/gtest.h>

#include <deque>

namespace lumora {
namespace {

// A toast as the user would see it. The defaulted comparison lets a test compare whole lists,
// which checks kind, text, order and number at once.
struct Shown {
    ToastKind kind;
    QString text;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument lookup and uses it in failure messages; the kind is printed as
// its number.
void PrintTo(const Shown& s, std::ostream* os) { *os << int(s.kind) << ": " << s.text.toStdString(); }

// The flow around a model that answers only when the test says so: what each call sent is kept, and
// the answer goes back through the callback the flow gave.
class FlowTest : public testing::Test {
protected:
    // The callbacks read `signedIn` and `script` when they are called, so a test can change either
    // one after the flow is built.
    FlowTest()
        : store([this] { return signedIn; }, [this] { ++signInShown; }),
          generator([this](const LLMProxyRequest& r, std::function<void(const LLMProxyResult&)> done) {
              sent.push_back(r);
              pending.push_back(std::move(done));
          }),
          flow(store, generator, notifier, scheduler, [this] { return script; })
    {
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind k, const QString& t) { toasts.push_back({k, t}); });
        Document d;
        // Each scene is a heading and an action line. With three of them, index 1 has a neighbour
        // on both sides, and the valid indexes are 0 to 2.
        for (const char* heading : {"INT. ONE - DAY", "INT. TWO - DAY", "INT. THREE - DAY"}) {
            d.blocks.push_back(Block::makeElement(QStringLiteral("heading"), QString::fromLatin1(heading)));
            d.blocks.push_back(Block::makeElement(QStringLiteral("action"), QStringLiteral("Something happens.")));
        }
        script.documentJson = serializeDocument(d);
        script.characters = {QStringLiteral("ANNA")};
        script.locations = {QStringLiteral("ONE"), QStringLiteral("TWO")};
    }

    // Answers the oldest open request. The callback is taken out of the queue before it runs, so a
    // request started from inside it would not disturb the queue.
    void answer(const std::string& content)
    {
        auto done = std::move(pending.front());
        pending.pop_front();
        done(LLMProxyResult{true, {}, nlohmann::json{{"success", true}, {"content", content}}});
    }
    // Like `answer`, but the request itself fails: there is an error text, possibly empty, and no
    // response body.
    void fail(const QString& error)
    {
        auto done = std::move(pending.front());
        pending.pop_front();
        done(LLMProxyResult{false, error, nullptr});
    }
    // The user prompt of the request with index `i`. `at` throws if no such request was sent, so
    // the test fails instead of reading past the end.
    QString userPrompt(size_t i = 0) const
    {
        return QString::fromStdString(sent.at(i).messages.at(1).at("content").get<std::string>());
    }

    bool signedIn = true;
    int signInShown = 0;
    ManualScheduler scheduler;
    Notifier notifier;
    AIStore store;
    std::vector<LLMProxyRequest> sent;
    // Cancelling or timing out does not remove a callback from here. A test that goes on to a new
    // request must first use up the old one.
    std::deque<std::function<void(const LLMProxyResult&)>> pending;
    SceneGenerator generator;
    ScriptForAI script;
    SceneGenerationFlow flow;
    std::vector<Shown> toasts;
};

// Parses into three elements: heading, character and dialogue.
const std::string kAnswer = "[HEADING] INT. FOUR - NIGHT\n[CHARACTER] ANNA\n[DIALOGUE] Again.";

TEST_F(FlowTest, GeneratesScenesIntoThePendingListWithTheCountInTheToast)
{
    struct Case {
        int count;
        QString toast;
        QString request;
    };
    // The count is limited to 10, in the prompt as well as in the toast: 25 becomes "Write 10 new
    // scenes" and "Generated 10 scenes". The toast names the requested number, since the answer
    // holds one scene in each case.
    const Case cases[] = {{1, QStringLiteral("Generated 1 scene"), QStringLiteral("Write 1 new scene that continue")},
                          {4, QStringLiteral("Generated 4 scenes"), QStringLiteral("Write 4 new scenes that continue")},
                          {25, QStringLiteral("Generated 10 scenes"), QStringLiteral("Write 10 new scenes")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        toasts.clear();
        // Set so that the check below can show that starting a request closes the dialog.
        store.setShowGenerateDialog(true);
        flow.generateScenes(c.count, QStringLiteral(" darker "));
        EXPECT_TRUE(store.isGenerating());
        EXPECT_TRUE(store.isBusy());
        EXPECT_FALSE(store.showGenerateDialog());
        answer(kAnswer);
        EXPECT_FALSE(store.isGenerating());
        ASSERT_TRUE(store.pendingContent());
        EXPECT_EQ(store.pendingContent()->size(), 3);
        EXPECT_EQ(toasts, (std::vector<Shown>{{ToastKind::Success, c.toast}}));
        EXPECT_TRUE(userPrompt(sent.size() - 1).contains(c.request));
        // Drops the pending lines, so the next round cannot pass on the result of this one.
        store.clearGeneration();
    }
    // The first request of the three, for one scene. Its instructions were given as " darker " and
    // must arrive trimmed.
    const LLMProxyRequest& r = sent.front();
    EXPECT_EQ(r.messages.at(0).at("role"), "system");
    EXPECT_EQ(r.temperature, 0.7);
    EXPECT_EQ(r.maxTokens, 2000);
    EXPECT_TRUE(r.model.isEmpty());
    EXPECT_TRUE(userPrompt().startsWith(QStringLiteral("EXISTING SCRIPT CONTEXT:\n\"\"\"\n[HEADING] INT. ONE - DAY\n")));
    EXPECT_TRUE(userPrompt().contains(QStringLiteral("CHARACTERS IN THIS SCRIPT: ANNA\nLOCATIONS IN THIS SCRIPT: ONE, TWO\n")));
    EXPECT_TRUE(userPrompt().contains(QStringLiteral("ADDITIONAL INSTRUCTIONS:\ndarker")));
}

TEST_F(FlowTest, FailuresShowThePrefixedErrorAndClearTheFlags)
{
    LogCapture capture;
    flow.generateScenes(3, {});
    fail(QStringLiteral("upstream said no"));
    EXPECT_FALSE(store.isBusy());
    // The store keeps the bare error; the "Scene generation failed: " prefix exists only in the
    // toast.
    EXPECT_EQ(store.generationError(), QStringLiteral("upstream said no"));
    EXPECT_FALSE(store.pendingContent());

    // An answer with no tagged line at all is no success.
    flow.generateScenes(3, {});
    answer("I would rather not.");
    EXPECT_EQ(store.generationError(), QStringLiteral("Failed to generate scenes"));

    flow.regenerateScene(QStringLiteral("scene-2"), 1, QStringLiteral("INT. TWO - DAY"), {});
    // An empty error text must not leave the toast without a reason, so "AI request failed" takes
    // its place.
    fail(QString());
    EXPECT_FALSE(store.regeneratingSceneId());
    EXPECT_EQ(toasts, (std::vector<Shown>{{ToastKind::Error, QStringLiteral("Scene generation failed: upstream said no")},
                                          {ToastKind::Error, QStringLiteral("Scene generation failed: Failed to generate scenes")},
                                          {ToastKind::Error, QStringLiteral("Scene regeneration failed: AI request failed")}}));
    EXPECT_TRUE(capture.lines().join('\n').contains(QStringLiteral("[AI] Validation issues: No valid tagged lines found")));
}

TEST_F(FlowTest, TheGuardAsksForSignInAndRefusesASecondRequest)
{
    // Signed out, each attempt opens the sign-in and ends there: no request, no toast, no busy
    // state.
    signedIn = false;
    flow.generateScenes(3, {});
    flow.regenerateScene(QStringLiteral("scene-1"), 0, QStringLiteral("INT. ONE - DAY"), {});
    EXPECT_EQ(signInShown, 2);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(store.isBusy());

    signedIn = true;
    // This request is never answered and so blocks the two after it. Both are refused with a
    // warning, and the refused regeneration must not leave its scene id in the store.
    flow.generateScenes(3, {});
    flow.generateScenes(2, {});
    flow.regenerateScene(QStringLiteral("scene-1"), 0, QStringLiteral("INT. ONE - DAY"), {});
    EXPECT_EQ(sent.size(), 1u);
    const Shown wait{ToastKind::Warning, QStringLiteral("Please wait for the current AI operation to complete")};
    EXPECT_EQ(toasts, (std::vector<Shown>{wait, wait}));
    EXPECT_FALSE(store.regeneratingSceneId());
}

TEST_F(FlowTest, RegeneratesOneSceneWithTheScenesAroundIt)
{
    flow.regenerateScene(QStringLiteral("scene-2"), 1, QStringLiteral("INT. TWO - DAY"), QStringLiteral("more tension"));
    EXPECT_EQ(store.regeneratingSceneId(), QStringLiteral("scene-2"));
    EXPECT_TRUE(store.isBusy());
    // A regeneration is tracked by its scene id, not by the generating flag; `isBusy` covers both.
    EXPECT_FALSE(store.isGenerating());
    const QString prompt = userPrompt();
    // No separate script context: the scenes around it are inside the request.
    EXPECT_FALSE(prompt.contains(QStringLiteral("EXISTING SCRIPT CONTEXT")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("WRITE A SCENE:\nRegenerate this scene: INT. TWO - DAY\n\n"
                                               "PREVIOUS SCENE(S) FOR CONTEXT:\n[HEADING] INT. ONE - DAY\n[ACTION] Something happens.\n\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("NEXT SCENE(S) FOR CONTEXT (scene should lead into this):\n[HEADING] INT. THREE - DAY\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("AVAILABLE CHARACTERS: ANNA\nKNOWN LOCATIONS: ONE, TWO\n\nADDITIONAL INSTRUCTIONS:\nmore tension")));
    answer(kAnswer);
    EXPECT_FALSE(store.isBusy());
    ASSERT_TRUE(store.pendingRegeneration());
    // The id comes from the request. The answer's heading, "INT. FOUR - NIGHT", has no say in
    // which scene is replaced.
    EXPECT_EQ(store.pendingRegeneration()->sceneId, QStringLiteral("scene-2"));
    EXPECT_EQ(store.pendingRegeneration()->content.size(), 3);
    EXPECT_EQ(toasts, (std::vector<Shown>{{ToastKind::Success, QStringLiteral("Scene regenerated")}}));
}

TEST_F(FlowTest, RegenerationRefusesWhatItCannotPlace)
{
    LogCapture capture;
    // Four refusals, each before anything is sent: no scene id, no index, index 8 in a script of
    // three scenes, and no document. The first two share one message.
    flow.regenerateScene(std::nullopt, 1, {}, {});
    flow.regenerateScene(QStringLiteral("scene-9"), std::nullopt, {}, {});
    flow.regenerateScene(QStringLiteral("scene-9"), 8, QStringLiteral("INT. NINE"), {});
    // Must come after the call with index 8: the flow reads the script on each call and would
    // otherwise report missing content there too.
    script.documentJson.reset();
    flow.regenerateScene(QStringLiteral("scene-1"), 0, {}, {});
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(store.isBusy());
    EXPECT_EQ(toasts, (std::vector<Shown>{{ToastKind::Error, QStringLiteral("Missing scene information for regeneration")},
                                          {ToastKind::Error, QStringLiteral("Missing scene information for regeneration")},
                                          {ToastKind::Error, QStringLiteral("Could not prepare context for regeneration")},
                                          {ToastKind::Error, QStringLiteral("No script content available")}}));
    EXPECT_TRUE(capture.lines().join('\n').contains(QStringLiteral("[AI Context] Failed to prepare regeneration context:")));
}

TEST_F(FlowTest, ASilentModelTimesOutAndALateAnswerIsDropped)
{
    flow.generateScenes(3, {});
    // The limit is 120,000 on the scheduler's clock: at 119,999 the request still waits, and one
    // step more ends it.
    scheduler.advance(119999);
    EXPECT_TRUE(store.isGenerating());
    scheduler.advance(1);
    EXPECT_FALSE(store.isBusy());
    EXPECT_EQ(toasts, (std::vector<Shown>{{ToastKind::Error, QStringLiteral("Scene generation failed: The AI service did not answer in time")}}));
    // A valid answer through the callback of the timed-out request must bring neither content nor
    // a second toast.
    answer(kAnswer);
    EXPECT_FALSE(store.pendingContent());
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(FlowTest, CancelFreesTheAIAndIgnoresTheAnswer)
{
    flow.regenerateScene(QStringLiteral("scene-1"), 0, QStringLiteral("INT. ONE - DAY"), {});
    flow.cancel();
    EXPECT_FALSE(store.isBusy());
    // The timeout has to go together with the cancelled request.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // A new request runs at once; the old answer arriving first changes nothing.
    flow.generateScenes(2, {});
    answer(kAnswer);
    EXPECT_FALSE(store.pendingRegeneration());
    EXPECT_TRUE(store.isGenerating());
    // The first answer used up the cancelled regeneration's callback, so this one reaches the
    // running request.
    answer(kAnswer);
    EXPECT_TRUE(store.pendingContent());
    EXPECT_EQ(toasts, (std::vector<Shown>{{ToastKind::Success, QStringLiteral("Generated 2 scenes")}}));
}

TEST(AIStoreState, ClearGenerationResetsAllButTheDialogAndAnnouncesBusy)
{
    AIStore store([] { return true; }, {});
    std::vector<bool> busy;
    QObject::connect(&store, &AIStore::busyChanged, [&](bool b) { busy.push_back(b); });
    store.setShowGenerateDialog(true);
    store.setIsGenerating(true);
    // Set before the generating flag is cleared, so the store goes from one reason for being busy
    // to the other without a gap. That is why the list at the end holds one true and one false,
    // with nothing between them.
    store.setRegeneratingSceneId(QStringLiteral("scene-1"));
    store.setIsGenerating(false);
    store.setGenerationError(QStringLiteral("x"));
    store.setPendingContent(GeneratedLines{{QStringLiteral("action"), QStringLiteral("a")}});
    store.setPendingRegeneration(PendingRegeneration{QStringLiteral("scene-1"), {}});
    EXPECT_TRUE(store.isBusy());
    store.clearGeneration();
    EXPECT_FALSE(store.isBusy());
    EXPECT_FALSE(store.pendingContent());
    EXPECT_FALSE(store.pendingRegeneration());
    EXPECT_FALSE(store.generationError());
    EXPECT_TRUE(store.showGenerateDialog());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace lumora
