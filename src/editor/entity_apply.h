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

// Which scene each inline comment sits in: the comment id to the 0-based index of the last scene heading
// before it (blank headings are no scenes and are skipped, as in every scene mapping). Comments before
// the first scene heading are absent.
QHash<QString, int> commentSceneIndexes(const Document& document);

} // namespace lumora
