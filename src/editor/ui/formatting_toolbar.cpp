/*
 * Builds one scrollable row of buttons and keeps it in step with the selection, the interface
 * state, the shortcuts, the width and the language. Clicks go out through EditorActions::execute
 * or UIStore::setEditorFontSize, and the result comes back by signal: m_tracker reports formatting
 * to refreshState, the stores report to the other refresh methods. The buttons are found by id in
 * m_buttons and used without a null check, so build must fill that table before a refresh runs,
 * and an id must be spelled alike in both places.
 */
#include "editor/ui/formatting_toolbar.h"

#include "editor/editor_actions.h"
#include "editor/ui/toolbar_button.h"
#include "kit/i18n.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace lumora {

namespace {

struct ElementButton {
    // Serves three uses: the id to execute, the key in m_buttons and the id handed to setTip.
    const char* action;
    // Compared with FormattingState::elementType to decide which button is highlighted.
    const char* type;
    const char* icon;
    const char* label;   // message key of the label
    const char* tooltip; // message key of the tooltip
};

// The canonical element order.
constexpr ElementButton kElements[] = {
    {"formatHeading", "heading", "movie", "sceneLabel", "sceneHeading"},
    {"formatSubheading", "subheading", "short_text", "subheadingLabel", "subheading"},
    {"formatAction", "action", "subject", "actionLabel", "action"},
    {"formatCharacter", "character", "person", "characterLabel", "character"},
    {"formatDialogue", "dialogue", "chat", "dialogueLabel", "dialogue"},
    {"formatParenthetical", "parenthetical", "format_quote", "parentheticalLabel", "parenthetical"},
    {"formatTransition", "transition", "arrow_forward", "transitionLabel", "transition"},
};

// There is no label here because refreshLabels and retranslate leave these buttons out.
struct EmphasisButton {
    const char* action;
    const char* icon;
    const char* tooltip;
};

constexpr EmphasisButton kEmphasis[] = {
    {"formatBold", "format_bold", "bold"},
    {"formatItalic", "format_italic", "italic"},
    {"formatUnderline", "format_underlined", "underline"},
};

// Looks the text up in the language of the moment, so whatever shows it has to ask again after a
// language change.
QString text(const char* key)
{
    return i18n::text(QStringLiteral("formatting"), QString::fromLatin1(key));
}

// The parent owns the line; the fixed height keeps it from growing with the row.
QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setProperty("muted", true);
    line->setFixedHeight(20);
    return line;
}

} // namespace

// The order matters: build comes first because the refresh methods need the buttons, and each
// refresh then runs once by hand because the signals report only later changes.
FormattingToolbar::FormattingToolbar(UIStore& ui, const ShortcutsStore& shortcuts, EditorActions& actions,
                                     QWidget* parent)
    : QWidget(parent), m_ui(ui), m_shortcuts(shortcuts), m_actions(actions)
{
    setObjectName(QStringLiteral("formattingToolbar"));
    setProperty("panel", true);
    // Without this attribute a QWidget subclass does not paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    build();
    connect(&m_tracker, &ToolbarState::changed, this, &FormattingToolbar::refreshState);
    connect(&m_actions, &EditorActions::documentChanged, &m_tracker, &ToolbarState::attach);
    connect(&m_ui, &UIStore::modesChanged, this, &FormattingToolbar::refreshModes);
    connect(&m_ui, &UIStore::editorFontSizeChanged, this, &FormattingToolbar::refreshFontSize);
    connect(&m_shortcuts, &ShortcutsStore::shortcutsChanged, this, &FormattingToolbar::refreshTips);
    // Takes up the document that is already open, which documentChanged will not announce again.
    m_tracker.attach(m_actions.document());
    refreshState();
    refreshModes();
    refreshFontSize();
    refreshLabels();
    retranslate();
}

// The row must already be installed on its widget, since parentWidget() supplies the button's
// parent. The table key is the bare id, while the button itself is given a longer name: "outline"
// is stored as "outline" and passed on as "outlineButton".
ToolbarButton* FormattingToolbar::addButton(QLayout* row, const QString& id, const QString& icon)
{
    auto* b = new ToolbarButton(id + QStringLiteral("Button"), icon, row->parentWidget());
    m_buttons.insert(id, b);
    row->addWidget(b);
    return b;
}

