#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

struct RegenerationContext;

// The system prompt: fixes the tagged output format the answer parser reads.
QString aiSystemPrompt();

// The user prompt around a request: the script context and the names it knows, when given.
QString aiUserPrompt(const QString& request, const QString& scriptContext, const QStringList& characters,
                     const QStringList& locations);

// "Write N new scene(s) ...", with the writer's instructions when there are any.
QString newScenesRequest(int count, const QString& instructions);

// The rewrite request for one scene with the scenes around it.
QString regenerateSceneRequest(const RegenerationContext& context, const QStringList& characters,
                               const QStringList& locations, const QString& instructions);

} // namespace lumora
