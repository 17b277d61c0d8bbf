/*
 * Turns the user's theme choice and the desktop's scheme into one set of colour tokens, and from
 * these builds the application's palette and stylesheet. apply() sets up the style, the desktop
 * watcher and the fonts on its first call; after that, setChoice() and setSystemScheme() update
 * one input each and leave the rest to refresh(). There the scheme is resolved, the tokens are
 * replaced, the application is restyled and themeChanged goes out, in that order. A single Theme
 * object holds this state, while parsing, saving and the colour tables touch none of it.
 */
#include "kit/ui/theme.h"

#include "kit/local_settings.h"
#include "kit/ui/system_color_scheme.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace lumora {

namespace {

const QString kSettingsKey = QStringLiteral("theme");

Theme* g_theme = nullptr;

// Fills each role for all colour groups first, then overrides the disabled group. Widgets and
// style parts that the stylesheet doesn't cover take their colours from here, so both are derived
// from the same tokens.
QPalette paletteFor(const ThemeTokens& t)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& colour) {
        p.setColor(QPalette::All, role, colour);
    };
    set(QPalette::Window, t.background);
    set(QPalette::WindowText, t.text);
    set(QPalette::Base, t.background);
    set(QPalette::AlternateBase, t.panelAlt);
    set(QPalette::Text, t.text);
    set(QPalette::PlaceholderText, t.mutedText);
    set(QPalette::Button, t.background);
    set(QPalette::ButtonText, t.text);
    set(QPalette::BrightText, t.destructive);
    set(QPalette::Highlight, t.accent);
    set(QPalette::HighlightedText, t.accentText);
    set(QPalette::ToolTipBase, t.text);
    set(QPalette::ToolTipText, t.background);
    set(QPalette::Link, t.accent);
    set(QPalette::LinkVisited, t.accent);
    // Fusion draws frames and bevels from these.
    set(QPalette::Light, t.panel);
    set(QPalette::Midlight, t.panelAlt);
    set(QPalette::Mid, t.border);
    set(QPalette::Dark, t.border);
    set(QPalette::Shadow, t.border);
    // This has to come after the calls above, since each of them writes the disabled group too and
    // would undo it.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.mutedText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, t.border);
    return p;
}

// Writes a colour the way Qt stylesheets read it. Opaque ones become #rrggbb; that form has no
// alpha, so the others use rgba() with alpha as 0 to 255: QColor(234, 179, 8, 90) gives rgba(234,
// 179, 8, 90).
QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

// Starts with the light tokens, so tokens() returns usable colours even before apply() has run.
Theme::Theme(QObject* parent) : QObject(parent), m_tokens(tokensFor(ResolvedTheme::Light)) {}

Theme& Theme::instance()
{
    if (!g_theme) {
        // The application object becomes the parent and so the owner; nothing else here deletes
        // the theme.
        g_theme = new Theme(qApp);
        // The application deletes its children after the last window; forget the pointer with it.
        QObject::connect(g_theme, &QObject::destroyed, [] { g_theme = nullptr; });
    }
    return *g_theme;
}

// Only the first call does the set-up, with m_app as the marker; a later call changes the choice
// and restyles. The order inside matters: the desktop's scheme must be known before refresh()
// resolves a System choice.
void Theme::apply(QApplication& app, ThemeChoice choice)
{
    Theme& theme = instance();
    if (!theme.m_app) {
        theme.m_app = &app;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Reads the platform palette, which must still be the system's own at this point.
        auto* system = new SystemColorScheme(&theme);
        // Written straight to the member, because setSystemScheme() could start a refresh while
        // m_choice still holds its old value. The refresh at the end covers it.
        theme.m_system = system->current();
        connect(system, &SystemColorScheme::changed, &theme, &Theme::setSystemScheme);
        installFontFallbacks(app);
    }
    theme.m_choice = choice;
    // Forced, because the resolved scheme may equal the one already stored; an unforced refresh
    // would then leave the application without palette and stylesheet.
    theme.refresh(true);
}

