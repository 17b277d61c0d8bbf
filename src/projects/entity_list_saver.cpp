/*
 * Saves a script's entity lists by writing only the records that differ from the stored ones and
 * deleting those whose ids are gone. saveLists() does this in one transaction: readStored()
 * supplies the records, from the cache while the collection stamps still match, saveKind()
 * compares and writes each kind, and fresh stamps are taken at the end. storedUserFields() turns
 * the same cached records back into entities. A failed save drops the cache, so the next call
 * reads again. relinkNotes() works apart from the cache and updates the scene each note points at.
 */
#include "projects/entity_list_saver.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/document_writer.h"

#include <QSet>

#include <algorithm>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Script Integration");

// An absent optional field is written as null, which removes it from the stored record: a scene that
// lost its excerpt must not keep the old one.
Record optionalText(const std::optional<QString>& value)
{
    return value ? Record(*value) : Record(nullptr);
}

// An empty text counts as absent here, whereas the overload above keeps an empty string that is
// present.
Record optionalText(const QString& value)
{
    return value.isEmpty() ? Record(nullptr) : Record(value);
}

// True when every member of form is already stored with that value (a null member: the field is absent).
bool alreadyStored(const Record& stored, const Record& form)
{
    // Only the form's members are compared, so extra stored fields do not cause a write: the form
    // {title: "A", color: null} matches the stored {title: "A", other: 1}.
    for (auto it = form.begin(); it != form.end(); ++it) {
        // A stored null and a missing member both count as absent.
        const bool present = stored.contains(it.key()) && !stored[it.key()].is_null();
        if (it.value().is_null() ? present : (!present || stored[it.key()] != it.value()))
            return false;
    }
    return true;
}

// Locations and props share the character form.
template <typename T>
QList<CharacterEntity> asCharacters(const QList<T>& list)
{
    QList<CharacterEntity> out;
    out.reserve(list.size());
    for (const T& e : list)
        out.append(CharacterEntity{e.id, e.name, e.description, e.color});
    return out;
}

// T is filled by position, so its members must be declared in the order id, name, description,
// color.
template <typename T>
QList<T> entitiesFrom(const std::vector<Record>& records)
{
    QList<T> list;
    list.reserve(qsizetype(records.size()));
    for (const Record& r : records)
        list.append(T{recordId(r), stringField(r, "name"), stringField(r, "description"), stringField(r, "color")});
    return list;
}

} // namespace

EntityListSaver::EntityListSaver(Database& db, DocumentWriter& writer) : m_db(db), m_writer(writer) {}

Record EntityListSaver::storedForm(const SceneEntity& scene, const QString& scriptId)
{
    Record r = Record::object();
    r["id"] = scene.id;
    r["number"] = scene.number;
    r["title"] = scene.title;
    r["excerpt"] = optionalText(scene.excerpt);
    r["color"] = optionalText(scene.color);
    r["documentOrder"] = scene.documentOrder;
    // Only the ids are stored, so renaming a character leaves its scenes' records as they are.
    // userFieldsOf() takes the name and colour from the character records.
    r["characterIds"] = Record::array();
    for (const SceneCharacter& c : scene.characters)
        r["characterIds"].push_back(c.id);
    r["scriptId"] = scriptId;
    return r;
}

Record EntityListSaver::storedForm(const OutlineEntity& outline, const QString& scriptId)
{
    Record r = Record::object();
    r["id"] = outline.id;
    r["level"] = outline.level;
    r["title"] = outline.title;
    r["documentOrder"] = outline.documentOrder;
    r["color"] = optionalText(outline.color);
    r["scriptId"] = scriptId;
    return r;
}

Record EntityListSaver::storedForm(const CharacterEntity& entity, const QString& scriptId)
{
    Record r = Record::object();
    r["id"] = entity.id;
    r["name"] = entity.name;
    // Written even when empty, unlike the description, which then becomes null.
    r["color"] = entity.color;
    r["description"] = optionalText(entity.description);
    r["scriptId"] = scriptId;
    return r;
}

// The position in this array is the kind number. The stamps, Cache::list() and the numbers passed
// in saveLists() depend on the same order, so a new or moved kind must change in all of them.
const QString* const kCollections[] = {&Collection::Scenes, &Collection::Outlines, &Collection::Characters,
                                      &Collection::Locations, &Collection::Props};

void EntityListSaver::stampCache(Cache& cache) const
{
    for (int k = 0; k < kKinds; ++k)
        cache.stamps[k] = m_db.stamp(*kCollections[k]);
}

bool EntityListSaver::cacheHolds(const QString& scriptId) const
{
    if (!m_cache || m_cache->scriptId != scriptId)
        return false;
    for (int k = 0; k < kKinds; ++k) {
        // A negative otherConnections counts as a mismatch even when the stamps are equal, which
        // forces a new read.
        const CollectionStamp now = m_db.stamp(*kCollections[k]);
        if (now.otherConnections < 0 || now != m_cache->stamps[k])
            return false;
    }
    return true;
}

