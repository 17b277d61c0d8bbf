#pragma once

#include "ai/generated_line.h"
#include "sync/llm_proxy.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lumora {

// What a model call answers: the parsed lines and the raw text, or the error.
struct SceneGenerationResult {
    bool success = false;
    GeneratedLines lines;
    QString raw;
    QString error;
};

struct SceneRequest {
    QString prompt;
    QString scriptContext; // empty: none
    QStringList characters;
    QStringList locations;
};

// Writes scenes through a language model: builds the two prompts, makes the call and parses the tagged
// answer. The call itself is given (in the program: callLLMProxy with the signed-in session).
class SceneGenerator {
public:
    using ModelCall = std::function<void(const LLMProxyRequest&, std::function<void(const LLMProxyResult&)>)>;

    explicit SceneGenerator(ModelCall call) : m_call(std::move(call)) {}

    // `done` runs once, later or at once (a call that fails before sending answers at once).
    void generateScene(const SceneRequest& request, std::function<void(const SceneGenerationResult&)> done);

private:
    ModelCall m_call;
};

} // namespace lumora
