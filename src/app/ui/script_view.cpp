/*
 * Switches the script area between a welcome card, a spinner and the editor page, following the
 * script store. All three pages are built once in the constructor and stay alive, so a change of
 * state only selects another page. Inside the editor page a hand-written layout places the editor,
 * its two toolbar strips and the timeline. The refresh methods read the stores and the compact
 * flag afresh each time, so they can be called in any order once the pages exist.
 */
#include "app/ui/script_view.h"

#include "app/ui/toolbar_strip.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "kit/i18n.h"
#include "kit/ui/spinner.h"
#include "kit/ui/translated.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kWelcomeWidth = 400;
constexpr int kWelcomeMargin = 32;

QString viewText(const char* key)
{
    return i18n::text(QStringLiteral("frame.scriptView"), QString::fromLatin1(key));
}

// The editor with its strips: pinned strips take their room above and below the editor; unpinned ones
// float over its top and bottom edges so the editor keeps the whole height.
class EditorArea : public QWidget {
public:
    EditorArea(QWidget* editor, ToolbarStrip* top, ToolbarStrip* bottom, QWidget* timeline, QWidget* parent)
        : QWidget(parent), m_editor(editor), m_top(top), m_bottom(bottom), m_timeline(timeline)
    {
        // The widgets arrive with the page as their parent; they must be children of this area
        // because relayout() places them in its coordinates.
        for (QWidget* w : {m_editor, static_cast<QWidget*>(m_top), static_cast<QWidget*>(m_bottom), m_timeline})
            w->setParent(this);
    }
    // Places the children by hand, from the bottom up: the timeline takes its height first, then
    // the strips go to the edges, and the editor gets what is left. With a height of 600 and a
    // timeline of 80, bottomEdge is 520; two pinned strips leave the editor 520 minus twice the
    // strip height, two unpinned ones leave it all 520.
    void relayout()
    {
        const int w = width();
        int bottomEdge = height();
        // isVisibleTo() tells whether the timeline would show along with this area, so the
        // geometry is right even while another page of the stack is in front.
        if (m_timeline->isVisibleTo(this)) {
            const int h = m_timeline->sizeHint().height();
            bottomEdge -= h;
            m_timeline->setGeometry(0, bottomEdge, w, h);
        }
        const int strip = ToolbarStrip::Height;
        const int topRoom = m_top->isPinned() ? strip : 0;
        const int bottomRoom = m_bottom->isPinned() ? strip : 0;
        m_top->setGeometry(0, 0, w, strip);
        m_bottom->setGeometry(0, bottomEdge - strip, w, strip);
        // Only the editor's rectangle depends on pinning; the strips keep the same place either
        // way. The lower bound of 0 covers an area too short for the strips and the timeline.
        m_editor->setGeometry(0, topRoom, w, std::max(0, bottomEdge - topRoom - bottomRoom));
        // Unpinned strips overlap the editor and would be hidden behind it if they were not on
        // top.
        m_top->raise();
        m_bottom->raise();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    // The timeline changes its height (its character dots shown or hidden) through its size hint.
    bool event(QEvent* event) override
    {
        // This area has no layout object, so Qt sends it a LayoutRequest when a child's size hint
        // changes, and the children must be placed again here.
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(event);
    }

private:
    QWidget* m_editor;
    ToolbarStrip* m_top;
    ToolbarStrip* m_bottom;
    QWidget* m_timeline;
};

} // namespace

ScriptView::ScriptView(Stores stores, QWidget* parent)
    : QStackedWidget(parent), m_ui(stores.ui), m_script(stores.script), m_scheduler(stores.scheduler)
{
    setObjectName(QStringLiteral("scriptView"));
    // The pages come before the connections and the first refreshes, since the refresh methods use
    // the widgets built here without checking for null.
    m_welcome = buildWelcome();
    m_loading = buildLoading();
    m_editorPage = buildEditorPage();
    addWidget(m_welcome);
    addWidget(m_loading);
    addWidget(m_editorPage);

    connect(&m_script, &ScriptStore::activeScriptIdChanged, this, &ScriptView::refreshState);
    connect(&m_script, &ScriptStore::isLoadingScriptChanged, this, &ScriptView::refreshState);
    connect(&m_ui, &UIStore::toolbarChanged, this, &ScriptView::refreshStrips);
    connect(&m_ui, &UIStore::layoutChanged, this, &ScriptView::refreshStrips);
    connect(&m_script.writeHealth(), &WriteHealth::changed, this, &ScriptView::refreshSaveBanner);
    // An empty name gives the guest greeting until a name is set.
    setUserName(QString());
    refreshSaveBanner();
    refreshState();
    refreshStrips();
}

