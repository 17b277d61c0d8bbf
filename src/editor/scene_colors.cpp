/*
 * Resolves colour names against one constant palette and derives the tones for each use from the
 * entry found. The lookup gives nothing for an unknown name, and each public colour function then
 * puts its own fallback in place, so callers always get a colour.
 */
#include "editor/scene_colors.h"

#include <algorithm>
#include <array>

namespace lumora {

namespace {

struct Entry {
    const char* name;
    int hue;
    int saturation; // percent
    int lightness;  // percent
};

// The order here is the order names() returns. The array size must match the number of rows, since
// missing rows would leave entries with a null name.
constexpr std::array<Entry, 17> kPalette{{
    {"neutral", 0, 0, 45},   {"red", 0, 84, 60},     {"orange", 25, 95, 53},  {"amber", 38, 92, 50},
    {"yellow", 48, 96, 53},  {"lime", 84, 81, 44},   {"green", 142, 71, 45},  {"emerald", 160, 84, 39},
    {"teal", 173, 80, 40},   {"cyan", 189, 94, 43},  {"sky", 199, 89, 48},    {"blue", 217, 91, 60},
    {"indigo", 239, 84, 67}, {"violet", 258, 90, 66}, {"purple", 271, 91, 65}, {"pink", 330, 81, 60},
    {"rose", 350, 89, 60},
}};

QColor fromHsl(const Entry& e)
{
    // Qt takes fractions from 0 to 1: green's 142, 71, 45 becomes about 0.394, 0.71, 0.45.
    return QColor::fromHslF(e.hue / 360.0f, e.saturation / 100.0f, e.lightness / 100.0f);
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The fallback names must stay in the palette, because their lookups are dereferenced without a
// check.
const QString kFallback = QStringLiteral("yellow");
const QString kBadgeFallback = QStringLiteral("neutral");
const QString kChartFallback = QStringLiteral("blue");

} // namespace

const QStringList& SceneColors::names()
{
    static const QStringList list = [] {
        QStringList out;
        for (const Entry& e : kPalette)
            out << QString::fromLatin1(e.name);
        return out;
    }();
    return list;
}

bool SceneColors::isKnown(const QString& name)
{
    return names().contains(name);
}

std::optional<QColor> SceneColors::base(const QString& name)
{
    for (const Entry& e : kPalette) {
        if (name == QLatin1String(e.name))
            return fromHsl(e);
    }
    return std::nullopt;
}

QColor SceneColors::swatch(const QString& name, bool hovered)
{
    const QColor c = base(name).value_or(*base(kFallback));
    // A factor of 112 divides the HSV value by 1.12.
    return hovered ? c.darker(112) : c;
}

QColor SceneColors::bar(const QString& name)
{
    return base(name).value_or(*base(kFallback));
}

QColor SceneColors::text(const QString& name)
{
    return bar(name);
}

QColor SceneColors::tint(const QString& name, bool dark)
{
    const QColor c = base(name).value_or(*base(kFallback));
    if (dark)
        return withAlpha(c, 0.3);
    // The pale tone keeps the hue and moves most of the way to white.
    const float lightness = std::max(c.lightnessF(), 0.85f);
    // Lightness is raised to at least 0.85, so red goes from 0.60 to 0.85. Qt reports a negative
    // hue for a colour without one, which fromHslF doesn't accept, hence the 0.
    return withAlpha(QColor::fromHslF(c.hslHueF() < 0 ? 0 : c.hslHueF(), c.hslSaturationF(), lightness), 0.5);
}

SceneColors::Badge SceneColors::badge(const QString& name, bool dark)
{
    const QColor c = base(name).value_or(*base(kBadgeFallback));
    return Badge{withAlpha(c, 0.2), dark ? c.lighter(130) : c.darker(150)};
}

QColor SceneColors::chartColor(const QString& name)
{
    return base(name).value_or(*base(kChartFallback));
}

QColor SceneColors::outlineBar(const std::optional<QString>& name)
{
    // Only a missing or empty name gives neutral; an unknown one goes through bar() and comes out
    // yellow.
    if (!name || name->isEmpty())
        return *base(kBadgeFallback);
    return bar(*name);
}

} // namespace lumora
