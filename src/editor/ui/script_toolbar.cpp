/*
 * Builds the bar's buttons once in the constructor, keeps them in a hash by id, and from then on
 * only recolours and relabels them. A click does not touch a button's look: it calls the UI store
 * or emits a signal, and refreshModes reads the store's state back when the store, the shortcuts
 * or the theme report a change. The breadcrumb, the spinner and the version badge are instead
 * pushed in by the owner through setters. The badge lies outside the layouts, so placeBadge
 * positions it by hand.
 */
#include "editor/ui/script_toolbar.h"

#include "editor/ui/layout_menu.h"
#include "editor/ui/toolbar_button.h"
#include "kit/i18n.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace lumora {

namespace {

// Looks a key up in the "scriptToolbar" section, so the keys in this code leave that prefix out.
QString text(const QString& key)
{
    return i18n::text(QStringLiteral("scriptToolbar"), key);
}

// A mode button: the action it runs, its icon, and the message keys of the tooltip that offers to
// switch the mode on and off.
struct ModeButton {
    // Serves both as the button's key in m_buttons and as the action id handed to setTip, so one
    // spelling has to fit both.
    const char* action;
    const char* icon;
    const char* turnOn;
    const char* turnOff;
    // Pointers to members let one loop serve every mode: `mode` reads the flag from the state,
    // `toggle` is the store call that a click makes.
    bool UiState::*mode;
    void (UIStore::*toggle)();
};

// The buttons appear in the bar in the order of these rows. Both the constructor and refreshModes
// loop over the table, so a new row needs no further code in either.
const ModeButton kModes[] = {
    {"togglePagination", "insert_page_break", "pagination.show", "pagination.hide", &UiState::paginationEnabled,
     &UIStore::togglePagination},
    {"toggleOutlineVisible", "format_list_bulleted", "outline.show", "outline.hide", &UiState::outlineVisible,
     &UIStore::toggleOutlineVisible},
    {"toggleCommentingMode", "mode_comment", "commenting.enable", "commenting.disable",
     &UiState::commentingModeEnabled, &UIStore::toggleCommentingMode},
    {"toggleFocusMode", "center_focus_strong", "focusMode.enable", "focusMode.disable", &UiState::focusModeEnabled,
     &UIStore::toggleFocusMode},
};

} // namespace

