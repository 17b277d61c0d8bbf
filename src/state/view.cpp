/*
 * Translates views to and from their lower-case names through one shared table, and gives each
 * view its fixed traits. A View value without a row in the table would be named "script" and so
 * read back as Script.
 */
#include "state/ui_store.h"

#include <array>
#include <utility>

namespace lumora {

namespace {

// Every view with its name, in declaration order.
constexpr std::array<std::pair<View, const char*>, 8> VIEW_NAMES{{
    {View::Script, "script"},
    {View::Trash, "trash"},
    {View::Settings, "settings"},
    {View::Favorites, "favorites"},
    {View::Scenes, "scenes"},
    {View::Characters, "characters"},
    {View::Locations, "locations"},
    {View::Project, "project"},
}};

} // namespace

QString viewName(View view)
{
    for (const auto& [v, name] : VIEW_NAMES) {
        if (v == view)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("script");
}

std::optional<View> viewFromName(const QString& name)
{
    for (const auto& [v, viewText] : VIEW_NAMES) {
        if (name == QLatin1String(viewText))
            return v;
    }
    return std::nullopt;
}

ViewTraits viewTraits(View view)
{
    switch (view) {
    case View::Script:
        return {true, true, true, true};
    case View::Trash:
        return {true, true, false, false};
    // The remaining views take the all-false defaults of ViewTraits: no secondary sidebar and no
    // history panel.
    default:
        return {};
    }
}

} // namespace lumora
