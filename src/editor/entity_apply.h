#pragma once

#include "editor/script_entities.h"

#include <QHash>
#include <QString>

namespace lumora {

struct Document;
class ScriptStore;

// A fresh derivation with what only the user can set carried over from the current lists: the colour
// of a scene or outline entry and the description of a character, location or prop, wherever the
// record's id stayed the same. A record whose id changed (a retitled or renumbered scene) starts bare.
ScriptEntities keepUserFields(ScriptEntities fresh, const ScriptEntities& current);

// The five lists the store holds for the open script.
ScriptEntities entitiesOf(const ScriptStore& store);
// Replaces the five lists in the store.
void replaceEntityLists(ScriptStore& store, const ScriptEntities& entities);

// Which scene each inline comment sits in: the comment id to the 0-based index of the last heading
// element before it (blank headings count here, though they are no scenes). Comments before the first
// heading are absent.
QHash<QString, int> commentSceneIndexes(const Document& document);

} // namespace lumora
