#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace lumora::devserver {

// A failed statement, with PostgreSQL's SQLSTATE ("08006" when the connection itself failed).
class DbError : public std::runtime_error {
public:
    DbError(std::string sqlstate, std::string message, std::string detail = {}, std::string hint = {})
        : std::runtime_error(message), m_sqlstate(std::move(sqlstate)), m_detail(std::move(detail)),
          m_hint(std::move(hint)) {}

    const std::string &sqlstate() const { return m_sqlstate; }
    const std::string &detail() const { return m_detail; }
    const std::string &hint() const { return m_hint; }
    bool connectionLost() const { return m_sqlstate.rfind("08", 0) == 0; }

private:
    std::string m_sqlstate;
    std::string m_detail;
    std::string m_hint;
};

// The pool could not hand out a connection in time.
class DbBusy : public std::runtime_error {
public:
    DbBusy() : std::runtime_error("database busy") {}
};

using Param = std::optional<std::string>;  // nullopt is SQL NULL

class Rows {
public:
    explicit Rows(PGresult *result) : m_result(result, &PQclear) {}

    int count() const { return PQntuples(m_result.get()); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }
    std::string text(int row, int column) const { return PQgetvalue(m_result.get(), row, column); }
    std::optional<std::string> optionalText(int row, int column) const {
        if (row >= count() || isNull(row, column))
            return std::nullopt;
        return text(row, column);
    }
    long long affected() const;

private:
    std::unique_ptr<PGresult, void (*)(PGresult *)> m_result;
};

// Who a transaction runs as: a database role of the API and the JWT claims that auth.uid() and
// row-level security read.
struct DbRole {
    std::string role;
    std::string claimsJson = "{}";
    std::string subject;
};

class Transaction {
public:
    explicit Transaction(PGconn *connection) : m_connection(connection) {}
    Rows exec(const std::string &sql, const std::vector<Param> &params = {});

private:
    PGconn *m_connection;
};

// A fixed pool of connections of the login role. Every unit of work is one transaction that first
// switches to the caller's role and claims (SET LOCAL semantics), so nothing outlives it.
class Database {
public:
    Database(std::string conninfo, int size, int statementTimeoutMs);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens every connection; throws DbError when the database cannot be reached.
    void open();

    template <typename Body>
    auto transaction(const DbRole &as, Body &&body) {
        Lease lease(*this);
        Transaction tx(lease.connection());
        try {
            begin(tx, as);
            auto result = body(tx);
            tx.exec("commit");
            return result;
        } catch (...) {
            lease.rollback();
            throw;
        }
    }

    // One statement outside any caller role, as the login role itself.
    Rows execAsLogin(const std::string &sql, const std::vector<Param> &params = {});

private:
    class Lease {
    public:
        explicit Lease(Database &db);
        ~Lease();
        PGconn *connection() const { return m_connection; }
        void rollback();

    private:
        Database &m_db;
        PGconn *m_connection;
    };

    PGconn *acquire();
    void release(PGconn *connection);
    PGconn *connect();
    void begin(Transaction &tx, const DbRole &as);

    std::string m_conninfo;
    int m_size;
    std::string m_statementTimeout;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<PGconn *> m_idle;
    int m_open = 0;
};

}  // namespace lumora::devserver