// Left to itself, fontconfig draws Chinese with the Japanese forms of the same characters (Noto Sans CJK
// JP comes first in its list), which a Chinese reader sees as wrong; naming the simplified-Chinese faces
// puts them first. The monospaced one keeps a script's columns: each Han character is two cells wide.
void Theme::installFontFallbacks(QApplication& app)
{
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString mono = QStringLiteral("Noto Sans Mono CJK SC");
    QFont::insertSubstitutions(QStringLiteral("JetBrains Mono"), {mono, sans});
    // The platform's UI font may be an alias ("Sans Serif") that only fontconfig resolves; listed beside
    // another family it would be skipped, so the face it stands for is named instead.
    QFont interfaceFont = app.font();
    // QFontInfo reports the family actually matched, whereas QFont::family() would return the name
    // that was asked for.
    const QString face = QFontInfo(interfaceFont).family();
    // When the system already resolves to the Chinese face, the list would only name it twice, so
    // the font is left alone.
    if (face != sans) {
        // The interface face stays first and keeps drawing what it has; the second family serves
        // the characters it lacks.
        interfaceFont.setFamilies({face, sans});
        QApplication::setFont(interfaceFont);
    }
}

ThemeChoice Theme::choice() const
{
    return m_choice;
}

ResolvedTheme Theme::resolved() const
{
    return m_resolved;
}

// The reference points at a member that refresh() overwrites in place, so a kept reference shows
// the new colours after a change, while a copied token keeps the old ones.
const ThemeTokens& Theme::tokens() const
{
    return m_tokens;
}

// Changes the theme for the running program only; storing the choice is up to saveChoice(), which
// this doesn't call.
void Theme::setChoice(ThemeChoice choice)
{
    if (choice == m_choice)
        return;
    m_choice = choice;
    // Moving from System to Dark on a dark desktop resolves to the same scheme, so this neither
    // restyles nor emits.
    refresh(false);
}

void Theme::setSystemScheme(ResolvedTheme scheme)
{
    if (scheme == m_system)
        return;
    // Remembered even under a fixed choice, so a later switch to System starts from the desktop's
    // present scheme.
    m_system = scheme;
    if (m_choice == ThemeChoice::System)
        refresh(false);
}

// The one place that resolves the theme. With force the application is restyled even if the scheme
// stays the same, but themeChanged still depends on a real change. Before apply() there is no
// application to style, so only the stored state and the signal follow the choice.
void Theme::refresh(bool force)
{
    ResolvedTheme resolved = m_system;
    if (m_choice == ThemeChoice::Light)
        resolved = ResolvedTheme::Light;
    else if (m_choice == ThemeChoice::Dark)
        resolved = ResolvedTheme::Dark;
    const bool changed = resolved != m_resolved;
    m_resolved = resolved;
    m_tokens = tokensFor(resolved);
    // Setting an application stylesheet makes Qt style every widget again, so this is skipped when
    // nothing changed.
    if (m_app && (changed || force)) {
        // Palette first: the stylesheet's unstyled parts (Fusion's arrows, branch marks) read it.
        QApplication::setPalette(paletteFor(m_tokens));
        m_app->setStyleSheet(styleSheetFor(m_tokens));
    }
    // Sent last, so listeners that read tokens(), resolved() or the palette already get the new
    // values.
    if (changed)
        Q_EMIT themeChanged(resolved);
}

// Accepts stray spaces and capitals, so " Dark " reads as dark. Empty or unknown text falls back
// to System instead of failing.
ThemeChoice Theme::parseChoice(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("light"))
        return ThemeChoice::Light;
    if (t == QLatin1String("dark"))
        return ThemeChoice::Dark;
    return ThemeChoice::System;
}

// Gives the exact words parseChoice() recognises, so a saved choice loads back unchanged; change
// the two together.
QString Theme::choiceText(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::Light:
        return QStringLiteral("light");
    case ThemeChoice::Dark:
        return QStringLiteral("dark");
    case ThemeChoice::System:
        break;
    }
    return QStringLiteral("system");
}

ThemeChoice Theme::loadChoice(const LocalSettings& settings)
{
    return parseChoice(settings.value(kSettingsKey));
}

void Theme::saveChoice(LocalSettings& settings, ThemeChoice choice)
{
    settings.setValue(kSettingsKey, choiceText(choice));
}

