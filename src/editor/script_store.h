#pragma once

#include "editor/script_entities.h"
#include "editor/title_page.h"
#include "kit/write_health.h"
#include "storage/record.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// The floating comment box as the editor state holds it: open or not, where it was asked for, and what
// it is about.
struct FloatingCommentInput {
    bool isOpen = false;
    std::optional<QPoint> position;  // window coordinates of the box's top-left corner request
    std::optional<QString> editingNoteId; // null for a new comment
    std::optional<QString> selectedText;  // the text of the block being commented
    std::optional<int> targetBlock;       // the block being commented; null: the current selection
    QString color = QStringLiteral("yellow");
    bool operator==(const FloatingCommentInput&) const = default;
};

// The editor state object: which script is open and the texts travelling between the editor, the
// stores and the views. Changes only through its actions; every change is announced.
class ScriptStore : public QObject {
    Q_OBJECT
public:
    explicit ScriptStore(QObject* parent = nullptr);

    const std::optional<QString>& activeScriptId() const { return m_activeScriptId; }
    const std::optional<QString>& editorContent() const { return m_editorContent; }
    const std::optional<QString>& importContent() const { return m_importContent; }
    const std::optional<QString>& cursorPosition() const { return m_cursorPosition; }
    bool isLoadingScript() const { return m_isLoadingScript; }
    bool isSavingScript() const { return m_isSavingScript; }
    // Set when the open script's stored text could not be read: the editor is read-only so that the
    // stored text is never overwritten by an edit of what little could be shown.
    const QString& contentLoadError() const { return m_contentLoadError; }
    // The open script's characters in order of their first cue.
    const QList<CharacterEntity>& characters() const { return m_characters; }
    const QList<SceneEntity>& scenes() const { return m_scenes; }
    const QList<OutlineEntity>& outlines() const { return m_outlines; }
    const QList<LocationEntity>& locations() const { return m_locations; }
    const QList<PropEntity>& props() const { return m_props; }
    // A derivation was requested and its result is not applied yet.
    bool isCalculatingEntities() const { return m_isCalculatingEntities; }
    // The open script's notes as loaded (records of the notes collection).
    const std::vector<Record>& notes() const { return m_notes; }
    // The open script's snapshots as stored (content possibly compressed), newest first.
    const std::vector<Record>& scriptVersions() const { return m_scriptVersions; }
    bool isCreatingVersion() const { return m_isCreatingVersion; }
    bool isRestoringVersion() const { return m_isRestoringVersion; }
    // Whether the script's writes currently fail, and why; the script view shows it.
    WriteHealth& writeHealth() { return m_writeHealth; }
    const WriteHealth& writeHealth() const { return m_writeHealth; }

    // The open script's title page; null while no script is open.
    const std::optional<ScriptTitlePage>& titlePage() const { return m_titlePage; }
    bool isTitlePageCollapsed() const { return m_isTitlePageCollapsed; }
    void setTitlePage(const std::optional<ScriptTitlePage>& titlePage);
    // Ignored while the title page is null or for an unknown field name.
    void updateTitlePageField(const QString& field, const QString& value);
    void setTitlePageCollapsed(bool collapsed);
    // Back to no title page and a collapsed panel.
    void clearTitlePage();

    void setActiveScript(const std::optional<QString>& scriptId, const std::optional<QString>& content,
                         const std::optional<QString>& cursorPosition);
    void setActiveScriptId(const std::optional<QString>& scriptId);
    void setEditorContent(const std::optional<QString>& content);
    std::optional<QString> getEditorContent() const { return m_editorContent; }
    void setImportContent(const std::optional<QString>& content);
    void setCursorPosition(const std::optional<QString>& position);
    std::optional<QString> getCursorPosition() const { return m_cursorPosition; }
    void setIsLoadingScript(bool loading);
    void setIsSavingScript(bool saving);
    void setContentLoadError(const QString& error);
    void setCharacters(const QList<CharacterEntity>& characters);
    void setScenes(const QList<SceneEntity>& scenes);
    void setOutlines(const QList<OutlineEntity>& outlines);
    void setLocations(const QList<LocationEntity>& locations);
    void setProps(const QList<PropEntity>& props);
    void setIsCalculatingEntities(bool calculating);
    void setNotes(const std::vector<Record>& notes);
    // Overlays the given fields on the note with the same id; nothing when it is not loaded.
    void updateNote(const QString& noteId, const Record& fields);
    void addNote(const Record& note); // in front: the newest first
    void removeNote(const QString& noteId);
    void clearNotes();
    bool isLoadingNotes() const { return m_isLoadingNotes; }
    void setIsLoadingNotes(bool loading);
    // The loaded note with that id, or null.
    const Record* findNote(const QString& noteId) const;
    // The loaded note whose runs carry that comment id, or null.
    const Record* findNoteByMark(const QString& commentId) const;

    const FloatingCommentInput& floatingCommentInput() const { return m_floatingCommentInput; }
    // An empty colour means yellow.
    void openFloatingCommentInput(const std::optional<QPoint>& position, const std::optional<QString>& editingNoteId,
                                  const std::optional<QString>& selectedText, const std::optional<int>& targetBlock,
                                  const QString& color = {});
    // Closes and forgets the note, text and target; the colour stays for the next comment.
    void closeFloatingCommentInput();
    void setFloatingCommentColor(const QString& color);
    void setScriptVersions(const std::vector<Record>& versions);
    void addScriptVersion(const Record& version); // in front
    void removeScriptVersions(const QStringList& versionIds);
    void renameScriptVersion(const QString& versionId, const QString& title);
    void setIsCreatingVersion(bool creating);
    void setIsRestoringVersion(bool restoring);

Q_SIGNALS:
    void titlePageChanged();
    void titlePageCollapsedChanged(bool collapsed);
    void activeScriptIdChanged(const std::optional<QString>& scriptId);
    void editorContentChanged();
    void importContentChanged();
    void cursorPositionChanged();
    void isLoadingScriptChanged(bool loading);
    void isSavingScriptChanged(bool saving);
    void contentLoadErrorChanged(const QString& error);
    void charactersChanged();
    void scenesChanged();
    void outlinesChanged();
    void locationsChanged();
    void propsChanged();
    void isCalculatingEntitiesChanged(bool calculating);
    void notesChanged();
    void isLoadingNotesChanged(bool loading);
    void floatingCommentInputChanged();
    void scriptVersionsChanged();
    void isCreatingVersionChanged(bool creating);
    void isRestoringVersionChanged(bool restoring);

private:
    std::optional<ScriptTitlePage> m_titlePage;
    bool m_isTitlePageCollapsed = true;
    std::optional<QString> m_activeScriptId;
    std::optional<QString> m_editorContent;
    std::optional<QString> m_importContent;
    std::optional<QString> m_cursorPosition;
    bool m_isLoadingScript = false;
    bool m_isSavingScript = false;
    QString m_contentLoadError;
    QList<CharacterEntity> m_characters;
    QList<SceneEntity> m_scenes;
    QList<OutlineEntity> m_outlines;
    QList<LocationEntity> m_locations;
    QList<PropEntity> m_props;
    bool m_isCalculatingEntities = false;
    std::vector<Record> m_notes;
    bool m_isLoadingNotes = false;
    FloatingCommentInput m_floatingCommentInput;
    std::vector<Record> m_scriptVersions;
    bool m_isCreatingVersion = false;
    bool m_isRestoringVersion = false;
    WriteHealth m_writeHealth;
};

} // namespace lumora
