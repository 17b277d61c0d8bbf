#pragma once

#include "shell/window_state.h"

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace lumora {

// Saved window states keyed by window label.
using WindowStateRecords = std::map<QString, WindowStateRecord>;

// The window-state file: a pretty-printed JSON object keyed by window label whose values hold exactly
// width, height, x, y, prev_x, prev_y, maximized, visible, decorated, fullscreen, in that order.
namespace window_state_file {

std::string serialize(const WindowStateRecords& records);
// Empty with *error set when the text is not such an object or a member is missing or out of range.
std::optional<WindowStateRecords> parse(const std::string& text, QString* error);

// A missing file gives no records; an unreadable one gives none too, with a warning logged.
WindowStateRecords read(const QString& path);
// Replaces the file as a whole (write to a temporary, then rename), creating its folder if needed.
bool write(const QString& path, const WindowStateRecords& records, QString* error);

} // namespace window_state_file

} // namespace lumora
