#pragma once

#include "projects/project_tree.h"

#include <QColor>
#include <QString>

#include <vector>

namespace lumora {

// Entities by name in the interface language's collation, ignoring case at the first level
// (zoe, Adam, mark → Adam, mark, zoe).
std::vector<EntityNode> sortedByName(std::vector<EntityNode> entities, const QString& language);
// The first letter of every word in upper case, the rest as written ("mark twain" → "Mark Twain").
QString capitalised(const QString& text);
// A favourite's filled star: the palette's violet, in either theme.
QColor favoriteStarColor();

} // namespace lumora
