#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// QString converts to and from JSON strings (UTF-8), so records can be filled with Qt text directly:
// record["title"] = title; QString t = record["title"].get<QString>();
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename BasicJson>
    static void to_json(BasicJson& j, const QString& s)
    {
        j = s.toStdString();
    }
    template <typename BasicJson>
    static void from_json(const BasicJson& j, QString& s)
    {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
} // namespace nlohmann

namespace lumora {

// A stored record: a flat JSON object whose members keep the order in which they were written. A field
// without a value is absent; writing null to a field removes it.
using Record = nlohmann::ordered_json;

// The collections, in the order the database registers them.
namespace Collection {
inline const QString Projects = QStringLiteral("projects");
inline const QString Scripts = QStringLiteral("scripts");
inline const QString ScriptVersions = QStringLiteral("script_versions");
inline const QString ScriptMetadata = QStringLiteral("script_metadata");
inline const QString Scenes = QStringLiteral("scenes");
inline const QString Outlines = QStringLiteral("outlines");
inline const QString Characters = QStringLiteral("characters");
inline const QString Locations = QStringLiteral("locations");
inline const QString Props = QStringLiteral("props");
inline const QString Notes = QStringLiteral("notes");
inline const QString SyncQueue = QStringLiteral("sync_queue");
inline const QString SyncState = QStringLiteral("sync_state");
inline const QString UserPreferences = QStringLiteral("user_preferences");
} // namespace Collection

// Values of the `syncStatus` bookkeeping field.
namespace SyncStatus {
inline constexpr const char* Pending = "pending";
inline constexpr const char* Synced = "synced";
inline constexpr const char* Conflict = "conflict";
inline constexpr const char* Error = "error";
} // namespace SyncStatus

// Small readers that never throw: the value when the field holds the expected type, else the fallback.
QString stringField(const Record& record, const char* field, const QString& fallback = {});
std::optional<QString> optionalString(const Record& record, const char* field);
qint64 intField(const Record& record, const char* field, qint64 fallback = 0);
std::optional<qint64> optionalInt(const Record& record, const char* field);
double numberField(const Record& record, const char* field, double fallback = 0);
bool boolField(const Record& record, const char* field, bool fallback = false);
QStringList stringListField(const Record& record, const char* field);
inline bool hasField(const Record& record, const char* field)
{
    return record.is_object() && record.contains(field) && !record[field].is_null();
}
// The record's `id`, empty when it has none.
inline QString recordId(const Record& record) { return stringField(record, "id"); }

// Overlays every member of fields on base: members keep their place, new ones are appended, and a
// null member removes the field.
Record overlay(Record base, const Record& fields);

} // namespace lumora
