/*
 * Takes a request for new scenes or a rewrite from the guard to its outcome. Both entry points
 * read the script, pass admit(), raise their busy flag in the store and describe the rest as an
 * Operation, which run() starts together with a time limit. The answer and the time limit both end
 * in finish(), and the first to arrive takes the operation out, so the other finds nothing to do.
 * cancel() takes it out the same way but reports no failure.
 */
#include "ai/scene_generation_flow.h"

#include "ai/ai_prompts.h"
#include "ai/ai_store.h"
#include "ai/tagged_script.h"
#include "common/constants.h"
#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"

#include <algorithm>

namespace lumora {

namespace {
const QString kTag = QStringLiteral("AI");

QString aiToast(const char* key)
{
    return i18n::text(QStringLiteral("toasts.ai"), QString::fromLatin1(key));
}
} // namespace

SceneGenerationFlow::SceneGenerationFlow(AIStore& store, SceneGenerator& generator, Notifier& notifier,
                                         Scheduler& scheduler, ScriptSource script)
    : m_store(store), m_generator(generator), m_notifier(notifier), m_scheduler(scheduler), m_script(std::move(script))
{
}

SceneGenerationFlow::~SceneGenerationFlow()
{
    // An answer arriving after the flow is gone must find nothing to call.
    ++m_request;
    if (m_timeout)
        m_scheduler.cancel(m_timeout);
}

// Sign-in is asked for first, so a signed-out user gets the dialog and not the busy warning. The
// busy state comes from the store, which covers both kinds of request.
bool SceneGenerationFlow::admit()
{
    if (!m_store.requireAuth()) {
        log::info(kTag, aiToast("authenticationRequired"));
        return false;
    }
    if (m_store.isBusy()) {
        m_notifier.warning(aiToast("pleaseWaitForAI"));
        log::info(kTag, aiToast("aiBusy"));
        return false;
    }
    return true;
}

void SceneGenerationFlow::generateScenes(int count, const QString& instructions)
{
    if (!admit())
        return;
    count = std::clamp(count, AI_MIN_SCENES, AI_MAX_SCENES);
    m_store.setShowGenerateDialog(false);
    m_store.setIsGenerating(true);
    // Clears the error of an earlier run, so the store does not show it beside the new request.
    m_store.setGenerationError(std::nullopt);

    const ScriptForAI script = m_script ? m_script() : ScriptForAI{};
    SceneRequest request;
    request.prompt = newScenesRequest(count, instructions);
    // Without an open script the request still goes out, just with no context. A rewrite cannot do
    // that and stops with an error toast.
    if (script.documentJson) {
        const QString tagged = scriptAsTaggedText(*script.documentJson);
        const GenerationContext context = generationContext(tagged, AI_MAX_CONTEXT_LENGTH);
        if (context.truncated)
            log::info(QStringLiteral("SceneGenerationModal"),
                      QStringLiteral("Script truncated from %1 chars for AI context").arg(tagged.size()));
        request.scriptContext = context.text;
    }
    request.characters = script.characters;
    request.locations = script.locations;

    Operation op;
    op.prefix = QStringLiteral("Scene generation");
    op.noLinesError = QStringLiteral("Failed to generate scenes");
    // The toast names the clamped number that was asked for; the scenes in the answer are not
    // counted. Asking for 50 asks the model for, and reports, AI_MAX_SCENES.
    op.succeed = [this, count](const GeneratedLines& lines) {
        m_store.setPendingContent(lines);
        m_notifier.success(aiToast("generated") + QString::number(count) + aiToast(count == 1 ? "scene" : "scenes"));
    };
    op.fail = [this](const QString& error) { m_store.setGenerationError(error); };
    op.cleanup = [this] { m_store.setIsGenerating(false); };
    run(std::move(op), request);
}

void SceneGenerationFlow::regenerateScene(const std::optional<QString>& sceneId, std::optional<int> sceneIndex,
                                          const QString& sceneTitle, const QString& instructions)
{
    // The input checks come before admit(), so a call that could not work anyway does not open the
    // sign-in dialog.
    if (!sceneId || !sceneIndex) {
        m_notifier.error(aiToast("missingSceneInfo"));
        return;
    }
    const ScriptForAI script = m_script ? m_script() : ScriptForAI{};
    if (!script.documentJson || script.documentJson->isEmpty()) {
        m_notifier.error(aiToast("noScriptContent"));
        return;
    }
    if (!admit())
        return;
    // From here on the store is busy, and no Operation exists yet to clear the flag. Any return
    // before run() has to reset it by hand, as the missing context does below.
    m_store.setRegeneratingSceneId(*sceneId);

    const std::optional<RegenerationContext> context = regenerationContext(
        scriptAsTaggedText(*script.documentJson), *sceneIndex, sceneTitle, AI_MAX_CONTEXT_LENGTH / 2);
    if (!context) {
        log::error(QStringLiteral("AI Context"), QStringLiteral("Failed to prepare regeneration context: scene %1 not in the document").arg(*sceneIndex));
        m_notifier.error(aiToast("couldNotPrepareContext"));
        m_store.setRegeneratingSceneId(std::nullopt);
        return;
    }
    SceneRequest request;
    request.prompt = regenerateSceneRequest(*context, script.characters, script.locations, instructions);
    request.characters = script.characters;
    request.locations = script.locations;

    Operation op;
    op.prefix = QStringLiteral("Scene regeneration");
    op.noLinesError = QStringLiteral("Failed to regenerate scene");
    // Copies the id, because `sceneId` is a reference that may be gone when the answer comes.
    op.succeed = [this, id = *sceneId](const GeneratedLines& lines) {
        m_store.setPendingRegeneration(PendingRegeneration{id, lines});
        m_notifier.success(aiToast("sceneRegenerated"));
    };
    op.cleanup = [this] { m_store.setRegeneratingSceneId(std::nullopt); };
    run(std::move(op), request);
}

// Overwrites the running operation and its timer, so callers must have passed admit(). Both are
// set before the generator is called, so even an answer given during that call finds its
// operation.
void SceneGenerationFlow::run(Operation operation, const SceneRequest& request)
{
    const quint64 id = ++m_request;
    m_running = std::move(operation);
    m_timeout = m_scheduler.callAfter(AI_REQUEST_TIMEOUT, [this, id] {
        // The timer has fired, so its id is forgotten and takeRunning() does not cancel it again.
        m_timeout = 0;
        finish(id, SceneGenerationResult{false, {}, {}, QStringLiteral("The AI service did not answer in time")});
    });
    m_generator.generateScene(request, [this, id](const SceneGenerationResult& result) { finish(id, result); });
}

void SceneGenerationFlow::finish(quint64 request, const SceneGenerationResult& result)
{
    // Say request 1 times out: takeRunning() raises m_request to 2, and the late answer, still
    // carrying 1, is dropped here.
    if (request != m_request || !m_running) {
        log::info(kTag, QStringLiteral("Ignoring the answer of a request that was cancelled or timed out"));
        return;
    }
    // The operation is out before its callbacks run, so isRunning() is already false while the
    // store stays busy until cleanup. A listener that starts a new request from pendingChanged()
    // is therefore still turned away by admit().
    const Operation op = takeRunning();
    if (result.success && !result.lines.isEmpty()) {
        op.succeed(result.lines);
    } else {
        // A successful answer without lines counts as a failure and uses the operation's own text.
        // A failure that gives no reason gets the general one.
        QString error = result.success ? op.noLinesError : result.error;
        if (error.isEmpty())
            error = aiToast("unknownError");
        log::error(kTag, op.prefix + QStringLiteral(" error: ") + error);
        m_notifier.error(op.prefix + QStringLiteral(" failed: ") + error);
        // A rewrite sets no fail callback, and calling an empty std::function throws. Its error
        // shows only in the toast and the log.
        if (op.fail)
            op.fail(error);
    }
    // Called unchecked on success and failure alike, so every Operation must set it.
    op.cleanup();
}

SceneGenerationFlow::Operation SceneGenerationFlow::takeRunning()
{
    ++m_request;
    if (m_timeout) {
        m_scheduler.cancel(m_timeout);
        m_timeout = 0;
    }
    Operation op = std::move(*m_running);
    // Moving the value out leaves the optional engaged; without the reset isRunning() would stay
    // true.
    m_running.reset();
    return op;
}

void SceneGenerationFlow::cancel()
{
    if (!m_running)
        return;
    const Operation op = takeRunning();
    log::info(kTag, op.prefix + QStringLiteral(" cancelled"));
    op.cleanup();
}

} // namespace lumora
