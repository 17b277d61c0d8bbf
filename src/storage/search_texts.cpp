/*
 * Keeps derived copies of script texts, plus short listing rows for scripts and comments, in the
 * application's own SQLite database and answers search from them. Triggers do most of the upkeep:
 * a write to scripts or notes refreshes the list tables at once, while a changed script text
 * merely loses its derived row until a caller passes a new one to store(). Two further triggers
 * carry text rows into a trigram index. setUpSchema() must have run before the other methods find
 * their tables. Reads turn an exception into a logged empty answer, whereas store() and clear()
 * let it reach the caller.
 */
#include "storage/search_texts.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/sqlite_connection.h"

namespace lumora {

namespace {

const QString kTag = QStringLiteral("DB");

std::string utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Makes its own copy, which the callers rely on: their views come from columnView() and die at the
// next step() or reset().
QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A needle as one FTS5 phrase: quoted, with its quotes doubled, so no character of it is query syntax.
std::string phrase(const QString& needle)
{
    // For example, the needle say "hi" becomes "say ""hi""" with the outer quotes included. Going
    // byte by byte is fine in UTF-8, because no byte of a multi-byte character equals the quote.
    std::string out = "\"";
    for (char c : utf8(needle)) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Runs read on the database's connection and carries its result out through a local, so the result
// type must be default-constructible. After an exception the caller gets an empty container or
// optional, the same as for a read that found nothing; candidates() needs to tell the two apart
// and sets a flag of its own inside the lambda.
template <typename Read>
auto readOrLog(const Database& db, const char* what, Read read) -> decltype(read(std::declval<SqliteConnection&>()))
{
    try {
        decltype(read(std::declval<SqliteConnection&>())) result{};
        db.withConnection([&](SqliteConnection& c) { result = read(c); });
        return result;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error reading search texts (%1): %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
    return {};
}

} // namespace

SearchTexts::SearchTexts(Database& db) : m_db(db) {}

namespace {

std::vector<std::string> textStatements()
{
    return {
        // An explicit integer key: the index refers to rows by it, and VACUUM may renumber plain rowids.
        "CREATE TABLE IF NOT EXISTS _lumora_search_texts (id INTEGER PRIMARY KEY, script_id TEXT UNIQUE NOT NULL, "
        "body TEXT NOT NULL, lowered TEXT NOT NULL, elements TEXT NOT NULL)",
        "CREATE VIRTUAL TABLE IF NOT EXISTS _lumora_search_index USING fts5(lowered, content='_lumora_search_texts', "
        "content_rowid='id', tokenize='trigram')",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_texts_added AFTER INSERT ON _lumora_search_texts BEGIN "
        "INSERT INTO _lumora_search_index(rowid, lowered) VALUES (new.id, new.lowered); END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_texts_dropped AFTER DELETE ON _lumora_search_texts BEGIN "
        "INSERT INTO _lumora_search_index(_lumora_search_index, rowid, lowered) VALUES ('delete', old.id, old.lowered); END",
        // Only a change of the text itself makes a row stale: the sync bookkeeping, a rename or a cursor
        // write leave it standing.
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_script_changed AFTER UPDATE ON scripts "
        "WHEN json_extract(old.doc, '$.content') IS NOT json_extract(new.doc, '$.content') BEGIN "
        "DELETE FROM _lumora_search_texts WHERE script_id = old.id; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_script_added AFTER INSERT ON scripts BEGIN "
        "DELETE FROM _lumora_search_texts WHERE script_id = new.id; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_script_removed AFTER DELETE ON scripts BEGIN "
        "DELETE FROM _lumora_search_texts WHERE script_id = old.id; END",
    };
}

// The lists copy the record's own columns (scripts) or its few small fields (notes) on every write.
std::vector<std::string> listStatements()
{
    // Both fragments read new.*, so they fit insert and update triggers only.
    const std::string scriptRow = "(script_id, project_id, title, deleted_at) VALUES (new.id, new.projectId, "
                                  "new.title, new.deletedAt)";
    const std::string noteRow = "(note_id, script_id, content, inline_mark_id, is_resolved, created_at) VALUES "
                                "(new.id, new.scriptId, json_extract(new.doc, '$.content'), new.inlineMarkId, "
                                "json_extract(new.doc, '$.isResolved'), json_extract(new.doc, '$.createdAt'))";
    // The changed triggers delete by old.id before they insert, so an update that alters the id
    // leaves no row behind under the former one.
    return {
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_list_script_added AFTER INSERT ON scripts BEGIN "
        "INSERT OR REPLACE INTO _lumora_search_scripts " + scriptRow + "; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_list_script_changed AFTER UPDATE ON scripts BEGIN "
        "DELETE FROM _lumora_search_scripts WHERE script_id = old.id; "
        "INSERT OR REPLACE INTO _lumora_search_scripts " + scriptRow + "; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_list_script_removed AFTER DELETE ON scripts BEGIN "
        "DELETE FROM _lumora_search_scripts WHERE script_id = old.id; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_note_added AFTER INSERT ON notes BEGIN "
        "INSERT OR REPLACE INTO _lumora_search_notes " + noteRow + "; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_note_changed AFTER UPDATE ON notes BEGIN "
        "DELETE FROM _lumora_search_notes WHERE note_id = old.id; "
        "INSERT OR REPLACE INTO _lumora_search_notes " + noteRow + "; END",
        "CREATE TRIGGER IF NOT EXISTS _lumora_search_note_removed AFTER DELETE ON notes BEGIN "
        "DELETE FROM _lumora_search_notes WHERE note_id = old.id; END",
    };
}

bool exists(SqliteConnection& c, const char* table)
{
    return c.scalar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}).has_value();
}

} // namespace

// The scripts and notes tables must already exist, as triggers are attached to them. Each list
// table is created and filled before listStatements() adds the triggers that write to it. The
// explicit exists() test makes the fill happen once, on creation; filling again on a later opening
// would collide with the primary keys already there. The text table gets no such fill and starts
// empty.
void SearchTexts::setUpSchema(SqliteConnection& connection)
{
    for (const std::string& statement : textStatements())
        connection.exec(statement);
    if (!exists(connection, "_lumora_search_scripts")) {
        connection.exec("CREATE TABLE _lumora_search_scripts (script_id TEXT PRIMARY KEY NOT NULL, project_id TEXT, "
                        "title TEXT, deleted_at INTEGER)");
        // The INSERT names no columns, so the SELECT has to follow the column order of the CREATE
        // TABLE above.
        connection.exec("INSERT INTO _lumora_search_scripts SELECT id, projectId, title, deletedAt FROM scripts");
    }
    if (!exists(connection, "_lumora_search_notes")) {
        connection.exec("CREATE TABLE _lumora_search_notes (note_id TEXT PRIMARY KEY NOT NULL, script_id TEXT, "
                        "content TEXT, inline_mark_id TEXT, is_resolved INTEGER, created_at INTEGER)");
        connection.exec("INSERT INTO _lumora_search_notes SELECT id, scriptId, json_extract(doc, '$.content'), "
                        "inlineMarkId, json_extract(doc, '$.isResolved'), json_extract(doc, '$.createdAt') FROM notes");
    }
    for (const std::string& statement : listStatements())
        connection.exec(statement);
}

QHash<QString, SearchScriptRow> SearchTexts::scripts() const
{
    return readOrLog(m_db, "scripts", [](SqliteConnection& c) {
        QHash<QString, SearchScriptRow> rows;
        SqliteStatement& s = c.prepare("SELECT script_id, project_id, title, deleted_at FROM _lumora_search_scripts");
        while (s.step())
            rows.insert(fromUtf8(s.columnView(0)),
                        {fromUtf8(s.columnView(1)), fromUtf8(s.columnView(2)), s.columnIsNull(3) ? 0 : s.columnInt(3)});
        s.reset();
        return rows;
    });
}

std::vector<SearchNoteRow> SearchTexts::unresolvedNotes() const
{
    return readOrLog(m_db, "notes", [](SqliteConnection& c) {
        std::vector<SearchNoteRow> rows;
        // IS NOT 1 also keeps comments whose is_resolved is NULL because their record lacks the
        // field; with <> 1 the comparison would yield NULL and drop them.
        SqliteStatement& s = c.prepare("SELECT note_id, script_id, content, inline_mark_id, created_at FROM "
                                       "_lumora_search_notes WHERE is_resolved IS NOT 1");
        while (s.step())
            rows.push_back({fromUtf8(s.columnView(0)), fromUtf8(s.columnView(1)), fromUtf8(s.columnView(2)),
                            fromUtf8(s.columnView(3)), s.columnIsNull(4) ? 0 : s.columnInt(4)});
        s.reset();
        return rows;
    });
}

QSet<QString> SearchTexts::indexedIds() const
{
    return readOrLog(m_db, "ids", [](SqliteConnection& c) {
        QSet<QString> ids;
        SqliteStatement& s = c.prepare("SELECT script_id FROM _lumora_search_texts");
        while (s.step())
            ids.insert(fromUtf8(s.columnView(0)));
        s.reset();
        return ids;
    });
}

// The old row goes first because script_id is unique, and its delete trigger takes the index entry
// along. The check of the content and the insert are a single statement, so no write can slip
// between them. On a mismatch the SELECT yields no row, run() reports 0 changes and the result is
// false; the delete still commits, so the script is then left without a row.
bool SearchTexts::store(const QString& scriptId, const std::optional<QString>& storedContent, const SearchTextRow& row)
{
    bool stored = false;
    const std::string id = utf8(scriptId);
    // No content becomes SQL NULL, which IS ?5 matches with the NULL that json_extract gives for a
    // missing field; a plain = would never be true there.
    const SqlValue content = storedContent ? SqlValue(utf8(*storedContent)) : SqlValue();
    m_db.transaction([&] {
        m_db.withConnection([&](SqliteConnection& c) {
            c.run("DELETE FROM _lumora_search_texts WHERE script_id = ?", {id});
            stored = c.run("INSERT INTO _lumora_search_texts (script_id, body, lowered, elements) "
                           "SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM scripts WHERE id = ?1 AND "
                           "json_extract(doc, '$.content') IS ?5)",
                           {id, utf8(row.body), utf8(row.lowered),
                            utf8(row.elements), content}) > 0;
        });
    });
    return stored;
}

std::optional<SearchTextRow> SearchTexts::row(const QString& scriptId) const
{
    return readOrLog(m_db, "row", [&](SqliteConnection& c) -> std::optional<SearchTextRow> {
        SqliteStatement& s = c.prepare("SELECT body, lowered, elements FROM _lumora_search_texts WHERE script_id = ?");
        s.bind(1, utf8(scriptId));
        std::optional<SearchTextRow> out;
        if (s.step()) {
            out = SearchTextRow{fromUtf8(s.columnView(0)), fromUtf8(s.columnView(1)), fromUtf8(s.columnView(2))};
        }
        // After a hit the statement is still in the middle of its read, as step() ran only once.
        // Without the reset the cached statement would keep that read open on the connection. The
        // strings in out are already copies by now.
        s.reset();
        return out;
    });
}

// Length is counted in code points, not QString units: one character outside the basic plane plus
// one letter has size() 3 but only 2 code points, so the index is not asked. The tokenizer folds
// case itself, so a match can be wider than an exact comparison of the lowered texts.
std::optional<QSet<QString>> SearchTexts::candidates(const QString& loweredNeedle) const
{
    // The trigram index knows nothing shorter than three characters (code points).
    if (loweredNeedle.toUcs4().size() < 3)
        return std::nullopt;
    // Cleared only as the last act of the lambda, so an exception at any earlier point leaves it
    // true. The empty set from readOrLog() alone would read as "no script matches".
    bool failed = true;
    QSet<QString> ids = readOrLog(m_db, "index", [&](SqliteConnection& c) {
        QSet<QString> found;
        SqliteStatement& s = c.prepare("SELECT t.script_id FROM _lumora_search_index i JOIN _lumora_search_texts t "
                                       "ON t.id = i.rowid WHERE _lumora_search_index MATCH ?");
        s.bind(1, phrase(loweredNeedle));
        while (s.step())
            found.insert(fromUtf8(s.columnView(0)));
        s.reset();
        failed = false;
        return found;
    });
    if (failed)
        return std::nullopt; // unreadable index: let every script be read rather than lose matches
    return ids;
}

// The delete trigger runs for each row, so the index empties along with the table. The script and
// comment lists stay as they are.
void SearchTexts::clear()
{
    m_db.withConnection([](SqliteConnection& c) { c.exec("DELETE FROM _lumora_search_texts"); });
}

} // namespace lumora