// All buttons must exist before the first refreshModes, which looks them up by id and uses the
// result without a null check. The store connections are therefore made last.
ScriptToolbar::ScriptToolbar(UIStore& ui, const ShortcutsStore& shortcuts, QWidget* parent)
    : QWidget(parent), m_ui(ui), m_shortcuts(shortcuts)
{
    setObjectName(QStringLiteral("scriptToolbar"));
    setProperty("panel", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    m_left = buildLeft();
    row->addWidget(m_left);
    row->addStretch(1);

    for (const ModeButton& m : kModes) {
        ToolbarButton* b = addButton(QString::fromLatin1(m.action), QString::fromLatin1(m.icon));
        row->addWidget(b);
        // The lambda copies the member pointer out of the row, so it does not depend on the loop
        // variable after the loop has moved on.
        connect(b, &QToolButton::clicked, this, [this, toggle = m.toggle] {
            // Named first, against a false report of GCC 12's sanitizers on calls through member
            // pointers (see SceneSidebar's header menu).
            UIStore& ui = m_ui;
            (ui.*toggle)();
        });
    }
    ToolbarButton* history = addButton(QStringLiteral("toggleHistoryPanel"), QStringLiteral("history"));
    row->addWidget(history);
    connect(history, &QToolButton::clicked, this, [this] {
        // The compact layout has no side panel for the history: it slides in as a drawer.
        if (m_compact)
            m_ui.setMobileHistoryPanelOpen(!m_ui.state().mobileHistoryPanelOpen);
        else
            m_ui.toggleHistoryPanel();
    });
    // Being a child of the button and in no layout, the badge moves with the button, and its
    // geometry is in the button's own coordinates.
    m_badge = new QLabel(history);
    m_badge->setObjectName(QStringLiteral("historyBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    // Clicks that land on the badge go through to the history button beneath it.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    // Installed only once m_badge exists, because the filter leads to placeBadge, which uses it.
    history->installEventFilter(this); // the badge sits in its corner, wherever the layout puts it

    ToolbarButton* timeline = addButton(QStringLiteral("toggleTimelinePanel"), QStringLiteral("timeline"));
    row->addWidget(timeline);
    connect(timeline, &QToolButton::clicked, this, [this] { m_ui.toggleTimelinePanel(); });
    ToolbarButton* statistics = addButton(QStringLiteral("statistics"), QStringLiteral("bar_chart"));
    row->addWidget(statistics);
    connect(statistics, &QToolButton::clicked, this, &ScriptToolbar::statisticsRequested);
    ToolbarButton* more = addButton(QStringLiteral("moreOptions"), QStringLiteral("more_vert"));
    row->addWidget(more);
    connect(more, &QToolButton::clicked, this, &ScriptToolbar::moreOptionsRequested);

    connect(&m_ui, &UIStore::modesChanged, this, &ScriptToolbar::refreshModes);
    connect(&m_ui, &UIStore::layoutChanged, this, &ScriptToolbar::refreshModes);
    connect(&m_shortcuts, &ShortcutsStore::shortcutsChanged, this, &ScriptToolbar::refreshModes);
    // The badge's style sheet holds the accent colours as plain text, so a new theme shows on it
    // only after placeBadge writes the sheet again.
    connect(&Theme::instance(), &Theme::themeChanged, this, [this] {
        refreshModes();
        placeBadge();
    });
    refreshModes();
}

QWidget* ScriptToolbar::buildLeft()
{
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("scriptToolbarLeft"));
    auto* row = new QHBoxLayout(left);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(LayoutMenu::createButton(m_ui, left));
    m_project = new QLabel(left);
    m_project->setObjectName(QStringLiteral("breadcrumbProject"));
    m_project->setProperty("muted", true);
    m_slash = new QLabel(QStringLiteral("/"), left);
    m_slash->setProperty("muted", true);
    m_title = new QLabel(left);
    m_title->setObjectName(QStringLiteral("breadcrumbScript"));
    m_spinner = new Spinner(12, left);
    m_spinner->setObjectName(QStringLiteral("savingSpinner"));
    m_spinner->hide();
    row->addWidget(m_project);
    row->addWidget(m_slash);
    row->addWidget(m_title);
    row->addWidget(m_spinner);
    // Starts with project and slash hidden; it has to follow the creation of all three labels.
    setBreadcrumb({}, {});
    return left;
}

// The id alone is the hash key, while the object name gets a suffix: "statistics" becomes
// "statisticsButton". The caller still has to put the button into a row.
ToolbarButton* ScriptToolbar::addButton(const QString& id, const QString& icon)
{
    auto* b = new ToolbarButton(id + QStringLiteral("Button"), icon, this);
    m_buttons.insert(id, b);
    return b;
}

// Recomputes every icon colour and tooltip from the current state, so it can run at any time and
// in any order with the signals that trigger it.
void ScriptToolbar::refreshModes()
{
    const UiState& s = m_ui.state();
    const ThemeTokens& t = Theme::instance().tokens();
    for (const ModeButton& m : kModes) {
        const bool on = s.*(m.mode);
        ToolbarButton* b = m_buttons.value(QString::fromLatin1(m.action));
        b->setIconColor(on ? t.text : t.mutedText);
        // The tooltip names what the click will do, not the present state: with paginationEnabled
        // true the icon takes the text colour and the tip comes from "pagination.hide".
        b->setTip(text(QString::fromLatin1(on ? m.turnOff : m.turnOn)), m_shortcuts, QString::fromLatin1(m.action));
    }
    ToolbarButton* history = m_buttons.value(QStringLiteral("toggleHistoryPanel"));
    history->setIconColor(s.showHistoryPanel ? t.text : t.mutedText);
    history->setTip(text(QStringLiteral("history.tooltip")), m_shortcuts, QStringLiteral("toggleHistoryPanel"));
    ToolbarButton* timeline = m_buttons.value(QStringLiteral("toggleTimelinePanel"));
    timeline->setIconColor(s.showTimelinePanel ? t.text : t.mutedText);
    timeline->setTip(text(QStringLiteral("timeline.tooltip")), m_shortcuts);
    m_buttons.value(QStringLiteral("statistics"))->setIconColor(t.mutedText);
    m_buttons.value(QStringLiteral("statistics"))->setTip(text(QStringLiteral("statistics.tooltip")), m_shortcuts);
    m_buttons.value(QStringLiteral("moreOptions"))->setIconColor(t.mutedText);
    m_buttons.value(QStringLiteral("moreOptions"))->setTip(text(QStringLiteral("moreOptions.tooltip")), m_shortcuts);
}

// The slash needs a name on both sides: a project without a script title shows the project alone,
// and a title without a project shows just the title.
void ScriptToolbar::setBreadcrumb(const QString& projectName, const QString& scriptTitle)
{
    m_project->setText(projectName);
    m_title->setText(scriptTitle);
    m_project->setVisible(!projectName.isEmpty());
    m_slash->setVisible(!projectName.isEmpty() && !scriptTitle.isEmpty());
}

void ScriptToolbar::setSaving(bool saving)
{
    m_spinner->setVisible(saving);
}

// Zero and negative counts hide the badge; 7 shows "7" and 120 shows "99". The text is set before
// placeBadge, since the badge's width is measured from it.
void ScriptToolbar::setVersionCount(int count)
{
    if (count <= 0) {
        m_badge->hide();
        return;
    }
    m_badge->setText(QString::number(std::min(count, MaxBadgeCount)));
    placeBadge();
    m_badge->show();
}

// Sets the style first, because its font size and padding enter the size hint. The width is at
// least the height of 14, so a single digit gets a full circle with the 7px radius, and longer
// text widens it. On a button 32 wide, a hint of 20 puts the badge at x = 12, flush with the right
// edge.
void ScriptToolbar::placeBadge()
{
    const ThemeTokens& t = Theme::instance().tokens();
    m_badge->setStyleSheet(QStringLiteral("QLabel#historyBadge { background: %1; color: %2; border-radius: 7px;"
                                          " font-size: 9px; font-weight: 600; padding: 0 3px; }")
                               .arg(t.accent.name(), t.accentText.name()));
    m_badge->adjustSize();
    const int h = 14;
    const int w = std::max(h, m_badge->sizeHint().width());
    auto* history = m_buttons.value(QStringLiteral("toggleHistoryPanel"));
    m_badge->setGeometry(history->width() - w, 0, w, h);
}

// Watches only the history button's size, as the badge is anchored to its right edge. The event is
// passed on, so the button still handles its own resize.
bool ScriptToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_buttons.value(QStringLiteral("toggleHistoryPanel")))
        placeBadge();
    return QWidget::eventFilter(watched, event);
}

// The button does not take ownership of the menu. With InstantPopup a press opens it at once. Null
// removes the menu again and returns before the connections, which need an object.
void ScriptToolbar::setMoreOptionsMenu(QMenu* menu)
{
    ToolbarButton* more = m_buttons.value(QStringLiteral("moreOptions"));
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    if (!menu)
        return;
    // An open menu keeps a sliding toolbar in place until it closes.
    connect(menu, &QMenu::aboutToShow, this, [this] { m_ui.setToolbarLocked(true); });
    // Qt emits this also when the menu is dismissed without a choice, so each lock taken on
    // opening is released.
    connect(menu, &QMenu::aboutToHide, this, [this] { m_ui.setToolbarLocked(false); });
}

// Besides hiding the left part, the flag decides whether a history click flips the drawer or the
// side panel.
void ScriptToolbar::setCompact(bool compact)
{
    m_compact = compact;
    m_left->setVisible(!compact);
}

// Qt sends LanguageChange to widgets when a translator is installed or removed; the base class
// handles the event first.
void ScriptToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The tooltips are the texts this class looks up by key, and refreshModes rebuilds them all; the
// breadcrumb holds names given by the caller.
void ScriptToolbar::retranslate()
{
    refreshModes();
}

} // namespace lumora
