/*
 * Builds the fixed table of collection schemas and answers lookups on it. Small helpers make one
 * field each; synced() and local() put the id in front of a collection's own fields, and synced()
 * adds the bookkeeping fields with their indexes. withStored() then names the fields that get a
 * column without an index. buildSchemas() runs once, on the first call of collectionSchemas(), and
 * the finished table is shared by const reference. The name lookup and the list of synced names
 * both walk that table, so registration order is the order callers see.
 */
#include "storage/schemas.h"

#include <algorithm>

namespace lumora {

namespace {

// Upper limit of the timestamp() fields. A double holds whole numbers of this size exactly, so
// nothing is rounded when it is kept as FieldSchema::maximum.
constexpr double MAX_TIMESTAMP = 9999999999999.0;

FieldSchema text(std::string name, bool required = false, std::optional<int> maxLength = std::nullopt)
{
    // The braces fill FieldSchema by position: name, type, required, maxLength, minimum, maximum,
    // oneOf. A member inserted or moved in the struct shifts the values in these helpers.
    return {std::move(name), FieldType::String, required, maxLength, {}, {}, {}};
}
FieldSchema shortText(std::string name, bool required = false) { return text(std::move(name), required, 100); }
FieldSchema flag(std::string name, bool required = false)
{
    return {std::move(name), FieldType::Boolean, required, {}, {}, {}, {}};
}
FieldSchema list(std::string name) { return {std::move(name), FieldType::StringArray, false, {}, {}, {}, {}}; }
FieldSchema number(std::string name, bool required = false, std::optional<double> min = std::nullopt,
                   std::optional<double> max = std::nullopt)
{
    return {std::move(name), FieldType::Number, required, {}, min, max, {}};
}
FieldSchema integer(std::string name, bool required, double min, double max)
{
    return {std::move(name), FieldType::Integer, required, {}, min, max, {}};
}
FieldSchema timestamp(std::string name, bool required = false) { return integer(std::move(name), required, 0, MAX_TIMESTAMP); }
FieldSchema size(std::string name) { return number(std::move(name), false, 0); }
FieldSchema choice(std::string name, bool required, std::optional<int> maxLength, QStringList values)
{
    return {std::move(name), FieldType::String, required, maxLength, {}, {}, std::move(values)};
}

std::vector<FieldSchema> withId(std::vector<FieldSchema> fields)
{
    // The id is required and goes in front, so the field lists below must not name it again:
    // field() would find just the first of the two.
    fields.insert(fields.begin(), shortText("id", true));
    return fields;
}

// Field order is id, the collection's own fields, then the four bookkeeping fields. For characters
// that is 1 + 4 + 4 = 9 fields, and the single index given, scriptId, grows to scriptId,
// syncStatus, localModifiedAt.
CollectionSchema synced(QString name, int version, std::vector<FieldSchema> fields, std::vector<std::string> indexes)
{
    fields = withId(std::move(fields));
    fields.push_back(choice("syncStatus", true, 20,
                            {QStringLiteral("pending"), QStringLiteral("synced"), QStringLiteral("conflict"),
                             QStringLiteral("error")}));
    fields.push_back(timestamp("localModifiedAt", true));
    fields.push_back(timestamp("remoteModifiedAt"));
    fields.push_back(flag("isDeleted"));
    // Both are added above as required fields, which keeps the rule that an indexed field is a
    // required one. remoteModifiedAt and isDeleted may be absent and get no index.
    indexes.push_back("syncStatus");
    indexes.push_back("localModifiedAt");
    return {std::move(name), version, true, std::move(fields), std::move(indexes)};
}

// The false leaves the collection out of syncedCollectionNames(), and no bookkeeping fields or
// indexes are added.
CollectionSchema local(QString name, int version, std::vector<FieldSchema> fields, std::vector<std::string> indexes)
{
    return {std::move(name), version, false, withId(std::move(fields)), std::move(indexes)};
}

// What the sidebar tree lists of scripts and of their derived records, kept in columns so that a start
// with thousands of scripts does not decode every record.
CollectionSchema withStored(CollectionSchema schema, std::vector<std::string> stored)
{
    // Replaces the list rather than adding to it. Its names must not repeat an index, because
    // columns() joins both lists without removing duplicates.
    schema.stored = std::move(stored);
    return schema;
}

// Characters, locations and props share this one shape, so a change here reaches all three. Their
// columns() gives scriptId, syncStatus, localModifiedAt, name, description, color.
CollectionSchema entity(const QString& name)
{
    return withStored(synced(name, 1,
                             {text("name", true), text("description"), text("color"), shortText("scriptId", true)},
                             {"scriptId"}),
                      {"name", "description", "color"});
}

std::vector<CollectionSchema> buildSchemas()
{
    std::vector<CollectionSchema> all;
    all.push_back(synced(QStringLiteral("projects"), 2,
                         {text("name", true), flag("isPrivate", true), list("scriptIds"), shortText("userId", true),
                          timestamp("deletedAt")},
                         {"userId", "isPrivate"}));
    // ScriptService::listScriptSummaries() reads id, projectId, title, isFavorite and deletedAt:
    // projectId has its column as an index, the last three as stored fields. Dropping one of them
    // here takes away the column that listing relies on.
    all.push_back(withStored(synced(QStringLiteral("scripts"), 5,
                                    {text("title", true), text("content"), text("cursorPosition"),
                                     shortText("projectId", true), list("sceneIds"), list("characterIds"),
                                     list("locationIds"), list("propIds"), flag("isCompressed"), size("originalSize"),
                                     size("compressedSize"), timestamp("deletedAt"), flag("isFavorite")},
                                    {"projectId"}),
                             {"title", "isFavorite", "deletedAt"}));
    all.push_back(synced(QStringLiteral("script_versions"), 1,
                         {shortText("scriptId", true), integer("versionNumber", true, 1, 999999999),
                          text("title", true), text("content", true), text("cursorPosition"),
                          timestamp("createdAt", true), shortText("createdBy", true), flag("isAutoSave", true),
                          flag("isCompressed"), size("originalSize"), size("compressedSize"), size("sceneCount"),
                          size("characterCount"), size("wordCount")},
                         {"scriptId", "createdAt", "versionNumber"}));
    all.push_back(synced(QStringLiteral("script_metadata"), 1,
                         {shortText("scriptId", true), text("title", true), text("author", true),
                          text("writtenBy", true), text("basedOn"), text("contactInfo"), text("draftDate"),
                          text("copyright")},
                         {"scriptId"}));
    all.push_back(withStored(synced(QStringLiteral("scenes"), 4,
                                    {number("number", true), text("title", true), text("excerpt"),
                                     list("characterIds"), text("color"), integer("documentOrder", true, 0, 99999999),
                                     shortText("scriptId", true)},
                                    {"scriptId", "documentOrder"}),
                             {"number", "title", "excerpt", "characterIds"}));
    all.push_back(synced(QStringLiteral("outlines"), 1,
                         {number("level", true, 1, 3), text("title", true), integer("documentOrder", true, 0, 99999999),
                          text("color"), shortText("scriptId", true)},
                         {"scriptId", "documentOrder"}));
    all.push_back(entity(QStringLiteral("characters")));
    all.push_back(entity(QStringLiteral("locations")));
    all.push_back(entity(QStringLiteral("props")));
    all.push_back(synced(QStringLiteral("notes"), 3,
                         {shortText("scriptId", true), shortText("sceneId"), text("content", true),
                          text("color", true, 20), shortText("inlineMarkId", true), shortText("createdBy", true),
                          text("createdByName", true), text("createdByAvatar"), timestamp("createdAt", true),
                          timestamp("updatedAt", true), flag("isResolved")},
                         {"scriptId", "inlineMarkId"}));
    // No helper makes Object fields, so data is written out in full. operation has no length limit
    // because its three allowed values already bound it.
    all.push_back(local(QStringLiteral("sync_queue"), 1,
                        {text("collectionName", true), text("documentId", true),
                         choice("operation", true, std::nullopt,
                                {QStringLiteral("create"), QStringLiteral("update"), QStringLiteral("delete")}),
                         {"data", FieldType::Object, false, {}, {}, {}, {}}, integer("retryCount", true, 0, 10),
                         number("lastAttempt"), text("error"), timestamp("createdAt", true)},
                        {"createdAt", "retryCount"}));
    // Only id is required, so a record may carry just the last sync or just the pull position.
    // With no indexes and no stored fields, columns() is empty.
    all.push_back(local(QStringLiteral("sync_state"), 0,
                        {text("lastSyncAt"), shortText("lastSyncUserId"),
                         // Where an unfinished pull goes on (a record of its own, see SyncPull).
                         shortText("pullUserId"), text("pullSince"), text("pullStartedAt"), text("pullAfter")},
                        {}));
    all.push_back(synced(QStringLiteral("user_preferences"), 13,
                         {shortText("userId", true), list("openProjectIds"), list("openScriptIds"),
                          list("openSceneIds"), list("openCharacterIds"), list("openLocationIds"), list("openPropIds"),
                          flag("privateSectionOpen"), flag("publicSectionOpen"), flag("showMainSidebar"),
                          flag("showSceneSidebar"), number("mainSidebarWidth", false, 0, 100),
                          number("sceneSidebarWidth", false, 0, 100), text("activeScriptId"),
                          flag("focusModeEnabled"), flag("paginationEnabled"), flag("commentingModeEnabled"),
                          flag("showSceneNotes"), flag("showOutlinesInSidebar"), flag("scrollSyncEnabled"),
                          flag("outlineVisible"), number("editorFontSize", false, 8, 32), flag("lockScriptToolbar"),
                          text("keyboardShortcuts"), text("uiOrder")},
                         {"userId"}));
    return all;
}

} // namespace

// The pointer leads into this schema's own fields vector: it holds as long as the schema lives and
// the vector is not changed. Null means there is no such field.
const FieldSchema* CollectionSchema::field(const std::string& fieldName) const
{
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldSchema& f) { return f.name == fieldName; });
    return it == fields.end() ? nullptr : &*it;
}

