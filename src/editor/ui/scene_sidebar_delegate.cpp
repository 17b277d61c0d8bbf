/*
 * Turns the rows of a SceneListModel into heights, pixels and pointer targets for an item view,
 * without a widget per row. sceneGeometry() places the parts of a scene row; measure(),
 * paintScene() and partAt() each call it afresh, so what is measured, drawn and hit agrees as long
 * as they are given the same row width. Outline rows have a simpler layout of their own. Heights
 * reach the view through sizeHint(), which caches what measure() returns. The fonts come from
 * setBaseFont() and not from the style option, and setting them empties that cache.
 */
#include "editor/ui/scene_sidebar_delegate.h"

#include "editor/scene_colors.h"
#include "editor/scene_list_model.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace lumora {

namespace {

QString tr_(const QString& key)
{
    return i18n::text(QStringLiteral("sceneSidebar"), key);
}

// Read on each call and not kept. Colours take no part in the cached heights, so a theme change
// needs a repaint but no new measuring.
bool isDark()
{
    return Theme::instance().resolved() == ResolvedTheme::Dark;
}

// Scales the point size, so the base has to be sized in points: pointSizeF() is -1 for a font set
// in pixels. A 10-point base at 0.85 gives 8.5 points.
QFont scaled(const QFont& base, qreal scale)
{
    QFont f = base;
    f.setPointSizeF(f.pointSizeF() * scale);
    return f;
}

// Sizes in pixels. From left to right a scene row is the strip (20), a margin (6), the body, a
// right margin (2) and the handle (24), so a 300-pixel row leaves 248 for the body.
constexpr int kStrip = 20;
constexpr int kHandle = 24;
constexpr int kButton = 20;
constexpr int kMargin = 6;
constexpr int kRightMargin = 2;
constexpr int kSpacing = 3;
constexpr int kBadgeHeight = 16;
constexpr int kBadgeGap = 4;
constexpr int kBubble = 14;
constexpr int kSceneMinHeight = 48;
constexpr int kOutlineMinHeight = 30;
// The separator under a row. measure() adds it to the height and paint() takes it off before
// filling the background, so the two have to change together.
constexpr int kLine = 1;

// How many lines a text wrapped to the width takes, at most two. Measured from its advance alone: wider
// than the width means a second line, and with two at most that settles it. Measuring this way keeps a
// new list of thousands of rows cheap to lay out.
int lineCount(const QString& text, const QFontMetrics& fm, int width)
{
    // An empty text takes no line; the location and the comments raise this to one.
    if (text.isEmpty())
        return 0;
    // At a width of 100, an advance of 100 is one line, 101 is two and 500 is also two, since
    // drawing elides the rest.
    return fm.horizontalAdvance(text) <= width ? 1 : 2;
}

// The text wrapped to the width in `lines` lines, the last one elided when more would follow.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines)
{
    const QFontMetrics fm(font);
    width = std::max(width, 20);
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Zero lines gives an empty list, and a short text gives fewer lines than asked for.
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text and not just what the layout put on
        // it; only then does elidedText() see the excess and add the ellipsis. simplified() turns
        // line breaks in that rest into spaces.
        if (out.size() == lines - 1) {
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

// The layout reads only the text, so code that just measures leaves the colours empty.
struct Badge {
    QString text;
    QColor border;
    QColor textColor;
};

// Badges in rows that wrap to the width; returns the height used.
int layBadges(const QList<Badge>& badges, const QFontMetrics& fm, int width, QList<QRect>* rects)
{
    int x = 0, y = 0;
    for (const Badge& b : badges) {
        // The 12 extra pixels cover the 5-pixel inset on either side in paintBadges() and leave 2
        // spare. The cap makes an overlong name fill one row and be elided instead of running past
        // the edge.
        const int w = std::min(fm.horizontalAdvance(b.text) + 12, std::max(width, 20));
        // The first badge of a row stays even when it is too wide, so no empty row arises. With a
        // width of 100 and three badges of 52, the second would end at 56 + 52 = 108 and wraps,
        // and so does the third: y ends at 40 and the height is 56.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kBadgeHeight + kBadgeGap;
        }
        if (rects)
            rects->append(QRect(x, y, w, kBadgeHeight));
        x += w + kBadgeGap;
    }
    return badges.isEmpty() ? 0 : y + kBadgeHeight;
}

// Lays the badges out again, so the area must be as wide as when its height was measured;
// otherwise they wrap differently and can run into what lies below.
void paintBadges(QPainter* p, const QList<Badge>& badges, const QFont& font, const QRect& area)
{
    const QFontMetrics fm(font);
    QList<QRect> rects;
    layBadges(badges, fm, area.width(), &rects);
    p->setFont(font);
    for (int i = 0; i < badges.size(); ++i) {
        const QRect r = rects[i].translated(area.topLeft());
        p->setPen(QPen(badges[i].border, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p->setPen(badges[i].textColor);
        p->drawText(r.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    fm.elidedText(badges[i].text, Qt::ElideRight, r.width() - 10));
    }
}

// sceneGeometry() measures this same list, which keeps the reserved area in step with what is
// drawn. Empty parts are left out and take no space.
QList<Badge> partBadges(const HeadingParts& parts)
{
    QList<Badge> badges;
    const SceneColors::Badge neutral = SceneColors::badge(QString(), isDark());
    for (const QString& part : {parts.type, parts.time, parts.metadata}) {
        if (!part.isEmpty())
            badges.append({part, neutral.border, neutral.text});
    }
    return badges;
}

// Has to yield the same texts in the same order as the colourless list in sceneGeometry(), or the
// badges would not fit the area reserved there.
QList<Badge> characterBadges(const SceneEntity& scene)
{
    QList<Badge> badges;
    const bool dark = isDark();
    for (const SceneCharacter& c : scene.characters) {
        const SceneColors::Badge b = SceneColors::badge(c.color, dark);
        badges.append({c.name, b.border, b.text});
    }
    return badges;
}

// Where everything of a scene row goes, from the row's top left, for a row `width` wide.
struct SceneGeometry {
    // A rectangle left null means the scene has no such part, which paintScene() tests for the
    // badge areas. The three lists hold one element per comment, at the comment's index in
    // row.notes.
    QRect location;
    int locationLines = 0;
    QRect regenerate;
    QRect parts;
    QRect excerpt;
    int excerptLines = 0;
    QRect characters;
    QList<QRect> bubbles;
    QList<QRect> notes;
    QList<int> noteLines;
    int height = 0; // without the separator line
};

struct GeometryFonts {
    QFontMetrics location, small, badge;
};

GeometryFonts metricsOf(const QFont& location, const QFont& small, const QFont& badge)
{
    return {QFontMetrics(location), QFontMetrics(small), QFontMetrics(badge)};
}

// Lays the row out from top to bottom with a running y. The row must be a scene, as row.scene is
// dereferenced untested. For a width of 300: left is 26, right 274, body 248, the location gets
// 224 and the button starts at x = 254.
SceneGeometry sceneGeometry(const SceneListRow& row, const HeadingParts& parts, const GeometryFonts& fm, int width)
{
    SceneGeometry g;
    const SceneEntity& scene = *row.scene;
    const int left = kStrip + kMargin;
    const int right = width - kHandle - kRightMargin;
    const int body = std::max(right - left, 20);
    int y = kMargin;

    const int locationWidth = std::max(body - kBadgeGap - kButton, 20);
    g.locationLines = std::max(1, lineCount(parts.location, fm.location, locationWidth));
    const int locationHeight = g.locationLines * fm.location.lineSpacing();
    // The first band is as high as the taller of location and button. One 16-pixel line is centred
    // in the button's 20 and starts 2 lower; two such lines make the band 32, with the button at
    // its top.
    const int top = std::max(locationHeight, kButton);
    g.location = QRect(left, y + (top - locationHeight) / 2, locationWidth, locationHeight);
    g.regenerate = QRect(right - kButton, y, kButton, kButton);
    y += top;

    // Reserves the next band 3 pixels below the last one and moves y past it. The order of the
    // calls is thus the order on screen, and an absent part leaves no gap.
    auto place = [&](int height) {
        y += kSpacing;
        const QRect r(left, y, body, height);
        y += height;
        return r;
    };
    const QList<Badge> heading = partBadges(parts);
    if (!heading.isEmpty())
        g.parts = place(layBadges(heading, fm.badge, body, nullptr));
    if (scene.excerpt && !scene.excerpt->isEmpty()) {
        g.excerptLines = lineCount(*scene.excerpt, fm.small, body);
        g.excerpt = place(g.excerptLines * fm.small.lineSpacing());
    }
    if (!scene.characters.isEmpty()) {
        QList<Badge> names;
        for (const SceneCharacter& c : scene.characters)
            names.append({c.name, {}, {}});
        g.characters = place(layBadges(names, fm.badge, body, nullptr));
    }
    for (const SceneListNote& note : row.notes) {
        const int textWidth = std::max(body - kBubble - kBadgeGap, 20);
        const int lines = std::max(1, lineCount(note.text, fm.small, textWidth));
        const int textHeight = lines * fm.small.lineSpacing();
        // At least as high as the 12-pixel icon, even with a tiny font.
        const QRect line = place(std::max(textHeight, 12));
        g.bubbles.append(QRect(line.left(), line.top(), kBubble, 12));
        g.notes.append(QRect(line.left() + kBubble + kBadgeGap, line.top(), textWidth, textHeight));
        g.noteLines.append(lines);
    }
    // A scene with nothing but a one-line location comes to 6 + 20 + 6 = 32 and is raised to 48.
    g.height = std::max(y + kMargin, kSceneMinHeight);
    return g;
}

// Steps one line spacing per line, the same unit sceneGeometry() reserves by. The pen is the
// caller's, and the painter keeps the font set here.
void drawLines(QPainter* p, const QString& text, const QFont& font, const QRect& rect, int lines)
{
    const QFontMetrics fm(font);
    p->setFont(font);
    int y = rect.top();
    for (const QString& line : wrapped(text, font, rect.width(), lines)) {
        p->drawText(QRect(rect.left(), y, rect.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

} // namespace

SceneSidebarDelegate::SceneSidebarDelegate(const SceneListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    setBaseFont(QApplication::font());
}

// The cached heights belong to the old fonts, and their key holds neither font nor size, so they
// must go here. The view is not told: the caller has to bring about the new layout.
void SceneSidebarDelegate::setBaseFont(const QFont& font)
{
    m_fonts.base = font;
    m_fonts.location = scaled(font, 0.92);
    m_fonts.location.setWeight(QFont::DemiBold);
    m_fonts.small = scaled(font, 0.85);
    // Fixed here, not taken from a style sheet, so measuring and drawing always agree.
    m_fonts.badge = scaled(QApplication::font(), 0.78);
    m_fonts.number = scaled(font, 0.78);
    m_fonts.outlineTitle = font;
    m_fonts.outlineTitle.setWeight(QFont::DemiBold);
    m_heights.clear();
}

// The uncached height, separator included. `index` must be the model row of `row`, because the
// heading parts are looked up by it. An outline row ignores the width: with a font 18 pixels high
// it is 30 + 1 = 31.
int SceneSidebarDelegate::measure(const SceneListRow& row, int index, int width) const
{
    if (!row.scene)
        return std::max(kOutlineMinHeight, QFontMetrics(m_fonts.outlineTitle).height()) + kLine;
    const GeometryFonts fm = metricsOf(m_fonts.location, m_fonts.small, m_fonts.badge);
    return sceneGeometry(row, m_model.headingParts(index), fm, width).height + kLine;
}

QSize SceneSidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = option.rect.width();
    // An option without a width falls back to the viewport of the parent view, or to 200 when the
    // parent is no view.
    if (width <= 0) {
        const auto* view = qobject_cast<const QAbstractItemView*>(parent());
        width = view ? view->viewport()->width() : 200;
    }
    // The cache serves one width at a time, since another width can change how every scene row
    // wraps.
    if (width != m_heightsWidth) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    const int row = index.row();
    const quint64 revision = m_model.textRevision(row);
    auto it = m_heights.constFind(revision);
    // With 100 rows the cache may grow past 456 heights before it is emptied; rows still shown are
    // then measured again when next asked for.
    if (it == m_heights.cend()) {
        // Rows that are gone leave their heights behind; a list replaced often would pile them up.
        if (m_heights.size() > 2 * m_model.rowCount() + 256)
            m_heights.clear();
        it = m_heights.insert(revision, measure(m_model.row(row), row, width));
    }
    return {width, *it};
}

void SceneSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const SceneListRow& entry = m_model.row(row);
    const ThemeTokens& t = Theme::instance().tokens();
    painter->save();
    // Kept so that dragging halves the caller's opacity instead of replacing it, and so that it
    // can be put back for the separator.
    const qreal opacity = painter->opacity();
    if (!m_draggedId.isEmpty() && entry.id() == m_draggedId)
        painter->setOpacity(opacity * 0.5);
    const QRect area = option.rect.adjusted(0, 0, 0, -kLine);
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The first match wins: the active scene keeps its highlight under the pointer, and an outline
    // row shows neither highlight nor hover.
    if (m_model.activeId() && entry.isScene() && *m_model.activeId() == entry.id())
        painter->fillRect(area, t.selection);
    else if (!entry.isScene())
        painter->fillRect(area, t.panelAlt);
    else if (hovered || (option.state & QStyle::State_HasFocus))
        painter->fillRect(area, t.hover);

    // A row without a scene must carry an outline, which is dereferenced untested.
    const std::optional<QString>& color = entry.scene ? entry.scene->color : entry.outline->color;
    if (color)
        painter->fillRect(QRect(area.left(), area.top(), 2, area.height()), SceneColors::bar(*color));
    if (entry.isScene())
        paintScene(painter, option, row);
    else
        paintOutline(painter, option, row);
    // Back to the caller's opacity, so the separator does not fade with a dragged row.
    painter->setOpacity(opacity);
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), kLine), t.border);
    painter->restore();
}

void SceneSidebarDelegate::paintScene(QPainter* p, const QStyleOptionViewItem& option, int row) const
{
    const SceneListRow& entry = m_model.row(row);
    const SceneEntity& scene = *entry.scene;
    const HeadingParts& parts = m_model.headingParts(row);
    const ThemeTokens& t = Theme::instance().tokens();
    const QRect& r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;

    // The number reads bottom to top, starting near the top of the row.
    {
        p->save();
        p->setFont(m_fonts.number);
        p->setPen(t.mutedText);
        // After the turn x runs up the row and y to the right, so negative x lies below the row's
        // top. A number 14 pixels wide starts at x = -24 and ends at -10, that is from 24 up to 10
        // pixels below the top.
        p->translate(r.left() + kStrip / 2.0 + 1, r.top());
        p->rotate(-90);
        const QFontMetrics fm(m_fonts.number);
        const QString number = QString::number(scene.number);
        p->drawText(QPointF(-10 - fm.horizontalAdvance(number), fm.ascent() / 2.0 - 1), number);
        p->restore();
    }

    const GeometryFonts fm = metricsOf(m_fonts.location, m_fonts.small, m_fonts.badge);
    const SceneGeometry g = sceneGeometry(entry, parts, fm, r.width());
    const QPoint at = r.topLeft();
    p->setPen(t.text);
    drawLines(p, parts.location.toUpper(), m_fonts.location, g.location.translated(at), g.locationLines);
    if (!g.parts.isNull())
        paintBadges(p, partBadges(parts), m_fonts.badge, g.parts.translated(at));
    if (g.excerptLines > 0) {
        p->setPen(t.mutedText);
        drawLines(p, *scene.excerpt, m_fonts.small, g.excerpt.translated(at), g.excerptLines);
    }
    if (!g.characters.isNull())
        paintBadges(p, characterBadges(scene), m_fonts.badge, g.characters.translated(at));
    for (int i = 0; i < entry.notes.size(); ++i) {
        const SceneListNote& note = entry.notes[i];
        p->drawPixmap(g.bubbles[i].translated(at).topLeft(),
                      icons::pixmap(QStringLiteral("mode_comment"), 12, SceneColors::text(note.color), dpr));
        // The badges and the excerpt leave their own pen colours behind.
        p->setPen(t.text);
        drawLines(p, note.text, m_fonts.small, g.notes[i].translated(at), g.noteLines[i]);
    }
    // The geometry reserves room for the button and the handle at all times, so showing them moves
    // no text.
    if (!hovered)
        return;
    const QRect button = g.regenerate.translated(at);
    p->save();
    if (m_model.aiBusy())
        p->setOpacity(p->opacity() * 0.4);
    // center() of a 20-pixel button is 9 pixels in; less 7 plus 1 puts the 14-pixel icon at 3,
    // with 3 pixels left on either side.
    p->drawPixmap(button.center() - QPoint(7, 7) + QPoint(1, 1),
                  icons::pixmap(QStringLiteral("auto_awesome"), 14, t.mutedText, dpr));
    p->restore();
    const QRect handle(r.right() + 1 - kHandle, r.top(), kHandle, r.height() - kLine);
    p->drawPixmap(handle.center() - QPoint(8, 8) + QPoint(1, 1),
                  icons::pixmap(QStringLiteral("drag_indicator"), 16, t.mutedText, dpr));
}

void SceneSidebarDelegate::paintOutline(QPainter* p, const QStyleOptionViewItem& option, int row) const
{
    const OutlineEntity& outline = *m_model.row(row).outline;
    const ThemeTokens& t = Theme::instance().tokens();
    // Starts 26 pixels in, level with the texts of scene rows.
    const QRect area = option.rect.adjusted(kStrip + 6, 0, -kRightMargin, -kLine);
    // Levels are clamped to 1 to 3: level 0 gives one "#", level 5 gives three.
    const QString hashes(qBound(1, outline.level, 3), QLatin1Char('#'));
    p->setFont(m_fonts.base);
    p->setPen(t.mutedText);
    const int hashWidth = QFontMetrics(m_fonts.base).horizontalAdvance(hashes);
    p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, hashes);
    const QRect title = area.adjusted(hashWidth + 4, 0, 0, 0);
    p->setFont(m_fonts.outlineTitle);
    p->setPen(t.text);
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_fonts.outlineTitle).elidedText(outline.title, Qt::ElideRight, title.width()));
}

