#pragma once

#include "editor/script_entities.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumora {

struct Document;

inline constexpr int WORDS_PER_PAGE = 250;
inline constexpr int TOP_STATISTICS_ENTRIES = 10;

// A scene measured by the words of its elements; scenes are keyed by their heading text.
struct SceneWordCount {
    QString title;
    int wordCount = 0;
    bool operator==(const SceneWordCount&) const = default;
};

struct ElementTypeStat {
    QString type;
    int count = 0;
    int wordCount = 0;
    int percentage = 0;
    bool operator==(const ElementTypeStat&) const = default;
};

struct CharacterDialogueStat {
    QString id;
    QString name;
    int dialogueCount = 0;
    int wordCount = 0;
    int percentage = 0;
    QString color;
    bool operator==(const CharacterDialogueStat&) const = default;
};

struct LocationStat {
    QString id;
    QString name;
    int sceneCount = 0;
    int percentage = 0;
    QString color;
    bool operator==(const LocationStat&) const = default;
};

// Figures about one script, estimated from its words (one page per 250 words, one minute per page),
// never from the page layout.
struct ScriptStatistics {
    int totalWords = 0;
    int totalPages = 0;
    int estimatedRuntime = 0; // minutes
    int totalScenes = 0;
    int averageSceneLength = 0;
    std::optional<SceneWordCount> longestScene;
    std::optional<SceneWordCount> shortestScene;
    int dialogueWords = 0;
    int actionWords = 0;
    int dialoguePercentage = 0;
    int actionPercentage = 0;
    QList<ElementTypeStat> elementTypeStats;       // largest word count first
    int totalCharacters = 0;
    QList<CharacterDialogueStat> characterDialogueStats; // most words first
    QList<CharacterDialogueStat> topCharactersByDialogue;
    int totalLocations = 0;
    QList<LocationStat> locationStats;             // most scenes first
    QList<LocationStat> topLocations;
    bool operator==(const ScriptStatistics&) const = default;
};

// The statistics of a script from its stored editor content and the lists derived from it. Missing or
// empty content gives zero figures (the list sizes aside); content that does not parse is logged and
// counts as a script without words. Pure: safe on any thread.
ScriptStatistics computeScriptStatistics(const std::optional<QString>& content, const QList<SceneEntity>& scenes,
                                         const QList<CharacterEntity>& characters,
                                         const QList<LocationEntity>& locations);
// The same from a document already read; null counts as content that does not parse.
ScriptStatistics computeScriptStatistics(const Document* document, const QList<SceneEntity>& scenes,
                                         const QList<CharacterEntity>& characters,
                                         const QList<LocationEntity>& locations);

// Words of a text: its pieces between runs of white space, none for a blank text.
int countStatisticsWords(const QString& text);
// The speaker a cue stands for: without one trailing parenthesised group, trimmed, upper case.
QString speakerKey(const QString& cue);
// part / whole × 100 to the nearest integer, halves up; 0 for an empty whole.
int roundedPercentage(qint64 part, qint64 whole);
// "42 min" below an hour, else "1h" or "1h 2m".
QString runtimeText(int minutes);

} // namespace lumora
