#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "ai/ui/ai_progress_overlay.h"
#include "app/app_context.h"
#include "app/ui/ai_scenes_wiring.h"
#include "app/ui/main_window.h"
#include "backend_env.h"
#include "chat_stand_in.h"
#include "common/log.h"
#include "devserver_process.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "kit/notifier.h"
#include "live_backend.h"
#include "sync/user_store.h"

#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// Wraps the text in a chat completion reply. The extra braces around the message make choices an
// array holding one object; with one pair fewer, nlohmann would build an object instead.
std::string chatAnswer(const std::string& content)
{
    return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}},
                          {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 20}, {"total_tokens", 30}}}}
        .dump();
}

// Seven tagged lines make three scenes: 2 for the attic, 3 for the garden, 2 for the cellar. The
// first test counts back seven blocks to find the first heading, so a line added here changes that
// number too.
const std::string kThreeScenes = "[HEADING] INT. ATTIC - NIGHT\n[ACTION] Dust everywhere.\n"
                                 "[HEADING] EXT. GARDEN - DAWN\n[CHARACTER] MIRA\n[DIALOGUE] Who's there?\n"
                                 "[HEADING] INT. CELLAR - DAY\n[ACTION] Water drips.";

// The program signed in against a devserver whose llm-proxy relays to a chat stand-in on loopback.
class AiScenesLive : public ::testing::Test {
protected:
    AiScenesLive()
        : proxy({{"LUMORA_LLM_URL", standIn.url()}, {"LUMORA_LLM_KEY", "sk-stand-in"}}),
          account(backend::signUp(api))
    {
        AppContextOptions options{&scheduler, {}};
        options.backend = backendOnPort(proxy.port());
        options.secrets = std::make_shared<MemorySecretStore>();
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(std::move(options)));
        window->resize(1200, 800);
        window->show();
        QObject::connect(&context().notifier(), &Notifier::toast, [this](ToastKind, const QString& t) { toasts << t; });
        // The first load of the user has to end before the login, so that the two do not overlap.
        EXPECT_TRUE(waitUntil([&] { return !users().state().isLoadingUser; }));
        scheduler.advance(1000);
        users().login(QString::fromStdString(account.email), QString::fromStdString(account.password));
        EXPECT_TRUE(waitUntil([&] { return users().state().isAuthenticated; }));
        scheduler.advance(3000);
    }

    AppContext& context() { return window->context(); }
    UserStore& users() { return context().userStore(); }
    AIStore& ai() { return context().aiStore(); }
    // Reads the editor's live document, so new text shows here at once. sceneTitles reads the
    // script store instead, and the tests advance the clock before they trust it.
    QStringList blockTexts()
    {
        QStringList texts;
        for (QTextBlock b = window->editor()->document()->firstBlock(); b.isValid(); b = b.next())
            texts << b.text();
        return texts;
    }
    QStringList sceneTitles()
    {
        QStringList titles;
        for (const SceneEntity& s : context().scriptStore().scenes())
            titles << s.title;
        return titles;
    }

    TempHome home;
    ManualScheduler scheduler;
    backend::ChatStandIn standIn;
    backend::DevserverProcess proxy;
    backend::Api api;
    backend::Account account;
    std::unique_ptr<MainWindow> window;
    QStringList toasts;
};

TEST_F(AiScenesLive, GeneratesThreeScenesAndRewritesTheSecond)
{
    ASSERT_TRUE(context().scriptStore().activeScriptId());
    const QStringList before = sceneTitles();
    // The rewrite below takes the scene at index 1, so the script must open with two scenes or
    // more.
    ASSERT_GE(before.size(), 2);

    standIn.answer(200, chatAnswer(kThreeScenes));
    context().sceneGeneration().generateScenes(3, QStringLiteral("Keep it eerie"));
    ASSERT_TRUE(waitUntil([&] { return !ai().isBusy(); }));
    EXPECT_TRUE(toasts.contains(QStringLiteral("Generated 3 scenes")));
    // The body of the latest request is searched as text, which shows that both the scene count
    // and the user's own instruction got as far as the model.
    const std::string sent = standIn.received().back().body.dump();
    EXPECT_NE(sent.find("Write 3 new scenes that continue the story naturally."), std::string::npos);
    EXPECT_NE(sent.find("Keep it eerie"), std::string::npos);
    // The new scenes stand at the end: with 10 blocks in the document, mid(3) starts at the first
    // of the 7 generated ones.
    EXPECT_EQ(blockTexts().mid(blockTexts().size() - 7).first(), QStringLiteral("INT. ATTIC - NIGHT"));
    scheduler.advance(3000);
    const QStringList generated = before + QStringList{QStringLiteral("INT. ATTIC - NIGHT"), QStringLiteral("EXT. GARDEN - DAWN"),
                                                       QStringLiteral("INT. CELLAR - DAY")};
    EXPECT_EQ(sceneTitles(), generated);

    const QStringList beforeRewrite = blockTexts();
    standIn.answer(200, chatAnswer("[HEADING] EXT. ROOFTOP - NIGHT\n[ACTION] Sirens below."));
    // A copy, so the id and title stay usable while the rewrite changes the store's scenes. Index
    // 1 is the second scene and is passed along with the id.
    const SceneEntity second = context().scriptStore().scenes().at(1);
    context().sceneGeneration().regenerateScene(second.id, 1, second.title, {});
    ASSERT_TRUE(waitUntil([&] { return !ai().isBusy(); }));
    EXPECT_TRUE(toasts.contains(QStringLiteral("Scene regenerated")));
    scheduler.advance(3000);
    // Just the title at index 1 may differ; the scenes before and after it must keep their place.
    QStringList rewritten = generated;
    rewritten[1] = QStringLiteral("EXT. ROOFTOP - NIGHT");
    EXPECT_EQ(sceneTitles(), rewritten);
    window->editor()->undo();
    EXPECT_EQ(blockTexts(), beforeRewrite) << "the rewrite is one undo step";
}

