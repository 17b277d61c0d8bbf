/*
 * Stores schema-checked JSON records in SQLite and turns selectors and sorts into SQL that reads
 * them back. A write takes the lock, bumps the collection's write count, validates the record and
 * runs a statement from that collection's RecordTable, with SQLite and JSON failures rethrown as
 * coded errors. A read takes the same lock but logs its SQLite failures and returns an empty
 * result. The mutex is recursive because compound operations nest: a modify or a bulk write runs
 * inside transaction(), whose callback may call further operations on the same thread. The
 * connection, transaction depth, write counts and rollback count are shared state under that lock,
 * and open() must finish before other threads get the object.
 */
#include "storage/database.h"

#include "common/error.h"
#include "common/log.h"
#include "common/paths.h"
#include "storage/database_schema_setup.h"
#include "storage/record_json.h"
#include "storage/record_table.h"
#include "storage/schema_validator.h"
#include "storage/sqlite_connection.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace lumora {

namespace {

const QString DbTag = QStringLiteral("DB");

QString text(const std::string& s) { return QString::fromStdString(s); }

// The code string is what callers can branch on; the message is for people. Collection and id go
// into the conflict message alone, so transaction-level callers can pass them empty. Being
// noreturn, it lets guarded() end its first catch branch without returning a value.
[[noreturn]] void throwFrom(const SqliteError& e, const QString& collection, const QString& id)
{
    if (e.isPrimaryKeyConflict())
        throw Error(QStringLiteral("A record with id %1 already exists in %2").arg(id, collection),
                    QStringLiteral("conflict"));
    if (e.isBusy())
        throw Error(QStringLiteral("Database is busy: %1").arg(text(e.what())), QStringLiteral("busy"));
    throw Error(QStringLiteral("Database error: %1").arg(text(e.what())), QStringLiteral("database"));
}

// Runs a write, turning storage failures into lumora::Error.
template <typename F>
auto guarded(const QString& collection, const QString& id, F&& f)
{
    // The two exception types caught here are the ones translated. A lumora::Error thrown inside f
    // passes through with its code intact, which matters where guarded calls end up nested through
    // transaction(). Row values are computed inside f too, so a JSON type mismatch while building
    // them is reported as "validation".
    try {
        return f();
    } catch (const SqliteError& e) {
        throwFrom(e, collection, id);
    } catch (const nlohmann::json::exception& e) {
        throw Error(QStringLiteral("Validation failed for %1: %2").arg(collection, text(e.what())),
                    QStringLiteral("validation"));
    }
}

// Gives nothing for text that is not valid JSON, so one damaged row does not make a whole list
// unreadable. modify() treats the same result as an error, since it must not take a damaged record
// for a missing one.
std::optional<Record> parseDoc(const std::string& doc, const QString& collection)
{
    try {
        return parseRecordJson(doc);
    } catch (const nlohmann::json::exception& e) {
        log::error(DbTag, QStringLiteral("Unreadable record in %1 skipped: %2").arg(collection, text(e.what())));
        return std::nullopt;
    }
}

// A record ready to store: nulls dropped, a string id, valid for the schema.
Record prepared(const CollectionSchema& schema, Record record)
{
    // Nulls go first, so the schema check sees a null member as an absent field.
    Record clean = withoutNulls(std::move(record));
    requireValid(schema, clean);
    return clean;
}

// Built once: the statements of every collection.
const RecordTable& tableFor(const CollectionSchema& schema)
{
    // A table is found by the schema's position in the collectionSchemas() array: the third schema
    // gives index 2 and thus tables[2]. The argument must therefore be a reference into that
    // array; a copied schema would yield a meaningless index. The static is initialised once even
    // when several threads arrive together.
    static const std::vector<RecordTable> tables = [] {
        std::vector<RecordTable> all;
        for (const CollectionSchema& s : collectionSchemas())
            all.emplace_back(s);
        return all;
    }();
    return tables[std::size_t(&schema - collectionSchemas().data())];
}

} // namespace

