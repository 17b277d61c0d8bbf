#pragma once

#include "editor/script_entities.h"
#include "editor/title_page.h"

#include <QObject>
#include <QString>

#include <optional>

namespace lumora {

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
};

} // namespace lumora