// Lays out, from the left, a stretch, the emphasis buttons, a separator, the element buttons,
// outline and page break, a second stretch and the font size buttons. The two equal stretches
// centre the groups in the space beside the size buttons.
void FormattingToolbar::build()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("formattingToolbarContent"));
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    m_row = row;
    row->addStretch(1);
    // The layout owns this item; the pointer is kept so that setCompact can collapse it. It has to
    // stay item 0, because setCompact also addresses it by that index.
    m_lead = row->itemAt(0)->spacerItem();

    for (const EmphasisButton& e : kEmphasis) {
        ToolbarButton* b = addButton(row, QString::fromLatin1(e.action), QString::fromLatin1(e.icon));
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, id = QString::fromLatin1(e.action)] {
            m_actions.execute(id);
            refreshState(); // a refused action must not leave the button toggled by the click
        });
    }
    row->addSpacing(6);
    row->addWidget(separator(content));
    row->addSpacing(6);
    for (const ElementButton& e : kElements) {
        ToolbarButton* b = addButton(row, QString::fromLatin1(e.action), QString::fromLatin1(e.icon));
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, id = QString::fromLatin1(e.action)] {
            m_actions.execute(id);
            refreshState();
        });
    }
    row->addSpacing(6);
    // "outline" is a key of this table and not an action id; runOutline picks the action to
    // execute.
    ToolbarButton* outline = addButton(row, QStringLiteral("outline"), QStringLiteral("format_list_bulleted"));
    outline->setCheckable(true);
    connect(outline, &QToolButton::clicked, this, &FormattingToolbar::runOutline);
    ToolbarButton* pageBreak = addButton(row, QStringLiteral("insertPageBreak"), QStringLiteral("insert_page_break"));
    connect(pageBreak, &QToolButton::clicked, this, [this] { m_actions.execute(QStringLiteral("insertPageBreak")); });
    row->addStretch(1);

    ToolbarButton* smaller = addButton(row, QStringLiteral("decreaseFontSize"), QStringLiteral("text_decrease"));
    // Steps from the store's size at the time of the click, so 16 asks for 15. The bar itself
    // changes only when the store emits editorFontSizeChanged.
    connect(smaller, &QToolButton::clicked, this, [this] { m_ui.setEditorFontSize(m_ui.state().editorFontSize - 1); });
    ToolbarButton* larger = addButton(row, QStringLiteral("increaseFontSize"), QStringLiteral("text_increase"));
    connect(larger, &QToolButton::clicked, this, [this] { m_ui.setEditorFontSize(m_ui.state().editorFontSize + 1); });

    // The content goes in after its layout is set, as QScrollArea requires, and before fitHeight,
    // which reads widget().
    m_scroll->setWidget(content);
    fitHeight();
}

// Pins the height to the row's size hint. The compact layout adds room for the scroll bar even
// while it is not showing: a row of 36 and a bar of 12 give 48, otherwise 36.
void FormattingToolbar::fitHeight()
{
    // The scroll area would otherwise ask for a default height rather than its row's.
    const int bar = m_compact ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    setFixedHeight(m_scroll->widget()->sizeHint().height() + bar);
}

// Decides by the tracked state and not by the button's checked flag, which the click has already
// flipped.
void FormattingToolbar::runOutline()
{
    m_actions.execute(state().inOutline ? QStringLiteral("removeOutline") : QStringLiteral("applyOutlineLevel1"));
    refreshState();
}

// setChecked does not emit clicked, so updating the highlights here cannot run an action.
void FormattingToolbar::refreshState()
{
    const FormattingState& s = state();
    m_buttons.value(QStringLiteral("formatBold"))->setChecked(s.bold);
    m_buttons.value(QStringLiteral("formatItalic"))->setChecked(s.italic);
    m_buttons.value(QStringLiteral("formatUnderline"))->setChecked(s.underline);
    // Inside an outline no element button is lit, whatever the element type. With type "action"
    // and inOutline false, only formatAction is checked among them.
    for (const ElementButton& e : kElements)
        m_buttons.value(QString::fromLatin1(e.action))->setChecked(!s.inOutline && s.elementType == QLatin1String(e.type));
    m_buttons.value(QStringLiteral("outline"))->setChecked(s.inOutline);
    refreshTips(); // the outline button's tip names what a click does now
}

