#pragma once

#include "editor/script_content_writer.h"

namespace lumora::test {

// For editor tests that are not about the write-back: keeps the last content written and nothing else.
class NullScriptWriter final : public ScriptContentWriter {
public:
    void saveScriptContent(const QString&, const QString& content, bool) override { last = content; }
    void saveCursorPosition(const QString&, const QString&) override {}
    QString last;
};

} // namespace lumora::test
