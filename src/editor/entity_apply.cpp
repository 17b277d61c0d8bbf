/*
 * Moves entity lists between a fresh derivation and the store, and links comments to scenes.
 * keepUserFields looks up each fresh record's id among the current ones and copies back the colour
 * or description; the fresh lists alone decide which records exist and in what order.
 */
#include "editor/entity_apply.h"

#include "editor/document.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"

namespace lumora {

namespace {

// The map points into the list, which must outlive it and stay unmodified. If an id occurs twice,
// the later record wins.
template <typename T>
QHash<QString, const T*> byId(const QList<T>& list)
{
    QHash<QString, const T*> map;
    map.reserve(list.size());
    for (const T& item : list)
        map.insert(item.id, &item);
    return map;
}

template <typename T>
void keepColors(QList<T>& fresh, const QList<T>& current)
{
    const auto old = byId(current);
    for (T& item : fresh) {
        // An unknown id yields a null pointer, so a new record keeps what the derivation gave it.
        const T* before = old.value(item.id);
        if (before && before->color)
            item.color = before->color;
    }
}

template <typename T>
void keepDescriptions(QList<T>& fresh, const QList<T>& current)
{
    const auto old = byId(current);
    for (T& item : fresh) {
        const T* before = old.value(item.id);
        if (before && !before->description.isEmpty())
            item.description = before->description;
    }
}

} // namespace

ScriptEntities keepUserFields(ScriptEntities fresh, const ScriptEntities& current)
{
    keepColors(fresh.scenes, current.scenes);
    keepColors(fresh.outlines, current.outlines);
    keepDescriptions(fresh.characters, current.characters);
    keepDescriptions(fresh.locations, current.locations);
    keepDescriptions(fresh.props, current.props);
    return fresh;
}

ScriptEntities entitiesOf(const ScriptStore& store)
{
    // The initialisers are positional and must follow the member order of ScriptEntities.
    return ScriptEntities{store.scenes(), store.outlines(), store.characters(), store.locations(), store.props()};
}

void replaceEntityLists(ScriptStore& store, const ScriptEntities& entities)
{
    store.setScenes(entities.scenes);
    store.setOutlines(entities.outlines);
    store.setCharacters(entities.characters);
    store.setLocations(entities.locations);
    store.setProps(entities.props);
}

QHash<QString, int> commentSceneIndexes(const Document& document)
{
    QHash<QString, int> links;
    int headings = 0;
    for (const Block& block : document.blocks) {
        if (isSceneHeading(block))
            ++headings;
        if (headings == 0)
            continue;
        // The heading was counted above, so a comment inside a heading belongs to the scene that
        // heading opens. After the second heading the index is 2 - 1 = 1. An id found again later
        // takes the later scene.
        for (const InlineNode& node : block.children) {
            if (node.kind == InlineNode::Kind::Comment && !node.commentId.isEmpty())
                links.insert(node.commentId, headings - 1);
        }
    }
    return links;
}

} // namespace lumora
