/*
 * Shows the favourite scripts of the projects store as cards, or a message without a header when
 * there are none. rebuild() makes all cards from scratch, at construction, on each projectsChanged
 * and on a language change. A click on a card opens its script, while the star only tells the
 * store, and the card goes when the store's signal brings the next rebuild().
 */
#include "projects/ui/favorites_view.h"

#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "projects/projects_store.h"
#include "projects/tree_labels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace lumora {

namespace {

QString favText(const QString& key)
{
    return i18n::text(QStringLiteral("viewers.favorites"), key);
}

} // namespace

FavoritesView::FavoritesView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                             QWidget* parent)
    : CardPage(parent), m_projects(projects), m_ui(ui), m_loader(loader), m_notifier(notifier)
{
    setObjectName(QStringLiteral("favoritesView"));
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &FavoritesView::rebuild);
    rebuild();
}

void FavoritesView::rebuild()
{
    const std::vector<ScriptNode> favorites = m_projects.getFavoriteScripts();
    const int n = int(favorites.size());
    setHeader(QStringLiteral("star"), favText(QStringLiteral("title")), QString(),
              QStringLiteral("%1 %2").arg(n).arg(favText(n == 1 ? QStringLiteral("script") : QStringLiteral("scripts"))));
    if (favorites.empty()) {
        showMessage(QStringLiteral("star_border"), favText(QStringLiteral("emptyStateTitle")),
                    favText(QStringLiteral("emptyStateDescription")), false);
        return;
    }
    std::vector<QWidget*> cards;
    for (const ScriptNode& s : favorites)
        cards.push_back(buildCard(s.id, s.title, int(s.scenes.size())));
    showCards(std::move(cards));
}

// Starts from the shared script card and gives it this view's own object name. The star is a child
// button, so a click on it does not count as one on the card.
QWidget* FavoritesView::buildCard(const QString& scriptId, const QString& title, int sceneCount)
{
    ClickableCard* card = scriptCard(scriptId, title, QStringLiteral("%1 %2").arg(sceneCount).arg(favText(QStringLiteral("scenes"))),
                                     [this, scriptId] { openScriptAndShow(m_loader, m_ui, scriptId); }, cardParent());
    card->setObjectName(QStringLiteral("favoriteCard"));
    auto* star = new QToolButton(card);
    star->setObjectName(QStringLiteral("removeFavoriteButton"));
    star->setAutoRaise(true);
    star->setIcon(icons::icon(QStringLiteral("star"), favoriteStarColor()));
    star->setIconSize(QSize(18, 18));
    star->setToolTip(favText(QStringLiteral("removeFromFavorites")));
    connect(star, &QToolButton::clicked, this, [this, scriptId] { removeFavorite(scriptId); });
    // The cast relies on scriptCard() giving its card a QHBoxLayout; another layout there would
    // break this line.
    static_cast<QHBoxLayout*>(card->layout())->addWidget(star, 0, Qt::AlignTop);
    return card;
}

// A toggle, so it must be called only for a script that is a favourite, as the cards' scripts are.
// A script without a known project is passed on with an empty project id. If the store throws, a
// message is shown and the card stays.
void FavoritesView::removeFavorite(const QString& scriptId)
{
    const std::optional<QString> projectId = m_projects.projectOfScript(scriptId);
    try {
        m_projects.toggleScriptFavorite(scriptId, projectId.value_or(QString()));
    } catch (const std::exception&) {
        m_notifier.show(ToastKind::Error, [] { return i18n::text(QStringLiteral("toasts.projects"), QStringLiteral("failedToUpdateFavoriteStatus")); });
    }
}

void FavoritesView::changeEvent(QEvent* event)
{
    CardPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void FavoritesView::retranslate()
{
    rebuild();
}

} // namespace lumora
