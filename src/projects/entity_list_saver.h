#pragma once

#include "editor/script_entities.h"
#include "storage/database.h"
#include "storage/record.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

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
//
// The stored lists of the last script read are kept in memory, since reading some thousand records
// again after every typing pause is the dearest part of a derivation. They are trusted only while the
// stamps of all five collections are the ones seen at the read (or at the saver's own last save): any
// other write to those collections (a colour or description set, a backup import, a restore from the
// trash, a sync pull, another connection to the file) or any rollback makes the next read go to the
// database again, as does a failed save or another script.
class EntityListSaver {
public:
    EntityListSaver(Database& db, DocumentWriter& writer);

    // The stored form of each record (with scriptId) is written unless the stored record already holds
    // exactly those values; stored records whose id is no longer derived are deleted. All of it happens
    // in one transaction, so a failure ("[Script Integration] Error saving entities: ...") leaves the
    // stored lists as they were. A failed read saves nothing.
    EntityListSaveResult saveLists(const QString& scriptId, const ScriptEntities& entities);

    // The script's stored lists (from memory when still exact). The reference stays valid until the
    // next call of any member. The records hold at least every field the saver writes.
    const StoredEntityRecords& readStored(const QString& scriptId);
    // Forgets the lists in memory; the next read goes to the database.
    void dropCache() { m_cache.reset(); }
    // The stored lists as records of the derived kinds, with the user's colours and descriptions (scenes
    // and outline entries by documentOrder): for a script that is not open and so has no lists in the
    // editor state, or one just opened and not yet derived.
    static ScriptEntities userFieldsOf(const StoredEntityRecords& stored);
    // userFieldsOf the script's stored lists, kept in memory with them: after a save they are the lists
    // saved, which is what reading them back would give.
    const ScriptEntities& storedUserFields(const QString& scriptId);

    // Maps a comment id to an index into the scenes.
    using CommentLinks = std::function<QHash<QString, int>()>;

    // Every note of the script whose comment (inlineMarkId) is linked to a scene other than its sceneId
    // gets the new sceneId, with all its fields, in one transaction. links is asked only when the script
    // has notes, since walking the document for its comments is the dearest part. Returns the notes as written;
    // notes whose comment is not linked keep their scene. A failure logs "[Script Integration] Error
    // updating note sceneIds: ..." and returns nothing.
    std::vector<Record> relinkNotes(const QString& scriptId, const CommentLinks& links,
                                    const QList<SceneEntity>& scenes);

    static Record storedForm(const SceneEntity& scene, const QString& scriptId);
    static Record storedForm(const OutlineEntity& outline, const QString& scriptId);
    static Record storedForm(const CharacterEntity& entity, const QString& scriptId);

private:
    static constexpr int kKinds = 5;
    struct Cache {
        QString scriptId;
        StoredEntityRecords records;
        CollectionStamp stamps[kKinds];
        // Per kind, the position of each id in its list of records.
        QHash<QString, qsizetype> index[kKinds];
        // The entities whose stored form the records are known to hold, by id: a derivation that gives
        // the same entity again needs neither its form built nor compared.
        QHash<QString, SceneEntity> savedScenes;
        QHash<QString, OutlineEntity> savedOutlines;
        QHash<QString, CharacterEntity> savedNamed[3]; // characters, locations, props
        std::optional<ScriptEntities> userFields;
        std::vector<Record>& list(int kind);
        void buildIndex(int kind);
    };
    template <typename T>
    void saveKind(Cache& cache, int kind, const QList<T>& items, QHash<QString, T>& saved, const QString& scriptId,
                  EntityListSaveResult& result, std::vector<std::pair<int, QString>>& deletions);
    void stampCache(Cache& cache) const;
    bool cacheHolds(const QString& scriptId) const;

    Database& m_db;
    DocumentWriter& m_writer;
    std::optional<Cache> m_cache;
    StoredEntityRecords m_failedRead; // what readStored gives when the database cannot be read
};

} // namespace lumora
