/*
 * Builds the menu and its button and ties both to UIStore. A chosen item calls a setter on the
 * store, and the store's layoutChanged and toolbarChanged signals bring the new state back through
 * syncChecks, so the checks show what the store holds, not what was clicked. The texts are filled
 * in by retranslate, at construction and again on a language change.
 */
#include "editor/ui/layout_menu.h"

#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidgetAction>

namespace lumora {

namespace {
QString menuText(const char* key)
{
    return i18n::text(QStringLiteral("frame.layoutMenu"), QString::fromLatin1(key));
}
} // namespace

LayoutMenu::LayoutMenu(UIStore& ui, QWidget* parent) : QMenu(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("layoutMenu"));
    // A section's text is not drawn once the menu is styled (it shows as a bare line), so the heading
    // is a label of its own.
    auto* heading = new QLabel(this);
    m_heading = heading;
    heading->setObjectName(QStringLiteral("layoutMenuHeading"));
    heading->setProperty("muted", true);
    heading->setContentsMargins(10, 6, 10, 4);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    heading->setFont(font);
    auto* headingAction = new QWidgetAction(this);
    headingAction->setDefaultWidget(heading);
    addAction(headingAction);
    m_lock = addAction(QString());
    m_main = addAction(QString());
    m_scene = addAction(QString());
    m_editorOnly = addAction(QString());
    for (QAction* action : {m_lock, m_main, m_scene, m_editorOnly})
        action->setCheckable(true);

    // These listen to triggered, which a user's choice emits and setChecked does not, so
    // syncChecks can set the checks without calling the store again.
    connect(m_lock, &QAction::triggered, this, [this](bool on) { m_ui.setLockScriptToolbar(on); });
    connect(m_main, &QAction::triggered, this, [this](bool on) { m_ui.setShowMainSidebar(on); });
    connect(m_scene, &QAction::triggered, this, [this](bool on) { m_ui.setShowSceneSidebar(on); });
    // Editor Only hides both sidebars; unchecking it shows both again.
    connect(m_editorOnly, &QAction::triggered, this, [this](bool on) { m_ui.setLayout(!on, !on); });

    connect(&m_ui, &UIStore::layoutChanged, this, &LayoutMenu::syncChecks);
    connect(&m_ui, &UIStore::toolbarChanged, this, &LayoutMenu::syncChecks);
    connect(this, &QMenu::aboutToShow, this, [this] { m_ui.setToolbarLocked(true); });
    connect(this, &QMenu::aboutToHide, this, [this] { m_ui.setToolbarLocked(false); });
    syncChecks();
    retranslate();
}

// Editor Only has no field of its own and is derived from the two sidebars: with main hidden and
// scene shown it is unchecked, and hiding the scene sidebar too checks it.
void LayoutMenu::syncChecks()
{
    const UiState& s = m_ui.state();
    const auto set = [](QAction* action, bool on) {
        const QSignalBlocker block(action);
        action->setChecked(on);
    };
    set(m_lock, s.lockScriptToolbar);
    set(m_main, s.showMainSidebar);
    set(m_scene, s.showSceneSidebar);
    set(m_editorOnly, !s.showMainSidebar && !s.showSceneSidebar);
}

// The button is the menu's parent, so it deletes the menu with itself and is the widget whose tip
// retranslate sets. The constructor ends in retranslate, so the tip is there from the start.
QWidget* LayoutMenu::createButton(UIStore& ui, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("layoutMenuButton"));
    button->setIcon(icons::icon(QStringLiteral("view_sidebar")));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(new LayoutMenu(ui, button));
    return button;
}

void LayoutMenu::changeEvent(QEvent* event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Writes the tip of whatever widget is the parent, so a menu made outside createButton changes its
// parent's tip too. Without a parent that step is skipped.
void LayoutMenu::retranslate()
{
    m_heading->setText(menuText("panels"));
    m_lock->setText(menuText("lockToolbars"));
    m_main->setText(menuText("mainSidebar"));
    m_scene->setText(menuText("sceneSidebar"));
    m_editorOnly->setText(menuText("editorOnly"));
    // The button that opens the menu is a plain tool button: its tip is the menu's to keep.
    if (QWidget* button = parentWidget()) {
        button->setToolTip(menuText("changeLayout"));
        button->setAccessibleName(menuText("changeLayout"));
    }
}

} // namespace lumora
