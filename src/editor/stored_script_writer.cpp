/*
 * Turns each save from the editor into a record holding the script's id and the one field being
 * saved, then hands text to the content store and the cursor position to the document writer.
 */
#include "editor/stored_script_writer.h"

#include "storage/content_store.h"
#include "storage/document_writer.h"

namespace lumora {

StoredScriptWriter::StoredScriptWriter(ContentStore& content, DocumentWriter& writer)
    : m_content(content), m_writer(writer)
{
}

void StoredScriptWriter::saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities)
{
    Q_UNUSED(extractEntities);
    Record record = Record::object();
    record["id"] = scriptId;
    record["content"] = content;
    m_content.saveScript(record);
}

std::function<void()> StoredScriptWriter::contentSaveWork(const QString& content)
{
    return m_content.prepareAhead(content);
}

void StoredScriptWriter::saveCursorPosition(const QString& scriptId, const QString& cursorPosition)
{
    // The text is left out, so moving the cursor does not send the script's content along.
    Record record = Record::object();
    record["id"] = scriptId;
    record["cursorPosition"] = cursorPosition;
    m_writer.saveDocument(Collection::Scripts, record);
}

} // namespace lumora
