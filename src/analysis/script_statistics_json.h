#pragma once

#include "analysis/script_statistics.h"

#include <nlohmann/json.hpp>

namespace lumora {

// The statistics as a JSON object, members in the order of the record; a missing longest or shortest
// scene is null.
nlohmann::ordered_json scriptStatisticsJson(const ScriptStatistics& statistics);

} // namespace lumora