// `rowRect` must be the rectangle the row was painted in, with `pos` in the same coordinates. The
// button and the handle are reported even while they are not drawn.
SceneSidebarDelegate::Part SceneSidebarDelegate::partAt(const QModelIndex& index, const QRect& rowRect,
                                                        const QPoint& pos) const
{
    if (!index.isValid() || !rowRect.contains(pos))
        return Part::None;
    if (stripRect(rowRect).contains(pos))
        return Part::Strip;
    const int row = index.row();
    const SceneListRow& entry = m_model.row(row);
    if (!entry.isScene())
        return Part::Body;
    // right() is the last pixel inside the row. In a row from 0 to 299 the handle covers 276 to
    // 299, the columns paintScene() draws it in.
    if (pos.x() > rowRect.right() - kHandle)
        return Part::Handle;
    const GeometryFonts fm = metricsOf(m_fonts.location, m_fonts.small, m_fonts.badge);
    const SceneGeometry g = sceneGeometry(entry, m_model.headingParts(row), fm, rowRect.width());
    if (g.regenerate.translated(rowRect.topLeft()).contains(pos))
        return Part::Regenerate;
    return Part::Body;
}

QRect SceneSidebarDelegate::stripRect(const QRect& rowRect)
{
    return QRect(rowRect.left(), rowRect.top(), kStrip, rowRect.height() - kLine);
}

