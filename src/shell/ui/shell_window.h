#pragma once

#include "shell/app_config.h"
#include "shell/window_state.h"

class QWidget;

namespace lumora {

// Gives a top-level widget the label, title, size, flags and placement of its configuration. Call
// before the widget is first shown.
void applyWindowConfig(QWidget* window, const WindowConfig& config);

// Restores a saved state onto a top-level widget, in plan order. Call before the widget is first
// shown: a widget's own geometry wins over its native window's when it is shown, so the plan has to be
// applied to the widget rather than to its QWindow.
void applyWindowStatePlan(QWidget* window, const WindowStatePlan& plan);

// Brings the top-level widget named label to the front with keyboard focus, un-minimised and shown;
// false when there is none.
bool bringWindowToFront(const QString& label);

} // namespace lumora
