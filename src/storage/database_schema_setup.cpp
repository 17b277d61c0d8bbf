/*
 * Brings a database file up to the current collection schemas. Connection settings come first,
 * then a single transaction creates the bookkeeping tables, sets up each collection in turn and
 * prepares the search texts. For a collection, the stored version and the columns found in its
 * table decide whether its records are rewritten; records that fail on the way go to the
 * quarantine table. An exception rolls the whole transaction back, so versions and records change
 * together or not at all.
 */
#include "storage/database_schema_setup.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/migrations.h"
#include "storage/record_json.h"
#include "storage/record_table.h"
#include "storage/schema_validator.h"
#include "storage/schemas.h"
#include "storage/search_texts.h"

#include <set>

namespace lumora {

namespace {

const QString DbTag = QStringLiteral("DB");

std::string metaTable() { return quoteIdentifier(MetaTable); }
std::string quarantineTable() { return quoteIdentifier(QuarantineTable); }

void configure(SqliteConnection& connection)
{
    const auto mode = connection.scalar("PRAGMA journal_mode=WAL");
    if (!mode || !std::holds_alternative<std::string>(*mode) || std::get<std::string>(*mode) != "wal")
        throw SqliteError(1, "the database file does not support write-ahead logging");
    connection.exec("PRAGMA synchronous=FULL");
}

bool tableExists(SqliteConnection& connection, const QString& name)
{
    return connection.scalar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name.toStdString()})
        .has_value();
}

std::set<std::string> columnsOf(SqliteConnection& connection, const QString& table)
{
    std::set<std::string> columns;
    SqliteStatement& statement = connection.prepare("SELECT name FROM pragma_table_info(?)");
    statement.bind(1, table.toStdString());
    while (statement.step())
        columns.insert(statement.columnText(0));
    // Ends the read before the caller goes on to alter the table.
    statement.reset();
    return columns;
}

void setVersion(SqliteConnection& connection, const QString& collection, int version)
{
    // The upsert covers both a collection without a version row and one whose row holds an older
    // version.
    connection.run("INSERT INTO " + metaTable() + " (collection, version) VALUES (?, ?) "
                   "ON CONFLICT(collection) DO UPDATE SET version = excluded.version",
                   {collection.toStdString(), std::int64_t(version)});
}

void quarantine(SqliteConnection& connection, const RecordTable& table, const std::string& id, const std::string& doc,
                const QString& reason, qint64 now)
{
    const QString collection = table.schema().name;
    log::warn(DbTag, QStringLiteral("Record %1/%2 kept aside: %3").arg(collection, QString::fromStdString(id), reason));
    // The copy is written before the record is deleted, and both run in the transaction of
    // setUpSchema(), so a failure between them loses nothing. The quarantine table has no unique
    // key, so the same id can be set aside more than once.
    connection.run("INSERT INTO " + quarantineTable() + " (collection, id, doc, reason, at) VALUES (?, ?, ?, ?, ?)",
                   {collection.toStdString(), id, doc, reason.toStdString(), std::int64_t(now)});
    connection.run(table.deleteSql(), {id});
}

// Passes every record of the table through the steps from `from` to the current version, and rewrites
// its indexed columns.
void migrate(SqliteConnection& connection, const RecordTable& table, int from, qint64 now)
{
    const CollectionSchema& schema = table.schema();
    // All rows are read into memory first, because the loop below updates and deletes in the same
    // table, and SQLite does not define what a running SELECT sees of such changes.
    std::vector<std::pair<std::string, std::string>> rows;
    SqliteStatement& statement = connection.prepare(table.selectAllSql());
    while (statement.step())
        rows.emplace_back(statement.columnText(0), statement.columnText(1));
    statement.reset();

    int changed = 0, removed = 0;
    for (const auto& [id, doc] : rows) {
        Record record;
        try {
            record = parseRecordJson(doc);
        } catch (const nlohmann::json::exception& e) {
            quarantine(connection, table, id, doc, QString::fromUtf8(e.what()), now);
            continue;
        }
        std::optional<Record> next = migrateRecord(schema.name, std::move(record), from, schema.version, now);
        // An empty result means that the migration drops the record: it is deleted without a
        // quarantine copy.
        if (!next) {
            connection.run(table.deleteSql(), {id});
            ++removed;
            continue;
        }
        Record clean = withoutNulls(std::move(*next));
        // The id must survive migration unchanged, since it identifies the row. What is set aside
        // is the original text, not the migrated record.
        if (const auto problem = validateRecord(schema, clean); problem || clean.value("id", std::string()) != id) {
            quarantine(connection, table, id, doc, problem.value_or(QStringLiteral("id changed")), now);
            continue;
        }
        connection.run(table.updateSql(), table.updateValues(clean));
        ++changed;
    }
    // Quarantined records are in neither count: of 10 rows with 2 set aside and 1 dropped, this
    // reports 7 updated and 1 removed.
    log::info(DbTag, QStringLiteral("Migrated %1 from version %2 to %3: %4 records updated, %5 removed")
                         .arg(schema.name)
                         .arg(from)
                         .arg(schema.version)
                         .arg(changed)
                         .arg(removed));
}

