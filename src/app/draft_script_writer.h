#pragma once

#include "editor/script_content_writer.h"

#include <QHash>

namespace lumora {

// Keeps the latest text and cursor of each script in memory. It stands in for the script records
// until the local database is in place, so the editor's write-back path is the real one already.
class DraftScriptWriter final : public ScriptContentWriter {
public:
    void saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities) override;
    void saveCursorPosition(const QString& scriptId, const QString& cursorPosition) override;

    QString content(const QString& scriptId) const { return m_content.value(scriptId); }
    QString cursorPosition(const QString& scriptId) const { return m_cursor.value(scriptId); }
    int contentWrites() const { return m_contentWrites; }

private:
    QHash<QString, QString> m_content;
    QHash<QString, QString> m_cursor;
    int m_contentWrites = 0;
};

} // namespace lumora
