#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <vector>

namespace lumora {

// The items ordered by a text of theirs in the interface language's collation, ignoring case at the
// first level and reading digits as numbers ("Draft 2" before "Draft 10"); equal texts keep their order.
template <typename T, typename Key>
std::vector<T> sortedByText(std::vector<T> items, const QString& language, Key key)
{
    QCollator collator{QLocale(language)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return collator.compare(key(a), key(b)) < 0; });
    return items;
}

} // namespace lumora
