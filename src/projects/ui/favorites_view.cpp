#include "projects/ui/favorites_view.h"

#include "app/i18n.h"
#include "app/notifier.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/ui_store.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/ui/card_grid.h"
#include "projects/ui/elided_label.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

constexpr int CARD_MIN_WIDTH = 220;

QString favText(const QString& key)
{
    return i18n::text(QStringLiteral("viewers.favorites"), key);
}

} // namespace

FavoritesView::FavoritesView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                             QWidget* parent)
    : QWidget(parent), m_projects(projects), m_ui(ui), m_loader(loader), m_notifier(notifier)
{
    setObjectName(QStringLiteral("favoritesView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("favoritesEmpty"));
    auto* ev = new QVBoxLayout(m_empty);
    ev->addStretch(1);
    ev->addWidget(iconLabel(QStringLiteral("star_border"), 64, m_empty), 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(favText(QStringLiteral("emptyStateTitle")), m_empty);
    emptyTitle->setProperty("heading", true);
    emptyTitle->setAlignment(Qt::AlignCenter);
    ev->addWidget(emptyTitle);
    auto* emptyText = new QLabel(favText(QStringLiteral("emptyStateDescription")), m_empty);
    emptyText->setProperty("muted", true);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setMaximumWidth(360);
    ev->addWidget(emptyText, 0, Qt::AlignHCenter);
    ev->addStretch(2);
    m_stack->addWidget(m_empty);

    auto* page = new QWidget(m_stack);
    auto* pv = new QVBoxLayout(page);
    pv->setContentsMargins(24, 20, 24, 12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(QStringLiteral("star"), 22, page, Theme::instance().tokens().accent));
    auto* title = new QLabel(favText(QStringLiteral("title")), page);
    title->setProperty("heading", true);
    header->addWidget(title);
    m_count = new QLabel(page);
    m_count->setObjectName(QStringLiteral("favoritesCount"));
    m_count->setProperty("muted", true);
    header->addWidget(m_count);
    header->addStretch(1);
    pv->addLayout(header);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_gridHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(m_gridHost);
    hostLayout->setContentsMargins(0, 8, 0, 0);
    m_grid = new QGridLayout;
    m_grid->setSpacing(12);
    hostLayout->addLayout(m_grid);
    hostLayout->addStretch(1);
    scroll->setWidget(m_gridHost);
    pv->addWidget(scroll, 1);
    m_stack->addWidget(page);

    connect(&m_projects, &ProjectsStore::projectsChanged, this, &FavoritesView::rebuild);
    rebuild();
}

bool FavoritesView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void FavoritesView::rebuild()
{
    for (QWidget* card : m_cards) {
        card->hide();
        card->deleteLater(); // a card's own star may be what asked for this
    }
    m_cards.clear();
    const std::vector<ScriptNode> favorites = m_projects.getFavoriteScripts();
    m_stack->setCurrentIndex(favorites.empty() ? 0 : 1);
    const int n = int(favorites.size());
    m_count->setText(QStringLiteral("%1 %2").arg(n).arg(favText(n == 1 ? QStringLiteral("script") : QStringLiteral("scripts"))));
    for (const ScriptNode& s : favorites)
        m_cards.push_back(buildCard(s.id, s.title, int(s.scenes.size())));
    layoutCards();
}

void FavoritesView::layoutCards()
{
    // The view's own width: the grid's host is laid out only after the cards are placed.
    m_columns = placeCards(m_grid, m_cards, this->width() - 48, CARD_MIN_WIDTH);
}

void FavoritesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int before = m_columns;
    layoutCards();
    if (before != m_columns)
        m_gridHost->updateGeometry();
}

QWidget* FavoritesView::buildCard(const QString& scriptId, const QString& title, int sceneCount)
{
    auto* card = new ClickableCard([this, scriptId] { openScript(scriptId); }, m_gridHost);
    card->setObjectName(QStringLiteral("favoriteCard"));
    card->setProperty("card", true);
    card->setProperty("scriptId", scriptId);
    card->setMinimumHeight(72);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("description"), 24, card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new ElidedLabel(title, card);
    name->setObjectName(QStringLiteral("cardTitle"));
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    text->addWidget(name);
    auto* scenes = new QLabel(QStringLiteral("%1 %2").arg(sceneCount).arg(favText(QStringLiteral("scenes"))), card);
    scenes->setObjectName(QStringLiteral("cardScenes"));
    scenes->setProperty("muted", true);
    text->addWidget(scenes);
    text->addStretch(1);
    row->addLayout(text, 1);
    auto* star = new QToolButton(card);
    star->setObjectName(QStringLiteral("removeFavoriteButton"));
    star->setAutoRaise(true);
    star->setIcon(icons::icon(QStringLiteral("star"), Theme::instance().tokens().accent));
    star->setIconSize(QSize(18, 18));
    star->setToolTip(favText(QStringLiteral("removeFromFavorites")));
    connect(star, &QToolButton::clicked, this, [this, scriptId] { removeFavorite(scriptId); });
    row->addWidget(star, 0, Qt::AlignTop);
    return card;
}

void FavoritesView::openScript(const QString& scriptId)
{
    openScriptAndShow(m_loader, m_ui, scriptId);
}

void FavoritesView::removeFavorite(const QString& scriptId)
{
    const std::optional<QString> projectId = m_projects.projectOfScript(scriptId);
    try {
        m_projects.toggleScriptFavorite(scriptId, projectId.value_or(QString()));
    } catch (const std::exception&) {
        m_notifier.error(i18n::text(QStringLiteral("toasts.projects"), QStringLiteral("failedToUpdateFavoriteStatus")));
    }
}

} // namespace lumora
