/*
 * Holds script texts and cursor positions in two tables keyed by script id, where a later write
 * replaces the earlier one.
 */
#include "app/draft_script_writer.h"

#include "common/log.h"
#include "common/text.h"

namespace lumora {

void DraftScriptWriter::saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities)
{
    // Accepted for the interface's sake; this writer extracts nothing.
    Q_UNUSED(extractEntities);
    m_content.insert(scriptId, content);
    // Counts every call, including one that repeats the same text.
    ++m_contentWrites;
    log::debug(QStringLiteral("Script Integration"),
               QStringLiteral("Saved %1 (%2 bytes)").arg(scriptId).arg(utf8Length(content)));
}

void DraftScriptWriter::saveCursorPosition(const QString& scriptId, const QString& cursorPosition)
{
    m_cursor.insert(scriptId, cursorPosition);
}

} // namespace lumora