// id is in no index list, so it gives false here and in hasColumn(), although it has a column of
// its own.
bool CollectionSchema::isIndexed(const std::string& fieldName) const
{
    return std::find(indexes.begin(), indexes.end(), fieldName) != indexes.end();
}

bool CollectionSchema::hasColumn(const std::string& fieldName) const
{
    return isIndexed(fieldName) || std::find(stored.begin(), stored.end(), fieldName) != stored.end();
}

std::vector<std::string> CollectionSchema::columns() const
{
    std::vector<std::string> all = indexes;
    all.insert(all.end(), stored.begin(), stored.end());
    return all;
}

// The language runs this initialisation once even when several threads call at the same time.
// Pointers from findCollectionSchema() lead into this vector and stay valid until it is destroyed
// at exit.
const std::vector<CollectionSchema>& collectionSchemas()
{
    static const std::vector<CollectionSchema> schemas = buildSchemas();
    return schemas;
}

const CollectionSchema* findCollectionSchema(const QString& name)
{
    for (const CollectionSchema& schema : collectionSchemas()) {
        if (schema.name == name)
            return &schema;
    }
    return nullptr;
}

// sync_queue and sync_state are the two left out, since local() built them; a new collection made
// with synced() joins the list by itself.
QStringList syncedCollectionNames()
{
    QStringList names;
    for (const CollectionSchema& schema : collectionSchemas()) {
        if (schema.synced)
            names.append(schema.name);
    }
    return names;
}

} // namespace lumora
