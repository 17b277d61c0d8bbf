/*
 * Builds the sidebar's widgets once and then keeps them in step with the stores through signals.
 * Each refresh method reads the present state of a store and writes it to the widgets, so it can
 * run at any time and in any order once the widgets exist. Clicks travel the other way: they
 * change the UI store, call the script opener, or leave as signals for the owner to handle. The
 * builders run before the connections and first refreshes, because the refresh methods use most
 * widgets without a null check.
 */
#include "app/ui/main_sidebar.h"

#include "kit/i18n.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "projects/trash_store.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Set on script rows only. A project row returns an empty string for this role, which is how the
// click handler tells the two apart.
constexpr int kScriptIdRole = Qt::UserRole + 1;

QString sidebarText(const char* key)
{
    return i18n::text(QStringLiteral("frame.sidebar"), QString::fromLatin1(key));
}

// Returns the bare text when there is no shortcuts store or the action's shortcut is disabled;
// otherwise the shortcut follows in parentheses.
QString withShortcut(const QString& text, const ShortcutsStore* shortcuts, const char* actionId)
{
    const QString id = QString::fromLatin1(actionId);
    if (!shortcuts || !shortcuts->getShortcut(id).enabled)
        return text;
    return text + QStringLiteral(" (") + shortcuts->displayShortcut(id) + QLatin1Char(')');
}

QToolButton* iconButton(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icons::icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    // The accessible name stays the plain text, even for the buttons whose tooltip later gains a
    // shortcut.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(32, 32);
    return button;
}

QLabel* badge(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("countBadge"));
    label->setProperty("muted", true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts hidden, so no empty label shows before setBadge has a count.
    label->hide();
    return label;
}

// The user's initials on a disc of the accent colour, read from the theme when painted.
class InitialsAvatar : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& t = Theme::instance().tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        // Half a pixel is taken off each side, so the antialiased edge of the disc stays inside
        // the widget: a 24-pixel square holds a 23-pixel disc.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = font();
        // The letters scale with the disc: a height of 24 gives 10 pixels.
        f.setPixelSize(height() * 5 / 12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(t.accentText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The text is the button's own and the badge lies over it: the button is never so narrow that the two
// meet (padding, icon, gap, text, gap, room for a two-digit badge, padding).
void setQuickEntryText(QPushButton* button, const QString& text)
{
    constexpr int kBadgeRoom = 28;
    button->setText(text);
    const bool hasBadge = button->property("hasBadge").toBool();
    // For a text 60 pixels wide the sum is 142 with a badge and 114 without one.
    button->setMinimumWidth(10 + 18 + 8 + button->fontMetrics().horizontalAdvance(text) + 8 + (hasBadge ? kBadgeRoom : 0) + 10);
}

void setBadge(QLabel* label, qsizetype count)
{
    // A count of zero hides the badge instead of showing "0".
    label->setText(QString::number(count));
    label->setVisible(count > 0);
}

} // namespace

// The header is built before the footer, since the footer builder already refreshes the tooltips
// of buttons in both. The first refresh calls at the end are needed because the signals report
// later changes only.
MainSidebar::MainSidebar(Stores stores, QWidget* parent)
    : QWidget(parent), m_ui(stores.ui), m_projects(stores.projects), m_trashStore(stores.trash), m_shortcuts(stores.shortcuts)
{
    setObjectName(QStringLiteral("mainSidebar"));
    setProperty("panel", true);
    // A QWidget subclass does not draw a style sheet background by itself; this attribute turns it
    // on.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(20, loading), 0, Qt::AlignCenter);
    auto* content = new QWidget(m_body);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(buildQuickAccess());
    m_treeHolder = new QVBoxLayout;
    m_treeHolder->setContentsMargins(0, 4, 0, 0);
    m_projectList = new QTreeWidget(content);
    m_projectList->setObjectName(QStringLiteral("projectList"));
    m_projectList->header()->hide();
    m_projectList->setFrameShape(QFrame::NoFrame);
    m_projectList->setRootIsDecorated(true);
    // m_tree is whichever tree is on show, while m_projectList keeps pointing at the simple list.
    // setProjectTree relies on the difference.
    m_tree = m_projectList;
    m_treeHolder->addWidget(m_projectList);
    contentLayout->addLayout(m_treeHolder, 1);
    // The order fixes the page numbers refreshLoading uses: 0 is the spinner, 1 the content.
    m_body->addWidget(loading);
    m_body->addWidget(content);
    layout->addWidget(m_body, 1);
    layout->addWidget(buildFooter());

    // A click on a project row, or one made before an opener is set, does nothing.
    connect(m_projectList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString id = item->data(0, kScriptIdRole).toString();
        if (!id.isEmpty() && m_openScript)
            m_openScript(id);
    });
    // This connection stays after setProjectTree has replaced the simple list, so the hidden list
    // goes on following the store.
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &MainSidebar::rebuildProjectList);
    connect(&m_projects, &ProjectsStore::projectsChanged, this, &MainSidebar::refreshBadges);
    connect(&m_projects, &ProjectsStore::isLoadingProjectsChanged, this, &MainSidebar::refreshLoading);
    connect(&m_trashStore, &TrashStore::trashChanged, this, &MainSidebar::refreshBadges);
    connect(&m_ui, &UIStore::viewChanged, this, &MainSidebar::refreshHighlight);
    if (m_shortcuts)
        connect(m_shortcuts, &ShortcutsStore::shortcutsChanged, this, &MainSidebar::refreshShortcutTips);
    setUserName(QStringLiteral("Guest"));
    rebuildProjectList();
    refreshBadges();
    refreshHighlight();
    refreshLoading();
    retranslate();
}

void MainSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MainSidebar::retranslate()
{
    // The entries go through setQuickEntryText again because their minimum width depends on the
    // length of the translated text.
    setQuickEntryText(m_favorites, sidebarText("favorites"));
    setQuickEntryText(m_trash, sidebarText("trash"));
    setQuickEntryText(m_settings, sidebarText("settings"));
    for (auto [button, key] : {std::pair{m_help, "help"}, std::pair{m_feedback, "feedback"}}) {
        button->setToolTip(sidebarText(key));
        button->setAccessibleName(sidebarText(key));
    }
    m_createProject->setAccessibleName(sidebarText("createProject"));
    m_search->setAccessibleName(sidebarText("search"));
    // Comes last for the create and search buttons: their tooltips combine the translated text
    // with the shortcut.
    refreshShortcutTips();
}

QWidget* MainSidebar::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 8, 6, 8);
    row->setSpacing(2);
    m_userButton = new QPushButton(header);
    m_userButton->setObjectName(QStringLiteral("userButton"));
    m_userButton->setProperty("variant", QStringLiteral("ghost"));
    m_userButton->setMinimumHeight(36);
    auto* userRow = new QHBoxLayout(m_userButton);
    userRow->setContentsMargins(4, 2, 4, 2);
    userRow->setSpacing(6);
    m_avatar = new InitialsAvatar(m_userButton);
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setFixedSize(24, 24);
    m_avatar->setAlignment(Qt::AlignCenter);
    // Child widgets would otherwise take the click themselves. The avatar, the name and the badges
    // let it through to the button beneath.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An account's name can be long; it is cut with an ellipsis rather than clipped mid-letter.
    auto* name = new ElidedLabel(QString(), m_userButton);
    name->setObjectName(QStringLiteral("userName"));
    // Never squeezed to nothing by the sync indicator beside it: a letter and the ellipsis stay.
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")));
    // Ignored makes the layout disregard the name's own preferred width, so a long name cannot
    // widen the header. The minimum width set above still holds.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    userRow->addWidget(m_avatar);
    userRow->addWidget(name, 1);
    m_syncSlot = new QWidget(header);
    m_syncSlot->setObjectName(QStringLiteral("syncIndicatorSlot"));
    m_syncSlot->setFixedHeight(24);
    // The layout installs itself on the slot, which then owns it. setSyncIndicator fetches it
    // through layout(), so it has to exist from the start.
    new QHBoxLayout(m_syncSlot);
    m_syncSlot->layout()->setContentsMargins(0, 0, 0, 0);
    // Empty until the indicator arrives, so the user's name keeps the room.
    m_syncSlot->hide();
    m_createProject = iconButton(header, "createProjectButton", "create_new_folder", sidebarText("createProject"));
    row->addWidget(m_userButton, 1);
    row->addWidget(m_syncSlot);
    row->addWidget(m_createProject);

    connect(m_userButton, &QPushButton::clicked, this, &MainSidebar::userMenuRequested);
    // The button only sets a flag in the UI store; it opens no dialog itself.
    connect(m_createProject, &QToolButton::clicked, this, [this] { m_ui.setShowNewProjectDialog(true); });
    return header;
}

