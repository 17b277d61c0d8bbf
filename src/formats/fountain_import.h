#pragma once

#include "formats/import_result.h"

#include <QString>

namespace lumora {

// Reads a Fountain file into a stored document text for the open script. The file type is the import
// menu's to check, with its own message; here a file larger than MAX_IMPORT_FILE_SIZE is refused with
// the size message before it is read, and a file that cannot be read gives "Failed to read file".
// Any text is otherwise accepted: an empty file gives a document without elements. Logs the outcome
// under [ScriptImport].
ImportResult importFountainFile(const QString& path);

} // namespace lumora
