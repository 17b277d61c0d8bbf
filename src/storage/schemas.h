#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace lumora {

enum class FieldType { String, Number, Integer, Boolean, StringArray, Object };

struct FieldSchema {
    std::string name;
    FieldType type;
    bool required = false;
    std::optional<int> maxLength; // strings: at most this many UTF-16 code units
    std::optional<double> minimum;
    std::optional<double> maximum;
    QStringList oneOf; // strings: the allowed values, empty = any
};

struct CollectionSchema {
    QString name;
    int version = 0;
    bool synced = false; // carries the sync bookkeeping fields
    std::vector<FieldSchema> fields;
    std::vector<std::string> indexes; // every one also a required field
    // Fields kept in a column of their own as well, without an index: what listings of many records
    // read (Database::readFields) without decoding the records. A list is kept as its JSON text.
    std::vector<std::string> stored = {};

    const FieldSchema* field(const std::string& name) const;
    bool isIndexed(const std::string& name) const;
    // Indexed or stored: the field has a column.
    bool hasColumn(const std::string& name) const;
    // The columns beside id and doc: the indexed fields, then the stored ones.
    std::vector<std::string> columns() const;
};

// The thirteen collections, in registration order.
const std::vector<CollectionSchema>& collectionSchemas();
// Nothing for an unknown name.
const CollectionSchema* findCollectionSchema(const QString& name);
// The eleven collections mirrored to the backend, in registration order.
QStringList syncedCollectionNames();

} // namespace lumora