// Builds one row of quick access. A non-null badgeOut asks for a count badge and receives the new
// label; null, as for Settings, means no badge and no room kept for one.
QPushButton* MainSidebar::quickEntry(QWidget* parent, const char* name, const char* icon, const QString& text, QLabel** badgeOut)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("variant", QStringLiteral("ghost"));
    // Checkable so that refreshHighlight can mark the entry of the current view.
    button->setCheckable(true);
    button->setMinimumHeight(32);
    // The icon follows the theme at paint time; the badge sits at the right end over the button.
    button->setIcon(icons::icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(18, 18));
    // Must be set before setQuickEntryText runs, which reads it to decide whether to reserve room
    // for the badge.
    button->setProperty("hasBadge", badgeOut != nullptr);
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px;"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(10, 0, 10, 0);
    // The stretch takes the free width and pushes the badge to the right end.
    row->addStretch(1);
    if (badgeOut) {
        *badgeOut = badge(button);
        (*badgeOut)->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(*badgeOut);
    }
    setQuickEntryText(button, text);
    return button;
}

QWidget* MainSidebar::buildQuickAccess()
{
    auto* quick = new QWidget(this);
    quick->setObjectName(QStringLiteral("quickAccess"));
    auto* column = new QVBoxLayout(quick);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    m_favorites = quickEntry(quick, "favoritesEntry", "star_border", sidebarText("favorites"), &m_favoritesBadge);
    m_trash = quickEntry(quick, "trashEntry", "delete_outline", sidebarText("trash"), &m_trashBadge);
    m_settings = quickEntry(quick, "settingsEntry", "settings", sidebarText("settings"), nullptr);
    column->addWidget(m_favorites);
    column->addWidget(m_trash);
    column->addWidget(m_settings);

    connect(m_favorites, &QPushButton::clicked, this, [this] { m_ui.navigateTo(View::Favorites); });
    // With no current user the reload is skipped, but the view still opens.
    connect(m_trash, &QPushButton::clicked, this, [this] {
        // The trash is read again for whoever is using the program before it is shown.
        if (const auto& user = m_ui.state().currentUserId)
            m_trashStore.loadTrash(*user);
        m_ui.navigateTo(View::Trash);
    });
    connect(m_settings, &QPushButton::clicked, this, [this] { m_ui.navigateTo(View::Settings); });
    return quick;
}

QWidget* MainSidebar::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(8, 6, 8, 8);
    row->setSpacing(4);
    m_search = iconButton(footer, "searchButton", "search", sidebarText("search"));
    auto* help = iconButton(footer, "helpButton", "help_outline", sidebarText("help"));
    m_help = help;
    m_feedback = iconButton(footer, "feedbackButton", "feedback", sidebarText("feedback"));
    // Hidden until a feedback form has somewhere to send to: a button that only says "not
    // available" is a broken button.
    m_feedback->hide();
    row->addWidget(m_search);
    row->addWidget(help);
    row->addWidget(m_feedback);
    row->addStretch();
    connect(m_search, &QToolButton::clicked, this, &MainSidebar::searchRequested);
    connect(help, &QToolButton::clicked, this, &MainSidebar::helpRequested);
    connect(m_feedback, &QToolButton::clicked, this, &MainSidebar::feedbackRequested);
    // iconButton set plain tooltips; this adds the shortcuts. The header's create button exists by
    // now and is refreshed along with the search button.
    refreshShortcutTips();
    return footer;
}

