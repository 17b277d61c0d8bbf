/*
 * Translates between local records and backend rows and says which collections take part in the
 * sync. toBackendRow() and fromBackendRow() convert field by field through the two name functions,
 * leaving out fields that belong to one side only. The collection lists are static, so references
 * to them stay valid for the whole run.
 */
#include "sync/sync_columns.h"

namespace lumora {

const QStringList& syncTableOrder()
{
    static const QStringList order{QStringLiteral("profiles"), Collection::Projects, Collection::Scripts,
                                   Collection::ScriptMetadata, Collection::Scenes, Collection::Outlines,
                                   Collection::Characters, Collection::Locations, Collection::Props,
                                   Collection::Notes, Collection::ScriptVersions, Collection::UserPreferences};
    return order;
}

// PulledDeletions keeps pointers to these strings while it works, so the list has to stay static.
const QStringList& scriptOwnedCollections()
{
    static const QStringList owned{Collection::Scenes,         Collection::Outlines, Collection::Characters,
                                   Collection::Locations,      Collection::Props,    Collection::ScriptVersions,
                                   Collection::Notes,          Collection::ScriptMetadata};
    return owned;
}

bool isSyncedCollection(const QString& name)
{
    // "profiles" has a place in the order but is not a collection kept here, so it has to be
    // excluded by name.
    return name != QLatin1String("profiles") && syncTableOrder().contains(name);
}

// Works letter by letter, so a run of capitals is split: "pageURL" becomes "page_u_r_l". Digits
// stay as they are.
std::string toSnakeCase(const std::string& field)
{
    std::string out;
    out.reserve(field.size() + 4);
    for (const char c : field) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back('_');
            out.push_back(char(c - 'A' + 'a'));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string toCamelCase(const std::string& column)
{
    std::string out;
    out.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        // The zero stands for "no next character", so an underscore at the end is copied as it is.
        const char next = i + 1 < column.size() ? column[i + 1] : '\0';
        if (column[i] == '_' && next >= 'a' && next <= 'z') {
            out.push_back(char(next - 'a' + 'A'));
            // Skips the letter already written as a capital. An underscore before a digit is kept:
            // "line_2" stays "line_2".
            ++i;
        } else {
            out.push_back(column[i]);
        }
    }
    return out;
}

// A null field is sent as null, so a cleared value reaches the backend as a cleared column.
nlohmann::json toBackendRow(const Record& record)
{
    nlohmann::json row = nlohmann::json::object();
    if (!record.is_object())
        return row;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (key.empty() || key[0] == '_' || key == "syncStatus" || key == "isDeleted" || key == "remoteModifiedAt")
            continue;
        row[toSnakeCase(key)] = nlohmann::json(it.value());
    }
    return row;
}

Record fromBackendRow(const nlohmann::json& row, QStringList* cleared)
{
    Record record = Record::object();
    if (!row.is_object())
        return record;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key() == "server_updated_at")
            continue;
        const std::string field = toCamelCase(it.key());
        if (it.value().is_null()) {
            // `cleared` receives the camel-case name, the one the local record uses.
            if (cleared)
                cleared->push_back(QString::fromStdString(field));
            continue;
        }
        record[field] = Record(it.value());
    }
    // Set after the loop, so it wins over a column that maps to the same field. A row that is not
    // an object returns earlier, without a status.
    record["syncStatus"] = SyncStatus::Synced;
    return record;
}

} // namespace lumora
