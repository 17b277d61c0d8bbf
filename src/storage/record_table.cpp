/*
 * Builds the SQL text and parameter lists for one collection's table, and leaves running them to
 * its callers. The constructor prepares the fixed statements once from the schema, and rowValues
 * and updateValues produce parameters in the order those statements name their columns. select
 * turns a selector into a query by way of condition and fieldExpression, which append parameters
 * while the text is put together. Placeholders are matched by position, so text and parameters
 * must grow in the same order. A selector or sort that does not fit the schema gives nullopt and a
 * message in problem.
 */
#include "storage/record_table.h"

#include "storage/record_json.h"

namespace lumora {

namespace {

std::string join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// placeholders(3) gives "?, ?, ?", and 0 gives an empty string.
std::string placeholders(std::size_t n)
{
    return join(std::vector<std::string>(n, "?"), ", ");
}

// Lists and objects can only be tested with $exists; comparing or sorting by them is refused.
bool comparable(FieldType type)
{
    return type != FieldType::StringArray && type != FieldType::Object;
}

// An Integer field takes any number here, so a range such as greater than 2.5 is allowed on it.
// Null fits no type.
bool valueFits(FieldType type, const Record& value)
{
    switch (type) {
    case FieldType::String: return value.is_string();
    case FieldType::Number:
    case FieldType::Integer: return value.is_number();
    case FieldType::Boolean: return value.is_boolean();
    default: return false;
    }
}

} // namespace

// Null, arrays and objects all become SQL NULL here, so a caller that wants to keep a list must
// turn it into JSON text first.
SqlValue sqlValue(const Record& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return std::int64_t(value.get<bool>() ? 1 : 0);
    // This test must come before is_number, which is also true for integers and would turn them
    // into doubles.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number())
        return value.get<double>();
    return std::monostate{};
}

// Keeps a pointer to the schema, not a copy, so the schema must outlive the table. The three lists
// grow together, one entry per schema column, and that shared order is what rowValues relies on.
// For one column c, the insert names id, doc and c with three placeholders, while the update sets
// doc and c and takes the id last.
RecordTable::RecordTable(const CollectionSchema& schema) : m_schema(&schema), m_table(quoteIdentifier(schema.name.toStdString()))
{
    std::vector<std::string> columns = {"id", "doc"};
    std::vector<std::string> assignments = {"doc = excluded.doc"};
    std::vector<std::string> sets = {"doc = ?"};
    for (const std::string& index : schema.columns()) {
        const std::string column = quoteIdentifier(index);
        columns.push_back(column);
        assignments.push_back(column + " = excluded." + column);
        sets.push_back(column + " = ?");
    }
    const std::string columnList = join(columns, ", ");
    m_insert = "INSERT INTO " + m_table + " (" + columnList + ") VALUES (" + placeholders(columns.size()) + ")";
    // Extends m_insert, so that must be built first. The excluded row is the one that failed to
    // insert, which lets the upsert take the same parameters as the insert.
    m_upsert = m_insert + " ON CONFLICT(id) DO UPDATE SET " + join(assignments, ", ");
    m_update = "UPDATE " + m_table + " SET " + join(sets, ", ") + " WHERE id = ?";
    m_selectById = "SELECT doc FROM " + m_table + " WHERE id = ?";
    m_delete = "DELETE FROM " + m_table + " WHERE id = ?";
}

std::vector<std::string> RecordTable::createStatements() const
{
    std::vector<std::string> columns = {"id TEXT PRIMARY KEY NOT NULL", "doc TEXT NOT NULL"};
    // Columns are declared without a type, so SQLite stores each value as it was bound instead of
    // converting it.
    for (const std::string& column : m_schema->columns())
        columns.push_back(quoteIdentifier(column));
    // An existing table is left as it is, so a column newly added to the schema does not reach it
    // through these statements.
    std::vector<std::string> statements = {"CREATE TABLE IF NOT EXISTS " + m_table + " (" + join(columns, ", ") + ")"};
    // Walks indexes, not columns(): a column that is only stored gets no index.
    for (const std::string& index : m_schema->indexes) {
        const std::string name = quoteIdentifier(m_schema->name.toStdString() + "_" + index);
        statements.push_back("CREATE INDEX IF NOT EXISTS " + name + " ON " + m_table + " (" + quoteIdentifier(index) + ")");
    }
    return statements;
}

std::string RecordTable::selectAllSql() const
{
    // An upsert that hits an existing id keeps its rowid, so a changed record holds its place in
    // this order.
    return "SELECT id, doc FROM " + m_table + " ORDER BY rowid";
}

// The id must be present and a string, otherwise the JSON library throws. The columns repeat
// values that are also in doc, so both have to be written together.
std::vector<SqlValue> RecordTable::rowValues(const Record& record) const
{
    std::vector<SqlValue> values;
    const std::vector<std::string> columns = m_schema->columns();
    values.reserve(2 + columns.size());
    values.emplace_back(record.at("id").get<std::string>());
    values.emplace_back(recordJson(record));
    for (const std::string& column : columns) {
        const auto it = record.find(column);
        // A missing field still takes up its slot; skipping it would shift the values after it
        // into the wrong columns.
        if (it == record.end())
            values.emplace_back();
        else if (it->is_structured())
            values.emplace_back(recordJson(*it)); // a stored list, as readFields hands lists out
        else
            values.push_back(sqlValue(*it));
    }
    return values;
}

std::vector<SqlValue> RecordTable::updateValues(const Record& record) const
{
    // Moves the id from the front to the back, because the update names it last, in its WHERE
    // clause: (id, doc, c) becomes (doc, c, id).
    std::vector<SqlValue> values = rowValues(record);
    SqlValue id = std::move(values.front());
    values.erase(values.begin());
    values.push_back(std::move(id));
    return values;
}

// Gives the SQL that reads a field, and may append a parameter. The JSON path is bound, so the
// caller must place the expression in the text before anything whose parameter it adds later.
std::optional<std::string> RecordTable::fieldExpression(const std::string& field, std::vector<SqlValue>& params) const
{
    if (field == "id")
        return std::string("id");
    if (!m_schema->field(field))
        return std::nullopt;
    if (m_schema->isIndexed(field))
        return quoteIdentifier(field);
    params.emplace_back("$." + quoteIdentifier(field));
    return std::string("json_extract(doc, ?)");
}

std::optional<std::string> RecordTable::condition(const Condition& c, std::vector<SqlValue>& params,
                                                  QString* problem) const
{
    const FieldSchema* field = m_schema->field(c.field);
    const QString name = QString::fromStdString(c.field);
    if (!field) {
        *problem = QStringLiteral("unknown field %1").arg(name);
        return std::nullopt;
    }
    using Op = Condition::Op;
    // Handled before the comparable check, so lists and objects can be tested for presence. A
    // field holding JSON null counts as absent, since both a column and json_extract then give SQL
    // NULL.
    if (c.op == Op::Exists) {
        if (!c.value.is_boolean()) {
            *problem = QStringLiteral("$exists on %1 needs a boolean").arg(name);
            return std::nullopt;
        }
        const std::string expr = *fieldExpression(c.field, params);
        return expr + (c.value.get<bool>() ? " IS NOT NULL" : " IS NULL");
    }
    if (!comparable(field->type)) {
        *problem = QStringLiteral("%1 cannot be compared").arg(name);
        return std::nullopt;
    }
    if (c.op == Op::In) {
        if (!c.value.is_array()) {
            *problem = QStringLiteral("$in on %1 needs an array").arg(name);
            return std::nullopt;
        }
        // Nothing is in an empty list, so the condition is the constant false.
        if (c.value.empty())
            return std::string("0");
        // Must run before the loop: a path parameter stands ahead of the list's values in the
        // text.
        const std::string expr = *fieldExpression(c.field, params);
        for (const auto& item : c.value) {
            if (!valueFits(field->type, item)) {
                *problem = QStringLiteral("value of the wrong type for %1").arg(name);
                return std::nullopt;
            }
            params.push_back(sqlValue(item));
        }
        return expr + " IN (" + placeholders(c.value.size()) + ")";
    }
    if (!valueFits(field->type, c.value)) {
        *problem = QStringLiteral("value of the wrong type for %1").arg(name);
        return std::nullopt;
    }
    const std::string expr = *fieldExpression(c.field, params);
    std::string sql;
    switch (c.op) {
    case Op::Eq: sql = expr + " = ?"; break;
    // In SQL, NULL != x is not true, so without the IS NULL part records lacking the field would
    // drop out of a not-equal search.
    case Op::Ne: sql = "(" + expr + " IS NULL OR " + expr + " != ?)"; break;
    case Op::Gt: sql = expr + " > ?"; break;
    case Op::Gte: sql = expr + " >= ?"; break;
    case Op::Lt: sql = expr + " < ?"; break;
    case Op::Lte: sql = expr + " <= ?"; break;
    default: break;
    }
    // A not-equal test on a json_extract expression names the path twice.
    if (c.op == Op::Ne && expr != "id" && !m_schema->isIndexed(c.field))
        params.push_back(params.back());
    // The value goes last, giving path, value for most operators and path, path, value for
    // not-equal on an unindexed field.
    params.push_back(sqlValue(c.value));
    return sql;
}

// Parameters are collected in the order of the text: conditions, then sort keys, then the limit.
// what is pasted in as it stands and no parameter is added for it.
std::optional<SqlQuery> RecordTable::select(const Selector& selector, const Sort& sort, int limit, const char* what,
                                            QString* problem) const
{
    SqlQuery query;
    query.sql = std::string("SELECT ") + what + " FROM " + m_table;
    std::vector<std::string> conditions;
    for (const Condition& c : selector.conditions()) {
        const auto sql = condition(c, query.params, problem);
        if (!sql)
            return std::nullopt;
        conditions.push_back(*sql);
    }
    if (!conditions.empty())
        query.sql += " WHERE " + join(conditions, " AND ");
    std::vector<std::string> order;
    for (const SortKey& key : sort) {
        const FieldSchema* field = m_schema->field(key.field);
        if (!field || !comparable(field->type)) {
            *problem = QStringLiteral("cannot sort by %1").arg(QString::fromStdString(key.field));
            return std::nullopt;
        }
        order.push_back(*fieldExpression(key.field, query.params) + (key.descending ? " DESC" : " ASC"));
    }
    if (std::string(what) != "count(*)") {
        // Without sort keys the order is left to the plan, so a range on an index is not traded for a scan
        // that avoids sorting.
        if (!order.empty()) {
            // Breaks ties between equal sort keys, so the order of rows does not vary between
            // runs.
            order.push_back("rowid ASC");
            query.sql += " ORDER BY " + join(order, ", ");
        }
        // A negative limit means no limit, while 0 yields no rows.
        if (limit >= 0) {
            query.sql += " LIMIT ?";
            query.params.emplace_back(std::int64_t(limit));
        }
    }
    return query;
}

} // namespace lumora