// Keeps a reference to the clock, not a copy, and opens nothing yet; open() does that as a second
// step so that failures can be handled there.
Database::Database(QString path, const Clock& clock) : m_path(std::move(path)), m_clock(clock) {}

Database::~Database()
{
    // close() throws on failure, and an exception leaving a destructor would end the program, so
    // here it is logged.
    try {
        close();
    } catch (const std::exception& e) {
        log::error(DbTag, QStringLiteral("Error closing database: %1").arg(text(e.what())));
    }
}

QString Database::defaultPath()
{
    const QString dir = userDataDir();
    // An unknown user data folder gives an empty path, which open() rejects. Joining the file name
    // to an empty folder would instead point into the current working directory.
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("lumora.db"));
}

std::shared_ptr<Database> Database::open(const QString& path, const Clock& clock, DatabaseOptions options)
{
    if (path.isEmpty())
        throw Error(QStringLiteral("No location for the database file"), QStringLiteral("database"));
    // The constructor is private, which rules out std::make_shared here. If the next step throws,
    // the shared pointer destroys the half-opened object.
    std::shared_ptr<Database> db(new Database(path, clock));
    db->openAndMigrate(options);
    return db;
}

void Database::openAndMigrate(const DatabaseOptions& options)
{
    try {
        // The connection stays local until the schema is set up and becomes a member as the last
        // step. A failure in between closes it on the way out, and openReadOnly() starts with no
        // connection held. The busy timeout is set before the schema work so that this work also
        // waits for another connection's lock.
        auto connection = std::make_unique<SqliteConnection>(m_path);
        connection->setBusyTimeout(options.busyTimeoutMs);
        setUpSchema(*connection, m_clock.nowMs());
        m_connection = std::move(connection);
    } catch (const SqliteError& e) {
        if (openReadOnly())
            return;
        throw Error(QStringLiteral("Cannot open the database %1: %2").arg(m_path, text(e.what())),
                    QStringLiteral("database"));
    }
}

// A database on a read-only mount, or in a folder that cannot be written, cannot be opened for writing
// (write-ahead logging needs its side files); the writer's scripts are still there to read and export.
// Only a database that needs no migration is taken this way: nothing could be changed in it.
bool Database::openReadOnly()
{
    // A missing file cannot be read, so the original failure to create it is the one to report.
    if (!QFileInfo::exists(m_path))
        return false;
    // An SqliteError while opening or while reading a version moves on to the second mode. A
    // version mismatch ends the attempt at once, because the other mode would find the same
    // versions in the same file.
    for (const SqliteConnection::Mode mode : {SqliteConnection::Mode::ReadOnly, SqliteConnection::Mode::Immutable}) {
        try {
            auto connection = std::make_unique<SqliteConnection>(m_path, mode);
            for (const CollectionSchema& schema : collectionSchemas()) {
                // A collection without a stored version gives an empty optional, which is unequal
                // to any number, so it is refused just like an outdated one.
                if (storedVersion(*connection, schema.name) != schema.version)
                    return false;
            }
            m_connection = std::move(connection);
            log::warn(DbTag, QStringLiteral("Opened %1 read-only: it cannot be written").arg(m_path));
            return true;
        } catch (const SqliteError&) {
            // Try the next mode.
        }
    }
    return false;
}

bool Database::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_connection != nullptr;
}

void Database::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_connection)
        return;
    // The member is emptied before the file is closed, so the database counts as closed even when
    // close() throws, and a second call returns early. The local pointer then destroys the
    // connection either way.
    std::unique_ptr<SqliteConnection> connection = std::move(m_connection);
    m_transactionDepth = 0;
    try {
        connection->close();
    } catch (const SqliteError& e) {
        throw Error(QStringLiteral("Error closing database: %1").arg(text(e.what())), QStringLiteral("database"));
    }
}

