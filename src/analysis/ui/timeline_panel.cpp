/*
 * Places the timeline strip under a header with buttons, in an area that scrolls sideways, and
 * keeps it in step with the script's scenes, the zoom level and the active scene. Signals from the
 * script store, the UI store and the navigation lead to a refresh or follow method, which passes
 * the new value to the strip and then calls scrollToActive(). The zoom buttons and the wheel
 * change the UI store alone; the strip gets the zoom when the store reports the change. A click on
 * a scene goes out through the navigation, when one is set.
 */
#include "analysis/ui/timeline_panel.h"

#include "analysis/ui/timeline_strip.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "kit/ui/icons.h"
#include "state/ui_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace lumora {

namespace {

// These bounds decide when the zoom buttons are disabled; the zoom itself is changed by the UI
// store.
constexpr double MIN_ZOOM = 1;
constexpr double MAX_ZOOM = 10;

QWidget* emptyState(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("timelineEmpty"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addStretch();
    auto* icon = new QLabel(box);
    icons::showOnLabel(icon, QStringLiteral("movie"), 18, &ThemeTokens::mutedText);
    row->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("No scenes to display"), box);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setProperty("muted", true);
    row->addWidget(text);
    row->addStretch();
    return box;
}

} // namespace

TimelinePanel::TimelinePanel(ScriptStore& store, UIStore& ui, QWidget* parent)
    : QWidget(parent), m_store(store), m_ui(ui)
{
    setObjectName(QStringLiteral("timelinePanel"));
    setProperty("panel", true);
    // A subclass of QWidget paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* rule = new QFrame(this);
    rule->setProperty("rule", true);
    rule->setFrameShape(QFrame::NoFrame);
    layout->addWidget(rule);
    layout->addWidget(buildHeader());
    m_body = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("timelineScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The strip fills the viewport but is not squeezed below its minimum width, and that is what
    // makes it scroll. scrollToActive() reckons with the same minimum.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip = new TimelineStrip;
    m_scroll->setWidget(m_strip);
    // The wheel goes to the widget under the pointer, so both the viewport and the strip on it are
    // watched.
    m_scroll->viewport()->installEventFilter(this);
    m_strip->installEventFilter(this);
    m_empty = emptyState(m_body);
    m_body->addWidget(m_scroll);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body);
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(ScrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->horizontalScrollBar()->setValue(v.toInt()); });

    connect(m_strip, &TimelineStrip::sceneClicked, this, [this](const QString& id) {
        // The navigation is looked at when the click comes, so it may be set, replaced or removed
        // after the connection is made.
        if (m_navigation)
            m_navigation->goToScene(id);
    });
    connect(&m_store, &ScriptStore::scenesChanged, this, &TimelinePanel::refreshScenes);
    connect(&m_ui, &UIStore::layoutChanged, this, &TimelinePanel::refreshZoom);
    // The first fill comes after the header, strip and animation exist, since the refresh methods
    // use them without checking.
    refreshScenes();
    refreshZoom();
    refreshCharactersButton();
    refreshBodyHeight();
}

TimelinePanel::~TimelinePanel() = default;

QToolButton* TimelinePanel::headerButton(const QString& name, const QString& icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icons::icon(icon));
    b->setIconSize(QSize(16, 16));
    // A click on a header button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

QWidget* TimelinePanel::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("timelineHeader"));
    header->setFixedHeight(HeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(2);
    auto* caption = new QLabel(QStringLiteral("Timeline"), header);
    caption->setObjectName(QStringLiteral("timelineCaption"));
    caption->setProperty("muted", true);
    QFont f = caption->font();
    f.setCapitalization(QFont::SmallCaps);
    f.setWeight(QFont::DemiBold);
    caption->setFont(f);
    row->addWidget(caption);
    row->addStretch();
    QToolButton* characters = headerButton(QStringLiteral("charactersToggle"), QStringLiteral("people"), header);
    connect(characters, &QToolButton::clicked, this, [this] { setShowCharacters(!m_showCharacters); });
    row->addWidget(characters);
    row->addSpacing(8);
    QToolButton* out = headerButton(QStringLiteral("zoomOut"), QStringLiteral("zoom_out"), header);
    out->setToolTip(QStringLiteral("Zoom Out"));
    connect(out, &QToolButton::clicked, this, [this] { m_ui.zoomTimelineOut(); });
    row->addWidget(out);
    m_zoom = new QLabel(header);
    m_zoom->setObjectName(QStringLiteral("zoomLevel"));
    m_zoom->setProperty("muted", true);
    m_zoom->setAlignment(Qt::AlignCenter);
    // Room for the text of zoom 10, the widest one, keeps the buttons beside it from moving as the
    // number changes.
    m_zoom->setMinimumWidth(QFontMetrics(m_zoom->font()).horizontalAdvance(QStringLiteral("1000%")) + 8);
    row->addWidget(m_zoom);
    QToolButton* in = headerButton(QStringLiteral("zoomIn"), QStringLiteral("zoom_in"), header);
    in->setToolTip(QStringLiteral("Zoom In"));
    connect(in, &QToolButton::clicked, this, [this] { m_ui.zoomTimelineIn(); });
    row->addWidget(in);
    row->addSpacing(8);
    QToolButton* close = headerButton(QStringLiteral("closeTimeline"), QStringLiteral("close"), header);
    close->setToolTip(QStringLiteral("Hide Timeline"));
    connect(close, &QToolButton::clicked, this, [this] { m_ui.toggleTimelinePanel(); });
    row->addWidget(close);
    return header;
}

