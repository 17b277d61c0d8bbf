/*
 * Holds the open script's state in memory and announces changes by signal. The plain setters
 * compare, store and only then emit, so a slot that reads the store back sees the new value, and
 * setting an equal value stays silent. Switching scripts goes through setActiveScript(), which
 * stores the content and cursor, lets setActiveScriptId() empty the derived lists and announce the
 * id, and then announces content and cursor. Notes and versions are lists of records matched by
 * their "id" field, with additions placed in front.
 */
#include "editor/script_store.h"

namespace lumora {

ScriptStore::ScriptStore(QObject* parent) : QObject(parent) {}

void ScriptStore::setActiveScript(const std::optional<QString>& scriptId, const std::optional<QString>& content,
                                  const std::optional<QString>& cursorPosition)
{
    // Content and cursor first: listeners of the id change rebuild the editor from them.
    m_editorContent = content;
    m_cursorPosition = cursorPosition;
    m_importContent.reset();
    m_contentLoadError.clear();
    setActiveScriptId(scriptId);
    // Both signals go out even if nothing differs. Loading the same script again makes
    // setActiveScriptId() return early, so these two are then what tells listeners to take the
    // content over.
    Q_EMIT editorContentChanged();
    Q_EMIT cursorPositionChanged();
}

void ScriptStore::setActiveScriptId(const std::optional<QString>& scriptId)
{
    if (m_activeScriptId == scriptId)
        return;
    // Stored before the lists are emptied, so a slot woken by scenesChanged already reads the new
    // id. The id signal comes last, when the lists are empty, and a listener can fill them without
    // having them wiped afterwards.
    m_activeScriptId = scriptId;
    // The derived lists are the open script's: those of the script left never show under the next one
    // (its own come from its stored lists and its next derivation).
    setScenes({});
    setOutlines({});
    setCharacters({});
    setLocations({});
    setProps({});
    Q_EMIT activeScriptIdChanged(scriptId);
}

void ScriptStore::setEditorContent(const std::optional<QString>& content)
{
    // No content and empty content are different values: going from nullopt to an empty string is
    // a change and emits. Writing back the text just received stops here, which keeps an editor
    // and the store from signalling each other in circles.
    if (m_editorContent == content)
        return;
    m_editorContent = content;
    Q_EMIT editorContentChanged();
}

void ScriptStore::setImportContent(const std::optional<QString>& content)
{
    if (m_importContent == content)
        return;
    m_importContent = content;
    Q_EMIT importContentChanged();
}

void ScriptStore::setCursorPosition(const std::optional<QString>& position)
{
    if (m_cursorPosition == position)
        return;
    m_cursorPosition = position;
    Q_EMIT cursorPositionChanged();
}

void ScriptStore::setIsLoadingScript(bool loading)
{
    if (m_isLoadingScript == loading)
        return;
    m_isLoadingScript = loading;
    Q_EMIT isLoadingScriptChanged(loading);
}

void ScriptStore::setIsSavingScript(bool saving)
{
    if (m_isSavingScript == saving)
        return;
    m_isSavingScript = saving;
    Q_EMIT isSavingScriptChanged(saving);
}

void ScriptStore::setContentLoadError(const QString& error)
{
    if (m_contentLoadError == error)
        return;
    m_contentLoadError = error;
    Q_EMIT contentLoadErrorChanged(error);
}

void ScriptStore::setCharacters(const QList<CharacterEntity>& characters)
{
    // Compares element by element, in order, so the same characters in another sequence count as a
    // change.
    if (m_characters == characters)
        return;
    m_characters = characters;
    Q_EMIT charactersChanged();
}

namespace {

// Assigns and announces only a real change.
template <typename T, typename Signal>
void assignIfChanged(ScriptStore* store, T& member, const T& value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    // A Qt signal is an ordinary member function, so calling through the pointer emits it; this
    // lets one helper serve members of different types.
    Q_EMIT(store->*signal)();
}

// The same for a flag whose signal carries the new value.
void assignFlag(ScriptStore* store, bool& member, bool value, void (ScriptStore::*signal)(bool))
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(store->*signal)(value);
}

} // namespace

void ScriptStore::setScenes(const QList<SceneEntity>& scenes)
{
    assignIfChanged(this, m_scenes, scenes, &ScriptStore::scenesChanged);
}

void ScriptStore::setOutlines(const QList<OutlineEntity>& outlines)
{
    assignIfChanged(this, m_outlines, outlines, &ScriptStore::outlinesChanged);
}

void ScriptStore::setLocations(const QList<LocationEntity>& locations)
{
    assignIfChanged(this, m_locations, locations, &ScriptStore::locationsChanged);
}

void ScriptStore::setProps(const QList<PropEntity>& props)
{
    assignIfChanged(this, m_props, props, &ScriptStore::propsChanged);
}

void ScriptStore::setIsCalculatingEntities(bool calculating)
{
    assignFlag(this, m_isCalculatingEntities, calculating, &ScriptStore::isCalculatingEntitiesChanged);
}

void ScriptStore::setNotes(const std::vector<Record>& notes)
{
    assignIfChanged(this, m_notes, notes, &ScriptStore::notesChanged);
}

void ScriptStore::updateNote(const QString& noteId, const Record& fields)
{
    for (Record& note : m_notes) {
        if (stringField(note, "id") != noteId)
            continue;
        // Replaces the first note with this id and emits even if the merged record equals the old
        // one; an unknown id changes nothing. The return right after the signal matters: a slot
        // may change m_notes, which would invalidate the running loop.
        note = overlay(note, fields);
        Q_EMIT notesChanged();
        return;
    }
}

void ScriptStore::addNote(const Record& note)
{
    // In front, so a lookup by id meets this note before an older one with the same id.
    m_notes.insert(m_notes.begin(), note);
    Q_EMIT notesChanged();
}

