#pragma once

#include "common/clock.h"
#include "storage/record.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class SqliteConnection;
class SqliteStatement;
struct CollectionSchema;
struct SqlQuery;

// One record's asked-for fields in a readFields() pass, by their position in the request. A missing
// field reads as empty, 0 or false; a list or object field reads as its JSON text. Valid only inside
// the callback it is handed to.
class FieldRow {
public:
    QString text(int index) const;
    // The text as SQLite holds it (UTF-8), without a copy.
    std::string_view utf8(int index) const;
    qint64 integer(int index) const;
    double number(int index) const;
    bool flag(int index) const;
    bool isNull(int index) const;

private:
    friend class Database;
    explicit FieldRow(const SqliteStatement& statement) : m_statement(statement) {}
    const SqliteStatement& m_statement;
};

// One condition of a selector. Missing fields never match Eq/Gt/Gte/Lt/Lte/In and always match Ne.
struct Condition {
    enum class Op { Eq, Ne, Gt, Gte, Lt, Lte, In, Exists };
    std::string field;
    Op op;
    Record value; // for In an array of values; for Exists a boolean
};

// All conditions must hold (an empty selector matches every record). Fields must be fields of the
// collection's schema and values of the field's type; a selector that breaks this matches nothing and
// is logged. Build by chaining: Selector().eq("projectId", id).gt("deletedAt", 0).
class Selector {
public:
    Selector& eq(std::string field, Record value) { return add(std::move(field), Condition::Op::Eq, std::move(value)); }
    Selector& ne(std::string field, Record value) { return add(std::move(field), Condition::Op::Ne, std::move(value)); }
    Selector& gt(std::string field, Record value) { return add(std::move(field), Condition::Op::Gt, std::move(value)); }
    Selector& gte(std::string field, Record value) { return add(std::move(field), Condition::Op::Gte, std::move(value)); }
    Selector& lt(std::string field, Record value) { return add(std::move(field), Condition::Op::Lt, std::move(value)); }
    Selector& lte(std::string field, Record value) { return add(std::move(field), Condition::Op::Lte, std::move(value)); }
    Selector& in(std::string field, Record values) { return add(std::move(field), Condition::Op::In, std::move(values)); }
    Selector& exists(std::string field, bool present = true) { return add(std::move(field), Condition::Op::Exists, present); }

    const std::vector<Condition>& conditions() const { return m_conditions; }

private:
    Selector& add(std::string field, Condition::Op op, Record value)
    {
        m_conditions.push_back({std::move(field), op, std::move(value)});
        return *this;
    }
    std::vector<Condition> m_conditions;
};

struct SortKey {
    std::string field;
    bool descending = false;
};
// Sort keys in order of precedence; records equal on every key come in the order they were first
// inserted. Without keys the order is unspecified (in practice insertion order, or index order when an
// index serves the selector).
using Sort = std::vector<SortKey>;

// Tells whether a collection may have been written since the stamp was taken: a cache of stored
// records is still exact while the collection's stamp is unchanged.
struct CollectionStamp {
    std::uint64_t localWrites = 0; // writes through this handle, counted even when they failed
    std::uint64_t rollbacks = 0; // transactions rolled back through this handle, whatever they wrote
    std::int64_t otherConnections = 0; // SQLite's data_version: moves when another connection commits
    bool operator==(const CollectionStamp&) const = default;
};

struct DatabaseOptions {
    // How long a write waits for another connection's lock before failing with code "busy".
    int busyTimeoutMs = 2000;
};

// The local database: the thirteen collections in one SQLite file. Every write is validated against
// the collection's schema; a rejected write throws lumora::Error and changes nothing. Error codes:
// "validation" (message "Validation failed for <collection>.<field>: <reason>"), "conflict" (insert of an
// id that exists), "busy" (another connection holds the write lock), "closed", "unknown-collection",
// "database". Reads never throw: they log "[DB] ..." and return nothing or an empty list.
// Safe to use from several threads; every operation is atomic, and transaction() holds the whole
// database for its duration.
class Database {
public:
    // Opens (creating when missing) the database file at path, registers the collections and runs the
    // migrations. Throws lumora::Error when the file cannot be opened or migrated; nothing is kept open then.
    static std::shared_ptr<Database> open(const QString& path, const Clock& clock, DatabaseOptions options = {});
    // The database file in the user data folder: userDataDir() + "/lumora.db".
    static QString defaultPath();

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const { return m_path; }
    bool isOpen() const;
    // Opened, but every write will fail: the file or its folder cannot be written.
    bool isReadOnly() const;
    // Closes the file; later writes throw "closed", later reads return nothing. Throws on failure.
    // Calling it again does nothing.
    void close();

