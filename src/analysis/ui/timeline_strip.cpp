/*
 * Draws the row of scene bars and tells what lies under the pointer. New scenes, a new zoom or a
 * change of dot visibility go through relayout(), which works out the widths and offsets that
 * painting, hit testing and the marker all read, so a click lands on what was drawn. The scene,
 * width and offset lists run in parallel, one entry per scene. The active scene and the hovered
 * bar change no geometry and only ask for a repaint. A left press leaves as a signal with the
 * scene's id; the strip does not make that scene active itself.
 */
#include "analysis/ui/timeline_strip.h"

#include "editor/scene_colors.h"
#include "kit/ui/theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace lumora {

namespace {

// Applied to both sides of the painted bar only: a bar 100 wide is drawn 102 wide, while barRect()
// and hit testing stay at 100.
constexpr double HOVER_GROWTH = 1.02;
constexpr int DOT_ROW_GAP = 4; // between the bar and its dots
constexpr double BAR_RADIUS = 4;

} // namespace

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineStrip"));
    // Without tracking, move events come only while a button is held, and no bar would react to
    // plain hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Colours are read from the theme at each paint, so a repaint is enough; qOverload picks the
    // update() without arguments.
    connect(&Theme::instance(), &Theme::themeChanged, this, qOverload<>(&QWidget::update));
    relayout();
}

void TimelineStrip::setScenes(const QList<TimelineScene>& scenes)
{
    m_scenes = scenes;
    // The old index could point at another scene or past the end of the new list; the next mouse
    // move finds the bar again.
    m_hovered = -1;
    relayout();
}

void TimelineStrip::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    relayout();
}

void TimelineStrip::setShowCharacters(bool show)
{
    if (show == m_showCharacters)
        return;
    m_showCharacters = show;
    relayout();
}

void TimelineStrip::setActiveSceneId(const std::optional<QString>& id)
{
    if (id == m_activeId)
        return;
    m_activeId = id;
    update();
}

void TimelineStrip::relayout()
{
    // The order matters: offsets come from the widths, and the minimum width below from both the
    // widths and the padding.
    m_widths = timelineBarWidths(m_scenes, m_zoom);
    m_offsets = timelineBarOffsets(m_widths);
    setFixedHeight(stripHeight());
    // Rounded up so a fractional row is not cut: a row of 300.2 takes 301 plus the padding on both
    // sides.
    setMinimumWidth(int(std::ceil(timelineRowWidth(m_widths))) + 2 * timeline::CONTENT_PADDING);
    updateGeometry();
    update();
}

int TimelineStrip::stripHeight() const
{
    return m_showCharacters ? timeline::STRIP_HEIGHT_WITH_DOTS : timeline::STRIP_HEIGHT_WITHOUT_DOTS;
}

QSize TimelineStrip::sizeHint() const
{
    return QSize(minimumWidth(), stripHeight());
}

QRectF TimelineStrip::barRect(qsizetype index) const
{
    // Offsets count from the row's start, so the left padding is added here. The index is not
    // checked and must be that of a scene.
    return QRectF(timeline::CONTENT_PADDING + m_offsets[index], timeline::INNER_MARGIN, m_widths[index], timeline::BAR_HEIGHT);
}

QRectF TimelineStrip::dotRect(qsizetype index, int dot) const
{
    const QRectF bar = barRect(index);
    // Half the height the dot leaves free in its row goes above it, which centres it vertically.
    const double top = bar.bottom() + DOT_ROW_GAP + (timeline::DOT_ROW_HEIGHT - timeline::DOT_SIZE) / 2.0;
    return QRectF(bar.left() + dot * (timeline::DOT_SIZE + timeline::DOT_GAP), top, timeline::DOT_SIZE, timeline::DOT_SIZE);
}

std::optional<double> TimelineStrip::activeCentre() const
{
    if (!m_activeId)
        return std::nullopt;
    // An id that matches no scene gives no centre, so the marker vanishes but the id stays, and
    // the marker returns once such a scene is set.
    for (qsizetype i = 0; i < m_scenes.size(); ++i)
        if (m_scenes[i].id == *m_activeId)
            return timelineBarCentre(m_widths, i);
    return std::nullopt;
}

std::optional<double> TimelineStrip::markerX() const
{
    const std::optional<double> c = activeCentre();
    return c ? std::optional<double>(*c + timeline::CONTENT_PADDING) : std::nullopt;
}

qsizetype TimelineStrip::sceneAt(const QPointF& pos) const
{
    for (qsizetype i = 0; i < m_scenes.size(); ++i)
        if (barRect(i).contains(pos))
            return i;
    return -1;
}