void ScriptStore::removeNote(const QString& noteId)
{
    // Removes every note with this id but emits once; with no match there is no signal.
    if (std::erase_if(m_notes, [&](const Record& n) { return stringField(n, "id") == noteId; }) > 0)
        Q_EMIT notesChanged();
}

void ScriptStore::clearNotes()
{
    // Goes through setNotes(), so clearing an empty list is silent.
    setNotes({});
}

void ScriptStore::setIsLoadingNotes(bool loading)
{
    assignFlag(this, m_isLoadingNotes, loading, &ScriptStore::isLoadingNotesChanged);
}

// The result points into m_notes: use it at once and do not keep it, since adding, removing or
// replacing notes can move or destroy the record.
const Record* ScriptStore::findNote(const QString& noteId) const
{
    for (const Record& note : m_notes) {
        if (stringField(note, "id") == noteId)
            return &note;
    }
    return nullptr;
}

const Record* ScriptStore::findNoteByMark(const QString& commentId) const
{
    // Without this check an empty id would match the first note whose mark field is empty.
    if (commentId.isEmpty())
        return nullptr;
    for (const Record& note : m_notes) {
        if (stringField(note, "inlineMarkId") == commentId)
            return &note;
    }
    return nullptr;
}

void ScriptStore::openFloatingCommentInput(const std::optional<QPoint>& position,
                                           const std::optional<QString>& editingNoteId,
                                           const std::optional<QString>& selectedText,
                                           const std::optional<int>& targetBlock, const QString& color)
{
    // Built from scratch, so no note id, selection or block of an earlier opening survives, and
    // compared as a whole, so one opening gives at most one signal.
    FloatingCommentInput next;
    next.isOpen = true;
    next.position = position;
    next.editingNoteId = editingNoteId;
    next.selectedText = selectedText;
    next.targetBlock = targetBlock;
    // An empty colour gives yellow, even if the input last closed with another colour.
    next.color = color.isEmpty() ? QStringLiteral("yellow") : color;
    assignIfChanged(this, m_floatingCommentInput, next, &ScriptStore::floatingCommentInputChanged);
}

void ScriptStore::closeFloatingCommentInput()
{
    // Position and colour are carried over; the note id, selected text and target block fall back
    // to their defaults, so the closed state no longer refers to a note.
    FloatingCommentInput next;
    next.position = m_floatingCommentInput.position;
    next.color = m_floatingCommentInput.color;
    assignIfChanged(this, m_floatingCommentInput, next, &ScriptStore::floatingCommentInputChanged);
}

void ScriptStore::setFloatingCommentColor(const QString& color)
{
    // Changes a copy, because the helper needs the old value for its comparison; the input stays
    // open or closed as it was.
    FloatingCommentInput next = m_floatingCommentInput;
    next.color = color;
    assignIfChanged(this, m_floatingCommentInput, next, &ScriptStore::floatingCommentInputChanged);
}

void ScriptStore::setScriptVersions(const std::vector<Record>& versions)
{
    assignIfChanged(this, m_scriptVersions, versions, &ScriptStore::scriptVersionsChanged);
}

void ScriptStore::addScriptVersion(const Record& version)
{
    m_scriptVersions.insert(m_scriptVersions.begin(), version);
    Q_EMIT scriptVersionsChanged();
}

void ScriptStore::removeScriptVersions(const QStringList& versionIds)
{
    // The size tells whether anything went. With five versions and three ids, one of them unknown,
    // three versions remain and one signal covers both removals.
    const auto before = m_scriptVersions.size();
    std::erase_if(m_scriptVersions, [&](const Record& v) { return versionIds.contains(stringField(v, "id")); });
    if (m_scriptVersions.size() != before)
        Q_EMIT scriptVersionsChanged();
}

void ScriptStore::renameScriptVersion(const QString& versionId, const QString& title)
{
    for (Record& version : m_scriptVersions) {
        if (stringField(version, "id") == versionId) {
            // The record holds the title as UTF-8. As in updateNote(), the loop is left straight
            // after the signal, because a slot may change the list.
            version["title"] = title.toStdString();
            Q_EMIT scriptVersionsChanged();
            return;
        }
    }
}

void ScriptStore::setIsCreatingVersion(bool creating)
{
    assignFlag(this, m_isCreatingVersion, creating, &ScriptStore::isCreatingVersionChanged);
}

void ScriptStore::setIsRestoringVersion(bool restoring)
{
    assignFlag(this, m_isRestoringVersion, restoring, &ScriptStore::isRestoringVersionChanged);
}

void ScriptStore::setTitlePage(const std::optional<ScriptTitlePage>& titlePage)
{
    if (m_titlePage == titlePage)
        return;
    m_titlePage = titlePage;
    Q_EMIT titlePageChanged();
}

void ScriptStore::updateTitlePageField(const QString& field, const QString& value)
{
    // Without a title page the edit is dropped; none is created for it. Typing the value already
    // there is silent.
    if (!m_titlePage || m_titlePage->field(field) == value)
        return;
    // The field is changed in place, and a refusal by setField() sends no signal.
    if (m_titlePage->setField(field, value))
        Q_EMIT titlePageChanged();
}

void ScriptStore::setTitlePageCollapsed(bool collapsed)
{
    if (m_isTitlePageCollapsed == collapsed)
        return;
    m_isTitlePageCollapsed = collapsed;
    Q_EMIT titlePageCollapsedChanged(collapsed);
}

void ScriptStore::clearTitlePage()
{
    // The page goes first, so a slot of titlePageChanged still reads the old collapsed flag. Each
    // call emits only if its own value changes.
    setTitlePage(std::nullopt);
    setTitlePageCollapsed(true);
}

} // namespace lumora