const CollectionSchema& Database::schemaOrThrow(const QString& collection) const
{
    const CollectionSchema* schema = findCollectionSchema(collection);
    if (!schema)
        throw Error(QStringLiteral("Unknown collection: %1").arg(collection), QStringLiteral("unknown-collection"));
    return *schema;
}

// The lookup used by reads. A non-null result also promises an open connection, so callers use
// m_connection without a check of their own; that holds while they keep the lock they took before
// calling.
const CollectionSchema* Database::schemaOrLog(const QString& collection, const char* operation) const
{
    const CollectionSchema* schema = findCollectionSchema(collection);
    if (!schema)
        log::error(DbTag, QStringLiteral("%1 on unknown collection %2").arg(QLatin1String(operation), collection));
    else if (!m_connection)
        log::error(DbTag, QStringLiteral("%1 on %2: database is closed").arg(QLatin1String(operation), collection));
    return schema && m_connection ? schema : nullptr;
}

// The returned reference is valid only while the caller holds the lock, since close() on another
// thread would destroy the connection.
SqliteConnection& Database::connectionOrThrow() const
{
    if (!m_connection)
        throw Error(QStringLiteral("Database is closed"), QStringLiteral("closed"));
    return *m_connection;
}

void Database::withConnection(const std::function<void(SqliteConnection&)>& fn) const
{
    std::lock_guard lock(m_mutex);
    SqliteConnection& connection = connectionOrThrow();
    // An SqliteError from fn reaches the caller as a lumora::Error, as with the ordinary writes.
    // No collection is known here, so the names are empty.
    guarded(QString(), QString(), [&] { fn(connection); });
}

std::optional<Record> Database::findById(const QString& collection, const QString& id) const
{
    std::lock_guard lock(m_mutex);
    const CollectionSchema* schema = schemaOrLog(collection, "findById");
    if (!schema)
        return std::nullopt;
    try {
        SqliteStatement& statement = m_connection->prepare(tableFor(*schema).selectByIdSql());
        // SQLite numbers parameters from 1 but result columns from 0, hence the 1 here and the 0
        // below.
        statement.bind(1, id.toStdString());
        std::optional<Record> result;
        if (statement.step())
            result = parseDoc(statement.columnText(0), collection);
        // A statement stopped on a row keeps its read open, so it is reset as soon as the row has
        // been used. The text has to be parsed before this, because a reset invalidates the column
        // data.
        statement.reset();
        return result;
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error reading %1/%2: %3").arg(collection, id, text(e.what())));
        return std::nullopt;
    }
}

std::vector<Record> Database::find(const QString& collection, const Selector& selector, const Sort& sort,
                                   int limit) const
{
    return findRows(collection, selector, sort, limit, "doc");
}

std::vector<Record> Database::findWithout(const QString& collection, const QStringList& omitted,
                                          const Selector& selector, const Sort& sort, int limit) const
{
    if (omitted.isEmpty())
        return find(collection, selector, sort, limit);
    // Builds the column expression for the query: omitting "content" and "title" gives
    // json_remove(doc, '$.content', '$.title'). SQLite removes the fields, so the large text is
    // never parsed into a Record here.
    std::string what = "json_remove(doc";
    for (const QString& field : omitted) {
        // Names are spliced into the SQL inside quotes and cannot be bound as parameters, so a
        // quote, dot or bracket would change the statement or the JSON path. The ranges are
        // spelled out because QChar's own letter test also accepts letters outside ASCII.
        const bool plain = !field.isEmpty() && std::all_of(field.begin(), field.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        });
        if (!plain)
            throw std::invalid_argument("findWithout: not a plain field name: " + field.toStdString());
        what += ", '$." + field.toStdString() + "'";
    }
    what += ")";
    return findRows(collection, selector, sort, limit, what);
}