std::vector<Record>& EntityListSaver::Cache::list(int kind)
{
    // Built on each call because the pointers belong to this one Cache. readStored() moves its
    // cache into m_cache, and pointers kept from before the move would still refer to the local
    // object.
    std::vector<Record>* lists[] = {&records.scenes, &records.outlines, &records.characters, &records.locations,
                                    &records.props};
    return *lists[kind];
}

// Maps each id to its position in the list, so it must be rebuilt whenever records are erased and
// later ones move up. If an id occurs twice, the last position wins.
void EntityListSaver::Cache::buildIndex(int kind)
{
    const std::vector<Record>& records = list(kind);
    QHash<QString, qsizetype>& byId = index[kind];
    byId.clear();
    byId.reserve(qsizetype(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        byId.insert(recordId(records[i]), qsizetype(i));
}

const StoredEntityRecords& EntityListSaver::readStored(const QString& scriptId)
{
    if (cacheHolds(scriptId))
        return m_cache->records;
    // The old lists go first and the new ones are filled in a local, so a read that throws halfway
    // leaves no cache at all. A reference returned earlier ends here.
    m_cache.reset();
    Cache cache;
    cache.scriptId = scriptId;
    try {
        // Stamped before reading: a write in between makes the next read go to the database again.
        stampCache(cache);
        const Selector ofScript = Selector().eq("scriptId", scriptId);
        for (int k = 0; k < kKinds; ++k) {
            cache.list(k) = m_db.find(*kCollections[k], ofScript);
            cache.buildIndex(k);
        }
        cache.records.ok = true;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
        return m_failedRead;
    }
    m_cache = std::move(cache);
    return m_cache->records;
}

ScriptEntities EntityListSaver::userFieldsOf(const StoredEntityRecords& stored)
{
    ScriptEntities lists;
    lists.characters = entitiesFrom<CharacterEntity>(stored.characters);
    lists.locations = entitiesFrom<LocationEntity>(stored.locations);
    lists.props = entitiesFrom<PropEntity>(stored.props);
    // The pointers lead into lists.characters, which must not grow or be reordered until the
    // scenes are built.
    QHash<QString, const CharacterEntity*> characters;
    for (const CharacterEntity& c : std::as_const(lists.characters))
        characters.insert(c.id, &c);
    for (const Record& r : stored.scenes) {
        SceneEntity scene;
        scene.id = recordId(r);
        scene.number = int(intField(r, "number"));
        scene.title = stringField(r, "title");
        scene.excerpt = optionalString(r, "excerpt");
        for (const QString& id : stringListField(r, "characterIds")) {
            // An id without a stored character is skipped, so the scene comes back without it.
            if (const CharacterEntity* c = characters.value(id))
                scene.characters.append(SceneCharacter{c->id, c->name, c->color});
        }
        scene.documentOrder = int(intField(r, "documentOrder"));
        scene.color = optionalString(r, "color");
        lists.scenes.append(scene);
    }
    for (const Record& r : stored.outlines) {
        OutlineEntity outline;
        outline.id = recordId(r);
        outline.level = int(intField(r, "level", 1));
        outline.title = stringField(r, "title");
        outline.documentOrder = int(intField(r, "documentOrder"));
        outline.color = optionalString(r, "color");
        lists.outlines.append(outline);
    }
    const auto byOrder = [](const auto& a, const auto& b) { return a.documentOrder < b.documentOrder; };
    std::stable_sort(lists.scenes.begin(), lists.scenes.end(), byOrder);
    std::stable_sort(lists.outlines.begin(), lists.outlines.end(), byOrder);
    return lists;
}

const ScriptEntities& EntityListSaver::storedUserFields(const QString& scriptId)
{
    const StoredEntityRecords& stored = readStored(scriptId);
    if (!stored.ok) {
        // To the caller a failed read looks like a script without entities.
        static const ScriptEntities kNone;
        return kNone;
    }
    // Converted at most once per cache; saveLists() puts the lists it has just saved here instead.
    if (!m_cache->userFields)
        m_cache->userFields = userFieldsOf(stored);
    return *m_cache->userFields;
}

// Brings one kind up to date and collects the ids to delete. With A, B and C stored and the items
// A unchanged, C retitled and D new, A is skipped, C is written, D is added at position 3 and B
// goes into deletions. An empty item list puts every stored id there.
template <typename T>
void EntityListSaver::saveKind(Cache& cache, int kind, const QList<T>& items, QHash<QString, T>& saved,
                               const QString& scriptId, EntityListSaveResult& result,
                               std::vector<std::pair<int, QString>>& deletions)
{
    std::vector<Record>& list = cache.list(kind);
    QHash<QString, qsizetype>& byId = cache.index[kind];
    QSet<QString> derived;
    derived.reserve(items.size());
    for (const T& item : items) {
        derived.insert(item.id);
        const auto before = byId.constFind(item.id);
        const bool stored = before != byId.constEnd();
        // The cheap test comes first: an item equal to the one last saved needs no form built. The
        // saved map starts empty with a new cache, so the first save compares records instead.
        if (stored) {
            const auto known = saved.constFind(item.id);
            if (known != saved.constEnd() && *known == item)
                continue;
        }
        const Record form = storedForm(item, scriptId);
        if (!stored || !alreadyStored(list[size_t(*before)], form)) {
            m_writer.saveDocument(*kCollections[kind], form);
            ++result.written;
            if (stored) {
                list[size_t(*before)] = overlay(std::move(list[size_t(*before)]), form);
            } else {
                // The size before the push is the new record's position. An id repeated later in
                // items finds this entry and updates the record instead of adding a second one.
                byId.insert(item.id, qsizetype(list.size()));
                list.push_back(overlay(Record::object(), form));
            }
        }
        // Remembered even when nothing had to be written, so the next save can skip the item
        // early.
        saved.insert(item.id, item);
    }
    // The ids are only collected, since removing them here would change the index while it is
    // being walked. saveLists() removes them from the index and the list.
    for (auto it = byId.constBegin(); it != byId.constEnd(); ++it) {
        if (!derived.contains(it.key())) {
            deletions.emplace_back(kind, it.key());
            saved.remove(it.key());
        }
    }
}

EntityListSaveResult EntityListSaver::saveLists(const QString& scriptId, const ScriptEntities& entities)
{
    EntityListSaveResult result;
    try {
        // Read and written in one transaction, so nothing written in between is overlooked.
        m_db.transaction([&] {
            const StoredEntityRecords& read = readStored(scriptId);
            // Leaves success false with nothing written; the check after the transaction then
            // returns an empty result. Past this point m_cache is set.
            if (!read.ok)
                return;
            // The lists in memory follow every write, so that they stay what a new read would give.
            Cache& cache = *m_cache;
            std::vector<std::pair<int, QString>> deletions;
            saveKind(cache, 0, entities.scenes, cache.savedScenes, scriptId, result, deletions);
            saveKind(cache, 1, entities.outlines, cache.savedOutlines, scriptId, result, deletions);
            saveKind(cache, 2, entities.characters, cache.savedNamed[0], scriptId, result, deletions);
            // Converted to the character form so that locations and props share its storedForm()
            // and the type of the saved maps.
            saveKind(cache, 3, asCharacters(entities.locations), cache.savedNamed[1], scriptId, result, deletions);
            saveKind(cache, 4, asCharacters(entities.props), cache.savedNamed[2], scriptId, result, deletions);
            // Deletions last, as the lists are written first.
            bool touched[kKinds] = {};
            for (const auto& [k, id] : deletions) {
                m_writer.deleteDocument(*kCollections[k], id);
                cache.index[k].remove(id);
                touched[k] = true;
            }
            for (int k = 0; k < kKinds; ++k) {
                if (!touched[k])
                    continue;
                // The index has already lost the deleted ids and serves as the list of what to
                // keep. Deleting B from A, B, C moves C from position 2 to 1, so the index is
                // built again afterwards.
                const QHash<QString, qsizetype>& kept = cache.index[k];
                std::erase_if(cache.list(k), [&](const Record& r) { return !kept.contains(recordId(r)); });
                cache.buildIndex(k);
            }
            result.deleted = int(deletions.size());
            // What the records now hold is exactly the lists just saved.
            cache.userFields = entities;
            // Still inside the transaction: no other write can come between the last one and the stamps.
            stampCache(cache);
            result.success = true;
        });
    } catch (const std::exception& e) {
        // The cached lists were changed along with the writes, so after an exception they may no
        // longer match the database. The counts gathered so far are dropped too.
        m_cache.reset();
        log::error(kTag, QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
        return EntityListSaveResult{};
    }
    if (!result.success) {
        m_cache.reset();
        return EntityListSaveResult{};
    }
    return result;
}

std::vector<Record> EntityListSaver::relinkNotes(const QString& scriptId, const CommentLinks& links,
                                                 const QList<SceneEntity>& scenes)
{
    std::vector<Record> changed;
    try {
        m_db.transaction([&] {
            std::vector<Record> notes = m_db.find(Collection::Notes, Selector().eq("scriptId", scriptId));
            if (notes.empty())
                return;
            // Asked for only once the script is known to have notes.
            const QHash<QString, int> linked = links();
            for (Record& note : notes) {
                const auto link = linked.constFind(stringField(note, "inlineMarkId"));
                // The link is an index into scenes. With three scenes 0 to 2 are usable; a note
                // whose mark is not linked, or whose index is -1 or 3, keeps the scene it had.
                if (link == linked.constEnd() || *link < 0 || *link >= scenes.size())
                    continue;
                const QString sceneId = scenes.at(*link).id;
                // A note already on the right scene is neither written nor returned, so the result
                // holds just the notes that moved.
                if (stringField(note, "sceneId") == sceneId)
                    continue;
                note["sceneId"] = sceneId;
                m_writer.saveDocument(Collection::Notes, note);
                changed.push_back(note);
            }
        });
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error updating note sceneIds: ") + QString::fromUtf8(e.what()));
        // The notes changed before the exception are not reported.
        return {};
    }
    return changed;
}

} // namespace lumora
