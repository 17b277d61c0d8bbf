/*
 * Shows the open script's scene headings as a plain list. Each signal from the two stores leads to
 * the same full rebuild of the list, which prefers the scenes the script store holds and falls
 * back to those in the project tree.
 */
#include "app/ui/scene_sidebar_placeholder.h"

#include "app/i18n.h"
#include "editor/script_store.h"
#include "projects/projects_store.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace lumora {

SceneSidebarPlaceholder::SceneSidebarPlaceholder(ProjectsStore& projects, ScriptStore& script, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_script(script), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("sceneSidebar"));
    setProperty("panel", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* title = new QLabel(i18n::text(QStringLiteral("frame.sceneSidebar"), QStringLiteral("title")), this);
    title->setProperty("heading", true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    m_list->setSpacing(3);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(title);
    layout->addWidget(m_list, 1);
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &SceneSidebarPlaceholder::refresh);
    connect(&m_script, &ScriptStore::activeScriptIdChanged, this, &SceneSidebarPlaceholder::refresh);
    connect(&m_script, &ScriptStore::scenesChanged, this, &SceneSidebarPlaceholder::refresh);
    // The signals report only later changes, so a script that is already open needs this first
    // fill.
    refresh();
}

void SceneSidebarPlaceholder::refresh()
{
    // Cleared before the check for an open script, so that closing the script also empties the
    // list.
    m_list->clear();
    const auto heading = [](int number, const QString& title) {
        // Scene 3 titled "INT. HOUSE" reads "3. INT. HOUSE"; a number of 0 or less leaves the
        // title alone.
        return number > 0 ? QString::number(number) + QStringLiteral(". ") + title : title;
    };
    const auto& id = m_script.activeScriptId();
    if (!id)
        return;
    // The open script's scenes as the editor derived them; the stored ones until the first derivation.
    if (!m_script.scenes().isEmpty()) {
        for (const SceneEntity& scene : m_script.scenes())
            m_list->addItem(heading(scene.number, scene.title));
        return;
    }
    // An id unknown to the project tree leaves the list empty.
    if (const ScriptNode* node = m_projects.findScript(*id))
        for (const SceneNode& scene : node->scenes)
            m_list->addItem(heading(scene.number, scene.title));
}

} // namespace lumora
