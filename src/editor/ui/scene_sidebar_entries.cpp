/*
 * Builds the entries of a scene list as real widgets. A SceneSidebarEntry is a frame assembled in
 * its constructor from a scene or an outline: the number strip on the left, then the texts and
 * badges, and for scenes a drag handle. ClampedLabel and BadgeStrip derive their heights from the
 * width the layout gives them. User actions on the strip, the popover, the button and the context
 * menu end in signals that carry the entry's id; nothing here writes to the script, and a colour
 * choice does not touch the entry's own colour. The active, hovered and dragged states affect only
 * how the entry is painted and whether its hover controls show.
 */
#include "editor/ui/scene_sidebar_entries.h"

#include "editor/scene_colors.h"
#include "editor/scene_navigation.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTextLayout>
#include <QWidgetAction>

namespace lumora {

namespace {

QString tr_(const QString& key)
{
    return i18n::text(QStringLiteral("sceneSidebar"), key);
}

bool isDark()
{
    return Theme::instance().resolved() == ResolvedTheme::Dark;
}

constexpr int kBadgeHeight = 16;
constexpr int kBadgeGap = 4;
constexpr int kSwatch = 20;

QFont smallFont(const QFont& base, qreal scale = 0.85)
{
    QFont f = base;
    f.setPointSizeF(f.pointSizeF() * scale);
    return f;
}

// Text wrapped to the width and cut to a number of lines, the last one ending in an ellipsis when more
// would follow. A plain word-wrapped label with a maximum height would clip mid-line or spill over its
// neighbours.
class ClampedLabel : public QLabel {
public:
    // `lines` must be at least 1: the cut happens when lines - 1 lines are done, so 0 would never
    // match and the text would stay whole.
    ClampedLabel(const QString& text, int lines, const QFont& font, QWidget* parent)
        : QLabel(parent), m_full(text), m_lines(lines)
    {
        setFont(font);
        // Keeps markup characters in script text literal instead of letting the label take them
        // for rich text.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The width is ignored so a long text cannot widen the sidebar; the height is the one
        // relayout() fixes.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setSizePolicy(policy);
        setToolTip(text.size() > 60 ? text : QString());
        // A provisional layout for 200 pixels, so the label has a sensible height before its first
        // resize.
        relayout(200);
    }
    const QString& fullText() const { return m_full; }

protected:
    // A new width can change the number of lines and with it the fixed height, which may bring
    // another resize. That one finds the same width, text and height, so relayout() changes
    // nothing and the cycle ends.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        relayout(width());
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // The line breaks and the height were worked out with the old font.
        if (event->type() == QEvent::FontChange)
            relayout(width() > 0 ? width() : 200);
    }

private:
    // Breaks the full text anew each time and hands the label the finished lines joined by
    // newlines. Working from m_full and not from text() lets a label that was cut show more again
    // when it grows wider.
    void relayout(int width)
    {
        const QFontMetrics fm(font());
        QStringList out;
        QTextLayout layout(m_full, font());
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(width, 20));
            // The last allowed line receives the whole rest of the text, so elidedText() can tell
            // that something is left over. With two lines and a text that needs three, the first
            // is taken as wrapped and the second holds the rest, ending in an ellipsis.
            if (out.size() == m_lines - 1) {
                out << fm.elidedText(m_full.mid(line.textStart()).simplified(), Qt::ElideRight, std::max(width, 20));
                break;
            }
            out << m_full.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString shown = out.join(QLatin1Char('\n'));
        // Setting text or height asks the parent layout for another pass, so both are set only
        // when they differ.
        if (shown != text())
            setText(shown);
        // An empty text still takes the height of one line.
        const int height = fm.lineSpacing() * std::max<qsizetype>(1, out.size());
        if (height != minimumHeight())
            setFixedHeight(height);
    }

    QString m_full;
    int m_lines;
};

QLabel* clampedLabel(const QString& text, int lines, QWidget* parent, const QFont& font)
{
    return new ClampedLabel(text, lines, font, parent);
}


