/*
 * Supplies the sizes, positions and texts for a row of scene bars. Widths come first, from the
 * scenes and the zoom; the row width, offsets and centres are then derived from that same list, so
 * they agree only when given the same widths. Titles, hover boxes and dots are decided from the
 * width of a single bar. Only the scene list keeps state, a key that tells whether it must be
 * rebuilt.
 */
#include "analysis/timeline_model.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// The constant 1 gives a scene without characters a width too and keeps the total above zero; four
// characters make a weight of 3.
double weightOf(const TimelineScene& scene)
{
    return 1 + 0.5 * double(scene.characters.size());
}

int titleCharacters(double width)
{
    // A width of 180 leaves room for (180 - 40) / 7 = 20 characters. The bar title and the hover
    // box both use this, so they agree on when a title is cut.
    return int(std::floor((width - 40) / 7));
}

} // namespace

QString TimelineSceneList::keyOf(const QList<SceneEntity>& scenes)
{
    QStringList parts;
    parts.reserve(scenes.size());
    for (const SceneEntity& s : scenes)
        parts.append(s.id + QLatin1Char(':') + QString::number(s.number) + QLatin1Char(':') + s.title + QLatin1Char(':')
                     + QString::number(s.characters.size()));
    return parts.join(QLatin1Char('|'));
}

bool TimelineSceneList::update(const QList<SceneEntity>& scenes)
{
    QString key = keyOf(scenes);
    // An empty scene list has an empty key, the same as the initial one; the flag makes the first
    // update report a change even then.
    if (m_built && key == m_key)
        return false;
    m_built = true;
    m_key = std::move(key);
    m_scenes.clear();
    m_scenes.reserve(scenes.size());
    for (const SceneEntity& s : scenes)
        m_scenes.append(TimelineScene{s.id, s.number, s.title, s.characters});
    return true;
}

QList<double> timelineBarWidths(const QList<TimelineScene>& scenes, double zoom)
{
    double total = 0;
    for (const TimelineScene& s : scenes)
        total += weightOf(s);
    // Scenes share this budget by weight: weights 1 and 2 get a third and two thirds. Bars raised
    // to the minimum width are not offset elsewhere, so the row can exceed the budget.
    const double budget = timeline::BASE_BAR_WIDTH * double(scenes.size()) * zoom;
    QList<double> widths;
    widths.reserve(scenes.size());
    for (const TimelineScene& s : scenes)
        widths.append(std::max(timeline::MIN_BAR_WIDTH, weightOf(s) / total * budget));
    return widths;
}

double timelineRowWidth(const QList<double>& widths)
{
    if (widths.isEmpty())
        return 0;
    double sum = 0;
    for (double w : widths)
        sum += w;
    // Gaps lie only between bars, hence one fewer than the bars; the empty row has returned
    // already.
    return sum + timeline::BAR_GAP * double(widths.size() - 1);
}

QList<double> timelineBarOffsets(const QList<double>& widths)
{
    QList<double> offsets;
    offsets.reserve(widths.size());
    double x = 0;
    for (double w : widths) {
        offsets.append(x);
        x += w + timeline::BAR_GAP;
    }
    return offsets;
}

std::optional<double> timelineBarCentre(const QList<double>& widths, qsizetype index)
{
    if (index < 0 || index >= widths.size())
        return std::nullopt;
    return timelineBarOffsets(widths)[index] + widths[index] / 2;
}

bool timelineShowsNumber(double width)
{
    return width >= timeline::NUMBER_MIN_WIDTH;
}

std::optional<QString> timelineBarTitle(const QString& title, double width)
{
    if (width < timeline::TITLE_MIN_WIDTH)
        return std::nullopt;
    const int room = titleCharacters(width);
    if (title.size() <= room)
        return title;
    // The dots come on top of the room, so a cut title is three characters longer than it.
    return title.left(room) + QStringLiteral("...");
}

bool timelineOffersHoverBox(const QString& title, double width)
{
    // True exactly when timelineBarTitle gives no title or a shortened one; keep the two
    // conditions in step.
    return width < timeline::TITLE_MIN_WIDTH || title.size() > titleCharacters(width);
}

QStringList timelineHoverLines(const TimelineScene& scene)
{
    QStringList lines{QStringLiteral("Scene ") + QString::number(scene.number), scene.title};
    if (!scene.characters.isEmpty()) {
        QStringList names;
        for (const SceneCharacter& c : scene.characters)
            names.append(c.name);
        lines.append(QStringLiteral("Characters: ") + names.join(QStringLiteral(", ")));
    }
    return lines;
}

TimelineDots timelineDots(qsizetype characterCount, double width)
{
    const int room = std::max(0, int(std::floor(width / timeline::DOT_SLOT)));
    // With 5 characters and room for 3 dots, 3 are shown and 2 are reported as left over.
    const int shown = int(std::min<qsizetype>(characterCount, room));
    return TimelineDots{shown, int(characterCount) - shown};
}

const QStringList& timelineDotColors()
{
    static const QStringList names = {
        QStringLiteral("red"),    QStringLiteral("blue"), QStringLiteral("green"),  QStringLiteral("yellow"),
        QStringLiteral("purple"), QStringLiteral("pink"), QStringLiteral("indigo"), QStringLiteral("cyan"),
        QStringLiteral("orange"), QStringLiteral("teal"),
    };
    return names;
}

QString timelineDotColor(const QString& name, const QString& color)
{
    const QStringList& colors = timelineDotColors();
    if (colors.contains(color))
        return color;
    // Derives the colour from the name alone, so a name keeps it across runs: "Al" sums to 65 +
    // 108 = 173, and 173 % 10 picks entry 3, yellow. Reordering the list changes these picks.
    quint64 sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    return colors[qsizetype(sum % quint64(colors.size()))];
}

QString timelineDotLetter(const QString& name)
{
    // A letter outside the basic plane is two units: never cut it in half.
    const qsizetype units = !name.isEmpty() && name.front().isHighSurrogate() ? 2 : 1;
    return name.left(units).toUpper();
}

QString timelineZoomText(double zoom)
{
    // Rounds because a zoom such as 1.15 times 100 can fall just below 115, which truncation would
    // show as 114.
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}

} // namespace lumora