void FormattingToolbar::refreshModes()
{
    const UiState& s = m_ui.state();
    m_buttons.value(QStringLiteral("outline"))->setVisible(s.outlineVisible);
    m_buttons.value(QStringLiteral("insertPageBreak"))->setVisible(s.paginationEnabled);
}

// The comparisons are strict: at MIN_FONT_SIZE the smaller button is disabled, at MAX_FONT_SIZE
// the larger one. A size of 16 adds " (16px)" to both tips.
void FormattingToolbar::refreshFontSize()
{
    const int px = m_ui.state().editorFontSize;
    const QString size = QStringLiteral(" (%1px)").arg(px);
    ToolbarButton* smaller = m_buttons.value(QStringLiteral("decreaseFontSize"));
    ToolbarButton* larger = m_buttons.value(QStringLiteral("increaseFontSize"));
    smaller->setTip(text("decreaseFontSize") + size, m_shortcuts);
    larger->setTip(text("increaseFontSize") + size, m_shortcuts);
    smaller->setEnabled(px > MIN_FONT_SIZE);
    larger->setEnabled(px < MAX_FONT_SIZE);
}

// Leaves out the two font size buttons, whose tips carry the size and belong to refreshFontSize.
void FormattingToolbar::refreshTips()
{
    for (const EmphasisButton& e : kEmphasis) {
        const QString id = QString::fromLatin1(e.action);
        m_buttons.value(id)->setTip(text(e.tooltip), m_shortcuts, id);
    }
    for (const ElementButton& e : kElements) {
        const QString id = QString::fromLatin1(e.action);
        m_buttons.value(id)->setTip(text(e.tooltip), m_shortcuts, id);
    }
    // This choice must match the one in runOutline, or the tip would name a different action from
    // the one a click runs.
    const bool inOutline = state().inOutline;
    m_buttons.value(QStringLiteral("outline"))
        ->setTip(inOutline ? text("removeOutline") : text("outline"), m_shortcuts,
                 inOutline ? QStringLiteral("removeOutline") : QStringLiteral("applyOutlineLevel1"));
    m_buttons.value(QStringLiteral("insertPageBreak"))->setTip(text("pageBreak"), m_shortcuts, QStringLiteral("insertPageBreak"));
}

void FormattingToolbar::refreshLabels()
{
    // The limit itself still counts as narrow: 1200 shows icons only, 1201 shows labels.
    const bool show = width() > LabelsMinWidth;
    // The flag alone is not enough, as it starts false before a style has been set; the heading
    // button's real style settles the first call.
    if (show == m_labelsShown && m_buttons.value(QStringLiteral("formatHeading"))->toolButtonStyle() ==
                                     (show ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly))
        return;
    m_labelsShown = show;
    const Qt::ToolButtonStyle style = show ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (const ElementButton& e : kElements)
        m_buttons.value(QString::fromLatin1(e.action))->setToolButtonStyle(style);
    m_buttons.value(QStringLiteral("outline"))->setToolButtonStyle(style);
    m_buttons.value(QStringLiteral("insertPageBreak"))->setToolButtonStyle(style);
}

void FormattingToolbar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Centred groups would be cut off at both ends of a narrow window; scrolling keeps every button.
    m_lead->changeSize(0, 0, compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Item 0 is m_lead. With factor 0 it takes no share of the spare width, so the groups start at
    // the left.
    m_row->setStretch(0, compact ? 0 : 1);
    m_scroll->setHorizontalScrollBarPolicy(compact ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Changing a spacer does not refresh the layout's cached sizes, so this has to come before
    // fitHeight reads the size hint.
    m_row->invalidate();
    fitHeight();
}

void FormattingToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshLabels();
}

void FormattingToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void FormattingToolbar::retranslate()
{
    for (const ElementButton& e : kElements)
        m_buttons.value(QString::fromLatin1(e.action))->setText(text(e.label));
    m_buttons.value(QStringLiteral("outline"))->setText(text("outlineLabel"));
    m_buttons.value(QStringLiteral("insertPageBreak"))->setText(text("pageBreakLabel"));
    refreshTips();
    refreshFontSize();
    // New wording can change the size hint, so the height is measured last.
    fitHeight();
}

} // namespace lumora