std::optional<SqlQuery> Database::selectOrLog(const CollectionSchema& schema, const Selector& selector, const Sort& sort,
                                             int limit, const std::string& what) const
{
    QString problem;
    // The text in what becomes the select list, so the same selector and sort code serves whole
    // records, trimmed records and single fields. The problem text is filled in for the log when
    // the selector does not fit the schema.
    auto query = tableFor(schema).select(selector, sort, limit, what.c_str(), &problem);
    if (!query)
        log::error(DbTag, QStringLiteral("Invalid query on %1: %2").arg(schema.name, problem));
    return query;
}

std::vector<Record> Database::findRows(const QString& collection, const Selector& selector, const Sort& sort,
                                       int limit, const std::string& what) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Record> records;
    const CollectionSchema* schema = schemaOrLog(collection, "find");
    if (!schema)
        return records;
    const auto query = selectOrLog(*schema, selector, sort, limit, what);
    if (!query)
        return records;
    try {
        SqliteStatement& statement = m_connection->prepare(query->sql);
        statement.bindAll(query->params);
        while (statement.step()) {
            // An unreadable row is left out after the query has applied the limit, so a result can
            // be shorter than the limit although more records match.
            if (auto record = parseDoc(statement.columnText(0), collection))
                records.push_back(std::move(*record));
        }
        statement.reset();
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error querying %1: %2").arg(collection, text(e.what())));
        // A failure halfway drops the rows already read, so callers do not take a partial list for
        // a complete one.
        records.clear();
    }
    return records;
}

