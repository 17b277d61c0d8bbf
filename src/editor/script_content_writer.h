#pragma once

#include <QString>

namespace lumora {

// Where the editor's write-back goes: the script record, through the content store. Both calls may
// throw lumora::Error with the reason; the editor logs it and writes again on the next change.
class ScriptContentWriter {
public:
    virtual ~ScriptContentWriter() = default;
    virtual void saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities) = 0;
    virtual void saveCursorPosition(const QString& scriptId, const QString& cursorPosition) = 0;
};

} // namespace lumora
