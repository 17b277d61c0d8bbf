/*
 * Checks records against a collection's schema and words the first problem found. validateRecord
 * walks the members present, passing each to problem, and then looks for required fields that are
 * missing; requireValid turns its message into an exception. A null value matches no field type,
 * so withoutNulls has to run before validation if nulls are to count as absent.
 */
#include "storage/schema_validator.h"

#include "common/error.h"

#include <cmath>

namespace lumora {

namespace {

// These phrases complete the sentence "expected ..." in problem, hence the articles.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("a string");
    case FieldType::Number: return QStringLiteral("a number");
    case FieldType::Integer: return QStringLiteral("an integer");
    case FieldType::Boolean: return QStringLiteral("a boolean");
    case FieldType::StringArray: return QStringLiteral("an array of strings");
    case FieldType::Object: return QStringLiteral("an object");
    }
    return {};
}

bool hasType(FieldType type, const Record& value)
{
    switch (type) {
    case FieldType::String: return value.is_string();
    case FieldType::Number: return value.is_number();
    case FieldType::Integer:
        if (value.is_number_integer())
            return true;
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // Accepts a whole number stored as a float: 3.0 passes and 3.5 does not. The finite
            // check is needed because infinity equals its own floor.
            return std::isfinite(d) && std::floor(d) == d;
        }
        return false;
    case FieldType::Boolean: return value.is_boolean();
    case FieldType::StringArray:
        if (!value.is_array())
            return false;
        // An empty array passes, as there is no item to refuse.
        for (const auto& item : value) {
            if (!item.is_string())
                return false;
        }
        return true;
    case FieldType::Object: return value.is_object();
    }
    return false;
}

// Length in UTF-16 code units of UTF-8 text, without converting it: one unit per sequence, two for the
// four-byte sequences outside the Basic Multilingual Plane.
qsizetype utf16Length(const std::string& utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of the form 10xxxxxx continue a sequence and are not counted. A two-byte "é" adds
        // 1, and a four-byte emoji, whose first byte is 0xF0 or higher, adds 2.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

QString number(double d)
{
    // Fifteen significant digits keep limits readable: 0.1 prints as 0.1, without the rounding
    // noise that 17 digits would show.
    return QString::number(d, 'g', 15);
}

// The reason a present value breaks its field's constraints, or empty.
QString problem(const FieldSchema& field, const Record& value)
{
    // The type comes first, so the checks below deal only with values of the declared kind, and a
    // wrong type is reported as such.
    if (!hasType(field.type, value))
        return QStringLiteral("expected %1").arg(typeName(field.type));
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The limit is inclusive: with a maxLength of 5, five units pass and six fail.
        if (field.maxLength && utf16Length(text) > *field.maxLength)
            return QStringLiteral("longer than %1 characters").arg(*field.maxLength);
        if (!field.oneOf.isEmpty() && !field.oneOf.contains(QString::fromStdString(text)))
            return QStringLiteral("must be one of %1").arg(field.oneOf.join(QStringLiteral(", ")));
    }
    if (value.is_number()) {
        const double d = value.get<double>();
        // Must come before the range checks, because every comparison with NaN is false and NaN
        // would slip through both.
        if (!std::isfinite(d))
            return QStringLiteral("must be a finite number");
        if (field.minimum && d < *field.minimum)
            return QStringLiteral("must be at least %1").arg(number(*field.minimum));
        if (field.maximum && d > *field.maximum)
            return QStringLiteral("must be at most %1").arg(number(*field.maximum));
    }
    return {};
}

QString failure(const CollectionSchema& schema, const std::string& field, const QString& reason)
{
    // The three texts are filled in by a single arg call, so a "%1" inside a field name is not
    // replaced in turn.
    return QStringLiteral("Validation failed for %1.%2: %3").arg(schema.name, QString::fromStdString(field), reason);
}

} // namespace

// Returns nullopt for a valid record. Only the first problem is reported, and faults in the
// members present come before missing required fields.
std::optional<QString> validateRecord(const CollectionSchema& schema, const Record& record)
{
    if (!record.is_object())
        return QStringLiteral("Validation failed for %1: a record must be an object").arg(schema.name);
    for (auto it = record.begin(); it != record.end(); ++it) {
        const FieldSchema* field = schema.field(it.key());
        if (!field)
            return failure(schema, it.key(), QStringLiteral("unknown field"));
        const QString reason = problem(*field, it.value());
        if (!reason.isEmpty())
            return failure(schema, it.key(), reason);
    }
    for (const FieldSchema& field : schema.fields) {
        // Only presence matters here, since the loop above has already checked the value of any
        // field that exists.
        if (field.required && !record.contains(field.name))
            return failure(schema, field.name, QStringLiteral("required field missing"));
    }
    return std::nullopt;
}

void requireValid(const CollectionSchema& schema, const Record& record)
{
    if (const auto message = validateRecord(schema, record))
        throw Error(*message, QStringLiteral("validation"));
}

// Works on its own copy and drops nulls at the top level only; those inside nested objects or
// arrays stay. Anything but an object comes back unchanged.
Record withoutNulls(Record record)
{
    if (!record.is_object())
        return record;
    for (auto it = record.begin(); it != record.end();) {
        if (it.value().is_null())
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

} // namespace lumora