QString FieldRow::text(int index) const
{
    // The view points into SQLite's own buffer and lasts until the next step or reset; the QString
    // made from it is a copy that the callback may keep.
    const std::string_view text = m_statement.columnView(index);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view FieldRow::utf8(int index) const
{
    return m_statement.columnView(index);
}

qint64 FieldRow::integer(int index) const { return m_statement.columnInt(index); }

double FieldRow::number(int index) const { return m_statement.columnDouble(index); }

bool FieldRow::flag(int index) const { return m_statement.columnInt(index) != 0; }

bool FieldRow::isNull(int index) const { return m_statement.columnIsNull(index); }

bool Database::readFields(const QString& collection, const std::vector<std::string>& fields, const Selector& selector,
                          const Sort& sort, const std::function<void(const FieldRow&)>& fn) const
{
    std::lock_guard lock(m_mutex);
    const CollectionSchema* schema = schemaOrLog(collection, "readFields");
    if (!schema)
        return false;
    // The select list follows the order of the request, which is why a FieldRow index equals the
    // position in fields. Asking for "id" and then a field without a column of its own, say "x",
    // gives: id, json_extract(doc, '$.x').
    std::string what;
    for (const std::string& field : fields) {
        if (!what.empty())
            what += ", ";
        // Values that have a real column are read from it, which spares SQLite from parsing the
        // document for them.
        if (field == "id" || schema->hasColumn(field)) {
            what += field == "id" ? std::string("id") : quoteIdentifier(field);
        } else if (schema->field(field)) {
            // Field names come from the schema, so they can stand in the statement itself.
            what += "json_extract(doc, '$." + field + "')";
        } else {
            log::error(DbTag, QStringLiteral("Invalid query on %1: unknown field %2").arg(collection, QString::fromStdString(field)));
            return false;
        }
    }
    const auto query = selectOrLog(*schema, selector, sort, -1, what);
    if (!query)
        return false;
    try {
        SqliteStatement& statement = m_connection->prepare(query->sql);
        statement.bindAll(query->params);
        // One row object serves the whole pass: it reads through the statement, so each step
        // changes what it returns. fn runs with the database locked, and other threads wait until
        // the pass ends.
        const FieldRow row(statement);
        while (statement.step())
            fn(row);
        statement.reset();
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error querying %1: %2").arg(collection, text(e.what())));
        return false;
    }
    return true;
}

std::optional<Record> Database::findOne(const QString& collection, const Selector& selector, const Sort& sort) const
{
    // The limit of 1 lets SQLite stop at the first match. With no sort keys, which match that is
    // stays unspecified.
    std::vector<Record> records = find(collection, selector, sort, 1);
    if (records.empty())
        return std::nullopt;
    return std::move(records.front());
}

int Database::count(const QString& collection, const Selector& selector) const
{
    std::lock_guard lock(m_mutex);
    const CollectionSchema* schema = schemaOrLog(collection, "count");
    if (!schema)
        return 0;
    QString problem;
    const auto query = tableFor(*schema).select(selector, {}, -1, "count(*)", &problem);
    if (!query) {
        log::error(DbTag, QStringLiteral("Invalid query on %1: %2").arg(collection, problem));
        return 0;
    }
    try {
        const auto value = m_connection->scalar(query->sql, query->params);
        // count(*) yields an integer, so the variant is read as one directly.
        return value ? int(std::get<std::int64_t>(*value)) : 0;
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error counting %1: %2").arg(collection, text(e.what())));
        return 0;
    }
}

QStringList Database::queryPlan(const QString& collection, const Selector& selector, const Sort& sort) const
{
    std::lock_guard lock(m_mutex);
    QStringList plan;
    const CollectionSchema* schema = schemaOrLog(collection, "queryPlan");
    if (!schema)
        return plan;
    QString problem;
    // Selects "doc" as find() does, so that the plan shown is the one find() would get.
    const auto query = tableFor(*schema).select(selector, sort, -1, "doc", &problem);
    if (!query)
        return plan;
    try {
        SqliteStatement& statement = m_connection->prepare("EXPLAIN QUERY PLAN " + query->sql);
        statement.bindAll(query->params);
        // EXPLAIN QUERY PLAN returns the columns id, parent, an unused one and detail; index 3 is
        // the readable detail.
        while (statement.step())
            plan.append(text(statement.columnText(3)));
        statement.reset();
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error explaining a query on %1: %2").arg(collection, text(e.what())));
    }
    return plan;
}

void Database::insert(const QString& collection, const Record& record)
{
    std::lock_guard lock(m_mutex);
    // Counted before anything can throw, so a failed write also changes the stamp. That costs a
    // cache one needless reload, whereas counting too late could leave it trusting old data. The
    // other writes do the same.
    ++m_writeCounts[collection];
    const CollectionSchema& schema = schemaOrThrow(collection);
    // Validation comes before the check for an open connection, so an invalid record on a closed
    // database is reported as "validation", not "closed".
    const Record clean = prepared(schema, record);
    SqliteConnection& connection = connectionOrThrow();
    const RecordTable& table = tableFor(schema);
    guarded(collection, recordId(clean), [&] { connection.run(table.insertSql(), table.rowValues(clean)); });
}

void Database::insertMany(const QString& collection, const std::vector<Record>& records)
{
    std::lock_guard lock(m_mutex);
    ++m_writeCounts[collection];
    const CollectionSchema& schema = schemaOrThrow(collection);
    std::vector<Record> clean;
    clean.reserve(records.size());
    // The whole batch is validated before the transaction starts, so an invalid record is rejected
    // without taking the write lock. A conflict shows up only during the inserts: if the third id
    // exists, the error leaves the callback and transaction() undoes the first two.
    for (const Record& record : records)
        clean.push_back(prepared(schema, record));
    const RecordTable& table = tableFor(schema);
    transaction([&] {
        SqliteConnection& connection = connectionOrThrow();
        for (const Record& record : clean)
            guarded(collection, recordId(record), [&] { connection.run(table.insertSql(), table.rowValues(record)); });
    });
}

void Database::upsert(const QString& collection, const Record& record)
{
    std::lock_guard lock(m_mutex);
    ++m_writeCounts[collection];
    const CollectionSchema& schema = schemaOrThrow(collection);
    const Record clean = prepared(schema, record);
    SqliteConnection& connection = connectionOrThrow();
    const RecordTable& table = tableFor(schema);
    guarded(collection, recordId(clean), [&] { connection.run(table.upsertSql(), table.rowValues(clean)); });
}

std::optional<Record> Database::modify(const QString& collection, const QString& id,
                                       const std::function<Record(Record)>& fn)
{
    std::lock_guard lock(m_mutex);
    ++m_writeCounts[collection];
    const CollectionSchema& schema = schemaOrThrow(collection);
    const RecordTable& table = tableFor(schema);
    std::optional<Record> result;
    // Reading and updating share one transaction, which holds the write lock from its start, so no
    // other connection can change the record between the two. fn runs with that lock held and
    // should be brief.
    transaction([&] {
        SqliteConnection& connection = connectionOrThrow();
        std::optional<std::string> doc;
        guarded(collection, id, [&] {
            SqliteStatement& statement = connection.prepare(table.selectByIdSql());
            statement.bind(1, id.toStdString());
            if (statement.step())
                doc = statement.columnText(0);
            statement.reset();
        });
        // Leaving the callback normally commits an empty transaction, and the caller gets an empty
        // result.
        if (!doc)
            return;
        std::optional<Record> stored = parseDoc(*doc, collection);
        if (!stored)
            throw Error(QStringLiteral("The stored record %1/%2 cannot be read").arg(collection, id),
                        QStringLiteral("database"));
        // fn is called outside guarded(), so its own exceptions reach the caller as they were
        // thrown, after the rollback.
        Record next = prepared(schema, fn(std::move(*stored)));
        if (recordId(next) != id)
            throw Error(QStringLiteral("Validation failed for %1.id: cannot change").arg(collection),
                        QStringLiteral("validation"));
        guarded(collection, id, [&] { connection.run(table.updateSql(), table.updateValues(next)); });
        // Moved only after the update has used the record. If the commit then fails, transaction()
        // throws and this value never reaches the caller.
        result = std::move(next);
    });
    return result;
}

std::optional<Record> Database::setFields(const QString& collection, const QString& id, const Record& fields)
{
    // The fields are laid over the record as it is stored at this moment, not over a copy the
    // caller read earlier, so changes made to other fields in the meantime survive.
    return modify(collection, id, [&](Record stored) { return overlay(std::move(stored), fields); });
}

bool Database::remove(const QString& collection, const QString& id)
{
    std::lock_guard lock(m_mutex);
    ++m_writeCounts[collection];
    const CollectionSchema& schema = schemaOrThrow(collection);
    SqliteConnection& connection = connectionOrThrow();
    // The statement reports how many rows it deleted; an id that does not exist gives 0 and thus
    // false, not an error.
    return guarded(collection, id, [&] { return connection.run(tableFor(schema).deleteSql(), {id.toStdString()}) > 0; });
}

int Database::removeMany(const QString& collection, const QStringList& ids)
{
    std::lock_guard lock(m_mutex);
    ++m_writeCounts[collection];
    const CollectionSchema& schema = schemaOrThrow(collection);
    const RecordTable& table = tableFor(schema);
    int removed = 0;
    transaction([&] {
        SqliteConnection& connection = connectionOrThrow();
        // Adds up the rows really deleted, so repeated and unknown ids do not inflate the result:
        // for a, a, b with only a stored, it is 1 + 0 + 0 = 1.
        for (const QString& id : ids)
            removed += guarded(collection, id, [&] { return connection.run(table.deleteSql(), {id.toStdString()}); });
    });
    return removed;
}

void Database::transaction(const std::function<void()>& fn)
{
    std::lock_guard lock(m_mutex);
    SqliteConnection& connection = connectionOrThrow();
    // The depth at entry decides what this call opens and how it ends. The outermost call has
    // depth 0 and uses BEGIN IMMEDIATE and COMMIT; a call inside it has depth 1 and uses SAVEPOINT
    // lumora_1 and RELEASE lumora_1. IMMEDIATE takes the write lock up front, so a busy database
    // fails before fn has done any work.
    const int depth = m_transactionDepth;
    const std::string savepoint = "lumora_" + std::to_string(depth);
    guarded(QString(), QString(), [&] { connection.exec(depth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT " + savepoint); });
    // Raised only once the statement has succeeded, so a failed BEGIN leaves the depth as it was.
    ++m_transactionDepth;
    try {
        fn();
    } catch (...) {
        --m_transactionDepth;
        // Counted even when fn wrote nothing, because what it wrote is not tracked. The rollback
        // runs before the rethrow, so the caller's handler already sees the earlier state.
        ++m_rollbacks;
        rollBack(depth, savepoint);
        throw;
    }
    --m_transactionDepth;
    try {
        connection.exec(depth == 0 ? "COMMIT" : "RELEASE " + savepoint);
    } catch (const SqliteError& e) {
        ++m_rollbacks;
        // A failed COMMIT may leave the transaction open (busy) or ended (full disk, I/O error).
        if (depth == 0)
            rollBack(depth, savepoint);
        throwFrom(e, QString(), QString());
    }
}

void Database::readSnapshot(const std::function<void()>& fn)
{
    std::lock_guard lock(m_mutex);
    // The surrounding transaction already gives a consistent view, and SQLite does not accept a
    // second BEGIN inside it.
    if (m_transactionDepth > 0) {
        fn();
        return;
    }
    SqliteConnection& connection = connectionOrThrow();
    guarded(QString(), QString(), [&] { connection.exec("BEGIN DEFERRED"); });
    // Makes a transaction() or readSnapshot() called from fn see that a transaction is open, so
    // neither issues another BEGIN.
    ++m_transactionDepth;
    try {
        fn();
    } catch (...) {
        --m_transactionDepth;
        // Ends the read transaction. m_rollbacks stays as it is, since no writes are undone and
        // cached records remain exact.
        rollBack(0, std::string());
        throw;
    }
    --m_transactionDepth;
    guarded(QString(), QString(), [&] { connection.exec("COMMIT"); });
}

void Database::rollBack(int depth, const std::string& savepoint)
{
    // Closed meanwhile, or already rolled back as a whole by SQLite: there is nothing left to undo, and
    // asking would only fail with "no transaction is active".
    if (!m_connection || !m_connection->inTransaction())
        return;
    try {
        // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE must follow
        // to remove it. A failure is logged and not thrown, because the callers are already about
        // to throw the error that led here.
        m_connection->exec(depth == 0 ? "ROLLBACK" : "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint);
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error rolling back: %1").arg(text(e.what())));
    }
}

bool Database::isReadOnly() const
{
    std::lock_guard lock(m_mutex);
    return m_connection && m_connection->isReadOnly();
}

CollectionStamp Database::stamp(const QString& collection) const
{
    std::lock_guard lock(m_mutex);
    // Both counters are needed. Say a write raises the count to 6 and a cache is filled inside
    // that transaction; after a rollback the count is still 6, and only the higher rollback number
    // shows that the cache is out of date. The rollback number is shared, so one rollback changes
    // the stamp of every collection.
    CollectionStamp stamp{m_writeCounts.value(collection), m_rollbacks, -1};
    if (!m_connection)
        return stamp;
    try {
        // data_version does not move for commits made by this connection, which is why local
        // writes are counted separately. Its values can be compared only when they come from the
        // same connection.
        if (const auto version = m_connection->scalar("PRAGMA data_version"))
            if (const auto* n = std::get_if<std::int64_t>(&*version))
                stamp.otherConnections = *n;
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error reading the data version: %1").arg(text(e.what())));
    }
    return stamp;
}

int Database::storedSchemaVersion(const QString& collection) const
{
    std::lock_guard lock(m_mutex);
    if (!m_connection)
        return -1;
    try {
        // A closed database, a collection with no stored version and a failed read all give -1;
        // only the failed read is logged here.
        return storedVersion(*m_connection, collection).value_or(-1);
    } catch (const SqliteError& e) {
        log::error(DbTag, QStringLiteral("Error reading the schema version of %1: %2").arg(collection, text(e.what())));
        return -1;
    }
}

} // namespace lumora
