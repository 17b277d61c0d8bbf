/*
 * Fills a card page with the scenes, characters or locations of one script, chosen by the kind
 * given at construction. rebuild() does all the work: it reads the script id from the interface
 * state, looks the script up in the projects store, and ends in one of three states, no script, an
 * empty list or cards. It runs again when the projects change, when another script is chosen and
 * when the language changes. Nothing is patched in place, so each run makes new cards.
 */
#include "projects/ui/entity_viewer.h"

#include "kit/i18n.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/tree_labels.h"
#include "projects/ui/card_grid.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

// The word serves both as part of the translation path and of the object name: Characters gives
// "viewers.characters" and "charactersViewer". The return after the switch covers a value that
// matches no enumerator.
const char* groupOf(EntityViewer::Kind kind)
{
    switch (kind) {
    case EntityViewer::Kind::Scenes:
        return "scenes";
    case EntityViewer::Kind::Characters:
        return "characters";
    case EntityViewer::Kind::Locations:
        return "locations";
    }
    return "scenes";
}

const char* iconOf(EntityViewer::Kind kind)
{
    switch (kind) {
    case EntityViewer::Kind::Scenes:
        return "movie";
    case EntityViewer::Kind::Characters:
        return "person";
    case EntityViewer::Kind::Locations:
        return "location_on";
    }
    return "movie";
}

QFont demiBold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

EntityViewer::EntityViewer(Kind kind, ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, QWidget* parent)
    : CardPage(parent), m_kind(kind), m_projects(projects), m_ui(ui), m_loader(loader)
{
    setObjectName(QStringLiteral("%1Viewer").arg(QLatin1String(groupOf(kind))));
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &EntityViewer::rebuild);
    // This signal also comes for interface changes that have nothing to do with this view, so the
    // cards are rebuilt only if the script id differs from the one last shown.
    connect(&m_ui, &UIStore::changed, this, [this] {
        if (m_ui.state().entityViewerScriptId != m_shownScriptId)
            rebuild();
    });
    rebuild();
}

QString EntityViewer::text(const QString& key) const
{
    return i18n::text(QStringLiteral("viewers.") + QLatin1String(groupOf(m_kind)), key);
}

// The script pointer belongs to the store and is used only within this call; the cards get copies
// of the ids and texts. An id that the store does not know is treated like no id at all.
void EntityViewer::rebuild()
{
    // Recorded before any return, so that the comparison in the constructor's handler is right for
    // the message states too.
    m_shownScriptId = m_ui.state().entityViewerScriptId;
    const ScriptNode* script = m_shownScriptId ? m_projects.findScript(*m_shownScriptId) : nullptr;
    const QString icon = QLatin1String(iconOf(m_kind));
    if (!script) {
        m_state = State::NoScript;
        showMessage(icon, text(QStringLiteral("noScriptTitle")), text(QStringLiteral("noScriptDescription")),
                            false);
        return;
    }
    std::vector<QWidget*> cards;
    if (m_kind == Kind::Scenes) {
        // Sorted as a copy, since the store's own order must stay. The stable sort keeps scenes
        // with equal numbers in their stored order.
        std::vector<SceneNode> scenes = script->scenes;
        std::stable_sort(scenes.begin(), scenes.end(),
                         [](const SceneNode& a, const SceneNode& b) { return a.number < b.number; });
        for (const SceneNode& s : scenes)
            cards.push_back(sceneCard(script->id, s.number, s.title, s.excerpt, int(s.characters.size()), s.id));
    } else {
        const std::vector<EntityNode> entities =
            sortedByName(m_kind == Kind::Characters ? script->characters : script->locations, i18n::language());
        for (const EntityNode& e : entities)
            cards.push_back(entityCard(script->id, e.name, e.description, e.id));
    }
    const int n = int(cards.size());
    // Set before the empty case is handled, because the empty message keeps the header and its
    // count. Only 1 takes the singular word, so 0 is shown with the plural.
    setHeader(icon, text(QStringLiteral("title")), script->title,
                      QStringLiteral("%1 %2").arg(n).arg(text(n == 1 ? QStringLiteral("one") : QStringLiteral("many"))));
    if (cards.empty()) {
        m_state = State::Empty;
        showMessage(icon, text(QStringLiteral("emptyTitle")), text(QStringLiteral("emptyDescription")), true);
        return;
    }
    m_state = State::Cards;
    showCards(std::move(cards));
}