// One swatch of the popover: a filled disc, or a dashed empty circle for "No color".
class Swatch : public QToolButton {
public:
    // An empty `color` stands for the choice of no colour; `current` draws the ring around the
    // swatch.
    Swatch(const std::optional<QString>& color, bool current, QWidget* parent)
        : QToolButton(parent), m_color(color), m_current(current)
    {
        setFixedSize(kSwatch + 6, kSwatch + 6);
        setCursor(Qt::PointingHandCursor);
        // paintEvent() depends on underMouse(), so the button has to be repainted when the pointer
        // enters or leaves.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens& t = Theme::instance().tokens();
        // In the 26-pixel button the disc is 19 across and the ring of the current choice 24,
        // which leaves a gap between them.
        const QRectF disc = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        if (m_current) {
            p.setPen(QPen(t.text, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        if (m_color) {
            p.setPen(Qt::NoPen);
            p.setBrush(SceneColors::swatch(*m_color, underMouse()));
            p.drawEllipse(disc);
        } else {
            QPen dashed(underMouse() ? t.text : t.mutedText, 1.2, Qt::DashLine);
            p.setPen(dashed);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc);
        }
    }

private:
    std::optional<QString> m_color;
    bool m_current;
};

} // namespace

// ---- BadgeStrip ----

BadgeStrip::BadgeStrip(QWidget* parent) : QWidget(parent), m_font(smallFont(QApplication::font(), 0.78))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Without badges the strip hides itself, so a box layout gives it neither height nor spacing. It
// needs a parent widget: showing it without one would open a window of its own.
void BadgeStrip::setBadges(const QList<Badge>& badges)
{
    m_badges = badges;
    setVisible(!badges.isEmpty());
    updateGeometry();
    update();
}

// Serves both measuring, with null rects, and painting, so the two wrap alike. At a width of 120,
// badges of 62 and 52 share a row (66 + 52 = 118); a third of 42 would start at 122 and goes to y
// = 20, for a height of 36.
int BadgeStrip::layoutFor(int width, QList<QRect>* rects) const
{
    const QFontMetrics fm(m_font);
    int x = 0, y = 0;
    for (const Badge& b : m_badges) {
        // Room for the text, 5 pixels of inset on either side and 2 spare, but no wider than the
        // strip; a capped badge has its text elided in paintEvent().
        const int w = std::min(fm.horizontalAdvance(b.text) + 12, std::max(width, 20));
        if (x > 0 && x + w > width) {
            x = 0;
            y += kBadgeHeight + kBadgeGap;
        }
        if (rects)
            rects->append(QRect(x, y, w, kBadgeHeight));
        x += w + kBadgeGap;
    }
    return m_badges.isEmpty() ? 0 : y + kBadgeHeight;
}

int BadgeStrip::heightForWidth(int width) const
{
    return layoutFor(width, nullptr);
}

QSize BadgeStrip::sizeHint() const
{
    // The width is only a nominal wish. The height goes with the current width, or with 200 while
    // there is none.
    return {120, heightForWidth(width() > 0 ? width() : 200)};
}

void BadgeStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(m_font);
    QList<QRect> rects;
    layoutFor(width(), &rects);
    const QFontMetrics fm(m_font);
    for (int i = 0; i < m_badges.size(); ++i) {
        const Badge& b = m_badges[i];
        // Moving the outline in by half a pixel puts the 1-pixel antialiased line on whole pixels;
        // on the edge itself it would blur over two.
        const QRectF r = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(b.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 4, 4);
        p.setPen(b.textColor);
        p.drawText(rects[i].adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(b.text, Qt::ElideRight, rects[i].width() - 10));
    }
}

// ---- ColorPopover ----

ColorPopover::ColorPopover(const QString& title, const QString& noColorText, const std::optional<QString>& current,
                           QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    // The popover deletes itself when it closes, by a choice or by a click outside, so no pointer
    // to it may be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("card", true);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);
    auto* heading = new QLabel(title, this);
    heading->setProperty("heading", true);
    column->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    column->addLayout(grid);

    // The empty choice comes first and so takes the top left cell, ahead of the named colours.
    QList<std::optional<QString>> choices{std::nullopt};
    for (const QString& name : SceneColors::names())
        choices.append(name);
    constexpr int columns = 6;
    for (int i = 0; i < choices.size(); ++i) {
        const std::optional<QString> choice = choices[i];
        // Two empty optionals compare equal, so without a current colour the first swatch gets the
        // ring. A current colour that is not among the names marks none.
        auto* swatch = new Swatch(choice, choice == current, this);
        swatch->setToolTip(choice ? *choice : noColorText);
        swatch->setObjectName(choice ? QStringLiteral("swatch-") + *choice : QStringLiteral("swatch-none"));
        // The choice is captured by value, as the loop variable is gone by the time of the click.
        // It is announced before close(), which starts the deletion.
        connect(swatch, &QToolButton::clicked, this, [this, choice] {
            Q_EMIT chosen(choice);
            close();
        });
        // Fills row by row: with six columns, index 7 lands in row 1, column 1.
        grid->addWidget(swatch, i / columns, i % columns);
    }
}

