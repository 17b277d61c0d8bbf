#pragma once

#include "editor/screenplay_document.h"
#include "kit/current_user.h"
#include "storage/record.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace lumora {

class Clock;
class NoteService;
class ScriptStore;

// What the comment box does with its note: save, recolour and delete, through the note service, the
// editor state and the runs of the live document. The box's state lives in ScriptStore
// (floatingCommentInput); this object holds only whether a save is running. UI thread only.
class CommentController : public QObject {
    Q_OBJECT
public:
    // All four outlive the controller.
    CommentController(ScriptStore& store, NoteService& notes, const CurrentUserProvider& users, const Clock& clock,
                      QObject* parent = nullptr);

    // The document whose runs are marked; null while no script is shown. Must outlive its attachment.
    void attachDocument(ScreenplayDocument* document, bool readOnly);
    ScreenplayDocument* document() const { return m_document; }

    CurrentUser currentUser() const { return m_users.currentUser(); }
    // The note the box is open on, or null (a new comment, or the box is closed).
    const Record* editingNote() const;
    // A new comment, or a note the current user wrote: the text can be changed and saved.
    bool canEditText() const;
    // The note can be deleted: an existing note of the current user.
    bool canDelete() const;
    bool isSaving() const { return m_saving; }

    // Saves the box: the trimmed text as a new comment on its target (or the selection) or as the
    // edited note's new text; then closes the box. Nothing happens, and false is returned, for blank
    // text, without a user or an open script; a failure is logged and leaves the box open.
    bool save(const QString& text);
    // Sets the box's colour; for an existing note (anyone's) also the note and its runs.
    void changeColor(const QString& color);
    // Creates the note of runs already in the document (a comment brought by an imported file), written
    // by the current user. False, with the failure logged, when it could not be stored.
    bool addNote(const QString& commentId, const QString& text, const QString& color);
    // Deletes the edited note (the current user's own) and unmarks its runs; closes the box.
    bool deleteNote();

Q_SIGNALS:
    void savingChanged(bool saving);

private:
    bool saveNew(const QString& text);
    std::optional<Record> createNote(const QString& commentId, const QString& text, const QString& color);
    bool saveExisting(const Record& note, const QString& text);
    bool markTarget(const QString& commentId, const QString& color);
    void setSaving(bool saving);

    ScriptStore& m_store;
    NoteService& m_notes;
    const CurrentUserProvider& m_users;
    const Clock& m_clock;
    QPointer<ScreenplayDocument> m_document;
    bool m_readOnly = false;
    bool m_saving = false;
};

} // namespace lumora
