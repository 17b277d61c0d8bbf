#pragma once

#include "projects/search_text.h"
#include "storage/search_texts.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace lumora {

class Database;

// Keeps the derived search texts of the scripts: the database drops a script's row whenever its content
// changes, and this derives the rows that are missing from the stored content (decompressed, read as a
// document). Safe from any thread; derivations run one at a time. The database outlives it.
class SearchIndex {
public:
    explicit SearchIndex(Database& db);

    // Derives the rows the listed scripts lack; returns how many it derived.
    int refresh(const QStringList& scriptIds);
    // refresh() over every stored script (trashed ones too: they may come back).
    int refreshAll();
    // The script's text from its stored content, kept as its row while the content is still the same;
    // nothing when the script does not exist or cannot be read.
    std::optional<ScriptText> derive(const QString& scriptId);

    // The text of a stored content field: nothing (no field), empty or undecodable content gives a
    // script without elements.
    static ScriptText textOfContent(const std::optional<QString>& storedContent, bool isCompressed);

    SearchTexts& texts() { return m_texts; }
    const SearchTexts& texts() const { return m_texts; }

private:
    Database& m_db;
    SearchTexts m_texts;
    std::mutex m_deriving;
};

} // namespace lumora
