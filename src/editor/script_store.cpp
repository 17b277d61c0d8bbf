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
    Q_EMIT editorContentChanged();
    Q_EMIT cursorPositionChanged();
}

void ScriptStore::setActiveScriptId(const std::optional<QString>& scriptId)
{
    if (m_activeScriptId == scriptId)
        return;
    m_activeScriptId = scriptId;
    Q_EMIT activeScriptIdChanged(scriptId);
}

void ScriptStore::setEditorContent(const std::optional<QString>& content)
{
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
    if (m_characters == characters)
        return;
    m_characters = characters;
    Q_EMIT charactersChanged();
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
    if (!m_titlePage || m_titlePage->field(field) == value)
        return;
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
    setTitlePage(std::nullopt);
    setTitlePageCollapsed(true);
}

} // namespace lumora