bool SceneSidebarDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const SceneListRow& entry = m_model.row(index.row());
    QString tip;
    switch (partAt(index, option.rect, event->pos())) {
    case Part::Strip:
        tip = tr_(entry.isScene() ? QStringLiteral("sceneItem.clickToSetColor") : QStringLiteral("outline.clickToSetColor"));
        break;
    case Part::Regenerate:
        tip = tr_(m_model.aiBusy() ? QStringLiteral("sceneItem.aiBusy") : QStringLiteral("sceneItem.regenerateWithAI"));
        break;
    default:
        // Long texts are cut to two lines; the whole of them on demand.
        if (!entry.isScene())
            tip = entry.outline->title;
        else if (entry.scene->excerpt && entry.scene->excerpt->size() > 60)
            tip = *entry.scene->excerpt;
        break;
    }
    if (tip.isEmpty()) {
        // Takes away a tip still open from another part of the row.
        QToolTip::hideText();
        return true;
    }
    // Passing the row's rectangle makes the tip vanish once the pointer leaves the row.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

// Runs the normal paint() on a pixmap, with the row moved to the origin. If setDraggedId() already
// names this row, paint() halves the opacity as well, giving 0.45 instead of 0.9.
QPixmap SceneSidebarDelegate::picture(const QModelIndex& index, const QRect& rowRect, qreal devicePixelRatio) const
{
    // Allocated in device pixels: a 300 by 49 row at a ratio of 2 needs 600 by 98. With the ratio
    // set on the pixmap, drawing goes on in logical pixels.
    QPixmap pixmap(rowRect.size() * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The copy is drawn 90 % opaque over the panel, as the pointer saw the row.
    p.setOpacity(0.9);
    p.fillRect(QRect(QPoint(), rowRect.size()), Theme::instance().tokens().panel);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(), rowRect.size());
    // The mouse-over state makes paintScene() draw the button and the handle too.
    option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    paint(&p, option, index);
    return pixmap;
}

} // namespace lumora
