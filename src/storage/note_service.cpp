/*
 * Whole notes are saved and deleted through the document writer, while content and colour changes
 * go through records::updateFields, which edits the stored record and queues just the named
 * fields. Only saveNote lets its errors out; the others log them and return an empty list or
 * false.
 */
#include "storage/note_service.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/document_writer.h"

namespace lumora {

NoteService::NoteService(RecordAccess access) : m_access(access) {}

void NoteService::saveNote(const Record& note)
{
    records::save(m_access, Collection::Notes, note, QStringLiteral("Note ID is required"));
}

std::vector<Record> NoteService::listNotes(const QString& scriptId) const
{
    return records::readOrLog(QStringLiteral("Error loading notes:"), std::vector<Record>{}, [&] {
        return m_access.db.find(Collection::Notes, Selector().eq("scriptId", scriptId).ne("isResolved", true),
                                Sort{{"createdAt", true}});
    });
}

bool NoteService::setContent(const QString& id, const QString& text)
{
    // This time becomes updatedAt; updateFields reads the clock again for localModifiedAt, so the
    // two stamps may differ slightly.
    const qint64 now = m_access.clock.nowMs();
    // The field list must name whatever the change sets, or the queued update would lack it.
    return records::updateFields(
        m_access, Collection::Notes, id,
        [&](Record& r) {
            r["content"] = text;
            r["updatedAt"] = now;
        },
        {{"content", "updatedAt"}}, QStringLiteral("Error updating note content:"));
}

bool NoteService::setColor(const QString& id, const QString& color)
{
    const qint64 now = m_access.clock.nowMs();
    return records::updateFields(
        m_access, Collection::Notes, id,
        [&](Record& r) {
            r["color"] = color;
            r["updatedAt"] = now;
        },
        {{"color", "updatedAt"}}, QStringLiteral("Error updating note color:"));
}

bool NoteService::deleteNote(const QString& id)
{
    try {
        // Deleting an id that does not exist throws nothing, so it also returns true.
        m_access.writer.deleteDocument(Collection::Notes, id);
        return true;
    } catch (const std::exception& e) {
        records::logReadError(QStringLiteral("Error deleting note:"), QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace lumora