// ---- NumberStrip ----

NumberStrip::NumberStrip(const QString& number, const std::optional<QString>& color, QWidget* parent)
    : QWidget(parent), m_number(number), m_color(color)
{
    setFixedWidth(20);
    setCursor(Qt::PointingHandCursor);
    setFont(smallFont(font(), 0.78));
}

void NumberStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ThemeTokens& t = Theme::instance().tokens();
    // Drawn before the test for an empty number, because outline entries have no number but can
    // have a colour.
    if (m_color)
        p.fillRect(QRect(0, 0, 2, height()), SceneColors::bar(*m_color));
    if (m_number.isEmpty())
        return;
    // Reads bottom to top, starting near the top of the entry.
    p.setPen(t.mutedText);
    // The origin moves to the middle of the strip and the turn makes x run upwards, so -10 is 10
    // pixels below the top. A number 14 wide begins at -24 and reads up to there; the ascent term
    // centres it across the strip.
    p.translate(width() / 2.0 + 1, 0);
    p.rotate(-90);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(m_number);
    p.drawText(QPointF(-10 - textWidth, fm.ascent() / 2.0 - 1), m_number);
}

// Reacts to the press, not the release. Accepting the left button keeps the press from reaching
// the entry; other buttons take the default way.
void NumberStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- SceneSidebarEntry ----

