#pragma once

#include "editor/script_content_writer.h"

namespace lumora {

class ContentStore;
class DocumentWriter;

// The editor's write-back into the script records: the text through the content store, the cursor
// through saveDocument. Both throw lumora::Error when the record cannot be written (for instance a script
// that no longer exists).
class StoredScriptWriter final : public ScriptContentWriter {
public:
    StoredScriptWriter(ContentStore& content, DocumentWriter& writer);

    // extractEntities is accepted for the entity extraction that will follow the save; it has no
    // effect yet.
    void saveScriptContent(const QString& scriptId, const QString& content, bool extractEntities) override;
    void saveCursorPosition(const QString& scriptId, const QString& cursorPosition) override;
    // The content store's compression, done ahead.
    std::function<void()> contentSaveWork(const QString& content) override;

private:
    ContentStore& m_content;
    DocumentWriter& m_writer;
};

} // namespace lumora
