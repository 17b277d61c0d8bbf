#pragma once

#include "editor/script_entities.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// Geometry of the timeline strip, in pixels.
namespace timeline {
inline constexpr double MIN_BAR_WIDTH = 60;
inline constexpr double BASE_BAR_WIDTH = 100; // per scene at zoom 1
inline constexpr int BAR_GAP = 4;
inline constexpr int BAR_HEIGHT = 32;
inline constexpr int CONTENT_PADDING = 16; // each side of the row
inline constexpr int INNER_MARGIN = 8;
inline constexpr int DOT_ROW_HEIGHT = 20;
inline constexpr int DOT_SIZE = 16;
inline constexpr int DOT_GAP = 2;
inline constexpr int DOT_SLOT = 20;             // the bar width one dot needs
inline constexpr int STRIP_HEIGHT_WITH_DOTS = 72; // bar + dot row + the margins
inline constexpr int STRIP_HEIGHT_WITHOUT_DOTS = 48;
inline constexpr int MARKER_WIDTH = 2;
inline constexpr double NUMBER_MIN_WIDTH = 30;
inline constexpr double TITLE_MIN_WIDTH = 80;
} // namespace timeline

// A scene as the timeline shows it.
struct TimelineScene {
    QString id;
    int number = 0;
    QString title;
    QList<SceneCharacter> characters;
    bool operator==(const TimelineScene&) const = default;
};

// The scenes of the timeline, rebuilt from the editor's scene list only when what the timeline shows of
// it changes (ids, numbers, titles, the number of characters): a derivation that only moved an excerpt
// leaves the strip alone.
class TimelineSceneList {
public:
    // True when the list was rebuilt.
    bool update(const QList<SceneEntity>& scenes);
    const QList<TimelineScene>& scenes() const { return m_scenes; }
    const QString& key() const { return m_key; }

    static QString keyOf(const QList<SceneEntity>& scenes);

private:
    QString m_key;
    QList<TimelineScene> m_scenes;
    bool m_built = false;
};

// Each bar's width: its share of 100 × scenes × zoom pixels by weight (1 + 0.5 per character), never
// below 60.
QList<double> timelineBarWidths(const QList<TimelineScene>& scenes, double zoom);
// The bars side by side with their gaps.
double timelineRowWidth(const QList<double>& widths);
// The x of the left edge of each bar from the row's start.
QList<double> timelineBarOffsets(const QList<double>& widths);
// The centre of bar `index` from the row's start; none outside the list.
std::optional<double> timelineBarCentre(const QList<double>& widths, qsizetype index);

// What a bar of width w shows: the number from 30 px, the title from 80 px cut to floor((w − 40) / 7)
// characters and "...".
bool timelineShowsNumber(double width);
std::optional<QString> timelineBarTitle(const QString& title, double width);
// Whether the bar offers its hover box: its title is hidden or cut.
bool timelineOffersHoverBox(const QString& title, double width);
// "Scene 3", the full title and, with characters, "Characters: A, B".
QStringList timelineHoverLines(const TimelineScene& scene);

// The dots under a bar of width w: the first floor(w / 20) characters, and how many are left over.
struct TimelineDots {
    int shown = 0;
    int more = 0;
};
TimelineDots timelineDots(qsizetype characterCount, double width);
// The ten dot colour names, in order.
const QStringList& timelineDotColors();
// The character's own colour when it is a dot colour, else the one at (sum of UTF-16 units) mod 10.
QString timelineDotColor(const QString& name, const QString& color);
// The first letter of the name, upper case; empty for an empty name.
QString timelineDotLetter(const QString& name);

// "100%" for zoom 1.
QString timelineZoomText(double zoom);

} // namespace lumora