SceneSidebarEntry::SceneSidebarEntry(const SceneEntity& scene, const QList<Note>& notes, bool aiBusy, QWidget* parent)
    : QFrame(parent), m_id(scene.id), m_isScene(true), m_aiBusy(aiBusy), m_color(scene.color)
{
    setObjectName(QStringLiteral("sceneEntry"));
    setMinimumHeight(48);
    setAttribute(Qt::WA_Hover);
    const ThemeTokens& t = Theme::instance().tokens();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_strip = new NumberStrip(QString::number(scene.number), scene.color, this);
    m_strip->setToolTip(tr_(QStringLiteral("sceneItem.clickToSetColor")));
    connect(m_strip, &NumberStrip::clicked, this, &SceneSidebarEntry::openColorPopover);
    row->addWidget(m_strip);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 2, 6);
    body->setSpacing(3);
    // The stretch gives the body all the width that the fixed strip and handle leave.
    row->addLayout(body, 1);

    const HeadingParts parts = splitHeading(scene.title);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    QFont bold = smallFont(font(), 0.92);
    bold.setWeight(QFont::DemiBold);
    auto* location = clampedLabel(parts.location.toUpper(), 2, this, bold);
    location->setObjectName(QStringLiteral("location"));
    top->addWidget(location, 1);
    m_regenerate = new QToolButton(this);
    m_regenerate->setObjectName(QStringLiteral("regenerate"));
    m_regenerate->setIcon(icons::icon(QStringLiteral("auto_awesome"), t.mutedText));
    m_regenerate->setIconSize({14, 14});
    m_regenerate->setFixedSize(20, 20);
    m_regenerate->setEnabled(!aiBusy);
    m_regenerate->setToolTip(aiBusy ? tr_(QStringLiteral("sceneItem.aiBusy"))
                                    : tr_(QStringLiteral("sceneItem.regenerateWithAI")));
    // Kept in the layout while hidden so the title does not reflow under the pointer.
    QSizePolicy keep = m_regenerate->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_regenerate->setSizePolicy(keep);
    m_regenerate->hide();
    connect(m_regenerate, &QToolButton::clicked, this, [this] { Q_EMIT regenerateRequested(m_id); });
    top->addWidget(m_regenerate, 0, Qt::AlignTop);
    body->addLayout(top);

    QList<BadgeStrip::Badge> partBadges;
    const SceneColors::Badge neutral = SceneColors::badge(QString(), isDark());
    for (const QString& part : {parts.type, parts.time, parts.metadata}) {
        if (!part.isEmpty())
            partBadges.append({part, neutral.border, neutral.text});
    }
    auto* partStrip = new BadgeStrip(this);
    partStrip->setObjectName(QStringLiteral("headingParts"));
    // The strip is created even when all parts are empty; setBadges() then hides it.
    partStrip->setBadges(partBadges);
    body->addWidget(partStrip);

    // A label has no such hiding of its own, so it is created only when there is an excerpt to
    // show.
    if (scene.excerpt && !scene.excerpt->isEmpty()) {
        auto* excerpt = clampedLabel(*scene.excerpt, 2, this, smallFont(font()));
        excerpt->setObjectName(QStringLiteral("excerpt"));
        excerpt->setProperty("muted", true);
        body->addWidget(excerpt);
    }

    QList<BadgeStrip::Badge> people;
    for (const SceneCharacter& c : scene.characters) {
        const SceneColors::Badge b = SceneColors::badge(c.color, isDark());
        people.append({c.name, b.border, b.text});
    }
    auto* characters = new BadgeStrip(this);
    characters->setObjectName(QStringLiteral("characters"));
    characters->setBadges(people);
    body->addWidget(characters);

    for (const Note& note : notes) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        auto* bubble = new QLabel(this);
        // Rendered for the pixel ratio the entry has while being built.
        bubble->setPixmap(icons::pixmap(QStringLiteral("mode_comment"), 12, SceneColors::text(note.color),
                                        devicePixelRatioF()));
        bubble->setFixedWidth(14);
        line->addWidget(bubble, 0, Qt::AlignTop);
        auto* text = clampedLabel(note.text, 2, this, smallFont(font()));
        text->setObjectName(QStringLiteral("note"));
        line->addWidget(text, 1);
        body->addLayout(line);
    }

    m_handle = new QLabel(this);
    m_handle->setPixmap(icons::pixmap(QStringLiteral("drag_indicator"), 16, t.mutedText, devicePixelRatioF()));
    m_handle->setFixedWidth(24);
    m_handle->setAlignment(Qt::AlignCenter);
    m_handle->setCursor(Qt::OpenHandCursor);
    QSizePolicy keepHandle = m_handle->sizePolicy();
    // As with the button, the handle's 24 pixels stay reserved while it is hidden, so the body
    // keeps its width and its texts do not wrap anew on hover.
    keepHandle.setRetainSizeWhenHidden(true);
    m_handle->setSizePolicy(keepHandle);
    m_handle->hide();
    row->addWidget(m_handle);
}

// An outline entry gets no regenerate button and no handle, which is why setHovered() tests both
// pointers.
SceneSidebarEntry::SceneSidebarEntry(const OutlineEntity& outline, QWidget* parent)
    : QFrame(parent), m_id(outline.id), m_isScene(false), m_color(outline.color)
{
    setObjectName(QStringLiteral("outlineEntry"));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_strip = new NumberStrip(QString(), outline.color, this);
    m_strip->setToolTip(tr_(QStringLiteral("outline.clickToSetColor")));
    connect(m_strip, &NumberStrip::clicked, this, &SceneSidebarEntry::openColorPopover);
    row->addWidget(m_strip);

    // Levels outside 1 to 3 are clamped: 0 shows one "#" and 7 shows three.
    auto* hashes = new QLabel(QString(qBound(1, outline.level, 3), QLatin1Char('#')), this);
    hashes->setProperty("muted", true);
    hashes->setContentsMargins(6, 0, 4, 0);
    row->addWidget(hashes);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("outlineTitle"));
    title->setTextFormat(Qt::PlainText);
    // Lets the title shrink below its text width instead of widening the sidebar; the tooltip
    // holds it in full.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setText(QFontMetrics(f).elidedText(outline.title, Qt::ElideRight, 4000));
    title->setToolTip(outline.title);
    row->addWidget(title, 1);
    setMinimumHeight(30);
}

void SceneSidebarEntry::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

// setGraphicsEffect() takes ownership and deletes the effect set before, so repeated calls leave
// no effects behind, and null brings back full opacity.
void SceneSidebarEntry::setDragged(bool dragged)
{
    m_dragged = dragged;
    if (dragged) {
        auto* half = new QGraphicsOpacityEffect(this);
        half->setOpacity(0.5);
        setGraphicsEffect(half);
    } else {
        setGraphicsEffect(nullptr);
    }
}

