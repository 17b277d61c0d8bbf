/*
 * Builds the title text for a view and finds the names that go with the open script. The script
 * view takes its title from the script itself, the other views take theirs from the catalogue, and
 * plain "Lumora" is the fallback for both.
 */
#include "app/ui/page_title.h"

#include "editor/script_store.h"
#include "kit/i18n.h"
#include "projects/projects_store.h"

namespace lumora {

namespace {
const QString kGroup = QStringLiteral("pageTitles");
const QString kSuffix = QStringLiteral(" / Lumora");
} // namespace

std::optional<ActiveScriptNames> activeScriptNames(const ProjectsStore& projects, const ScriptStore& script)
{
    const auto& id = script.activeScriptId();
    if (!id)
        return std::nullopt;
    ActiveScriptNames names;
    // An id the project tree does not hold leaves both names empty; nullopt is returned only when
    // no script is open.
    if (const ScriptNode* node = projects.findScript(*id))
        names.scriptTitle = node->title;
    if (const auto projectId = projects.projectOfScript(*id))
        if (const ProjectNode* project = projects.findProject(*projectId))
            names.projectName = project->name;
    return names;
}

QString pageTitleText(const QString& key)
{
    // A missing key is no title (i18n::text would show the key itself).
    return i18n::Catalogue::builtIn().lookup(i18n::language(), kGroup, key);
}

QString pageTitleFor(View view, const std::optional<QString>& activeScriptTitle)
{
    if (view == View::Script) {
        if (activeScriptTitle && !activeScriptTitle->isEmpty())
            return *activeScriptTitle + kSuffix;
        return QStringLiteral("Lumora");
    }
    // A view whose text is empty gives "Lumora" alone, not a bare " / Lumora".
    const QString text = pageTitleText(viewName(view));
    return text.isEmpty() ? QStringLiteral("Lumora") : text + kSuffix;
}

} // namespace lumora
