/*
 * Wraps one sqlite3 handle with its prepared statements and turns failing result codes into
 * SqliteError. prepare() compiles an SQL text on first use, caches it under that text and hands it
 * out reset; run() and scalar() then bind, step and reset in one go, while direct callers of
 * prepare() do so themselves. Equal text yields the same statement object, so preparing it again
 * ends a read still in progress on it. The cache is emptied before the handle is closed.
 */
#include "storage/sqlite_connection.h"

#include <QUrl>

#include <sqlite3.h>

namespace lumora {

namespace {

// Takes code and message from the handle's last error, so it must be called before another SQLite
// call on that handle replaces them. The passed code serves when there is no handle or the handle
// reports none.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& context)
{
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SqliteError(extended ? extended : code, context.empty() ? detail : context + ": " + detail);
}

} // namespace

// The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067
// & 0xff is 19, SQLITE_CONSTRAINT.
bool SqliteError::isConstraint() const { return (m_code & 0xff) == SQLITE_CONSTRAINT; }
bool SqliteError::isPrimaryKeyConflict() const
{
    // Compares the whole extended code, since the primary one would also cover NOT NULL and
    // foreign key failures. A clash in any other unique index answers true as well.
    return m_code == SQLITE_CONSTRAINT_PRIMARYKEY || m_code == SQLITE_CONSTRAINT_UNIQUE;
}
bool SqliteError::isBusy() const
{
    const int primary = m_code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

// sqlite3_reset() keeps the bindings, so they are cleared separately: a parameter left unbound
// next time is then NULL, and no pointer bound with keepAlive outlives its string. The return code
// is ignored because it only repeats the error of the last step.
void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStatement::bind(int index, const SqlValue& value, bool keepAlive)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value))
        rc = sqlite3_bind_null(m_stmt, index);
    else if (const auto* i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(m_stmt, index, *i);
    else if (const auto* d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(m_stmt, index, *d);
    else {
        const std::string& s = std::get<std::string>(value);
        rc = sqlite3_bind_text64(m_stmt, index, s.data(), s.size(), keepAlive ? SQLITE_STATIC : SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
}

// Element 0 goes to ?1. A numbered parameter used twice takes one element: store() uses ?1 in two
// places and passes five values for ?1 to ?5.
void SqliteStatement::bindAll(const std::vector<SqlValue>& values, bool keepAlive)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(int(i) + 1, values[i], keepAlive);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement must be reset before its error code is final and before it can run again.
    sqlite3_reset(m_stmt);
    fail(m_db, rc, {});
}

// The default branch takes text and blobs alike, both as a std::string.
SqlValue SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return std::int64_t(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, index);
    case SQLITE_NULL: return std::monostate{};
    default: return columnText(index);
    }
}

std::string SqliteStatement::columnText(int index) const
{
    // The text has to be fetched before its length, because fetching may convert the value and the
    // byte count must be that of the converted form. NULL comes back as an empty string;
    // columnIsNull() tells the difference.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(m_stmt, index))) : std::string();
}

std::string_view SqliteStatement::columnView(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(m_stmt, index))) : std::string_view();
}

double SqliteStatement::columnDouble(int index) const { return sqlite3_column_double(m_stmt, index); }

// Ask this before reading the column as another type, since SQLite leaves the reported type
// undefined after a conversion.
bool SqliteStatement::columnIsNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

std::int64_t SqliteStatement::columnInt(int index) const { return sqlite3_column_int64(m_stmt, index); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }

SqliteConnection::SqliteConnection(const QString& path, Mode mode)
{
    QByteArray file = path.toUtf8();
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::Immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        file = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        break;
    }
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. It must be closed here, as the
        // destructor does not run for a constructor that throws, and the message is copied first
        // because it belongs to the handle.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, "cannot open " + file.toStdString() + ": " + message);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection()
{
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteConnection::exec(const std::string& sql)
{
    if (!m_db)
        throw SqliteError(SQLITE_MISUSE, "connection closed");
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(m_db), message);
    }
}

// The reference stays valid until the connection closes: the map holds pointers, so its growth
// does not move a statement. Entries are kept until then, so varying values belong in parameters
// rather than in the SQL text.
SqliteStatement& SqliteConnection::prepare(const std::string& sql)
{
    if (!m_db)
        throw SqliteError(SQLITE_MISUSE, "connection closed");
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(m_db, rc, "prepare");
        it = m_statements.emplace(sql, std::make_unique<SqliteStatement>(m_db, stmt)).first;
    }
    it->second->reset();
    return *it->second;
}

// Binding without a copy works because params outlives the reset on both the normal and the
// throwing path. The count covers the statement's own rows, not those changed by triggers, and
// means something only after an INSERT, UPDATE or DELETE; other statements leave the previous
// count standing.
int SqliteConnection::run(const std::string& sql, const std::vector<SqlValue>& params)
{
    SqliteStatement& statement = prepare(sql);
    try {
        statement.bindAll(params, true);
        while (statement.step()) {
        }
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    return sqlite3_changes(m_db);
}

// No row gives an empty optional, while a row holding NULL gives an optional with a monostate in
// it.
std::optional<SqlValue> SqliteConnection::scalar(const std::string& sql, const std::vector<SqlValue>& params)
{
    SqliteStatement& statement = prepare(sql);
    std::optional<SqlValue> result;
    try {
        statement.bindAll(params, true);
        if (statement.step())
            result = statement.column(0);
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    return result;
}

bool SqliteConnection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteConnection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

void SqliteConnection::setBusyTimeout(int ms)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

// Unlike the destructor's sqlite3_close_v2(), sqlite3_close() can refuse, for instance while a
// backup is unfinished. m_db then stays set and the connection remains open with an empty cache.
void SqliteConnection::close()
{
    if (!m_db)
        return;
    m_statements.clear();
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "close");
    m_db = nullptr;
}

std::string quoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace lumora