QWidget* EntityViewer::sceneCard(const QString& scriptId, int number, const QString& heading, const QString& excerpt,
                                 int characters, const QString& id)
{
    // The script id is captured by value, as the store's nodes may be replaced while the card is
    // still on screen.
    auto* card = new ClickableCard([this, scriptId] { openScriptAndShow(m_loader, m_ui, scriptId); },
                                   cardParent());
    card->setObjectName(QStringLiteral("entityCard"));
    card->setProperty("card", true);
    card->setProperty("entityId", id);
    card->setMinimumHeight(96);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* numberBox = new QLabel(QString::number(number), card);
    numberBox->setObjectName(QStringLiteral("sceneNumber"));
    numberBox->setAlignment(Qt::AlignCenter);
    numberBox->setMinimumSize(24, 22);
    const ThemeTokens& t = Theme::instance().tokens();
    numberBox->setStyleSheet(QStringLiteral("QLabel{border:1px solid %1;border-radius:4px;padding:0 4px;"
                                            "font-size:11px;font-weight:600;}")
                                 .arg(t.border.name()));
    top->addWidget(numberBox, 0, Qt::AlignTop);
    auto* title = new ElidedLabel(heading.toUpper(), card);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setFont(demiBold(title->font()));
    top->addWidget(title, 1);
    v->addLayout(top);
    auto* body = new ClampedLabel(excerpt, 2, card);
    body->setObjectName(QStringLiteral("cardExcerpt"));
    v->addWidget(body);
    v->addStretch(1);
    // A scene without characters gets no count line instead of a zero.
    if (characters > 0) {
        auto* count = new QLabel(QStringLiteral("%1 %2").arg(characters).arg(
                                     text(characters == 1 ? QStringLiteral("char") : QStringLiteral("chars"))),
                                 card);
        count->setObjectName(QStringLiteral("cardCharacters"));
        count->setProperty("muted", true);
        v->addWidget(count);
    }
    return card;
}

QWidget* EntityViewer::entityCard(const QString& scriptId, const QString& name, const QString& description,
                                  const QString& id)
{
    auto* card = new ClickableCard([this, scriptId] { openScriptAndShow(m_loader, m_ui, scriptId); },
                                   cardParent());
    card->setObjectName(QStringLiteral("entityCard"));
    card->setProperty("card", true);
    card->setProperty("entityId", id);
    card->setMinimumHeight(72);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    const ThemeTokens& t = Theme::instance().tokens();
    auto* round = iconLabel(QLatin1String(iconOf(m_kind)), 18, card, t.accent);
    // iconLabel() fixed the label at the icon's 18 pixels; it is widened to 32 so that the radius
    // of 16 makes a circle around the centred icon.
    round->setFixedSize(32, 32);
    round->setAlignment(Qt::AlignCenter);
    QColor soft = t.accent;
    soft.setAlpha(40);
    // HexArgb keeps the alpha, which the plain colour name would drop: an accent of #336699
    // becomes #28336699, as 40 is 28 in hexadecimal.
    round->setStyleSheet(QStringLiteral("QLabel{border-radius:16px;background:%1;}").arg(soft.name(QColor::HexArgb)));
    row->addWidget(round, 0, Qt::AlignTop);
    // From here on the name hides the member function text(), so translated strings cannot be
    // fetched with it further down.
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new ElidedLabel(capitalised(name), card);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setFont(demiBold(title->font()));
    text->addWidget(title);
    // A description of white space alone counts as missing, so no blank label takes up room.
    if (!description.trimmed().isEmpty()) {
        auto* body = new ClampedLabel(description, 2, card);
        body->setObjectName(QStringLiteral("cardDescription"));
        text->addWidget(body);
    }
    text->addStretch(1);
    row->addLayout(text, 1);
    return card;
}

void EntityViewer::changeEvent(QEvent* event)
{
    CardPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void EntityViewer::retranslate()
{
    // Texts are fixed when the cards are made, and the name order depends on the language, so
    // everything is built anew.
    rebuild();
}

} // namespace lumora