QWidget* ScriptView::buildWelcome()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("noActiveScript"));
    auto* outer = new QVBoxLayout(page);
    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("welcomeCard"));
    card->setProperty("card", true);
    // A fixed width lets the wrapped hint take the height it needs (an aligned item gets only its hint).
    card->setFixedWidth(kWelcomeWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kWelcomeMargin, kWelcomeMargin, kWelcomeMargin, kWelcomeMargin);
    column->setSpacing(12);
    auto* logo = new QLabel(QStringLiteral("Lumora"), card);
    logo->setObjectName(QStringLiteral("productLogo"));
    QFont logoFont = logo->font();
    logoFont.setPointSizeF(logoFont.pointSizeF() * 1.8);
    logoFont.setWeight(QFont::Bold);
    logo->setFont(logoFont);
    logo->setAlignment(Qt::AlignCenter);
    m_greeting = new QLabel(card);
    m_greeting->setObjectName(QStringLiteral("greeting"));
    m_greeting->setProperty("heading", true);
    m_greeting->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(card);
    hint->setProperty("muted", true);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    // A centred card is given its size hint only, which knows nothing of the lines a longer text wraps
    // to: the hint asks for its wrapped height itself.
    translated::keep(hint, [hint] {
        // The text has to be set first, because the height is computed from it. The width is what
        // the card's margins leave: 400 - 2 * 32 = 336. A translation that wraps to more lines
        // gets a larger minimum when this runs again.
        hint->setText(viewText("selectOrCreate"));
        hint->setMinimumHeight(hint->heightForWidth(kWelcomeWidth - 2 * kWelcomeMargin));
    });
    m_newScript = new QPushButton(card);
    translated::text(m_newScript, [] { return viewText("newScript"); });
    m_newScript->setObjectName(QStringLiteral("newScriptButton"));
    m_newScript->setProperty("variant", QStringLiteral("primary"));
    column->addWidget(logo);
    column->addWidget(m_greeting);
    column->addWidget(hint);
    column->addSpacing(8);
    column->addWidget(m_newScript, 0, Qt::AlignCenter);
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignCenter);
    outer->addStretch();
    // Only opens the dialog through the UI store; this view leaves the welcome card when the
    // script store reports a script loading or active.
    connect(m_newScript, &QPushButton::clicked, this, [this] { m_ui.openNewScriptDialog(); });
    return page;
}

QWidget* ScriptView::buildLoading()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("scriptLoading"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new Spinner(24, page), 0, Qt::AlignCenter);
    return page;
}

QWidget* ScriptView::buildEditorPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("editorPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_readOnlyBanner = new QLabel(page);
    m_readOnlyBanner->setObjectName(QStringLiteral("readOnlyBanner"));
    m_readOnlyBanner->setWordWrap(true);
    m_readOnlyBanner->setContentsMargins(16, 8, 16, 8);
    // This class builds the banner hidden and keeps its text translated; showing it is left to
    // users of readOnlyBanner().
    translated::text(m_readOnlyBanner, [] { return viewText("readOnly"); });
    m_readOnlyBanner->hide();
    m_saveBanner = new QLabel(page);
    m_saveBanner->setObjectName(QStringLiteral("saveBanner"));
    m_saveBanner->setWordWrap(true);
    m_saveBanner->setContentsMargins(16, 8, 16, 8);
    m_saveBanner->hide();
    m_editor = new ScriptEditor(page);
    m_top = new ToolbarStrip(m_ui, m_scheduler, page);
    m_top->setObjectName(QStringLiteral("scriptToolbarStrip"));
    m_bottom = new ToolbarStrip(m_ui, m_scheduler, page);
    m_bottom->setObjectName(QStringLiteral("formattingToolbarStrip"));
    // A fixed slot for the timeline: setTimeline() can swap the widget inside while EditorArea
    // keeps pointing at the same holder.
    m_timelineHolder = new QWidget(page);
    m_timelineHolder->setObjectName(QStringLiteral("timelineSlot"));
    auto* timelineLayout = new QVBoxLayout(m_timelineHolder);
    timelineLayout->setContentsMargins(0, 0, 0, 0);
    m_timelineHolder->hide();
    // Plain bands until the toolbars are placed.
    for (ToolbarStrip* strip : {m_top, m_bottom}) {
        auto* band = new QWidget;
        band->setProperty("panel", true);
        band->setAttribute(Qt::WA_StyledBackground);
        // The band has no parent of its own; the strip takes it over, and setTopToolbar() or
        // setBottomToolbar() later puts a toolbar in its place.
        strip->setToolbar(band);
    }
    layout->addWidget(m_saveBanner);
    layout->addWidget(m_readOnlyBanner);
    // The stretch gives the area all the height the banners do not use, so a banner that appears
    // pushes the editor down instead of covering it.
    layout->addWidget(new EditorArea(m_editor, m_top, m_bottom, m_timelineHolder, page), 1);
    return page;
}

