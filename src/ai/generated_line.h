#pragma once

#include "editor/scene_navigation.h"

#include <QList>

namespace lumora {

// The model's answer as screenplay elements, in order (GeneratedLine: an element type key and its text).
using GeneratedLines = QList<GeneratedLine>;

} // namespace lumora
