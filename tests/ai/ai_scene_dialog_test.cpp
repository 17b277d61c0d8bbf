/*
 * Drives the scene dialog through its own widgets, on a real store, generator and flow, with only
 * the model replaced. A click or a Return goes from the dialog through the flow to the generator,
 * whose callback records the prompt and parks the answer function in `pending`. A request
 * therefore stays in flight, and the store busy, until a test calls `pending` or cancels. This
 * lets the tests look at the texts and enabled states before, during and after a request.
 */
#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "ai/ui/ai_scene_dialog.h"
#include "common/scheduler.h"
#include "editor/document.h"
#include "kit/notifier.h"
#include "kit/ui/theme.h"

#include <QApplication>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace lumora {
namespace {

class AiSceneDialogTest : public testing::Test {
protected:
    // The store's first callback reports a signed-in user, so the flow's guard lets requests
    // through and the sign-in callback can stay empty.
    AiSceneDialogTest()
        : store([] { return true; }, {}),
          generator([this](const LLMProxyRequest& r, std::function<void(const LLMProxyResult&)> done) {
              // Message 0 is the system prompt; message 1 is the user prompt, the part that
              // depends on the dialog's input.
              prompts.push_back(QString::fromStdString(r.messages.at(1).at("content").get<std::string>()));
              pending = std::move(done);
          }),
          flow(store, generator, notifier, scheduler, [] {
              // Two scenes that consist of a heading alone. Index 1 with the title "INT. TWO -
              // DAY" is therefore a position the flow can find when a test regenerates "scene-2".
              Document d;
              d.blocks = {Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. ONE - DAY")),
                          Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. TWO - DAY"))};
              return ScriptForAI{serializeDocument(d), {}, {}};
          }),
          dialog(store, flow)
    {
    }
    QString description() const { return dialog.findChild<QLabel*>(QStringLiteral("aiDialogDescription"))->text(); }

    // The order of the members matters: the flow and the dialog are built from the objects above
    // them, and destruction runs the other way, so the dialog goes first.
    ManualScheduler scheduler;
    Notifier notifier;
    AIStore store;
    QStringList prompts;
    // Holds the answer function of the latest request only; a further request replaces it.
    std::function<void(const LLMProxyResult&)> pending;
    SceneGenerator generator;
    SceneGenerationFlow flow;
    AiSceneDialog dialog;
};

TEST_F(AiSceneDialogTest, GenerateModeStartsOnEnterWithTheCountAndResets)
{
    dialog.openGenerate();
    EXPECT_TRUE(store.showGenerateDialog());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Generate Scenes with AI"));
    EXPECT_EQ(description(), QStringLiteral("AI will generate new scenes based on your existing script context."));
    // Asks whether the slider would show if the dialog were shown, so the check does not depend on
    // the window itself being on screen.
    EXPECT_TRUE(dialog.countSlider()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.countSlider()->minimum(), 1);
    EXPECT_EQ(dialog.countSlider()->maximum(), 10);
    EXPECT_EQ(dialog.sceneCount(), 3);
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Generate"));
    EXPECT_TRUE(dialog.instructions()->placeholderText().startsWith(QStringLiteral("E.g., 'Make it more dramatic'")));

    dialog.countSlider()->setValue(5);
    QTest::keyClicks(dialog.instructions(), QStringLiteral("Rain"));
    // Shift+Return breaks the line, while the plain Return further down starts the request. The
    // empty prompt list in between proves that the first one sent nothing.
    QTest::keyClick(dialog.instructions(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(dialog.instructions(), QStringLiteral("Night"));
    EXPECT_EQ(dialog.instructions()->toPlainText(), QStringLiteral("Rain\nNight"));
    EXPECT_TRUE(prompts.isEmpty());
    QTest::keyClick(dialog.instructions(), Qt::Key_Return);

    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("Write 5 new scenes that continue the story naturally.\n\n"
                                                   "ADDITIONAL INSTRUCTIONS:\nRain\nNight")));
    // `pending` has not been called yet: the dialog closes and resets when the request starts, not
    // when the answer comes. The count goes from 5 back to 3.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(store.showGenerateDialog());
    EXPECT_EQ(dialog.sceneCount(), 3);
    EXPECT_TRUE(dialog.instructions()->toPlainText().isEmpty());
}

TEST_F(AiSceneDialogTest, WhileBusyEverythingWaitsAndCancelStopsTheRequest)
{
    // The unanswered request keeps the store busy, so the regenerate mode opens locked, with
    // "Generating..." on its button.
    dialog.openGenerate();
    dialog.start();
    dialog.openRegenerate(QStringLiteral("scene-2"), 1, QStringLiteral("INT. TWO - DAY"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Regenerate Scene"));
    EXPECT_EQ(description(), QStringLiteral("AI will regenerate this scene based on context and your instructions.\nINT. TWO - DAY"));
    EXPECT_FALSE(dialog.countSlider()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Generating..."));
    EXPECT_FALSE(dialog.actionButton()->isEnabled());
    EXPECT_FALSE(dialog.instructions()->isEnabled());
    QTest::keyClick(dialog.instructions(), Qt::Key_Return);
    EXPECT_EQ(prompts.size(), 1);

    dialog.cancelButton()->click();
    EXPECT_FALSE(store.isBusy());
    EXPECT_FALSE(dialog.isVisible());
    // The cancelled request's callback still runs, with an answer that would parse. The store must
    // stay empty, because that request no longer counts.
    pending(LLMProxyResult{true, {}, nlohmann::json{{"content", "[HEADING] LATE"}}});
    EXPECT_FALSE(store.pendingContent());

    dialog.openRegenerate(QStringLiteral("scene-2"), 1, QStringLiteral("INT. TWO - DAY"));
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Regenerate"));
    EXPECT_TRUE(dialog.instructions()->placeholderText().startsWith(QStringLiteral("E.g., 'Make it more intense'")));
    dialog.actionButton()->click();
    EXPECT_EQ(store.regeneratingSceneId(), QStringLiteral("scene-2"));
    // Now a regeneration is in flight and the dialog is in generate mode, which reads "AI Busy..."
    // instead of "Generating...".
    dialog.openGenerate();
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("AI Busy..."));
    pending(LLMProxyResult{true, {}, nlohmann::json{{"content", "[HEADING] INT. TWO - NIGHT"}}});
    ASSERT_TRUE(store.pendingRegeneration());
    EXPECT_EQ(store.pendingRegeneration()->content.front().content, QStringLiteral("INT. TWO - NIGHT"));
    // The dialog was not reopened after the answer, so the button has to follow the store's busy
    // state by itself.
    EXPECT_TRUE(dialog.actionButton()->isEnabled());
}

// A language switch reaches every text of the dialog, the ones of the current mode included.
TEST_F(AiSceneDialogTest, ALanguageChangeSetsEveryTextAgain)
{
    dialog.openRegenerate(QStringLiteral("scene-2"), 1, QStringLiteral("INT. TWO - DAY"));
    // The same label pointers are read again after the event, so the dialog must set new texts on
    // its labels and not rebuild them.
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QStringList before;
    for (QLabel* l : labels)
        before << l->text();
    // Key caps and the count value keep their texts, so the test does not require the language
    // change to write them again.
    for (QLabel* l : labels)
        if (l->objectName() != QStringLiteral("aiKeyCap") && l->objectName() != QStringLiteral("aiCountValue"))
            l->setText(QStringLiteral("stale"));
    dialog.actionButton()->setText(QStringLiteral("stale"));
    dialog.cancelButton()->setText(QStringLiteral("stale"));
    dialog.instructions()->setPlaceholderText(QStringLiteral("stale"));
    // No translator changes here, so every stale text must come back exactly as it was.
    // `sendEvent` delivers at once, which allows reading the labels right after it.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&dialog, &change);
    QStringList after;
    for (QLabel* l : labels)
        after << l->text();
    EXPECT_EQ(after, before);
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Regenerate"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog.instructions()->placeholderText().startsWith(QStringLiteral("E.g., 'Make it more intense'")));
}

// Writes the dialog in both modes and both themes to /tmp for a look; not part of the suite.
TEST_F(AiSceneDialogTest, DISABLED_WritesScreenshots)
{
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        Theme::apply(*qApp, choice);
        dialog.openGenerate();
        // The two modes show different widgets, so the size is fitted again before each picture.
        dialog.adjustSize();
        dialog.grab().save(QStringLiteral("/tmp/ai-generate-%1.png").arg(QString::fromLatin1(name)));
        dialog.openRegenerate(QStringLiteral("scene-2"), 1, QStringLiteral("INT. TWO - DAY"));
        dialog.adjustSize();
        dialog.grab().save(QStringLiteral("/tmp/ai-regenerate-%1.png").arg(QString::fromLatin1(name)));
        dialog.cancel();
    }
    // The theme belongs to the application and outlives this fixture, so the light one is set
    // again for the tests that follow.
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
} // namespace lumora
