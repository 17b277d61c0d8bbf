/*
 * Checks how a local record becomes a backend row and back: the names change between camel case
 * and snake case, and the fields that only matter locally stay behind.
 */
#include "sync/sync_columns.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(SyncColumns, NamesTurnBetweenCamelAndSnakeCase)
{
    struct Case {
        const char* field;
        const char* column;
    };
    const Case cases[] = {
        {"id", "id"},
        {"localModifiedAt", "local_modified_at"},
        {"openProjectIds", "open_project_ids"},
        {"createdByAvatar", "created_by_avatar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toSnakeCase(c.field), c.column);
        EXPECT_EQ(toCamelCase(c.column), c.field);
    }
    // Only an underscore before a lower-case letter is a word break.
    EXPECT_EQ(toCamelCase("draft_2_date"), "draft_2Date");
    // No letter follows this underscore, so it stays.
    EXPECT_EQ(toCamelCase("trailing_"), "trailing_");
}

TEST(SyncColumns, RowsLeaveTheLocalBookkeepingBehindAndNullsClearFields)
{
    // Four of these fields, syncStatus, isDeleted, remoteModifiedAt and _rev, must be missing from
    // the row.
    const Record record{{"id", "script-1"}, {"title", "T"}, {"syncStatus", "pending"}, {"isDeleted", false},
                        {"remoteModifiedAt", 5}, {"_rev", "x"}, {"sceneIds", {"a"}}, {"localModifiedAt", 9}};
    EXPECT_EQ(toBackendRow(record),
              (nlohmann::json{{"id", "script-1"}, {"title", "T"}, {"scene_ids", {"a"}}, {"local_modified_at", 9}}));

    // A null column is not stored as null: the record leaves the field out, and its local name is
    // added to this list so that the caller can remove it.
    QStringList cleared;
    const Record pulled = fromBackendRow(
        {{"id", "script-1"}, {"deleted_at", nullptr}, {"server_updated_at", "2026-01-01"}, {"is_favorite", true}}, &cleared);
    EXPECT_EQ(pulled, (Record{{"id", "script-1"}, {"isFavorite", true}, {"syncStatus", "synced"}}));
    EXPECT_EQ(cleared, QStringList{"deletedAt"});
}

} // namespace
} // namespace lumora
