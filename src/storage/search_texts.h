#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lumora {

class Database;
class SqliteConnection;

// A script's searchable text as derived from its content: the element texts joined with line feeds,
// the same text as search compares it (lower-cased), and the element layout in the deriver's own form.
struct SearchTextRow {
    QString body;
    QString lowered;
    QString elements; // plain ASCII
};

// What search lists of a script without reading its record (whose later columns sit behind the whole
// stored text on disk).
struct SearchScriptRow {
    QString projectId;
    QString title;
    qint64 deletedAt = 0; // 0: not in the trash
};

// A comment as search reads it.
struct SearchNoteRow {
    QString id;
    QString scriptId;
    QString content;
    QString inlineMarkId;
    qint64 createdAt = 0;
};

// The derived table of searchable script texts and its trigram index. SQLite triggers drop a script's
// row whenever its stored content changes or the script is deleted, whoever writes it (the editor, an
// import, a pull, a backup restore, another connection), so a row that exists always belongs to the
// content stored now; a script without a row has to be derived again. Reads never throw (they log and
// answer nothing); store() throws lumora::Error. Safe from any thread, as the database is.
class SearchTexts {
public:
    explicit SearchTexts(Database& db);

    // The tables and triggers, for the schema set-up of a freshly opened connection (inside its
    // transaction); lists made for the first time are filled from the records.
    static void setUpSchema(SqliteConnection& connection);

    // Every stored script (trashed ones too) by id, kept in step with the records by triggers.
    QHash<QString, SearchScriptRow> scripts() const;
    // Every comment that is not resolved, in no particular order, kept in step likewise.
    std::vector<SearchNoteRow> unresolvedNotes() const;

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
