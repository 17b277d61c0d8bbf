#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumora {

// A value bound to or read from SQLite.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// Thrown by the wrapper; code is SQLite's extended result code.
class SqliteError : public std::exception {
public:
    SqliteError(int code, std::string message) : m_code(code), m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    int code() const { return m_code; }
    bool isConstraint() const;
    bool isPrimaryKeyConflict() const;
    bool isBusy() const;

private:
    int m_code;
    std::string m_message;
};

// One prepared statement; reset and rebound on each use. Owned by its connection's cache.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void reset();
    // 1-based. Text is copied unless keepAlive: then the caller keeps value alive until reset().
    void bind(int index, const SqlValue& value, bool keepAlive = false);
    void bindAll(const std::vector<SqlValue>& values, bool keepAlive = false);
    // Returns true while a row is available.
    bool step();
    SqlValue column(int index) const; // 0-based
    std::string columnText(int index) const;
    // The column's text without a copy; valid until the next step() or reset().
    std::string_view columnView(int index) const;
    double columnDouble(int index) const;
    bool columnIsNull(int index) const;
    std::int64_t columnInt(int index) const;
    int columnCount() const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

// RAII owner of one sqlite3 connection and its cache of prepared statements. Not thread-safe by itself.
class SqliteConnection {
public:
    enum class Mode {
        ReadWrite, // created when missing
        ReadOnly,
        // Read-only media: the file is taken as unchanging, so that no side file needs to be made.
        Immutable,
    };
    // Opens the file in the mode. Throws SqliteError.
    explicit SqliteConnection(const QString& path, Mode mode = Mode::ReadWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one or more statements without parameters.
    void exec(const std::string& sql);
    // A cached prepared statement for sql, reset and ready to bind.
    SqliteStatement& prepare(const std::string& sql);
    // Convenience: run a statement with parameters to completion; returns the rows changed.
    int run(const std::string& sql, const std::vector<SqlValue>& params = {});
    // First column of the first row, or nothing.
    std::optional<SqlValue> scalar(const std::string& sql, const std::vector<SqlValue>& params = {});
    void setBusyTimeout(int ms);
    // Finalizes every statement and closes; throws SqliteError when SQLite refuses.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // False once SQLite has ended the transaction itself (it rolls back a whole transaction on some
    // failures, a full disk among them).
    bool inTransaction() const;
    // The file was opened read-only (a write-protected file or a read-only mount).
    bool isReadOnly() const;

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
};

// SQL text for a quoted identifier ("name"); identifiers come from schemas only, never from values.
std::string quoteIdentifier(std::string_view name);

} // namespace lumora