ScriptView::State ScriptView::viewState() const
{
    // Loading is checked first, so the spinner shows even when a script id is already set, and the
    // editor page appears only after loading has ended.
    if (m_script.isLoadingScript())
        return State::Loading;
    return m_script.activeScriptId() ? State::Editor : State::NoScript;
}

void ScriptView::refreshState()
{
    switch (viewState()) {
    case State::NoScript:
        setCurrentWidget(m_welcome);
        break;
    case State::Loading:
        setCurrentWidget(m_loading);
        break;
    case State::Editor:
        setCurrentWidget(m_editorPage);
        break;
    }
}

void ScriptView::refreshStrips()
{
    const UiState& s = m_ui.state();
    // One setting pins both strips; the compact layout pins the bottom one regardless of it.
    m_top->setPinned(s.lockScriptToolbar);
    m_bottom->setPinned(s.lockScriptToolbar || m_compact);
    // The slot needs both the setting and a timeline widget, otherwise it would reserve room for
    // nothing.
    m_timelineHolder->setVisible(s.showTimelinePanel && m_timeline);
    // Pinning and visibility must be settled before this, as relayout() reads both. The editor's
    // parent is the EditorArea because that constructor took it over; the cast finds it without a
    // separate member.
    if (auto* area = dynamic_cast<EditorArea*>(m_editor->parentWidget()))
        area->relayout();
}

void ScriptView::refreshSaveBanner()
{
    const std::optional<QString> problem = m_script.writeHealth().problem();
    // The text is replaced only while there is a problem. When the problem ends, the banner is
    // hidden and its old text no longer matters.
    if (problem)
        m_saveBanner->setText(i18n::text(QStringLiteral("frame.saveBanner"), QStringLiteral("cannotSave"),
                                         {{QStringLiteral("reason"), *problem}}));
    m_saveBanner->setVisible(problem.has_value());
}

void ScriptView::setTopToolbar(QWidget* toolbar)
{
    m_top->setToolbar(toolbar);
}

void ScriptView::setBottomToolbar(QWidget* toolbar)
{
    m_bottom->setToolbar(toolbar);
}

void ScriptView::setTimeline(QWidget* timeline)
{
    // The view owns the timeline, so pointers to the previous one are invalid after this call.
    // Null is allowed: it empties the slot, and refreshStrips() then hides it.
    delete m_timeline;
    m_timeline = timeline;
    if (timeline)
        m_timelineHolder->layout()->addWidget(timeline);
    refreshStrips();
}

QString ScriptView::greeting() const
{
    return m_greeting->text();
}

void ScriptView::setUserName(const QString& name)
{
    // Keeps the name as given, so that retranslate() can build the greeting again and an empty
    // name stays distinct from the word "Guest".
    m_userName = name;
    const QString shown = name.isEmpty() ? QStringLiteral("Guest") : name;
    // The parts are joined without a separator, so any space before the name has to come from the
    // catalogue text.
    m_greeting->setText(viewText("welcome") + shown + QLatin1Char('!'));
}

void ScriptView::setCompact(bool compact)
{
    // Stored because later store signals run refreshStrips() again, and the bottom strip must then
    // stay pinned.
    m_compact = compact;
    refreshStrips();
}

void ScriptView::changeEvent(QEvent* event)
{
    QStackedWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ScriptView::retranslate()
{
    // Renews the texts registered through translated. The greeting and the save banner mix a
    // translation with a name or a reason, so each is put together again below.
    translated::again(this);
    setUserName(m_userName);
    refreshSaveBanner();
}

} // namespace lumora