// Fills in the tokens for one scheme. The two branches must set the same fields: a token left out
// of one would keep its default in that scheme.
ThemeTokens Theme::tokensFor(ResolvedTheme theme)
{
    ThemeTokens t;
    if (theme == ResolvedTheme::Light) {
        // The hexadecimal form takes red, green and blue only and makes the colour opaque; a
        // translucent token needs the four-argument constructor, as matchHighlight has in the dark
        // branch.
        t.background = QColor(0xffffff);
        t.panel = QColor(0xfafafa);
        t.panelAlt = QColor(0xf4f4f5);
        t.border = QColor(0xe4e4e7);
        t.text = QColor(0x18181b);
        t.mutedText = QColor(0x71717a);
        t.accent = QColor(0x2563eb);
        t.accentText = QColor(0xffffff);
        t.destructive = QColor(0xdc2626);
        t.hover = QColor(0xefeff1);
        t.selection = QColor(0xdbeafe);
        t.skeleton = QColor(0xe4e4e7);
        t.toastBackground = QColor(0xffffff);
        t.toastText = QColor(0x18181b);
        t.success = QColor(0x16a34a);
        t.focusRing = QColor(0x93c5fd);
        t.matchHighlight = QColor(0xfef08a);
    } else {
        t.background = QColor(0x0f0f11);
        t.panel = QColor(0x161618);
        t.panelAlt = QColor(0x1f1f22);
        t.border = QColor(0x2c2c31);
        t.text = QColor(0xf4f4f5);
        t.mutedText = QColor(0xa1a1aa);
        t.accent = QColor(0x3b82f6);
        t.accentText = QColor(0xffffff);
        t.destructive = QColor(0xef4444);
        t.hover = QColor(0x26262b);
        t.selection = QColor(0x1e3a5f);
        t.skeleton = QColor(0x27272a);
        t.toastBackground = QColor(0x1f1f22);
        t.toastText = QColor(0xf4f4f5);
        t.success = QColor(0x22c55e);
        t.focusRing = QColor(0x1d4ed8);
        t.matchHighlight = QColor(234, 179, 8, 90); // darker and see-through, so the text stays readable
    }
    return t;
}

// Fills a fixed template with the tokens. The rules match widget classes and dynamic properties
// such as variant, card, muted or badge, so a widget picks its look by setting a property. Qt
// doesn't re-evaluate these selectors by itself when a property changes on a widget already
// styled; it has to be polished again.
QString Theme::styleSheetFor(const ThemeTokens& t)
{
    // Derived from the tokens, so no scheme has to be passed. Lightness is the mean of the largest
    // and smallest channel: the dark set has about 16 against 244 and is dark, the light set 255
    // against about 25 and is not.
    const bool dark = t.background.lightness() < t.text.lightness();
    // Becomes part of icon file names, as in chevron_down_dark.svg, because an image in a
    // stylesheet can't take its colour from a token.
    const QString variant = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // @name@ placeholders keep the rules readable; every colour comes from the tokens.
    QString sheet = QStringLiteral(R"(
QPushButton {
    background: @background@; color: @text@; border: 1px solid @border@; border-radius: 6px;
    padding: 5px 14px; min-height: 20px;
}
QPushButton:hover { background: @hover@; }
QPushButton:pressed { background: @panelAlt@; }
QPushButton:focus { border-color: @focusRing@; }
QPushButton:disabled { color: @mutedText@; background: @panel@; }
QPushButton[variant="primary"] { background: @accent@; color: @accentText@; border-color: @accent@; }
QPushButton[variant="primary"]:hover { background: @accentHover@; border-color: @accentHover@; }
QPushButton[variant="destructive"] { background: @destructive@; color: @accentText@; border-color: @destructive@; }
QPushButton[variant="destructive"]:hover { background: @destructiveHover@; border-color: @destructiveHover@; }
QPushButton[variant="primary"]:disabled, QPushButton[variant="destructive"]:disabled {
    background: @border@; border-color: @border@; color: @mutedText@;
}
QPushButton[variant="ghost"] { background: transparent; border-color: transparent; }
QPushButton[variant="ghost"]:hover { background: @hover@; }
QPushButton::menu-indicator { image: url(:/theme/chevron_down_@variant@.svg); width: 12px; subcontrol-position: right center; right: 6px; }

QToolButton {
    background: transparent; color: @text@; border: 1px solid transparent; border-radius: 6px; padding: 4px;
}
QToolButton:hover { background: @hover@; }
QToolButton:pressed, QToolButton:checked { background: @panelAlt@; }
QToolButton:checked:hover { background: @hover@; }
QToolButton:disabled { color: @mutedText@; }
QToolButton[variant="outline"] { border-color: @border@; }
QToolButton::menu-indicator { image: none; width: 0px; }
QToolButton[popupMode="1"] { padding-right: 14px; }
QToolButton::menu-button { border: none; width: 14px; }
QToolButton::menu-arrow { image: url(:/theme/chevron_down_@variant@.svg); width: 12px; height: 12px; }

QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QPlainTextEdit[field="true"], QTextEdit[field="true"] {
    background: @background@; color: @text@; border: 1px solid @border@; border-radius: 6px;
    padding: 4px 8px; selection-background-color: @accent@; selection-color: @accentText@;
}
QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox { min-height: 20px; }
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus,
QPlainTextEdit[field="true"]:focus, QTextEdit[field="true"]:focus { border-color: @accent@; }
QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled { color: @mutedText@; background: @panel@; }
QLineEdit[invalid="true"] { border-color: @destructive@; }
QComboBox { padding-right: 24px; }
QComboBox::drop-down { border: none; width: 22px; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/theme/chevron_down_@variant@.svg); width: 14px; height: 14px; }
QComboBox QAbstractItemView {
    background: @panel@; color: @text@; border: 1px solid @border@; padding: 4px; outline: 0;
    selection-background-color: @hover@; selection-color: @text@;
}
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {
    border: none; width: 16px; background: transparent;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/theme/chevron_up_@variant@.svg); width: 12px; height: 12px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/theme/chevron_down_@variant@.svg); width: 12px; height: 12px; }

