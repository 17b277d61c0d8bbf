#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lumora {

class Database;

// A script's searchable text as derived from its content: the element texts joined with line feeds,
// the same text as search compares it (lower-cased), and the element layout in the deriver's own form.
struct SearchTextRow {
    QString body;
    QString lowered;
    QString elements; // plain ASCII
};

// The derived table of searchable script texts and its trigram index. SQLite triggers drop a script's
// row whenever its stored content changes or the script is deleted, whoever writes it (the editor, an
// import, a pull, a backup restore, another connection), so a row that exists always belongs to the
// content stored now; a script without a row has to be derived again. Reads never throw (they log and
// answer nothing); store() throws lumora::Error. Safe from any thread, as the database is.
class SearchTexts {
public:
    explicit SearchTexts(Database& db);

    // The tables and triggers, for the schema set-up of a freshly opened connection.
    static std::vector<std::string> schemaStatements();

    // The scripts that have a row.
    QSet<QString> indexedIds() const;
    // Stores the row of a script, only while its stored `content` field is still storedContent (nothing:
    // the record has none); false when the content changed meanwhile or the script is gone.
    bool store(const QString& scriptId, const std::optional<QString>& storedContent, const SearchTextRow& row);
    std::optional<SearchTextRow> row(const QString& scriptId) const;
    // The scripts whose lowered text may hold the lowered needle: every script that does is among them.
    // Nothing when the index cannot narrow this needle (fewer than three characters): any may hold it.
    std::optional<QSet<QString>> candidates(const QString& loweredNeedle) const;
    // Drops every row (they are all derived again on demand).
    void clear();

private:
    Database& m_db;
};

} // namespace lumora
