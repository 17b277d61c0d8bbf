/*
 * Converts the sidebar order between its JSON text and lists of ids. Reading is lenient member by
 * member, so one mistyped list comes back empty while the others survive; writing is
 * deterministic, so equal orders give equal text.
 */
#include "state/sidebar_order.h"

#include "common/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lumora {

namespace {

QStringList idList(const nlohmann::json& value)
{
    QStringList ids;
    if (!value.is_array())
        return ids;
    for (const auto& item : value) {
        // Other items are skipped without a gap: ["a", 5, "b"] reads as a, b.
        if (item.is_string())
            ids.append(fromStd(item.get<std::string>()));
    }
    return ids;
}

nlohmann::ordered_json toArray(const QStringList& ids)
{
    auto array = nlohmann::ordered_json::array();
    for (const QString& id : ids)
        array.push_back(toStd(id));
    return array;
}

} // namespace

SidebarOrder SidebarOrder::parse(const QString& uiOrderJson)
{
    SidebarOrder order;
    if (uiOrderJson.trimmed().isEmpty())
        return order;
    // With exceptions turned off, broken text yields a discarded value and so the empty order.
    const auto json = nlohmann::json::parse(toStd(uiOrderJson), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return order;
    if (const auto it = json.find("privateProjects"); it != json.end())
        order.privateProjects = idList(*it);
    if (const auto it = json.find("publicProjects"); it != json.end())
        order.publicProjects = idList(*it);
    if (const auto it = json.find("scripts"); it != json.end() && it->is_object()) {
        for (const auto& [projectId, ids] : it->items())
            order.scripts.insert(fromStd(projectId), idList(ids));
    }
    return order;
}

QString SidebarOrder::toJson() const
{
    nlohmann::ordered_json json;
    json["privateProjects"] = toArray(privateProjects);
    json["publicProjects"] = toArray(publicProjects);
    auto scriptMap = nlohmann::ordered_json::object();
    QStringList projectIds = scripts.keys();
    // QHash has no stable iteration order; without the sort, an unchanged order could produce
    // different text and look like a change to a caller comparing strings.
    std::sort(projectIds.begin(), projectIds.end());
    for (const QString& projectId : projectIds)
        scriptMap[toStd(projectId)] = toArray(scripts.value(projectId));
    json["scripts"] = std::move(scriptMap);
    return fromStd(json.dump());
}

} // namespace lumora