QToolButton* TimelinePanel::button(const QString& name) const
{
    // Goes by the object names given in buildHeader() and returns null for an unknown name.
    return findChild<QToolButton*>(name);
}

bool TimelinePanel::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

QSize TimelinePanel::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), layout()->sizeHint().height());
}

void TimelinePanel::refreshBodyHeight()
{
    // Exactly the strip and its scroll bar: the empty state and the scroll area would ask for other
    // heights of their own.
    m_body->setFixedHeight(m_strip->height() + m_scroll->horizontalScrollBar()->sizeHint().height());
    // The size hint depends on the height just fixed, so the surrounding layout must ask for it
    // again.
    updateGeometry();
}

void TimelinePanel::setNavigation(SceneNavigation* navigation)
{
    // The old connection goes first, or the previous navigation would go on moving the strip.
    disconnect(m_activeConnection);
    m_navigation = navigation;
    if (navigation)
        m_activeConnection = connect(navigation, &SceneNavigation::activeSceneIdChanged, this, &TimelinePanel::followActive);
    // Shows the present scene at once instead of at the next change; without a navigation the mark
    // is cleared.
    followActive(navigation ? navigation->activeSceneId() : std::nullopt);
}

void TimelinePanel::refreshScenes()
{
    if (!m_list.update(m_store.scenes()))
        return;
    // The strip needs the new scenes before scrollToActive() asks it for the centre of the active
    // one.
    m_strip->setScenes(m_list.scenes());
    m_body->setCurrentWidget(m_list.scenes().isEmpty() ? m_empty : static_cast<QWidget*>(m_scroll));
    scrollToActive();
}

void TimelinePanel::refreshZoom()
{
    const double zoom = m_ui.state().timelineZoomLevel;
    m_zoom->setText(timelineZoomText(zoom));
    button(QStringLiteral("zoomOut"))->setEnabled(zoom > MIN_ZOOM);
    button(QStringLiteral("zoomIn"))->setEnabled(zoom < MAX_ZOOM);
    // This runs on any layout change, not just a zoom. If the centre stays the same,
    // scrollToActive() returns early and the strip keeps its position.
    m_strip->setZoom(zoom);
    scrollToActive();
}

void TimelinePanel::refreshCharactersButton()
{
    QToolButton* b = button(QStringLiteral("charactersToggle"));
    // The tooltip says what a click will do, while the icon shows the present state.
    b->setToolTip(m_showCharacters ? QStringLiteral("Hide Characters") : QStringLiteral("Show Characters"));
    b->setIcon(icons::icon(m_showCharacters ? QStringLiteral("people") : QStringLiteral("people_outline")));
}

void TimelinePanel::setShowCharacters(bool show)
{
    m_showCharacters = show;
    // The strip must change first, because refreshBodyHeight() reads its height.
    m_strip->setShowCharacters(show);
    refreshCharactersButton();
    refreshBodyHeight();
}

void TimelinePanel::followActive(const std::optional<QString>& id)
{
    m_strip->setActiveSceneId(id);
    scrollToActive();
}

void TimelinePanel::scrollToActive()
{
    const std::optional<double> c = m_strip->activeCentre();
    // An unchanged centre means no scrolling, so a refresh does not undo where the user has
    // scrolled by hand. An absent centre is remembered too, so the same scene counts as new when
    // it becomes active again.
    if (c == m_lastCentre)
        return;
    m_lastCentre = c;
    if (!c)
        return;
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const int visible = m_scroll->viewport()->width();
    // It is enough that the centre of the bar is in view, even if its ends are cut off.
    if (*c >= bar->value() && *c <= bar->value() + visible)
        return;
    // The strip's new width may not have reached the scroll bar yet (a zoom lays out later).
    const int maximum = std::max(0, m_strip->minimumWidth() - visible);
    // Puts the centre in the middle of the view. With 400 visible pixels and a strip of 1200, the
    // maximum is 800: a centre at 900 gives 700, one at 1150 gives 950, held to 800, and one at
    // 100 gives -100, held to 0.
    m_scrollTarget = std::clamp(int(std::lround(*c - visible / 2.0)), 0, maximum);
    m_scrollAnimation->stop();
    // Starting from the present position lets a new target take over from a running animation
    // without a jump.
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(*m_scrollTarget);
    m_scrollAnimation->start();
}

bool TimelinePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == m_scroll->viewport() || watched == m_strip)) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt reports Command as Control on macOS.
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One event is one zoom step, whatever its size. An event without a vertical part
            // changes nothing but is still consumed, so the area does not scroll while Control is
            // held.
            const int dy = wheel->angleDelta().y();
            if (dy > 0)
                m_ui.zoomTimelineIn();
            else if (dy < 0)
                m_ui.zoomTimelineOut();
            wheel->accept();
            return true;
        }
        // The strip has no height to scroll: a plain wheel turn moves it sideways.
        const QPoint delta = wheel->angleDelta();
        if (std::abs(delta.y()) > std::abs(delta.x())) {
            QScrollBar* bar = m_scroll->horizontalScrollBar();
            // Turning down gives a negative delta and so moves the view to the right; a usual
            // notch of 120 moves it by 120 pixels. The scroll bar stops at its ends. A mostly
            // sideways movement is left to the scroll area.
            bar->setValue(bar->value() - delta.y());
            wheel->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumora
