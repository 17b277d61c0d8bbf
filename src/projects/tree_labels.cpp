/*
 * Helpers for tree and card texts: name sorting, capitalising and the star's colour, with no state
 * shared between them.
 */
#include "projects/tree_labels.h"

#include "editor/scene_colors.h"
#include "projects/collated_sort.h"

#include <utility>

namespace lumora {

std::vector<EntityNode> sortedByName(std::vector<EntityNode> entities, const QString& language)
{
    return sortedByText(std::move(entities), language, [](const EntityNode& e) { return e.name; });
}

// Only the character right after white space or at the start changes, so "jean-luc o'neil" gives
// "Jean-luc O'neil".
QString capitalised(const QString& text)
{
    QString out = text;
    bool atWordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            atWordStart = true;
        } else if (atWordStart) {
            c = c.toUpper();
            atWordStart = false;
        }
    }
    return out;
}

QColor favoriteStarColor()
{
    return SceneColors::swatch(QStringLiteral("violet"));
}

} // namespace lumora