QCheckBox, QRadioButton { color: @text@; spacing: 8px; }
QCheckBox:disabled, QRadioButton:disabled { color: @mutedText@; }
QCheckBox::indicator, QRadioButton::indicator {
    width: 14px; height: 14px; border: 1px solid @mutedText@; background: @background@;
}
QCheckBox::indicator { border-radius: 4px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @text@; }
QCheckBox::indicator:checked { background: @accent@; border-color: @accent@; image: url(:/theme/check.svg); }
QCheckBox::indicator:indeterminate { background: @accent@; border-color: @accent@; }
QRadioButton::indicator:checked { background: @accent@; border-color: @accent@; image: url(:/theme/radio_dot.svg); }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: @border@; background: @panel@; }
QCheckBox[switch="true"]::indicator {
    width: 32px; height: 18px; border: none; border-radius: 9px; background: @switchOff@;
    image: url(:/theme/switch_off.svg);
}
QCheckBox[switch="true"]::indicator:checked { background: @accent@; image: url(:/theme/switch_on.svg); }
QCheckBox[switch="true"]::indicator:disabled { background: @border@; }

QMenuBar { background: @background@; color: @text@; border-bottom: 1px solid @border@; }
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }
QMenuBar::item:selected { background: @hover@; }
QMenu { background: @panel@; color: @text@; border: 1px solid @border@; padding: 4px; }
QMenu::item { padding: 6px 24px 6px 28px; border-radius: 4px; background: transparent; }
QMenu::item:selected { background: @hover@; }
QMenu::item:disabled { color: @mutedText@; }
QMenu::icon { left: 8px; }
QMenu::indicator { width: 14px; height: 14px; left: 8px; }
QMenu::indicator:checked { image: url(:/theme/check_@variant@.svg); }
QMenu::separator { height: 1px; background: @border@; margin: 4px 6px; }
QMenu::right-arrow { image: url(:/theme/chevron_right_@variant@.svg); width: 12px; height: 12px; right: 6px; }