    // Reads.
    std::optional<Record> findById(const QString& collection, const QString& id) const;
    std::vector<Record> find(const QString& collection, const Selector& selector = {}, const Sort& sort = {},
                             int limit = -1) const;
    std::optional<Record> findOne(const QString& collection, const Selector& selector, const Sort& sort = {}) const;
    // find, with the named top-level fields left out of every record before it is read: for looking at
    // records whose large field (a queued script's whole text) the caller has no use for. Field names
    // are the program's own: anything but letters, digits and "_" throws std::invalid_argument.
    std::vector<Record> findWithout(const QString& collection, const QStringList& omitted,
                                    const Selector& selector = {}, const Sort& sort = {}, int limit = -1) const;
    int count(const QString& collection, const Selector& selector = {}) const;
    // The named fields ("id" or fields of the collection's schema) of every matching record, handed row by
    // row to fn without decoding the records: for lists that show a few fields of many records. Returns
    // false, logged, when a field is unknown, the selector invalid or the read fails (fn may then have
    // seen some rows).
    bool readFields(const QString& collection, const std::vector<std::string>& fields, const Selector& selector,
                    const Sort& sort, const std::function<void(const FieldRow&)>& fn) const;

    // Writes. Null members are dropped before validation (a field without value is absent).
    // insert throws "conflict" when the id exists; insertMany writes all records or none.
    void insert(const QString& collection, const Record& record);
    void insertMany(const QString& collection, const std::vector<Record>& records);
    // Insert, or replace the whole stored record with the same id.
    void upsert(const QString& collection, const Record& record);
    // Atomic read-modify-write: fn gets the stored record and returns its new content (fields may be added,
    // and a field set to null disappears; the id cannot change). Returns the stored result, or nothing when
    // no record has that id (fn is not called then). An exception thrown by fn leaves the record unchanged
    // and propagates.
    std::optional<Record> modify(const QString& collection, const QString& id,
                                 const std::function<Record(Record)>& fn);
    // modify() overlaying the given fields (null removes a field).
    std::optional<Record> setFields(const QString& collection, const QString& id, const Record& fields);
    // Returns whether a record was removed.
    bool remove(const QString& collection, const QString& id);
    // Removes every listed id in one transaction; returns how many existed.
    int removeMany(const QString& collection, const QStringList& ids);

    // Runs fn in one transaction (BEGIN IMMEDIATE; nested calls become savepoints). An exception from fn
    // rolls back every change made inside and propagates. Where SQLite has already rolled the whole
    // transaction back itself (a full disk), nothing more is rolled back, at any level.
    void transaction(const std::function<void()>& fn);
    // Runs fn in one read transaction (BEGIN DEFERRED): every read inside sees the same state of the
    // file, and unlike transaction() it holds no write lock, so writers on other connections go on
    // meanwhile. Inside a transaction of this handle it simply runs fn. Never write inside.
    void readSnapshot(const std::function<void()>& fn);

    // The collection's current stamp. Any write to it through this handle, any rollback (which may undo
    // writes already counted) and any commit by another connection give a different stamp;
    // otherConnections is -1 when SQLite could not tell, and such a stamp should not be trusted.
    CollectionStamp stamp(const QString& collection) const;

    // Runs fn on the connection under the database's lock, inside transaction() or readSnapshot() when
    // called there: for storage's own derived tables (the search texts). Never for the collections,
    // whose writes must go through the validated paths above. Throws "closed" when the file is closed.
    void withConnection(const std::function<void(SqliteConnection&)>& fn) const;

    // The schema version stored for a collection (after open: the current one); -1 when unknown.
    int storedSchemaVersion(const QString& collection) const;
    // SQLite's query plan for find(collection, selector, sort), one line per step ("SEARCH scripts USING
    // INDEX ..."); for inspection and tests. Empty for a selector that find() would reject.
    QStringList queryPlan(const QString& collection, const Selector& selector = {}, const Sort& sort = {}) const;

private:
    Database(QString path, const Clock& clock);
    void openAndMigrate(const DatabaseOptions& options);
    bool openReadOnly();
    const CollectionSchema& schemaOrThrow(const QString& collection) const;
    const CollectionSchema* schemaOrLog(const QString& collection, const char* operation) const;
    SqliteConnection& connectionOrThrow() const;
    void rollBack(int depth, const std::string& savepoint);
    // The SELECT of what for a selector and sort, or nothing, logged, when the selector is not valid here.
    std::optional<SqlQuery> selectOrLog(const CollectionSchema& schema, const Selector& selector, const Sort& sort,
                                        int limit, const std::string& what) const;
    std::vector<Record> findRows(const QString& collection, const Selector& selector, const Sort& sort, int limit,
                                 const std::string& what) const;

    QString m_path;
    const Clock& m_clock;
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteConnection> m_connection;
    int m_transactionDepth = 0;
    QHash<QString, std::uint64_t> m_writeCounts;
    std::uint64_t m_rollbacks = 0;
};

} // namespace lumora