// Returns at once with the popover open; the choice arrives later through the connected signal and
// is passed on with the entry's id.
void SceneSidebarEntry::openColorPopover()
{
    const QString title = m_isScene ? tr_(QStringLiteral("sceneItem.sceneColor")) : tr_(QStringLiteral("outline.outlineColor"));
    const QString none = m_isScene ? tr_(QStringLiteral("sceneItem.noColor")) : tr_(QStringLiteral("outline.noColor"));
    auto* popover = new ColorPopover(title, none, m_color, this);
    connect(popover, &ColorPopover::chosen, this, [this](const std::optional<QString>& c) { Q_EMIT colorChosen(m_id, c); });
    // Gives the popover its final size before it is shown, with its top left corner at the strip's
    // top right.
    popover->adjustSize();
    popover->move(m_strip->mapToGlobal(QPoint(m_strip->width(), 0)));
    popover->show();
}

void SceneSidebarEntry::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const ThemeTokens& t = Theme::instance().tokens();
    // The first match wins: an active entry keeps its highlight under the pointer, and an outline
    // has its own background and no hover colour.
    if (m_active)
        p.fillRect(rect(), t.selection);
    else if (!m_isScene)
        p.fillRect(rect(), t.panelAlt);
    else if (m_hovered)
        p.fillRect(rect(), t.hover);
    QFrame::paintEvent(event);
}

// Both controls keep their place in the layout while hidden, so switching them moves nothing else;
// the repaint is for the background.
void SceneSidebarEntry::setHovered(bool hovered)
{
    m_hovered = hovered;
    if (m_regenerate)
        m_regenerate->setVisible(hovered);
    if (m_handle)
        m_handle->setVisible(hovered);
    update();
}

void SceneSidebarEntry::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QFrame::enterEvent(event);
}

void SceneSidebarEntry::leaveEvent(QEvent* event)
{
    setHovered(false);
    QFrame::leaveEvent(event);
}

void SceneSidebarEntry::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Outline entries announce nothing on a double-click, but the event is accepted for them too
    // and does not travel on to the parent.
    if (m_isScene && event->button() == Qt::LeftButton)
        Q_EMIT activated(m_id);
    event->accept();
}

void SceneSidebarEntry::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_isScene) {
        // Ignoring the event passes it to the parent widget, as outlines have no menu here.
        event->ignore();
        return;
    }
    // The menu can live on the stack because exec() returns only after it has closed; the
    // connected actions fire within that call.
    QMenu menu(this);
    menu.addSection(tr_(QStringLiteral("sceneItem.sceneColor")));
    auto* none = menu.addAction(tr_(QStringLiteral("sceneItem.noColor")));
    none->setCheckable(true);
    none->setChecked(!m_color);
    connect(none, &QAction::triggered, this, [this] { Q_EMIT colorChosen(m_id, std::nullopt); });
    for (const QString& name : SceneColors::names()) {
        auto* action = menu.addAction(name);
        QPixmap dot(12, 12);
        // A new pixmap has undefined contents, and the disc leaves the corners uncovered.
        dot.fill(Qt::transparent);
        QPainter dp(&dot);
        dp.setRenderHint(QPainter::Antialiasing);
        dp.setPen(Qt::NoPen);
        dp.setBrush(SceneColors::swatch(name));
        dp.drawEllipse(QRectF(1, 1, 10, 10));
        // Painting must end before the pixmap is copied into the icon.
        dp.end();
        action->setIcon(QIcon(dot));
        action->setCheckable(true);
        // An empty colour equals no name, so then only the entry for no colour is checked.
        action->setChecked(m_color == name);
        connect(action, &QAction::triggered, this, [this, name] { Q_EMIT colorChosen(m_id, name); });
    }
    menu.addSeparator();
    auto* regenerate = menu.addAction(tr_(QStringLiteral("sceneItem.regenerateWithAI")));
    // Follows the same busy state as the regenerate button, so neither way starts a request during
    // another.
    regenerate->setEnabled(!m_aiBusy);
    connect(regenerate, &QAction::triggered, this, [this] { Q_EMIT regenerateRequested(m_id); });
    menu.exec(event->globalPos());
}

} // namespace lumora
