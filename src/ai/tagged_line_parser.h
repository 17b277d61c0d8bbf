#pragma once

#include "ai/generated_line.h"

#include <QString>
#include <QStringList>

namespace lumora {

// The model's tagged answer as screenplay elements. Lines tagged with a known upper-case tag become
// elements; any other non-blank line (mixed-case or unknown tags included, brackets and all) continues
// the element before it, joined with one space; before the first element it is dropped.
GeneratedLines parseTaggedLines(const QString& answer);

// What looks wrong with parsed lines (no lines, dialogue or a parenthetical without a cue). Only logged:
// a loose answer is still worth showing to the writer.
QStringList validateGeneratedLines(const GeneratedLines& lines);

} // namespace lumora
