#pragma once

#include "state/ui_store.h"

#include <QString>

#include <optional>

namespace lumora {

class ProjectsStore;
class ScriptStore;

// The names shown for the open script: its project's and its own, as the project tree holds them.
struct ActiveScriptNames {
    QString projectName;
    QString scriptTitle;
};
std::optional<ActiveScriptNames> activeScriptNames(const ProjectsStore& projects, const ScriptStore& script);

// The interface's own title: "<script title> / Lumora" in the script view with a titled script, else
// "<view text> / Lumora" when the view has a text in `pageTitles`, else "Lumora".
QString pageTitleFor(View view, const std::optional<QString>& activeScriptTitle);

// The `pageTitles` text of a view, or empty when the catalogue has none.
QString pageTitleText(const QString& key);

} // namespace lumora
