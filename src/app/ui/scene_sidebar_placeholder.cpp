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
    layout->addWidget(title);
    layout->addWidget(m_list, 1);
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &SceneSidebarPlaceholder::refresh);
    connect(&m_script, &ScriptStore::activeScriptIdChanged, this, &SceneSidebarPlaceholder::refresh);
    refresh();
}

void SceneSidebarPlaceholder::refresh()
{
    m_list->clear();
    const auto& id = m_script.activeScriptId();
    const ScriptNode* node = id ? m_projects.findScript(*id) : nullptr;
    if (!node)
        return;
    for (const SceneNode& scene : node->scenes)
        m_list->addItem(scene.number > 0 ? QString::number(scene.number) + QStringLiteral(". ") + scene.title : scene.title);
}

} // namespace lumora