// Runs on a shortcut change as well as on a language change, and rebuilds the whole tooltip each
// time, so an old shortcut never lingers in it.
void MainSidebar::refreshShortcutTips()
{
    if (m_createProject)
        m_createProject->setToolTip(withShortcut(sidebarText("createProject"), m_shortcuts, "createProject"));
    if (m_search)
        m_search->setToolTip(withShortcut(sidebarText("search"), m_shortcuts, "openSearchDialog"));
}

// Takes the first letter of the first two words, in upper case: "night shift crew" gives "NS" and
// "guest" gives "G". Repeated spaces are skipped, and an empty name gives an empty string.
QString MainSidebar::initialsOf(const QString& name)
{
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += word.at(0).toUpper();
        if (initials.size() == 2)
            break;
    }
    return initials;
}

void MainSidebar::setUserName(const QString& name)
{
    // The name label is not kept as a member, so it is found by its object name. Renaming it in
    // buildHeader without changing this line would leave a null pointer here.
    auto* label = m_userButton->findChild<ElidedLabel*>(QStringLiteral("userName"));
    label->setFullText(name.isEmpty() ? sidebarText("loading") : name);
    m_avatar->setText(initialsOf(name));
    // An empty name has no initials, so the disc is hidden while the loading text is shown.
    m_avatar->setVisible(!name.isEmpty());
    m_userButton->setAccessibleName(label->fullText());
}

void MainSidebar::setSyncIndicator(QWidget* indicator)
{
    // Adding the indicator to the slot's layout makes it a child of the slot, and the slot then
    // has to be shown because the header builder hid it.
    m_syncSlot->layout()->addWidget(indicator);
    m_syncSlot->show();
}

// The first call only hides the simple list, because projectList() and rebuildProjectList go on
// using it. A later call disposes of the tree placed before, once control is back in the event
// loop.
void MainSidebar::setProjectTree(QWidget* tree)
{
    m_treeHolder->removeWidget(m_tree);
    m_tree->hide();
    if (m_tree != m_projectList)
        m_tree->deleteLater();
    m_tree = tree;
    m_treeHolder->addWidget(tree);
    tree->show();
}

// Starts from nothing each time: clear() deletes the old rows, then private projects are added
// before public ones. Every project is expanded again, so rows collapsed by hand open on the next
// change of the store.
void MainSidebar::rebuildProjectList()
{
    m_projectList->clear();
    for (const ProjectSection section : {ProjectSection::Private, ProjectSection::Public}) {
        for (const ProjectNode& project : m_projects.section(section)) {
            auto* projectItem = new QTreeWidgetItem(m_projectList, {project.name});
            for (const ScriptNode& script : project.scripts) {
                auto* scriptItem = new QTreeWidgetItem(projectItem, {script.title});
                scriptItem->setData(0, kScriptIdRole, script.id);
            }
            projectItem->setExpanded(true);
        }
    }
}

void MainSidebar::refreshBadges()
{
    setBadge(m_favoritesBadge, qsizetype(m_projects.getFavoriteScripts().size()));
    setBadge(m_trashBadge, m_trashStore.trashedScriptCount());
}

// The checked state is derived from the current view, so a view without an entry here leaves all
// three unchecked.
void MainSidebar::refreshHighlight()
{
    const View view = m_ui.state().currentView;
    m_favorites->setChecked(view == View::Favorites);
    m_trash->setChecked(view == View::Trash);
    m_settings->setChecked(view == View::Settings);
}

void MainSidebar::refreshLoading()
{
    m_body->setCurrentIndex(m_projects.isLoadingProjects() ? 0 : 1);
}

} // namespace lumora
