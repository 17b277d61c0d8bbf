#pragma once

#include "storage/database.h"
#include "storage/schemas.h"
#include "storage/sqlite_connection.h"

#include <string>
#include <vector>

namespace lumora {

// A query with its parameters; identifiers come from the schema, every value is a parameter.
struct SqlQuery {
    std::string sql;
    std::vector<SqlValue> params;
};

// The SQL side of one collection: a table (id TEXT PRIMARY KEY, doc TEXT NOT NULL, one column per indexed
// field) and the statements that read and write it. Internal to the database.
class RecordTable {
public:
    explicit RecordTable(const CollectionSchema& schema);

    const CollectionSchema& schema() const { return *m_schema; }
    std::vector<std::string> createStatements() const;
    // The columns beside id and doc, indexed or only stored.
    std::vector<std::string> indexColumns() const { return m_schema->columns(); }

    // Statements over (id, doc, indexed columns...) in that order of parameters.
    const std::string& insertSql() const { return m_insert; }
    const std::string& upsertSql() const { return m_upsert; }
    // (doc, indexed columns..., id).
    const std::string& updateSql() const { return m_update; }
    const std::string& selectByIdSql() const { return m_selectById; }
    const std::string& deleteSql() const { return m_delete; }
    std::string selectAllSql() const;

    // The parameters of insertSql/upsertSql for a validated record: id, its JSON text, indexed values.
    std::vector<SqlValue> rowValues(const Record& record) const;
    // updateSql's parameters.
    std::vector<SqlValue> updateValues(const Record& record) const;

    // SELECT doc ... for a selector and sort, or an explanation of why the selector is not valid here.
    // what is "doc", an expression over doc, or "count(*)" (which takes no order or limit).
    std::optional<SqlQuery> select(const Selector& selector, const Sort& sort, int limit, const char* what,
                                   QString* problem) const;

private:
    std::optional<std::string> fieldExpression(const std::string& field, std::vector<SqlValue>& params) const;
    std::optional<std::string> condition(const Condition& condition, std::vector<SqlValue>& params,
                                         QString* problem) const;

    const CollectionSchema* m_schema;
    std::string m_table;
    std::string m_insert, m_upsert, m_update, m_selectById, m_delete;
};

// The SQL form of a JSON scalar as stored in an index column and bound in comparisons (booleans as 0/1).
SqlValue sqlValue(const Record& value);

} // namespace lumora
