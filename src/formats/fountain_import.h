#pragma once

#include "formats/import_result.h"

#include <QString>

namespace lumora {

class WorkProgress;

// Reads a Fountain file into a stored document text for the open script. The file type is the import
// menu's to check, with its own message; here a file larger than MAX_IMPORT_FILE_SIZE is refused with
// the size message before it is read, and a file that cannot be read gives "Failed to read file".
// Any text is otherwise accepted: an empty file gives a document without elements. Logs the outcome
// under [ScriptImport].
// With progress, the bytes read are counted and a cancel ends the read (error IMPORT_CANCELLED).
ImportResult importFountainFile(const QString& path, WorkProgress* progress = nullptr);

} // namespace lumora
