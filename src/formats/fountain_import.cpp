/*
 * Imports a Fountain file in one pass: check the size, read the text, parse it, serialize the
 * document and collect its notes as comments. Either failure on the way is logged and returned
 * through failed, with no document text.
 */
#include "formats/fountain_import.h"

#include "common/log.h"
#include "formats/fountain_reader.h"
#include "formats/import_file.h"

#include <QFileInfo>

namespace lumora {

namespace {

const QString LOG_TAG = QStringLiteral("ScriptImport");

ImportResult failed(const QString& error)
{
    log::error(LOG_TAG, QStringLiteral("Error importing Fountain script: ") + error);
    return {false, {}, error, std::nullopt, {}};
}

} // namespace

ImportResult importFountainFile(const QString& path, WorkProgress* progress)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() > MAX_IMPORT_FILE_SIZE)
        return failed(importFileTooLargeMessage(info.size()));
    const ImportFileText file = readImportFileText(path, MAX_IMPORT_FILE_SIZE, progress);
    if (!file.ok)
        return failed(file.error);
    // The file's notes become comments on their elements, written by whoever imports the file.
    FountainScript script = readFountainScript(file.text, true);
    ImportResult result{true, serializeDocument(script.document), {}, std::move(script.titlePage), {}};
    // The serialized document holds only the marked runs; the comment's words travel here, tied to
    // those runs by the shared commentId.
    for (const FountainNote& note : script.notes)
        result.comments.push_back({note.commentId, note.text});
    log::info(LOG_TAG, QStringLiteral("Successfully imported Fountain script"));
    return result;
}

} // namespace lumora
