#include "projects/entity_list_saver.h"

#include "common/log.h"
#include "storage/database.h"
#include "storage/document_writer.h"

#include <QSet>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Script Integration");

// An absent optional field is written as null, which removes it from the stored record: a scene that
// lost its excerpt must not keep the old one.
Record optionalText(const std::optional<QString>& value)
{
    return value ? Record(*value) : Record(nullptr);
}

Record optionalText(const QString& value)
{
    return value.isEmpty() ? Record(nullptr) : Record(value);
}

// True when every member of form is already stored with that value (a null member: the field is absent).
bool alreadyStored(const Record& stored, const Record& form)
{
    for (auto it = form.begin(); it != form.end(); ++it) {
        const bool present = stored.contains(it.key()) && !stored[it.key()].is_null();
        if (it.value().is_null() ? present : (!present || stored[it.key()] != it.value()))
            return false;
    }
    return true;
}

struct KindWrites {
    const QString& collection;
    std::vector<Record> forms;
    const std::vector<Record>& stored;
};

template <typename T>
std::vector<Record> formsOf(const QList<T>& list, const QString& scriptId)
{
    std::vector<Record> forms;
    forms.reserve(list.size());
    for (const T& item : list)
        forms.push_back(EntityListSaver::storedForm(item, scriptId));
    return forms;
}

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
    r["color"] = entity.color;
    r["description"] = optionalText(entity.description);
    r["scriptId"] = scriptId;
    return r;
}

StoredEntityRecords EntityListSaver::readStored(const QString& scriptId) const
{
    StoredEntityRecords stored;
    try {
        const Selector ofScript = Selector().eq("scriptId", scriptId);
        stored.scenes = m_db.find(Collection::Scenes, ofScript);
        stored.outlines = m_db.find(Collection::Outlines, ofScript);
        stored.characters = m_db.find(Collection::Characters, ofScript);
        stored.locations = m_db.find(Collection::Locations, ofScript);
        stored.props = m_db.find(Collection::Props, ofScript);
        stored.ok = true;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
        return StoredEntityRecords{};
    }
    return stored;
}

ScriptEntities EntityListSaver::userFieldsOf(const StoredEntityRecords& stored)
{
    ScriptEntities lists;
    for (const Record& r : stored.scenes) {
        SceneEntity scene;
        scene.id = recordId(r);
        scene.color = optionalString(r, "color");
        lists.scenes.append(scene);
    }
    for (const Record& r : stored.outlines) {
        OutlineEntity outline;
        outline.id = recordId(r);
        outline.color = optionalString(r, "color");
        lists.outlines.append(outline);
    }
    lists.characters = entitiesFrom<CharacterEntity>(stored.characters);
    lists.locations = entitiesFrom<LocationEntity>(stored.locations);
    lists.props = entitiesFrom<PropEntity>(stored.props);
    return lists;
}

EntityListSaveResult EntityListSaver::saveLists(const QString& scriptId, const ScriptEntities& entities)
{
    EntityListSaveResult result;
    try {
        // Read and written in one transaction, so nothing written in between is overlooked.
        m_db.transaction([&] { result = saveLists(scriptId, entities, readStored(scriptId)); });
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
        return EntityListSaveResult{};
    }
    return result;
}

EntityListSaveResult EntityListSaver::saveLists(const QString& scriptId, const ScriptEntities& entities,
                                                const StoredEntityRecords& stored)
{
    if (!stored.ok)
        return EntityListSaveResult{};
    // Locations and props share the character form.
    const auto asCharacters = [](const auto& list) {
        QList<CharacterEntity> out;
        out.reserve(list.size());
        for (const auto& e : list)
            out.append(CharacterEntity{e.id, e.name, e.description, e.color});
        return out;
    };
    const KindWrites kinds[] = {
        {Collection::Scenes, formsOf(entities.scenes, scriptId), stored.scenes},
        {Collection::Outlines, formsOf(entities.outlines, scriptId), stored.outlines},
        {Collection::Characters, formsOf(entities.characters, scriptId), stored.characters},
        {Collection::Locations, formsOf(asCharacters(entities.locations), scriptId), stored.locations},
        {Collection::Props, formsOf(asCharacters(entities.props), scriptId), stored.props},
    };
    EntityListSaveResult result;
    try {
        m_db.transaction([&] {
            std::vector<std::pair<QString, QString>> deletions;
            for (const KindWrites& kind : kinds) {
                QHash<QString, const Record*> byId;
                for (const Record& r : kind.stored)
                    byId.insert(recordId(r), &r);
                QSet<QString> derived;
                for (const Record& form : kind.forms) {
                    const QString id = recordId(form);
                    derived.insert(id);
                    const Record* before = byId.value(id);
                    if (before && alreadyStored(*before, form))
                        continue;
                    m_writer.saveDocument(kind.collection, form);
                    ++result.written;
                }
                for (auto it = byId.constBegin(); it != byId.constEnd(); ++it) {
                    if (!derived.contains(it.key()))
                        deletions.emplace_back(kind.collection, it.key());
                }
            }
            // Deletions last, as the lists are written first.
            for (const auto& [collection, id] : deletions)
                m_writer.deleteDocument(collection, id);
            result.deleted = int(deletions.size());
        });
        result.success = true;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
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
            const std::optional<QHash<QString, int>> linked = links();
            if (!linked)
                return;
            for (Record& note : notes) {
                const auto link = linked->constFind(stringField(note, "inlineMarkId"));
                if (link == linked->constEnd() || *link < 0 || *link >= scenes.size())
                    continue;
                const QString sceneId = scenes.at(*link).id;
                if (stringField(note, "sceneId") == sceneId)
                    continue;
                note["sceneId"] = sceneId;
                m_writer.saveDocument(Collection::Notes, note);
                changed.push_back(note);
            }
        });
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error updating note sceneIds: ") + QString::fromUtf8(e.what()));
        return {};
    }
    return changed;
}

} // namespace lumora