TEST_F(AiScenesLive, ErrorsMalformedAnswersAndASilentModelEndInTheFailureToast)
{
    const QStringList before = blockTexts();
    standIn.answer(500, R"({"error": {"message": "model overloaded"}})");
    context().sceneGeneration().generateScenes(1, {});
    ASSERT_TRUE(waitUntil([&] { return !ai().isBusy(); }));
    standIn.answer(200, "this is not json");
    context().sceneGeneration().generateScenes(1, {});
    ASSERT_TRUE(waitUntil([&] { return !ai().isBusy(); }));
    // Comparing the whole list proves that the two failures gave one toast each, in this order,
    // and that signing in gave none. The HTTP toast carries the status and not the message from
    // the body.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("Scene generation failed: The AI service answered with HTTP 500"),
                                   QStringLiteral("Scene generation failed: The AI service sent an answer without content")}));

    standIn.hold();
    standIn.answer(200, chatAnswer(kThreeScenes));
    context().sceneGeneration().generateScenes(3, {});
    // A second request while the first runs is refused.
    context().sceneGeneration().generateScenes(2, {});
    EXPECT_TRUE(toasts.contains(QStringLiteral("Please wait for the current AI operation to complete")));
    // Two minutes of virtual time pass while the model is held back, and the busy state must be
    // over as soon as advance returns, with no wait on the event loop.
    scheduler.advance(120000);
    EXPECT_FALSE(ai().isBusy());
    EXPECT_TRUE(toasts.contains(QStringLiteral("Scene generation failed: The AI service did not answer in time")));
    standIn.release();
    EXPECT_FALSE(ai().pendingContent());
    EXPECT_EQ(blockTexts(), before) << "nothing failed reached the script";
}

// Cancel on the progress card, with the model still thinking: the busy state ends at once, and the
// answer that comes afterwards changes nothing in the script.
TEST_F(AiScenesLive, CancelOnTheProgressCardDropsTheAnswerThatComesLater)
{
    AiProgressOverlay* overlay = window->aiScenes()->overlay();
    ASSERT_TRUE(overlay);
    for (const bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "rewriting a scene" : "new scenes");
        const QStringList before = blockTexts();
        const int sent = int(standIn.received().size());
        standIn.hold();
        standIn.answer(200, chatAnswer(kThreeScenes));
        if (rewrite) {
            const SceneEntity second = context().scriptStore().scenes().at(1);
            context().sceneGeneration().regenerateScene(second.id, 1, second.title, {});
        } else {
            context().sceneGeneration().generateScenes(3, {});
        }
        scheduler.advance(1000);
        ASSERT_TRUE(overlay->cancelButton()->isVisible());
        EXPECT_EQ(overlay->cancelButton()->text(), QStringLiteral("Cancel"));
        // Captured anew in each round, so the wait further down cannot be met by the first round's
        // log line.
        LogCapture logs;
        const QStringList toastsBefore = toasts;
        if (rewrite) {
            // Reachable from the keyboard too.
            overlay->cancelButton()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(overlay->cancelButton()->hasFocus());
            QTest::keyClick(overlay->cancelButton(), Qt::Key_Space);
        } else {
            QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(ai().isBusy());
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_FALSE(overlay->card()->isVisible());

        standIn.release();
        // This log line marks the moment the late answer came in. Without the wait, the checks
        // below could pass before there was anything to drop.
        ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("Ignoring the answer of a request")); }));
        EXPECT_EQ(int(standIn.received().size()), sent + 1) << "the request did reach the model";
        // Gives delayed work time to run, so that a late change to the script would show in the
        // checks that follow.
        scheduler.advance(3000);
        EXPECT_FALSE(ai().pendingContent());
        EXPECT_FALSE(ai().pendingRegeneration());
        EXPECT_EQ(blockTexts(), before);
        EXPECT_EQ(toasts, toastsBefore) << "a cancel is no failure";
    }
}

} // namespace
} // namespace lumora::test
