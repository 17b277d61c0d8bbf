/*
 * Reads typed values out of JSON records without throwing on a missing or mistyped field. Each
 * reader gets the field through member(), checks its type and only then converts it, since
 * nlohmann's accessors throw on a mismatch. overlay is the merge that gives null its meaning of
 * removal.
 */
#include "storage/record.h"

#include "common/text.h"

namespace lumora {

namespace {

// The pointer leads into the record itself, so it holds only while the record lives and is not
// changed.
const Record* member(const Record& record, const char* field)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(field);
    return it == record.end() ? nullptr : &*it;
}

} // namespace

QString stringField(const Record& record, const char* field, const QString& fallback)
{
    const Record* value = member(record, field);
    return value && value->is_string() ? fromUtf8Exact(value->get_ref<const std::string&>()) : fallback;
}

std::optional<QString> optionalString(const Record& record, const char* field)
{
    const Record* value = member(record, field);
    if (!value || !value->is_string())
        return std::nullopt;
    return fromUtf8Exact(value->get_ref<const std::string&>());
}

std::optional<qint64> optionalInt(const Record& record, const char* field)
{
    const Record* value = member(record, field);
    if (!value || !value->is_number())
        return std::nullopt;
    // The fraction is cut toward zero: 12.9 gives 12 and -12.9 gives -12.
    if (value->is_number_float())
        return qint64(value->get<double>());
    return value->get<qint64>();
}

qint64 intField(const Record& record, const char* field, qint64 fallback)
{
    return optionalInt(record, field).value_or(fallback);
}

double numberField(const Record& record, const char* field, double fallback)
{
    const Record* value = member(record, field);
    return value && value->is_number() ? value->get<double>() : fallback;
}

bool boolField(const Record& record, const char* field, bool fallback)
{
    const Record* value = member(record, field);
    // The numbers 0 and 1 are not booleans and give the fallback.
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

QStringList stringListField(const Record& record, const char* field)
{
    QStringList result;
    const Record* value = member(record, field);
    if (!value || !value->is_array())
        return result;
    // Items that are not strings are skipped, so positions can shift: ["a", 3, "b"] gives "a",
    // "b".
    for (const auto& item : *value) {
        if (item.is_string())
            result.append(fromUtf8Exact(item.get_ref<const std::string&>()));
    }
    return result;
}

Record overlay(Record base, const Record& fields)
{
    // Makes the result an object whatever base was, null included.
    if (!base.is_object())
        base = Record::object();
    if (!fields.is_object())
        return base;
    // {"a":1,"b":2} overlaid with {"b":null,"c":3} gives {"a":1,"c":3}. The merge is one level
    // deep: a nested object replaces the old one whole.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().is_null())
            base.erase(it.key());
        else
            base[it.key()] = it.value();
    }
    return base;
}

} // namespace lumora