QTabWidget::pane { border: none; border-top: 1px solid @border@; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab {
    background: transparent; color: @mutedText@; border: none; border-bottom: 2px solid transparent;
    padding: 6px 12px; margin-right: 4px;
}
QTabBar::tab:hover { color: @text@; }
QTabBar::tab:selected { color: @text@; border-bottom-color: @accent@; }
QTabBar::tab:disabled { color: @border@; }

QSplitter::handle { background: @border@; }
QSplitter::handle:horizontal { width: 1px; }
QSplitter::handle:vertical { height: 1px; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: @border@; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 28px; }
QScrollBar::handle:horizontal { min-width: 28px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @mutedText@; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QAbstractScrollArea::corner { background: transparent; }

QToolTip { background: @text@; color: @background@; border: none; border-radius: 4px; padding: 4px 8px; }

QListView, QTreeView, QTableView { background: transparent; color: @text@; border: none; outline: 0; }
QListView::item, QTreeView::item { padding: 4px 6px; border-radius: 4px; }
QListView::item:hover, QTreeView::item:hover { background: @hover@; }
QListView::item:selected, QTreeView::item:selected { background: @selection@; color: @text@; }
QTableView { gridline-color: @border@; }
QHeaderView::section {
    background: @panel@; color: @mutedText@; border: none; border-bottom: 1px solid @border@; padding: 4px 8px;
}

QFrame[card="true"] { background: @panel@; border: 1px solid @border@; border-radius: 8px; }
QWidget[panel="true"] { background: @panel@; }
QFrame[rule="true"] { background: @border@; border: none; max-height: 1px; min-height: 1px; }
QLabel[muted="true"] { color: @mutedText@; }
QLabel[heading="true"] { font-weight: 600; font-size: 15px; }
QLabel[badge="true"] {
    background: @panelAlt@; color: @mutedText@; border-radius: 6px; padding: 1px 6px; font-size: 11px;
}
QLabel[badge="success"], QLabel[badge="destructive"] {
    border-radius: 6px; padding: 1px 6px; font-size: 11px; font-weight: 600; border: 1px solid;
}
QLabel[badge="success"] { color: @success@; border-color: @success@; }
QLabel[badge="destructive"] { color: @destructive@; border-color: @destructive@; }
QLabel[destructive="true"] { color: @destructive@; }
QLabel[keycap="true"] {
    background: @panelAlt@; color: @mutedText@; border: 1px solid @border@; border-radius: 4px; padding: 0px 5px;
    font-size: 11px;
}
QFrame[notice="true"] { border-color: @accent@; }

QFrame[toast="info"], QFrame[toast="success"], QFrame[toast="error"] {
    background: @toastBackground@; border: 1px solid @border@; border-radius: 8px;
}
QFrame[toast="success"] { border-color: @success@; }
QFrame[toast="error"] { border-color: @destructive@; }
QFrame[toast] QLabel { color: @toastText@; background: transparent; }

QProgressBar { background: @panelAlt@; border: none; border-radius: 3px; max-height: 6px; text-align: center; }
QProgressBar::chunk { background: @accent@; border-radius: 3px; }
QToolBar { background: @panel@; border: none; spacing: 4px; padding: 4px; }
QToolBar::separator { background: @border@; width: 1px; margin: 4px 2px; }
QStatusBar { background: @panel@; color: @mutedText@; border-top: 1px solid @border@; }
QDialog { background: @background@; }
QDialog[floating="true"] { border: 1px solid @border@; }
)");
    // Each colour placeholder used in the template needs an entry here, or its raw text stays in
    // the sheet and breaks that declaration. Hover and switch-off shades are computed instead of
    // stored: lighter on dark, darker on light. A factor of 115 divides the brightness by 1.15 in
    // darker(), so the light border's blue of 231 drops to about 201 for an idle switch; the dark
    // border's 49 rises to about 69 with lighter(140). The skeleton and matchHighlight tokens have
    // no entry, as no rule uses them.
    const std::pair<const char*, QColor> colours[] = {
        {"background", t.background},
        {"panel", t.panel},
        {"panelAlt", t.panelAlt},
        {"border", t.border},
        {"text", t.text},
        {"mutedText", t.mutedText},
        {"accent", t.accent},
        {"accentText", t.accentText},
        {"accentHover", dark ? t.accent.lighter(115) : t.accent.darker(115)},
        {"destructive", t.destructive},
        {"destructiveHover", dark ? t.destructive.lighter(115) : t.destructive.darker(115)},
        {"hover", t.hover},
        {"selection", t.selection},
        {"toastBackground", t.toastBackground},
        {"toastText", t.toastText},
        {"success", t.success},
        {"focusRing", t.focusRing},
        {"switchOff", dark ? t.border.lighter(140) : t.border.darker(115)},
    };
    // Both @ signs belong to the match, so replacing @accent@ can't damage @accentHover@ and the
    // order of the table doesn't matter. In the light scheme @text@ becomes #18181b.
    for (const auto& [name, colour] : colours)
        sheet.replace(QLatin1Char('@') + QLatin1String(name) + QLatin1Char('@'), css(colour));
    sheet.replace(QStringLiteral("@variant@"), variant);
    return sheet;
}

} // namespace lumora
