/*
 * Brings a stored record up to date one schema version at a time. For each version migrateRecord
 * first applies the bookkeeping shared by synced collections (version 1 only), then the
 * collection's own step from the table, if there is one. Each step works on the result of the step
 * before it, and a step that returns nothing ends the run.
 */
#include "storage/migrations.h"

#include "storage/schemas.h"

#include <functional>
#include <map>

namespace lumora {

namespace {

// A step gets the record at the previous version and returns it at the step's version, or nothing to
// delete it.
using Step = std::function<std::optional<Record>(Record, qint64 now)>;

std::optional<Record> bookkeeping(Record record, qint64 now)
{
    // Fills gaps only: a status or time the record already carries is kept.
    if (!record.contains("syncStatus"))
        record["syncStatus"] = "pending";
    if (!record.contains("localModifiedAt"))
        record["localModifiedAt"] = now;
    return record;
}

std::optional<Record> scenesOrderFromNumber(Record record, qint64)
{
    // The number is copied as it is, whole or fractional. A missing or non-numeric one gives 0, so
    // the text "7" yields 0 while the number 7 yields 7.
    const auto number = record.find("number");
    record["documentOrder"] = number != record.end() && number->is_number() ? *number : Record(0);
    return record;
}

std::optional<Record> notesNeedAnchor(Record record, qint64)
{
    // Only presence counts here: a note whose inlineMarkId is null is kept.
    if (!record.contains("inlineMarkId"))
        return std::nullopt;
    record.erase("type");
    record.erase("targetNodeKey");
    return record;
}

Step setField(const char* field, Record value)
{
    // The closure keeps the pointer, not the characters, so field must outlive the table; the
    // string literals passed below do. An existing value is overwritten.
    return [field, value](Record record, qint64) -> std::optional<Record> {
        record[field] = value;
        return record;
    };
}

using StepTable = std::map<int, Step>;

// Steps that change nothing are simply absent from a table.
const std::map<QString, StepTable>& specificSteps()
{
    // The inner key is the version a step leads to, not the one it starts from.
    static const std::map<QString, StepTable> steps = {
        {QStringLiteral("scenes"), {{3, scenesOrderFromNumber}}},
        {QStringLiteral("notes"), {{2, notesNeedAnchor}}},
        {QStringLiteral("user_preferences"),
         {{2,
           [](Record record, qint64) -> std::optional<Record> {
               record["showMainSidebar"] = true;
               record["showSceneSidebar"] = true;
               return record;
           }},
          {3,
           [](Record record, qint64) -> std::optional<Record> {
               record["mainSidebarWidth"] = 13;
               record["sceneSidebarWidth"] = 20;
               return record;
           }},
          {4, setField("focusModeEnabled", false)},
          {5, setField("paginationEnabled", false)},
          {6, setField("showSceneNotes", true)},
          {7, setField("scrollSyncEnabled", true)},
          {8, setField("outlineVisible", true)},
          {9, setField("showOutlinesInSidebar", true)},
          {10, setField("editorFontSize", 16)},
          {11, setField("lockScriptToolbar", true)}}},
    };
    return steps;
}

} // namespace

std::optional<Record> migrateRecord(const QString& collection, Record record, int from, int to, qint64 now)
{
    const CollectionSchema* schema = findCollectionSchema(collection);
    const auto& all = specificSteps();
    const auto table = all.find(collection);
    // For scenes from 1 to 3, version 2 has no step and passes the record on unchanged, then
    // version 3 sets documentOrder. With from equal to or above to, the record returns untouched.
    for (int version = from + 1; version <= to; ++version) {
        std::optional<Record> next = std::move(record);
        // An unknown collection has no schema and so gets no bookkeeping.
        if (version == 1 && schema && schema->synced)
            next = bookkeeping(std::move(*next), now);
        if (table != all.end()) {
            const auto step = table->second.find(version);
            if (step != table->second.end())
                next = step->second(std::move(*next), now);
        }
        // Leaves at once, so later steps never see a dropped record.
        if (!next)
            return std::nullopt;
        record = std::move(*next);
    }
    return record;
}

} // namespace lumora