// Adds index columns a table created by an older layout lacks and fills them from the records.
bool addMissingColumns(SqliteConnection& connection, const RecordTable& table)
{
    const std::set<std::string> columns = columnsOf(connection, table.schema().name);
    bool added = false;
    // A column added here is NULL in existing rows until migrate() rewrites them, so a true result
    // obliges the caller to run it.
    for (const std::string& index : table.indexColumns()) {
        if (!columns.count(index)) {
            connection.exec("ALTER TABLE " + quoteIdentifier(table.schema().name.toStdString()) + " ADD COLUMN " +
                            quoteIdentifier(index));
            added = true;
        }
    }
    return added;
}

void setUpCollection(SqliteConnection& connection, const CollectionSchema& schema, qint64 now)
{
    const RecordTable table(schema);
    const bool existed = tableExists(connection, schema.name);
    // A new table counts as current, as it has no records to migrate. An existing table without a
    // recorded version counts as version 0 below. With a schema at version 3, a stored 1 migrates
    // from 1 to 3, and a stored 4 is refused.
    const std::optional<int> stored = existed ? storedVersion(connection, schema.name) : std::optional<int>(schema.version);
    const int from = stored.value_or(0);
    if (from > schema.version)
        throw Error(QStringLiteral("The database was written by a newer version of Lumora (%1 schema version %2, "
                                   "this version knows %3)")
                        .arg(schema.name)
                        .arg(from)
                        .arg(schema.version),
                    QStringLiteral("database"));
    // Missing columns are added whatever the version, because addMissingColumns() is called before
    // the version is compared. At the current version the records are rewritten here just to fill
    // the new columns; at an older one the migration further down does it.
    if (existed && addMissingColumns(connection, table) && from == schema.version)
        migrate(connection, table, from, now);
    // Runs after the columns are added, so that an index on a new column finds it in an older
    // table.
    for (const std::string& statement : table.createStatements())
        connection.exec(statement);
    if (existed && from < schema.version)
        migrate(connection, table, from, now);
    // An existing collection already at the current version skips this write.
    if (!existed || stored != schema.version)
        setVersion(connection, schema.name, schema.version);
}

} // namespace

std::optional<int> storedVersion(SqliteConnection& connection, const QString& collection)
{
    // The meta table must exist by now. A missing row and a value that is not an integer both give
    // nothing.
    const auto value = connection.scalar("SELECT version FROM " + metaTable() + " WHERE collection = ?",
                                         {collection.toStdString()});
    if (!value || !std::holds_alternative<std::int64_t>(*value))
        return std::nullopt;
    return int(std::get<std::int64_t>(*value));
}

void setUpSchema(SqliteConnection& connection, qint64 now)
{
    // Must stay outside the transaction: SQLite can change neither the journal mode nor the
    // synchronous setting within one.
    configure(connection);
    // IMMEDIATE takes the write lock at once, so no other connection can change versions or
    // records between the checks and the migration.
    connection.exec("BEGIN IMMEDIATE");
    try {
        connection.exec("CREATE TABLE IF NOT EXISTS " + metaTable() +
                        " (collection TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL)");
        connection.exec("CREATE TABLE IF NOT EXISTS " + quarantineTable() +
                        " (collection TEXT NOT NULL, id TEXT NOT NULL, doc TEXT NOT NULL, reason TEXT NOT NULL, "
                        "at INTEGER NOT NULL)");
        for (const CollectionSchema& schema : collectionSchemas())
            setUpCollection(connection, schema, now);
        SearchTexts::setUpSchema(connection);
        connection.exec("COMMIT");
    } catch (...) {
        try {
            connection.exec("ROLLBACK");
        } catch (const SqliteError&) {
            // SQLite rolled back on its own.
        }
        // Passes on the original exception, even when the rollback itself failed.
        throw;
    }
}

} // namespace lumora
