/*
 * Converts finished statistics into a JSON object without computing or reordering anything. The
 * main function writes the plain figures itself and leaves scenes, characters and locations to the
 * helpers, so the full and the top lists share one entry format. Members appear in the order they
 * are assigned, so moving a line changes the output.
 */
#include "analysis/script_statistics_json.h"

#include "storage/record.h"

namespace lumora {

namespace {

Record sceneJson(const std::optional<SceneWordCount>& scene)
{
    // Converts to a JSON null, so the member stays present when there is no scene to report.
    if (!scene)
        return nullptr;
    return Record{{"title", scene->title}, {"wordCount", scene->wordCount}};
}

Record charactersJson(const QList<CharacterDialogueStat>& list)
{
    // Starts as an explicit array so that an empty list is written as [] and not as null, which a
    // default value would give.
    Record out = Record::array();
    for (const CharacterDialogueStat& c : list)
        out.push_back(Record{{"id", c.id}, {"name", c.name}, {"dialogueCount", c.dialogueCount},
                             {"wordCount", c.wordCount}, {"percentage", c.percentage}, {"color", c.color}});
    return out;
}

Record locationsJson(const QList<LocationStat>& list)
{
    Record out = Record::array();
    for (const LocationStat& l : list)
        out.push_back(Record{{"id", l.id}, {"name", l.name}, {"sceneCount", l.sceneCount}, {"percentage", l.percentage},
                             {"color", l.color}});
    return out;
}

} // namespace

nlohmann::ordered_json scriptStatisticsJson(const ScriptStatistics& s)
{
    Record r = Record::object();
    r["totalWords"] = s.totalWords;
    r["totalPages"] = s.totalPages;
    r["estimatedRuntime"] = s.estimatedRuntime;
    r["totalScenes"] = s.totalScenes;
    r["averageSceneLength"] = s.averageSceneLength;
    r["longestScene"] = sceneJson(s.longestScene);
    r["shortestScene"] = sceneJson(s.shortestScene);
    r["dialogueWords"] = s.dialogueWords;
    r["actionWords"] = s.actionWords;
    r["dialoguePercentage"] = s.dialoguePercentage;
    r["actionPercentage"] = s.actionPercentage;
    // Has to be an array before the loop, so a script without elements still yields an empty list.
    r["elementTypeStats"] = Record::array();
    for (const ElementTypeStat& t : s.elementTypeStats)
        r["elementTypeStats"].push_back(
            Record{{"type", t.type}, {"count", t.count}, {"wordCount", t.wordCount}, {"percentage", t.percentage}});
    r["totalCharacters"] = s.totalCharacters;
    r["characterDialogueStats"] = charactersJson(s.characterDialogueStats);
    r["topCharactersByDialogue"] = charactersJson(s.topCharactersByDialogue);
    r["totalLocations"] = s.totalLocations;
    r["locationStats"] = locationsJson(s.locationStats);
    r["topLocations"] = locationsJson(s.topLocations);
    return r;
}

} // namespace lumora
