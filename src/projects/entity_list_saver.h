#pragma once

#include "editor/script_entities.h"
#include "storage/record.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

class Database;
class DocumentWriter;

// What a save of the derived lists changed, for the log and the tests.
struct EntityListSaveResult {
    bool success = false;
    int written = 0; // records created or changed
    int deleted = 0; // stored records no longer derived
};

// The stored records of a script's five derived lists, as read from the collections.
struct StoredEntityRecords {
    bool ok = false; // false when the read failed (logged); the lists are empty then
    std::vector<Record> scenes, outlines, characters, locations, props;
};

// Brings a script's stored scenes, outline entries, characters, locations and props in line with a
// derivation, and moves the script's notes to the scenes their comments now sit in. Every change goes
// through saveDocument / deleteDocument, so it is marked for the backend. UI thread only; the database
// and writer outlive the saver.
class EntityListSaver {
public:
    EntityListSaver(Database& db, DocumentWriter& writer);

    // The stored form of each record (with scriptId) is written unless the stored record already holds
    // exactly those values; stored records whose id is no longer derived are deleted. All of it happens
    // in one transaction, so a failure ("[Script Integration] Error saving entities: ...") leaves the
    // stored lists as they were.
    EntityListSaveResult saveLists(const QString& scriptId, const ScriptEntities& entities);
    // The same against records just read with readStored, so that a caller that needs them too reads
    // them once. A failed read saves nothing.
    EntityListSaveResult saveLists(const QString& scriptId, const ScriptEntities& entities,
                                   const StoredEntityRecords& stored);

    StoredEntityRecords readStored(const QString& scriptId) const;
    // The stored lists as records of the derived kinds (with the user's colours and descriptions), for a
    // script that is not open and so has no lists in the editor state.
    static ScriptEntities userFieldsOf(const StoredEntityRecords& stored);

    // Maps a comment id to an index into the scenes; nothing when the document cannot tell.
    using CommentLinks = std::function<std::optional<QHash<QString, int>>()>;

    // Every note of the script whose comment (inlineMarkId) is linked to a scene other than its sceneId
    // gets the new sceneId, with all its fields, in one transaction. links is asked only when the script
    // has notes, since reading the document again is the dearest part. Returns the notes as written;
    // notes whose comment is not linked keep their scene. A failure logs "[Script Integration] Error
    // updating note sceneIds: ..." and returns nothing.
    std::vector<Record> relinkNotes(const QString& scriptId, const CommentLinks& links,
                                    const QList<SceneEntity>& scenes);

    static Record storedForm(const SceneEntity& scene, const QString& scriptId);
    static Record storedForm(const OutlineEntity& outline, const QString& scriptId);
    static Record storedForm(const CharacterEntity& entity, const QString& scriptId);

private:
    Database& m_db;
    DocumentWriter& m_writer;
};

} // namespace lumora
