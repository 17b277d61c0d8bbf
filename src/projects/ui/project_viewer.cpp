/*
 * Shows one project's scripts as a page of cards and rebuilds the whole page when its inputs
 * change. Three things lead to rebuild(): a signal from the projects store, an interface state
 * that names another project, and a language change. Each run looks the project up again by its id
 * and ends in one of three forms: a message, a single card offering a new script, or one card per
 * script. m_shownProjectId keeps the id the last run used, so that other interface changes cost
 * only a comparison.
 */
#include "projects/ui/project_viewer.h"

#include "kit/i18n.h"
#include "kit/locale_format.h"
#include "kit/ui/elided_label.h"
#include "projects/collated_sort.h"
#include "projects/projects_store.h"
#include "projects/ui/card_grid.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString projectText(const QString& key)
{
    return i18n::text(QStringLiteral("viewers.project"), key);
}

// Exactly 1 takes oneKey and every other number manyKey, so 0 reads as a plural.
QString counted(int n, const QString& oneKey, const QString& manyKey)
{
    return locale_format::count(n) + QLatin1Char(' ') + projectText(n == 1 ? oneKey : manyKey);
}

} // namespace

ProjectViewer::ProjectViewer(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, QWidget* parent)
    : CardPage(parent), m_projects(projects), m_ui(ui), m_loader(loader)
{
    setObjectName(QStringLiteral("projectViewer"));
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &ProjectViewer::rebuild);
    // Without this comparison a change elsewhere in the interface state would throw the cards away
    // and make them again.
    connect(&m_ui, &UIStore::changed, this, [this] {
        if (m_ui.state().projectViewerId != m_shownProjectId)
            rebuild();
    });
    rebuild();
}

void ProjectViewer::rebuild()
{
    // Stored before the early return below, so an id without a project is remembered too and
    // doesn't cause a rebuild at each further state change.
    m_shownProjectId = m_ui.state().projectViewerId;
    // Null both when no project is chosen and when the store doesn't find the id; the two cases
    // show the same message.
    const ProjectNode* project = m_shownProjectId ? m_projects.findProject(*m_shownProjectId) : nullptr;
    if (!project) {
        m_state = State::NoProject;
        showMessage(QStringLiteral("folder"), projectText(QStringLiteral("noProjectTitle")),
                            projectText(QStringLiteral("noProjectDescription")), false);
        return;
    }
    const int n = int(project->scripts.size());
    setHeader(QStringLiteral("folder_open"), project->name, QString(),
                      counted(n, QStringLiteral("one"), QStringLiteral("many")));
    std::vector<QWidget*> cards;
    if (project->scripts.empty()) {
        m_state = State::Empty;
        cards.push_back(emptyCard(project->id, project->name));
    } else {
        m_state = State::Cards;
        // The order depends on the current language, so a language change can move cards as well
        // as reword them.
        const std::vector<ScriptNode> scripts =
            sortedByText(project->scripts, i18n::language(), [](const ScriptNode& s) { return s.title; });
        // A script without scenes gets an empty text instead of a zero count. The click handler
        // holds its own copy of the id, because s belongs to a local vector that is gone by the
        // time of a click.
        for (const ScriptNode& s : scripts)
            cards.push_back(scriptCard(s.id, s.title,
                                       s.scenes.empty() ? QString()
                                                        : counted(int(s.scenes.size()), QStringLiteral("scene"), QStringLiteral("scenes")),
                                       [this, id = s.id] { openScriptAndShow(m_loader, m_ui, id); }, cardParent()));
    }
    showCards(std::move(cards));
}

QWidget* ProjectViewer::emptyCard(const QString& projectId, const QString& name)
{
    auto* card = new QFrame(cardParent());
    card->setObjectName(QStringLiteral("emptyProjectCard"));
    card->setProperty("card", true);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);
    auto* title = new ElidedLabel(name, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setProperty("heading", true);
    v->addWidget(title);
    auto* none = new QLabel(projectText(QStringLiteral("noScripts")), card);
    none->setObjectName(QStringLiteral("noScriptsText"));
    none->setProperty("muted", true);
    v->addWidget(none);
    auto* button = new QPushButton(projectText(QStringLiteral("newScript")), card);
    button->setObjectName(QStringLiteral("newScriptButton"));
    button->setProperty("variant", QStringLiteral("primary"));
    connect(button, &QPushButton::clicked, this, [this, projectId] { m_ui.openNewScriptDialog(projectId); });
    v->addWidget(button, 0, Qt::AlignLeft);
    return card;
}

void ProjectViewer::changeEvent(QEvent* event)
{
    CardPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ProjectViewer::retranslate()
{
    // Texts, counts and order are all fixed while the cards are made, so a new language needs new
    // cards.
    rebuild();
}

} // namespace lumora
