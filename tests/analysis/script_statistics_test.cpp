/*
 * Checks the figures computed from a script's text and from its lists of scenes, characters and
 * locations. The tests describe a script as pairs of element type and text, which are serialised
 * first, so the computation has to parse text just as it does for any other caller. Words, pages
 * and scene lengths come from that text, while the totals of scenes, characters and locations come
 * from the lists, and the two need not agree. Most expected values are literals or written-out
 * sums, so a change in rounding, ordering or word splitting shows up as a changed number. No state
 * is shared between the tests.
 */
#include "analysis/script_statistics.h"

#include "common/log.h"
#include "editor/document.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace lumora;

namespace {

using Element = std::pair<const char*, QString>;

// A document of typed elements; "outline" and "pagebreak" stand for those blocks.
QString documentOf(const std::vector<Element>& elements)
{
    // The pairs become text because computeScriptStatistics takes text, not a Document. A type
    // name other than the two special ones is passed on unchecked as an element type, and the text
    // of a "pagebreak" pair is ignored.
    Document doc;
    for (const auto& [type, text] : elements) {
        const QString t = QString::fromLatin1(type);
        if (t == QLatin1String("outline"))
            doc.blocks.push_back(Block::makeOutline(1, text));
        else if (t == QLatin1String("pagebreak"))
            doc.blocks.push_back(Block::makePageBreak());
        else
            doc.blocks.push_back(Block::makeElement(t, text));
    }
    return serializeDocument(doc);
}

// Joins n copies of "w" with single spaces, so the result has exactly n words and no space at
// either end; n = 0 gives an empty string.
QString words(int n)
{
    QStringList w;
    for (int i = 0; i < n; ++i)
        w << QStringLiteral("w");
    return w.join(QLatin1Char(' '));
}

// The arguments are read as Latin-1, so keep them to plain ASCII: an accented letter in UTF-8
// would turn into two characters. The third member stays empty.
CharacterEntity character(const char* id, const char* name, const char* color = "")
{
    return CharacterEntity{QString::fromLatin1(id), QString::fromLatin1(name), {}, QString::fromLatin1(color)};
}

// Sets the title alone, which is what the scene and location figures are checked against here; the
// id keeps its default, so two scenes with one title are equal.
SceneEntity scene(const char* title)
{
    SceneEntity s;
    s.title = QString::fromLatin1(title);
    return s;
}

ScriptStatistics statsOf(const std::vector<Element>& elements, const QList<SceneEntity>& scenes = {},
                         const QList<CharacterEntity>& characters = {}, const QList<LocationEntity>& locations = {})
{
    return computeScriptStatistics(documentOf(elements), scenes, characters, locations);
}

TEST(ScriptStatistics, PagesAndRuntimeFollowTheWords)
{
    // A page holds 250 words and a started page counts in full: 251 words give 2 pages, and 15251
    // / 250 = 61.004 gives 62. Runtime is one minute a page, so 62 pages read "1h 2m"; the minutes
    // are left out on the full hour and the hours below 60.
    const struct {
        int words;
        int pages;
        const char* runtime;
    } cases[] = {
        {0, 0, "0 min"},    {250, 1, "1 min"},  {251, 2, "2 min"},
        {15000, 60, "1h"}, {15251, 62, "1h 2m"}, {14750, 59, "59 min"},
    };
    for (const auto& c : cases) {
        const ScriptStatistics s = statsOf({{"action", words(c.words)}});
        EXPECT_EQ(s.totalWords, c.words);
        EXPECT_EQ(s.totalPages, c.pages) << c.words;
        EXPECT_EQ(s.estimatedRuntime, c.pages);
        EXPECT_EQ(runtimeText(s.estimatedRuntime), QString::fromLatin1(c.runtime)) << c.words;
    }
}

TEST(ScriptStatistics, WalksEveryBlockAndSplitsDialogueFromAction)
{
    // The first block comes before any heading, so its 3 words count for the script but for no
    // scene: the two scenes hold 15 of the 18 words.
    const ScriptStatistics s = statsOf({
        {"action", QStringLiteral("Before any scene.")},             // 3 action words, no scene
        {"heading", QStringLiteral("INT. KITCHEN - DAY")},           // type breakdown only
        {"character", QStringLiteral("JOHN (V.O.)")},
        {"dialogue", QStringLiteral("  Hello   there\tfriend ")},    // 3
        {"parenthetical", QStringLiteral("(quietly)")},             // 1, not the speaker's
        {"action", QStringLiteral("He sits.")},                      // 2
        {"dialogue", QStringLiteral("Still me.")},                   // 2: the cue holds across action
        {"heading", QStringLiteral("EXT. PARK - DAY")},
        {"dialogue", QStringLiteral("And here.")},                   // 2: and across headings
        {"transition", QStringLiteral("CUT TO:")},                   // 2
        {"subheading", QStringLiteral("LATER")},                     // 1
        {"outline", QStringLiteral("Act two")},                      // untyped: action, 2
        {"pagebreak", QString()},                                    // untyped, no words
        {"character", QStringLiteral("JOHN")},
        {"dialogue", QStringLiteral("   ")},                         // blank: 0 words, one block
    }, {scene("INT. KITCHEN - DAY"), scene("EXT. PARK - DAY")},
       {character("c1", "John"), character("c2", "Mary")});
    // The terms follow the order of the blocks, so a wrong sum can be traced to one of them.
    // Headings and character cues are in neither sum; transitions and subheadings count as action.
    EXPECT_EQ(s.dialogueWords, 3 + 1 + 2 + 2);
    EXPECT_EQ(s.actionWords, 3 + 2 + 2 + 1 + 2);
    EXPECT_EQ(s.totalWords, 18);
    // 8 / 18 = 44.4 and 10 / 18 = 55.6, each rounded to the nearest whole number.
    EXPECT_EQ(s.dialoguePercentage, 44);
    EXPECT_EQ(s.actionPercentage, 56);

    ASSERT_EQ(s.characterDialogueStats.size(), 2);
    // The blank block raises the dialogue count to 4 but adds no words: 3 + 2 + 2 + 0 = 7. The
    // share is taken of all 8 dialogue words, the parenthetical's included, so 7 / 8 = 87.5
    // becomes 88.
    EXPECT_EQ(s.characterDialogueStats[0], (CharacterDialogueStat{"c1", "John", 4, 7, 88, ""}));
    // A listed character without a cue still gets an entry, with zeros.
    EXPECT_EQ(s.characterDialogueStats[1], (CharacterDialogueStat{"c2", "Mary", 0, 0, 0, ""}));

    // Largest word count first, ties in order of first appearance.
    QStringList order;
    for (const ElementTypeStat& t : s.elementTypeStats)
        order << t.type + QLatin1Char('/') + QString::number(t.count) + QLatin1Char('/') + QString::number(t.wordCount);
    // A dash standing alone is a word, so each heading has 4. The outline and the page break are
    // counted under action, which makes 4 blocks with 3 + 2 + 2 + 0 words. Action stands before
    // dialogue, also at 7, because its first block comes earlier.
    EXPECT_EQ(order, (QStringList{"heading/2/8", "action/4/7", "dialogue/4/7", "character/2/3", "transition/1/2",
                                  "parenthetical/1/1", "subheading/1/1"}));
    // 8 heading words / 18 = 44 percent. Heading and cue words are not in the 18, so the
    // percentages of all types together exceed 100.
    EXPECT_EQ(s.elementTypeStats[0].percentage, 44); // headings measured against the words they are not part of

    // Kitchen: 3 + 1 + 2 + 2; park: 2 + 2 + 1 + 2 + 0.
    ASSERT_TRUE(s.longestScene && s.shortestScene);
    EXPECT_EQ(*s.longestScene, (SceneWordCount{"INT. KITCHEN - DAY", 8}));
    EXPECT_EQ(*s.shortestScene, (SceneWordCount{"EXT. PARK - DAY", 7}));
    EXPECT_EQ(s.averageSceneLength, 8); // 7.5 rounds up
}

TEST(ScriptStatistics, HeadingsAndCuesAloneHaveNoWordsButAreListed)
{
    const ScriptStatistics s = statsOf({{"heading", QStringLiteral("INT. HALL - DAY")}, {"character", QStringLiteral("ANNA")}},
                                       {scene("INT. HALL - DAY")}, {character("c1", "ANNA")});
    EXPECT_EQ(s.totalWords, 0);
    EXPECT_EQ(s.totalPages, 0);
    EXPECT_EQ(s.dialoguePercentage, 0);
    ASSERT_EQ(s.elementTypeStats.size(), 2);
    // The heading's 4 words are reported, but the script total they would be divided by is 0, and
    // the share is then 0.
    EXPECT_EQ(s.elementTypeStats[0], (ElementTypeStat{"heading", 1, 4, 0}));
    EXPECT_EQ(s.elementTypeStats[1], (ElementTypeStat{"character", 1, 1, 0}));
    EXPECT_EQ(s.characterDialogueStats[0].percentage, 0);
}

TEST(ScriptStatistics, SpeakersAreKeyedWithoutOneTrailingGroup)
{
    // The key is trimmed, upper-cased and loses at most one bracket group, and that only at the
    // very end. After "(CONT'D)" is dropped, "(V.O.)" stays, so that cue has another key than
    // plain JOHN. In "JOHN ((V.O.)" the group starts at the first bracket, an unclosed bracket is
    // kept, and a cue that is nothing but a group has an empty key.
    const struct {
        const char* cue;
        const char* key;
    } cases[] = {
        {"JOHN (V.O.)", "JOHN"},
        {"john", "JOHN"},
        {"JOHN (V.O.) (CONT'D)", "JOHN (V.O.)"},
        {"  JOHN  (O.S.)  ", "JOHN"},
        {"JOHN ()", "JOHN"},
        {"DR. (X) SMITH", "DR. (X) SMITH"},
        {"JOHN ((V.O.)", "JOHN"},
        {"JOHN (V.O.", "JOHN (V.O."},
        {"(V.O.)", ""},
        {"léa", "LÉA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speakerKey(QString::fromUtf8(c.cue)), QString::fromUtf8(c.key)) << c.cue;

    // The entity is spelt "John" and the cues "JOHN (V.O.)" and "JOHN"; all three reduce to one
    // key, so 2 + 1 words land on one entry.
    const ScriptStatistics s = statsOf({{"character", QStringLiteral("JOHN (V.O.)")}, {"dialogue", QStringLiteral("one two")},
                                        {"character", QStringLiteral("JOHN")}, {"dialogue", QStringLiteral("three")}},
                                       {}, {character("c1", "John")});
    EXPECT_EQ(s.characterDialogueStats[0].dialogueCount, 2);
    EXPECT_EQ(s.characterDialogueStats[0].wordCount, 3);
}

TEST(ScriptStatistics, ScenesAreKeyedByHeadingText)
{
    const ScriptStatistics s = statsOf({{"heading", QStringLiteral("INT. HALL - DAY")}, {"action", words(4)},
                                        {"heading", QStringLiteral("EXT. ROAD - NIGHT")}, {"action", words(1)},
                                        {"heading", QStringLiteral("INT. HALL - DAY")}, {"action", words(4)},
                                        {"heading", QStringLiteral("   ")}, {"action", words(9)}},
                                       {scene("INT. HALL - DAY"), scene("EXT. ROAD - NIGHT"), scene("INT. HALL - DAY")});
    // The length of the scene list, repeats included, not the number of headings (4) or of
    // distinct titles (2).
    EXPECT_EQ(s.totalScenes, 3);
    // Two entries: the hall (8 words over both of its scenes) and the road; the blank heading opens none
    // and the words after it belong to no scene.
    EXPECT_EQ(*s.longestScene, (SceneWordCount{"INT. HALL - DAY", 8}));
    EXPECT_EQ(*s.shortestScene, (SceneWordCount{"EXT. ROAD - NIGHT", 1}));
    EXPECT_EQ(s.averageSceneLength, 5); // 9 / 2 = 4.5, halves up
}

TEST(ScriptStatistics, ScenesOfEqualLengthKeepTheirOrder)
{
    // No scene list is passed, so the titles can only come from the headings. With 2 words each,
    // the earlier scene is reported as the longest and the later one as the shortest.
    const ScriptStatistics s = statsOf({{"heading", QStringLiteral("A")}, {"action", words(2)},
                                        {"heading", QStringLiteral("B")}, {"action", words(2)}});
    EXPECT_EQ(s.longestScene->title, QStringLiteral("A"));
    EXPECT_EQ(s.shortestScene->title, QStringLiteral("B"));
}

TEST(ScriptStatistics, LocationsCountScenesWhoseTitleContainsTheirName)
{
    // The match ignores case and accepts the name anywhere in the title, so "park" also counts
    // PARKING LOT and gets 2 of 4 scenes, 50 percent.
    const QList<SceneEntity> scenes = {scene("EXT. PARK - DAY"), scene("EXT. PARKING LOT - NIGHT"), scene("INT. HOUSE - DAY"),
                                       scene("INT. HOUSE - NIGHT")};
    // ROOF is first in this list but has no scenes, so it must move to the end of the result.
    const QList<LocationEntity> locations = {{"l1", "ROOF", {}, ""}, {"l2", "park", {}, "green"}, {"l3", "HOUSE", {}, ""}};
    const ScriptStatistics s = statsOf({{"action", words(1)}}, scenes, {}, locations);
    ASSERT_EQ(s.locationStats.size(), 3);
    EXPECT_EQ(s.locationStats[0], (LocationStat{"l2", "park", 2, 50, "green"}));
    EXPECT_EQ(s.locationStats[1], (LocationStat{"l3", "HOUSE", 2, 50, ""})); // a tie keeps list order
    EXPECT_EQ(s.locationStats[2], (LocationStat{"l1", "ROOF", 0, 0, ""}));
    EXPECT_EQ(s.totalLocations, 3);
}

TEST(ScriptStatistics, TopListsHoldTheFirstTen)
{
    QList<CharacterEntity> characters;
    QList<LocationEntity> locations;
    std::vector<Element> elements;
    // All twelve have no words and no scenes, so list order decides and the tenth entry is C9.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("C%1").arg(i);
        characters.append(CharacterEntity{name, name, {}, {}});
        locations.append(LocationEntity{name, name, {}, {}});
    }
    const ScriptStatistics s = statsOf({{"action", words(1)}}, {}, characters, locations);
    EXPECT_EQ(s.characterDialogueStats.size(), 12);
    EXPECT_EQ(s.topCharactersByDialogue.size(), 10);
    EXPECT_EQ(s.topCharactersByDialogue.back().name, QStringLiteral("C9"));
    EXPECT_EQ(s.topLocations.size(), 10);
    EXPECT_EQ(s.locationStats[0].percentage, 0); // no scenes to share
}

TEST(ScriptStatistics, PercentagesRoundHalvesUp)
{
    // 101 of 200 is 50.5, 99 of 200 is 49.5 and 1 of 8 is 12.5; all three go up. A whole of 0
    // gives 0 instead of a division by zero.
    const struct {
        qint64 part;
        qint64 whole;
        int percent;
    } cases[] = {{101, 200, 51}, {99, 200, 50}, {1, 3, 33}, {2, 3, 67}, {1, 8, 13}, {5, 0, 0}, {0, 7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundedPercentage(c.part, c.whole), c.percent) << c.part << "/" << c.whole;

    // Each share is rounded on its own, so the two can add up to 101.
    const ScriptStatistics s = statsOf({{"dialogue", words(101)}, {"action", words(99)}});
    EXPECT_EQ(s.dialoguePercentage, 51);
    EXPECT_EQ(s.actionPercentage, 50);
}

TEST(ScriptStatistics, EmptyOrUnreadableContent)
{
    const QList<SceneEntity> scenes = {scene("EXT. PARK - DAY")};
    const QList<CharacterEntity> characters = {character("c1", "ANNA")};
    const QList<LocationEntity> locations = {{"l1", "PARK", {}, ""}};
    // Missing, null and blank content give the same result: the three list totals are set, but no
    // entries are made for the characters and locations passed in.
    for (const std::optional<QString>& content : {std::optional<QString>(), std::optional<QString>(QString()),
                                                  std::optional<QString>(QStringLiteral("  \n"))}) {
        const ScriptStatistics s = computeScriptStatistics(content, scenes, characters, locations);
        // Comparing the whole struct also catches a field that should have kept its default.
        ScriptStatistics expected;
        expected.totalScenes = 1;
        expected.totalCharacters = 1;
        expected.totalLocations = 1;
        EXPECT_EQ(s, expected);
    }

    // Has to exist before the call below, or the message logged there is missed.
    LogCapture log;
    const ScriptStatistics broken = computeScriptStatistics(QStringLiteral("{\"root\": [oops"), scenes, characters, locations);
    EXPECT_TRUE(log.contains(QStringLiteral("Error parsing editor content for statistics:")));
    EXPECT_EQ(broken.totalWords, 0);
    EXPECT_TRUE(broken.elementTypeStats.isEmpty());
    EXPECT_FALSE(broken.longestScene);
    // The lists are still measured, from zero counts.
    ASSERT_EQ(broken.characterDialogueStats.size(), 1);
    EXPECT_EQ(broken.characterDialogueStats[0].wordCount, 0);
    ASSERT_EQ(broken.locationStats.size(), 1);
    EXPECT_EQ(broken.locationStats[0].sceneCount, 1);
    EXPECT_EQ(broken.locationStats[0].percentage, 100);
}

TEST(ScriptStatistics, WordsAreSplitAtAnyWhiteSpace)
{
    const struct {
        const char* text;
        int words;
    } cases[] = {{"", 0}, {"   ", 0}, {"one", 1}, {" one  two\tthree\nfour ", 4}, {"l'été\u00a0est", 2}, {"a-b c.d", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(countStatisticsWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

} // namespace
