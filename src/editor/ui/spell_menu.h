#pragma once

#include "editor/spell_marks.h"

#include <functional>

class QMenu;

namespace lumora {

// The entries a context menu gets on a misspelt word: up to five suggestions (or "No Suggestions"),
// "Add to Dictionary" and "Ignore in This Script", above the menu's own entries.
namespace spell_menu {

// Names of the entries, for tests and accessibility tools.
inline const QString SUGGESTION_NAME = QStringLiteral("spell-suggestion");
inline const QString ADD_NAME = QStringLiteral("spell-add");
inline const QString IGNORE_NAME = QStringLiteral("spell-ignore");

// `replace` puts a suggestion in place of the mark's word; null offers no suggestions (read-only).
void prepend(QMenu* menu, SpellMarks& marks, const SpellMarks::Mark& mark,
             const std::function<void(const SpellMarks::Mark&, const QString&)>& replace);

} // namespace spell_menu

} // namespace lumora
