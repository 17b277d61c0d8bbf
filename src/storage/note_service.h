#pragma once

#include "storage/record_access.h"

#include <vector>

namespace lumora {

// The `notes` collection. Reads never throw; saves throw lumora::Error; the field updates return false
// when the note does not exist or the write fails.
class NoteService {
public:
    explicit NoteService(RecordAccess access);

    // Throws "Note ID is required" or the save's failure.
    void saveNote(const Record& note);
    // The script's notes that are not resolved, newest createdAt first.
    std::vector<Record> listNotes(const QString& scriptId) const;

    // content := text, updatedAt := now; queues id, content and updatedAt.
    bool setContent(const QString& id, const QString& text);
    // color := colour, updatedAt := now; queues id, color and updatedAt.
    bool setColor(const QString& id, const QString& color);
    // deleteDocument; false on failure.
    bool deleteNote(const QString& id);

private:
    mutable RecordAccess m_access;
};

} // namespace lumora
