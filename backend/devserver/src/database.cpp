/*
 * Keeps a pool of libpq connections and runs statements on them. A Lease borrows a connection for
 * one unit of work and its destructor hands it back, while Transaction sends the statements and
 * turns failures into DbError. The mutex guards the idle list and m_open, which counts idle, lent
 * and still connecting connections together. Connections come from open() up front, or from
 * acquire() when there is room below m_size.
 */
#include "database.h"

#include <iostream>

namespace lumora::devserver {
namespace {

constexpr auto kAcquireTimeout = std::chrono::seconds(10);

// libpq returns null for a field the error does not carry, and a std::string must not be built
// from null.
std::string field(const PGresult *result, int code) {
    const char *value = PQresultErrorField(result, code);
    return value ? value : "";
}

}  // namespace

long long Rows::affected() const {
    // The count arrives as text and is empty for commands without one, such as "begin", which
    // gives 0 here.
    const char *tuples = PQcmdTuples(m_result.get());
    return tuples && *tuples ? std::stoll(tuples) : 0;
}

Rows Transaction::exec(const std::string &sql, const std::vector<Param> &params) {
    std::vector<const char *> values;
    values.reserve(params.size());
    // These pointers refer into params, which outlives the call; a null pointer is sent as SQL
    // NULL.
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    // No parameter types are given, so the server infers them. The final 0 asks for text results,
    // which is why a boolean reads as "t" or "f".
    PGresult *result = PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // Rows takes ownership of the result; the failing paths below clear it themselves.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return Rows(result);
    if (!result || PQstatus(m_connection) != CONNECTION_OK) {
        PQclear(result);
        throw DbError("08006", "database connection lost");
    }
    // The fields are copied into the error before PQclear, which frees the text they point to.
    DbError error(field(result, PG_DIAG_SQLSTATE), field(result, PG_DIAG_MESSAGE_PRIMARY),
                  field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT));
    PQclear(result);
    throw error;
}

Database::Database(std::string conninfo, int size, int statementTimeoutMs)
    : m_conninfo(std::move(conninfo)), m_size(size), m_statementTimeout(std::to_string(statementTimeoutMs)) {}

Database::~Database() {
    for (PGconn *c : m_idle)
        PQfinish(c);
}

PGconn *Database::connect() {
    PGconn *connection = PQconnectdb(m_conninfo.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        // libpq's message names host and port, never the password; it stays in the log.
        std::cerr << "[Devserver] Database connection failed: " << PQerrorMessage(connection);
        PQfinish(connection);
        throw DbError("08001", "database unavailable");
    }
    // Set outside a transaction, these last as long as the connection, unlike the settings made in
    // begin().
    Transaction setup(connection);
    setup.exec("set time zone 'UTC'");
    setup.exec("set application_name = 'lumora-devserver'");
    return connection;
}

void Database::open() {
    std::lock_guard lock(m_mutex);
    while (m_open < m_size) {
        m_idle.push_back(connect());
        ++m_open;
    }
}

PGconn *Database::acquire() {
    std::unique_lock lock(m_mutex);
    // The condition is tested before any waiting, so a free connection or slot is taken at once.
    if (!m_available.wait_for(lock, kAcquireTimeout, [this] { return !m_idle.empty() || m_open < m_size; }))
        throw DbBusy();
    if (!m_idle.empty()) {
        PGconn *c = m_idle.back();
        m_idle.pop_back();
        return c;
    }
    // The slot is claimed before unlocking, so other threads cannot push the pool past m_size
    // while this one connects without holding the mutex.
    ++m_open;
    lock.unlock();
    try {
        return connect();
    } catch (...) {
        std::lock_guard relock(m_mutex);
        // A failed connect gives its slot back and wakes one waiter, who may then try.
        --m_open;
        m_available.notify_one();
        throw;
    }
}

void Database::release(PGconn *connection) {
    std::lock_guard lock(m_mutex);
    if (PQstatus(connection) == CONNECTION_OK && PQtransactionStatus(connection) == PQTRANS_IDLE) {
        m_idle.push_back(connection);
    } else {
        // A broken or still-open connection never goes back: the next caller gets a fresh one.
        PQfinish(connection);
        --m_open;
    }
    // Either branch frees something a waiter can use: an idle connection or a slot for a new one.
    m_available.notify_one();
}

Database::Lease::Lease(Database &db) : m_db(db), m_connection(db.acquire()) {}

Database::Lease::~Lease() { m_db.release(m_connection); }

void Database::Lease::rollback() {
    // If the rollback fails, the connection does not return to the idle state and release() closes
    // it.
    if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
        PQclear(PQexec(m_connection, "rollback"));
}

void Database::begin(Transaction &tx, const DbRole &as) {
    tx.exec("begin");
    // The true argument makes each setting local to the transaction, so it ends at commit or
    // rollback. set_config accepts bound parameters, which a plain SET does not.
    tx.exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
            "set_config('request.jwt.claim.sub', $3, true), set_config('request.jwt.claim.role', $1, true), "
            "set_config('statement_timeout', $4, true)",
            {as.role, as.claimsJson, as.subject, m_statementTimeout});
}

Rows Database::execAsLogin(const std::string &sql, const std::vector<Param> &params) {
    // Without a "begin" the statement commits on its own, and the time limit set in begin() is not
    // applied here.
    Lease lease(*this);
    Transaction tx(lease.connection());
    return tx.exec(sql, params);
}

}  // namespace lumora::devserver
