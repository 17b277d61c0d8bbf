/*
 * Turns a scene request into a chat call and the reply into screenplay lines. generateScene()
 * builds the system and user messages and hands them to m_call; when the reply comes, resultOf()
 * converts it and `done` receives the result. A failed call keeps its error text, while a reply
 * without usable content still counts as a success with whatever lines the parser finds.
 */
#include "ai/scene_generator.h"

#include "ai/ai_prompts.h"
#include "ai/tagged_line_parser.h"
#include "common/constants.h"
#include "common/log.h"

namespace lumora {

namespace {
const QString kTag = QStringLiteral("AI");

QString usageText(const nlohmann::json& data)
{
    // The const operator[] of nlohmann::json needs the key to exist, so contains() has to come
    // first.
    if (!data.contains("usage") || !data["usage"].is_object())
        return QStringLiteral("none");
    return QString::fromStdString(data["usage"].dump());
}

SceneGenerationResult resultOf(const LLMProxyResult& answer)
{
    if (!answer.success) {
        const QString error = answer.error.isEmpty() ? QStringLiteral("AI request failed") : answer.error;
        log::error(kTag, QStringLiteral("Generation failed: ") + error);
        return SceneGenerationResult{false, {}, {}, error};
    }
    const nlohmann::json& data = answer.data;
    SceneGenerationResult result;
    result.success = true;
    // The reply's shape is checked step by step, because get() throws on a wrong type. If a check
    // fails, raw stays empty and the parser gets an empty text.
    if (data.is_object() && data.contains("content") && data["content"].is_string())
        result.raw = QString::fromStdString(data["content"].get<std::string>());
    result.lines = parseTaggedLines(result.raw);
    // Issues are only logged; the lines go on to the caller unchanged.
    const QStringList issues = validateGeneratedLines(result.lines);
    if (!issues.isEmpty())
        log::warn(kTag, QStringLiteral("Validation issues: ") + issues.join(QStringLiteral("; ")));
    log::info(kTag, QStringLiteral("Generation complete: %1 lines, usage %2, model server-default")
                        .arg(result.lines.size())
                        .arg(data.is_object() ? usageText(data) : QStringLiteral("none")));
    return result;
}
} // namespace

void SceneGenerator::generateScene(const SceneRequest& request, std::function<void(const SceneGenerationResult&)> done)
{
    log::info(kTag, QStringLiteral("Generating scene... context: %1, characters: %2, locations: %3")
                        .arg(request.scriptContext.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"))
                        .arg(request.characters.size())
                        .arg(request.locations.size()));
    LLMProxyRequest call;
    // Each inner list of key and value pairs becomes a JSON object, and array() keeps the two in
    // order, system first.
    call.messages = nlohmann::json::array(
        {{{"role", "system"}, {"content", aiSystemPrompt().toStdString()}},
         {{"role", "user"},
          {"content", aiUserPrompt(request.prompt, request.scriptContext, request.characters, request.locations)
                          .toStdString()}}});
    call.temperature = AI_TEMPERATURE;
    call.maxTokens = AI_MAX_TOKENS;
    // The callback owns `done` and does not capture the generator, so converting the answer uses
    // none of its members.
    m_call(call, [done = std::move(done)](const LLMProxyResult& answer) { done(resultOf(answer)); });
}

} // namespace lumora
