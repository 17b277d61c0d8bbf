#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace lumora {

// The parsed `uiOrder` text of the preferences: the order of the projects in each sidebar section and
// of the scripts in each project.
struct SidebarOrder {
    QStringList privateProjects;
    QStringList publicProjects;
    QHash<QString, QStringList> scripts; // project id -> script ids in display order

    // Missing, malformed or mistyped text reads as the empty order; ids that are not strings are dropped.
    static SidebarOrder parse(const QString& uiOrderJson);
    // JSON text with the members privateProjects, publicProjects, scripts in that order (projects of
    // `scripts` sorted by id so that the same order always writes the same text).
    QString toJson() const;

    bool operator==(const SidebarOrder&) const = default;
};

// Orders items by a list of ids: listed items first in list order, the rest after them in their
// incoming order. Ids in the list that match no item are ignored; an empty list keeps the order.
template <typename T, typename IdOf>
void applyIdOrder(std::vector<T>& items, const QStringList& order, IdOf idOf)
{
    if (order.isEmpty())
        return;
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < order.size(); ++i)
        rank.insert(order.at(i), i);
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const qsizetype ra = rank.value(idOf(a), order.size());
        const qsizetype rb = rank.value(idOf(b), order.size());
        return ra < rb;
    });
}

} // namespace lumora
