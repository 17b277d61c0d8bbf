#pragma once

#include "editor/command_registry.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

class ScreenplayDocument;

inline const QString SET_SCRIPT_TYPE_COMMAND = QStringLiteral("SET_SCRIPT_TYPE_COMMAND");
inline const QString TAG_SCRIPT_NODE_TYPE_CHANGE = QStringLiteral("script-node-type-change");

// The keyboard flow of screenplay elements: Enter moves on to the element that normally follows,
// Tab and Shift+Tab cycle the element type in place, and the type command retypes every selected block.
// Element text never changes an element's type.
class ElementRules {
public:
    // The type of the new element Enter opens after an element of the given type; nothing for the
    // ordinary split (action, unknown types).
    static std::optional<QString> enterTarget(const QString& type);
    static std::optional<QString> tabTarget(const QString& type, bool backwards);

    // Registers the handlers on the document's commands; they stay for the document's lifetime.
    static void install(ScreenplayDocument& document);

    // The actions behind the keys, for callers that are not keys (toolbar, shortcuts).
    static bool enter(ScreenplayDocument& document);
    static bool cycleType(ScreenplayDocument& document, bool backwards);
    static bool setScriptType(ScreenplayDocument& document, const QString& type);
};

} // namespace lumora
