#include "projects/tree_labels.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace lumora {

std::vector<EntityNode> sortedByName(std::vector<EntityNode> entities, const QString& language)
{
    QCollator collator{QLocale(language)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(entities.begin(), entities.end(),
                     [&](const EntityNode& a, const EntityNode& b) { return collator.compare(a.name, b.name) < 0; });
    return entities;
}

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

} // namespace lumora
