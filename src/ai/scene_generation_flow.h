#pragma once

#include "ai/scene_generator.h"
#include "common/scheduler.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumora {

class AIStore;
class Notifier;

// What a request needs to know of the open script at the moment it starts.
struct ScriptForAI {
    std::optional<QString> documentJson; // the live editor document; none without an open script
    QStringList characters;
    QStringList locations;
};

// Runs the two AI operations of the open script under one guard: signed in, one at a time, a time
// limit, and the outcome shown as a toast. The lines land in the AIStore's pending fields, where the
// editor picks them up. All references must outlive the flow. UI thread only.
class SceneGenerationFlow {
public:
    using ScriptSource = std::function<ScriptForAI()>;

    SceneGenerationFlow(AIStore& store, SceneGenerator& generator, Notifier& notifier, Scheduler& scheduler,
                        ScriptSource script);
    ~SceneGenerationFlow();

    // Where requests read the open script from now on.
    void setScriptSource(ScriptSource script) { m_script = std::move(script); }
    // Whether a request is waiting for its answer.
    bool isRunning() const { return m_running.has_value(); }

    // `count` new scenes after the end of the script (clamped to 1..10).
    void generateScenes(int count, const QString& instructions);
    // A new version of the scene at `sceneIndex` of the script's scene list.
    void regenerateScene(const std::optional<QString>& sceneId, std::optional<int> sceneIndex,
                         const QString& sceneTitle, const QString& instructions);
    // Stops waiting for the running request (AI_REQUEST_TIMEOUT does the same on its own, as a failure): the busy flags clear and its answer, should it still come,
    // is dropped.
    void cancel();

private:
    // One guarded request: what to say when it fails and what to do with its lines.
    struct Operation {
        QString prefix;        // "Scene generation" or "Scene regeneration"
        QString noLinesError;  // when the answer holds no lines
        std::function<void(const GeneratedLines&)> succeed;
        std::function<void(const QString&)> fail;
        std::function<void()> cleanup; // clears the operation's busy flag, whatever happened
    };

    // False (with the sign-in dialog or the busy warning) when no request may start now.
    bool admit();
    void run(Operation operation, const SceneRequest& request);
    void finish(quint64 request, const SceneGenerationResult& result);
    // Ends the running request: its answer and its time limit no longer count.
    Operation takeRunning();

    AIStore& m_store;
    SceneGenerator& m_generator;
    Notifier& m_notifier;
    Scheduler& m_scheduler;
    ScriptSource m_script;
    // Each request has its own number; an answer for another number arrives too late and is dropped.
    quint64 m_request = 0;
    TimerId m_timeout = 0;
    std::optional<Operation> m_running;
};

} // namespace lumora
