#pragma once

#include "editor/script_entities.h"

#include <QString>

#include <functional>

namespace lumora {

class EntityDerivationQueue;
class ScriptJournal;
struct Document;

// Where the editor's write-back goes: the script record, through the content store. Both save calls may
// throw lumora::Error with the reason; the editor logs it and writes again on the next change.
class ScriptContentWriter {
public:
    virtual ~ScriptContentWriter() = default;
    virtual void saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities) = 0;
    virtual void saveCursorPosition(const QString& scriptId, const QString& cursorPosition) = 0;

    // A content save succeeded and the saving indicator has been shown for its minimum time: the text is
    // handed on to version tracking. May come after the session that saved it is gone.
    virtual void contentSaved(const QString& scriptId, const QString& content)
    {
        Q_UNUSED(scriptId);
        Q_UNUSED(content);
    }

    // Work that makes the next saveScriptContent of exactly this text cheaper (compressing a long
    // script), safe to run on any thread and touching nothing but its own result. Empty when the
    // writer has none or wants every save done in one go; the session then saves at once.
    virtual std::function<void()> contentSaveWork(const QString& content)
    {
        Q_UNUSED(content);
        return {};
    }

    // The program's single derivation queue, which outlives the editor sessions; null when the writer has
    // none and each session derives on its own.
    virtual EntityDerivationQueue* derivationQueue() { return nullptr; }

    // Where a session keeps the open script's unwritten change between its writes, so that a crash
    // loses none of it; null when there is none. Outlives every session.
    virtual ScriptJournal* journal() { return nullptr; }

    // Takes a derivation result for scriptId (made from document) into the stores and the records.
    // False when the writer does not apply results; the session then replaces the open script's lists in
    // the editor state only.
    virtual bool applyEntities(const QString& scriptId, const Document& document, const ScriptEntities& entities)
    {
        Q_UNUSED(scriptId);
        Q_UNUSED(document);
        Q_UNUSED(entities);
        return false;
    }
};

} // namespace lumora
