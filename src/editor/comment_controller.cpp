/*
 * Carries out the comment box's actions on three places in a fixed order: the stored note through
 * the note service, then the store's loaded copy, then the marks in the attached document. A
 * failed write ends the action, so the later places stay untouched. The box is read from the store
 * in each action, and a set editingNoteId decides between changing a note and creating one. Marks
 * are written only while a document is attached and not read-only; an existing note can be changed
 * without one, but saving a new comment needs it.
 */
#include "editor/comment_controller.h"

#include "common/clock.h"
#include "editor/screenplay_document.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "editor/comment_marks.h"
#include "editor/screenplay_document.h"
#include "editor/script_store.h"
#include "storage/note_service.h"

namespace lumora {

namespace {

void logFailure(const QString& what, const QString& why)
{
    log::error(QString(), what + QLatin1Char(' ') + why);
}

} // namespace

CommentController::CommentController(ScriptStore& store, NoteService& notes, const CurrentUserProvider& users,
                                     const Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_notes(notes), m_users(users), m_clock(clock)
{
}

void CommentController::attachDocument(ScreenplayDocument* document, bool readOnly)
{
    m_document = document;
    m_readOnly = readOnly;
}

const Record* CommentController::editingNote() const
{
    const FloatingCommentInput& box = m_store.floatingCommentInput();
    return box.editingNoteId ? m_store.findNote(*box.editingNoteId) : nullptr;
}

// With no id in the box the answer is true whoever the user is, as save() checks the user
// separately. With an id, a note that is no longer loaded gives false.
bool CommentController::canEditText() const
{
    const FloatingCommentInput& box = m_store.floatingCommentInput();
    if (!box.editingNoteId)
        return true;
    const Record* note = editingNote();
    const CurrentUser user = currentUser();
    return note && user.isKnown() && stringField(*note, "createdBy") == user.id;
}

bool CommentController::canDelete() const
{
    // editingNote() is tested as well because canEditText() is also true for a new comment, which
    // has no note to delete.
    return editingNote() && canEditText();
}

bool CommentController::save(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Taken as a copy, so that the id tested below is the one the checks saw even if a slot of
    // savingChanged alters the box.
    const FloatingCommentInput box = m_store.floatingCommentInput();
    if (trimmed.isEmpty() || m_saving || !box.isOpen || !currentUser().isKnown() || !m_store.activeScriptId() ||
        !canEditText())
        return false;
    setSaving(true);
    const Record* note = editingNote();
    bool saved = false;
    // canEditText() has already required the note to be loaded, so this catches one that vanished
    // since, for example in a slot of savingChanged. Going on to saveNew() would turn an edit into
    // a second comment.
    if (box.editingNoteId && !note)
        logFailure(QStringLiteral("Error saving comment:"), QStringLiteral("the note is no longer loaded"));
    else
        saved = note ? saveExisting(*note, trimmed) : saveNew(trimmed);
    setSaving(false);
    // The box closes only after a successful save, so a failure keeps it open for another try.
    if (saved)
        m_store.closeFloatingCommentInput();
    return saved;
}

bool CommentController::saveExisting(const Record& note, const QString& text)
{
    const QString id = recordId(note);
    if (!m_notes.setContent(id, text)) {
        logFailure(QStringLiteral("Error saving comment:"), QStringLiteral("the note could not be written"));
        return false;
    }
    m_store.updateNote(id, Record{{"content", text}, {"updatedAt", m_clock.nowMs()}});
    return true;
}

bool CommentController::saveNew(const QString& text)
{
    // Tested before anything is stored, because markTarget() dereferences m_document without a
    // check of its own.
    if (!m_document || m_readOnly) {
        logFailure(QStringLiteral("Error saving comment:"), QStringLiteral("no editable script is shown"));
        return false;
    }
    const FloatingCommentInput& box = m_store.floatingCommentInput();
    // This id links the note to its text: it is stored as inlineMarkId and written into the marked
    // characters. The note's own id is a separate one.
    const QString commentId = QStringLiteral("comment-") + uuidV4();
    if (!createNote(commentId, text, box.color))
        return false;
    // A note whose text cannot be marked (the target went away) stays listed in the sidebar and search.
    if (!markTarget(commentId, box.color))
        log::warn(QString(), QStringLiteral("Comment saved without marked text: ") + commentId);
    return true;
}

// Needs an active script, since activeScriptId() is dereferenced here without a test; save() and
// addNote() check it first. The store receives the note only after the service has accepted it, so
// a failed write leaves no unsaved note in the list.
std::optional<Record> CommentController::createNote(const QString& commentId, const QString& text,
                                                  const QString& color)
{
    const CurrentUser user = currentUser();
    const qint64 now = m_clock.nowMs();
    Record note;
    note["id"] = QStringLiteral("note-") + uuidV4();
    note["scriptId"] = *m_store.activeScriptId();
    note["content"] = text;
    note["color"] = color;
    note["inlineMarkId"] = commentId;
    note["createdBy"] = user.id;
    note["createdByName"] = user.shownName();
    if (!user.avatarUrl.isEmpty())
        note["createdByAvatar"] = user.avatarUrl;
    note["createdAt"] = now;
    note["updatedAt"] = now;
    try {
        m_notes.saveNote(note);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error saving comment:"), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    m_store.addNote(note);
    return note;
}

bool CommentController::addNote(const QString& commentId, const QString& text, const QString& color)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || commentId.isEmpty() || !currentUser().isKnown() || !m_store.activeScriptId())
        return false;
    return createNote(commentId, trimmed, color).has_value();
}

bool CommentController::markTarget(const QString& commentId, const QString& color)
{
    const FloatingCommentInput& box = m_store.floatingCommentInput();
    // A target block takes precedence; the document's selection counts only when the box has none.
    if (box.targetBlock)
        return CommentMarks::markBlock(*m_document, *box.targetBlock, commentId, color);
    const QTextCursor selection = m_document->selection();
    return CommentMarks::markSelection(*m_document, selection.anchor(), selection.position(), commentId, color);
}

void CommentController::changeColor(const QString& color)
{
    // Set before the note is looked up, so that a new comment is later saved in this colour.
    m_store.setFloatingCommentColor(color);
    const Record* note = editingNote();
    if (!note || stringField(*note, "color") == color)
        return;
    const QString id = recordId(*note);
    const QString commentId = stringField(*note, "inlineMarkId");
    if (!m_notes.setColor(id, color))
        return; // logged by the service; the note keeps its colour
    m_store.updateNote(id, Record{{"color", color}, {"updatedAt", m_clock.nowMs()}});
    if (m_document && !m_readOnly)
        CommentMarks::recolor(*m_document, commentId, color);
}

bool CommentController::deleteNote()
{
    const Record* note = editingNote();
    if (!note || !canDelete())
        return false;
    // Both values are copied out while the record is still there: removeNote() drops it from the
    // store, and unmark() needs the mark id afterwards.
    const QString id = recordId(*note);
    const QString commentId = stringField(*note, "inlineMarkId");
    if (!m_notes.deleteNote(id)) {
        logFailure(QStringLiteral("Error deleting comment:"), QStringLiteral("the note could not be deleted"));
        return false;
    }
    m_store.removeNote(id);
    if (m_document && !m_readOnly)
        CommentMarks::unmark(*m_document, commentId);
    m_store.closeFloatingCommentInput();
    return true;
}

void CommentController::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    // The flag changes before the signal, so a slot that asks isSaving() gets the new value.
    m_saving = saving;
    Q_EMIT savingChanged(saving);
}

} // namespace lumora