QString TimelineStrip::hoverTextAt(const QPointF& pos) const
{
    for (qsizetype i = 0; i < m_scenes.size(); ++i) {
        const TimelineScene& scene = m_scenes[i];
        // A bar under the point settles the answer, even with an empty text when it offers no box.
        if (barRect(i).contains(pos))
            return timelineOffersHoverBox(scene.title, m_widths[i]) ? timelineHoverLines(scene).join(QLatin1Char('\n'))
                                                                     : QString();
        if (!m_showCharacters)
            continue;
        // The same count as in paintDots(), so only drawn dots answer; characters folded into "+n"
        // have no hover text.
        const TimelineDots dots = timelineDots(scene.characters.size(), m_widths[i]);
        for (int d = 0; d < dots.shown; ++d)
            if (dotRect(i, d).contains(pos))
                return scene.characters[d].name;
    }
    return {};
}

void TimelineStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_scenes.size(); ++i) {
        paintBar(p, i);
        if (m_showCharacters)
            paintDots(p, i);
    }
    // Painted after the loop so that no bar or dot covers the marker.
    if (const std::optional<double> x = markerX()) {
        const ThemeTokens& t = Theme::instance().tokens();
        p.fillRect(QRectF(*x - timeline::MARKER_WIDTH / 2.0, timeline::INNER_MARGIN / 2.0, timeline::MARKER_WIDTH,
                          height() - timeline::INNER_MARGIN),
                   t.accent);
    }
}

void TimelineStrip::paintBar(QPainter& p, qsizetype index) const
{
    const ThemeTokens& t = Theme::instance().tokens();
    const TimelineScene& scene = m_scenes[index];
    const double w = m_widths[index];
    QRectF bar = barRect(index);
    if (index == m_hovered) {
        const QPointF centre = bar.center();
        // setSize() keeps the top left corner, so the bar is moved back onto its centre. The width
        // w stays ungrown, so hovering never changes whether the number or title shows.
        bar.setSize(bar.size() * HOVER_GROWTH);
        bar.moveCenter(centre);
    }
    const bool active = m_activeId && scene.id == *m_activeId;
    p.setPen(active ? QPen(t.accent, 2) : QPen(t.border, 1));
    p.setBrush(index == m_hovered ? t.hover : t.panelAlt);
    // A pen paints half its width to each side of the path; the half-pixel inset keeps a 1-pixel
    // border inside the bar.
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), BAR_RADIUS, BAR_RADIUS);
    const QRectF textArea = bar.adjusted(8, 0, -6, 0);
    double x = textArea.left();
    if (timelineShowsNumber(w)) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(t.text);
        const QString number = QString::number(scene.number);
        p.drawText(QRectF(x, textArea.top(), textArea.right() - x, textArea.height()), Qt::AlignVCenter | Qt::AlignLeft, number);
        x += QFontMetricsF(bold).horizontalAdvance(number) + 6;
    }
    if (const std::optional<QString> title = timelineBarTitle(scene.title, w)) {
        p.setFont(font());
        p.setPen(t.mutedText);
        // In a narrow bar the number can push x past the right edge; the width then stops at zero
        // instead of going negative.
        p.drawText(QRectF(x, textArea.top(), std::max(0.0, textArea.right() - x), textArea.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, *title);
    }
}

void TimelineStrip::paintDots(QPainter& p, qsizetype index) const
{
    const TimelineScene& scene = m_scenes[index];
    const TimelineDots dots = timelineDots(scene.characters.size(), m_widths[index]);
    QFont letterFont = font();
    letterFont.setBold(true);
    letterFont.setPixelSize(9);
    for (int d = 0; d < dots.shown; ++d) {
        const SceneCharacter& c = scene.characters[d];
        const QRectF r = dotRect(index, d);
        p.setPen(Qt::NoPen);
        p.setBrush(SceneColors::chartColor(timelineDotColor(c.name, c.color)));
        p.drawEllipse(r);
        p.setFont(letterFont);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, timelineDotLetter(c.name));
    }
    if (dots.more > 0) {
        // With no dot shown there is nothing to follow, so dot 0's place is moved 18 left; with
        // the 2 added below, the text starts at the bar's left plus DOT_SIZE minus 16.
        const QRectF last = dots.shown > 0 ? dotRect(index, dots.shown - 1) : dotRect(index, 0).translated(-18, 0);
        QFont small = font();
        small.setPixelSize(10);
        p.setFont(small);
        p.setPen(Theme::instance().tokens().mutedText);
        p.drawText(QRectF(last.right() + 2, last.top(), 40, last.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QLatin1Char('+') + QString::number(dots.more));
    }
}

bool TimelineStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = hoverTextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event)
{
    const qsizetype over = sceneAt(event->position());
    // Repaints only when the pointer enters or leaves a bar, not on every move.
    if (over != m_hovered) {
        m_hovered = over;
        setCursor(over >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TimelineStrip::mousePressEvent(QMouseEvent* event)
{
    const qsizetype at = event->button() == Qt::LeftButton ? sceneAt(event->position()) : -1;
    if (at >= 0)
        Q_EMIT sceneClicked(m_scenes[at].id);
    QWidget::mousePressEvent(event);
}

void TimelineStrip::leaveEvent(QEvent* event)
{
    // No move events arrive once the pointer is outside, so the last bar would stay grown without
    // this.
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

} // namespace lumora
