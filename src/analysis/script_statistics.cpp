/*
 * Turns a script and its entity lists into word counts, shares and rankings. One pass over the
 * blocks goes through Walk, which remembers the current scene and speaker and adds each block to a
 * Tally. The derive functions then combine that tally with the entity lists, sort the results and
 * cut the top entries. Scene lengths come from the headings met in the text, whereas the scene
 * total and the location counts come from the scene list handed in. The totals must be set before
 * the shares that divide by them.
 */
#include "analysis/script_statistics.h"

#include "common/log.h"
#include "editor/document.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

const QString HEADING = QStringLiteral("heading");
const QString CHARACTER = QStringLiteral("character");
const QString DIALOGUE = QStringLiteral("dialogue");
const QString PARENTHETICAL = QStringLiteral("parenthetical");
const QString ACTION = QStringLiteral("action");

// In integers: a share such as 101 of 200 is exactly 50.5 % and must round up, which the same sum in
// floating point may not.
int roundedQuotient(qint64 numerator, qint64 denominator)
{
    // Adds half the denominator before dividing, with both sides doubled so that an odd
    // denominator loses nothing. For 101 of 200 as a percentage, the call gets 10100 and 200:
    // (20200 + 200) / 400 = 51. The guard also keeps a script without words from dividing by zero.
    return denominator <= 0 ? 0 : int((numerator * 2 + denominator) / (denominator * 2));
}

// What one walk over the document adds up.
struct Tally {
    QList<ElementTypeStat> types; // in order of first appearance
    // Holds positions in the list rather than pointers, since a position stays valid when the list
    // grows.
    QHash<QString, qsizetype> typeIndex;
    std::vector<SceneWordCount> scenes; // in order of creation
    QHash<QString, size_t> sceneIndex;
    struct Speaker {
        int dialogueCount = 0;
        int wordCount = 0;
    };
    // Keyed by the result of speakerKey, so "Anna" and "ANNA (V.O.)" share one entry.
    QHash<QString, Speaker> speakers;
    int dialogueWords = 0;
    int actionWords = 0;
};

class Walk {
public:
    explicit Walk(Tally& tally) : m_t(tally) {}

    // Blocks must arrive in document order, because a heading or cue decides where the words after
    // it are credited. Words of headings and cues enter only their own type's figures, not the
    // dialogue or action totals.
    void visit(const QString& type, const QString& text)
    {
        const int words = countStatisticsWords(text);
        ElementTypeStat& stat = typeStat(type);
        ++stat.count;
        stat.wordCount += words;
        if (type == HEADING) {
            enterScene(text);
        } else if (type == CHARACTER) {
            // The speaker stays set until the next cue, so dialogue that resumes after an action
            // paragraph still counts for the same character.
            m_speaker = speakerKey(text);
        } else if (type == DIALOGUE) {
            m_t.dialogueWords += words;
            addToScene(words);
            if (m_speaker) {
                Tally::Speaker& s = m_t.speakers[*m_speaker];
                ++s.dialogueCount;
                s.wordCount += words;
            }
        } else if (type == PARENTHETICAL) {
            // Parentheticals count as dialogue for the script and the scene but are not credited
            // to the speaker, so character shares can add up to less than 100.
            m_t.dialogueWords += words;
            addToScene(words);
        } else {
            // Takes every type not named above, so the dialogue and action totals together cover
            // all blocks except headings and cues.
            m_t.actionWords += words;
            addToScene(words);
        }
    }

private:
    // The returned reference points into the list and is good only until another type is appended;
    // visit finishes with it before the next call.
    ElementTypeStat& typeStat(const QString& type)
    {
        auto it = m_t.typeIndex.constFind(type);
        if (it == m_t.typeIndex.constEnd()) {
            it = m_t.typeIndex.insert(type, m_t.types.size());
            m_t.types.append(ElementTypeStat{type, 0, 0, 0});
        }
        return m_t.types[*it];
    }

    void enterScene(const QString& title)
    {
        // Set even for a blank heading, so that the words that follow are not added to the
        // previous scene. A heading text seen before resumes its entry: two scenes titled alike
        // with 100 and 50 words become one of 150.
        m_scene = title;
        // A blank heading opens no scene (the scene list has none for it either), so it never shows
        // as an untitled shortest scene; the words after it belong to no scene.
        if (title.trimmed().isEmpty() || m_t.sceneIndex.contains(title))
            return;
        m_t.sceneIndex.insert(title, m_t.scenes.size());
        m_t.scenes.push_back(SceneWordCount{title, 0});
    }

    void addToScene(int words)
    {
        const auto it = m_t.sceneIndex.constFind(m_scene);
        // Words before the first heading find an empty title here and count for the script but for
        // no scene.
        if (!m_scene.isEmpty() && it != m_t.sceneIndex.constEnd())
            m_t.scenes[*it].wordCount += words;
    }

    Tally& m_t;
    QString m_scene;
    std::optional<QString> m_speaker;
};

Tally walk(const Document& document)
{
    Tally tally;
    Walk walk(tally);
    for (const Block& block : document.blocks) {
        // Blocks of other kinds carry no script type and are counted as action, so their words
        // still reach the totals.
        const bool typed = block.kind == Block::Kind::ScriptParagraph;
        walk.visit(typed ? block.scriptType : ACTION, block.text());
    }
    return tally;
}

// Takes the scenes by value because it reorders them. Without scenes the longest and shortest stay
// unset and the average stays 0. The average divides by the number of distinct headings, not by
// totalScenes. Among equal lengths the longest is the one met first and the shortest the one met
// last; a single scene is both.
void deriveScenes(ScriptStatistics& s, std::vector<SceneWordCount> scenes)
{
    if (scenes.empty())
        return;
    qint64 sum = 0;
    for (const SceneWordCount& scene : scenes)
        sum += scene.wordCount;
    s.averageSceneLength = roundedQuotient(sum, qint64(scenes.size()));
    std::stable_sort(scenes.begin(), scenes.end(),
                     [](const SceneWordCount& a, const SceneWordCount& b) { return a.wordCount > b.wordCount; });
    s.longestScene = scenes.front();
    s.shortestScene = scenes.back();
}

void deriveCharacters(ScriptStatistics& s, const Tally& tally, const QList<CharacterEntity>& characters)
{
    for (const CharacterEntity& c : characters) {
        // The name is upper-cased to match the keys made from the cues. A character who never
        // speaks gets a default entry with zeros and so still appears in the list.
        const Tally::Speaker spoken = tally.speakers.value(c.name.toUpper());
        s.characterDialogueStats.append(CharacterDialogueStat{c.id, c.name, spoken.dialogueCount, spoken.wordCount,
                                                              roundedPercentage(spoken.wordCount, s.dialogueWords),
                                                              c.color});
    }
    // The stable sort leaves characters with equal word counts in the order of the given list. It
    // must run before the cut below, which takes the first entries and simply copies a shorter
    // list whole.
    std::stable_sort(s.characterDialogueStats.begin(), s.characterDialogueStats.end(),
                     [](const CharacterDialogueStat& a, const CharacterDialogueStat& b) { return a.wordCount > b.wordCount; });
    s.topCharactersByDialogue = s.characterDialogueStats.mid(0, TOP_STATISTICS_ENTRIES);
}

void deriveLocations(ScriptStatistics& s, const QList<SceneEntity>& scenes, const QList<LocationEntity>& locations)
{
    // Lower-cased once here, so the search below ignores case without converting every title again
    // for each location.
    QStringList titles;
    titles.reserve(scenes.size());
    for (const SceneEntity& scene : scenes)
        titles.append(scene.title.toLower());
    for (const LocationEntity& l : locations) {
        const QString name = l.name.toLower();
        // A location counts in each scene whose title contains its name, so one title can count
        // for several locations and the shares need not add up to 100. With 3 matches in 8 scenes
        // the share is 37.5, rounded to 38.
        const int count = int(std::count_if(titles.cbegin(), titles.cend(), [&name](const QString& t) { return t.contains(name); }));
        s.locationStats.append(LocationStat{l.id, l.name, count, roundedPercentage(count, s.totalScenes), l.color});
    }
    std::stable_sort(s.locationStats.begin(), s.locationStats.end(),
                     [](const LocationStat& a, const LocationStat& b) { return a.sceneCount > b.sceneCount; });
    s.topLocations = s.locationStats.mid(0, TOP_STATISTICS_ENTRIES);
}

ScriptStatistics listSizesOnly(const QList<SceneEntity>& scenes, const QList<CharacterEntity>& characters,
                               const QList<LocationEntity>& locations)
{
    ScriptStatistics s;
    s.totalScenes = int(scenes.size());
    s.totalCharacters = int(characters.size());
    s.totalLocations = int(locations.size());
    return s;
}

} // namespace

int countStatisticsWords(const QString& text)
{
    int words = 0;
    bool inWord = false;
    // Counts the steps from white space into text, so leading, trailing and repeated spaces add
    // nothing. A lone dash between spaces is a word: "wait - no" gives 3.
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString speakerKey(const QString& cue)
{
    // One trailing "(...)" group: from the closing parenthesis at the end (white space aside) back to the
    // first "(" after any earlier ")". Scanned by hand: a regular expression per cue was most of the cost
    // of a feature-length script.
    qsizetype end = cue.size();
    while (end > 0 && cue[end - 1].isSpace())
        --end;
    qsizetype cut = cue.size();
    if (end > 0 && cue[end - 1] == QLatin1Char(')')) {
        // Stops just after an earlier closing parenthesis, so only the last group goes: "ANNA
        // (V.O.) (CONT'D)" becomes "ANNA (V.O.)". If no opening parenthesis follows that point,
        // the cue is kept whole.
        qsizetype from = end - 1;
        while (from > 0 && cue[from - 1] != QLatin1Char(')'))
            --from;
        const qsizetype open = cue.indexOf(QLatin1Char('('), from);
        if (open >= 0 && open < end - 1)
            cut = open;
    }
    return cue.left(cut).trimmed().toUpper();
}

int roundedPercentage(qint64 part, qint64 whole)
{
    // The product is formed in 64 bits, so multiplying a large int count by 100 does not overflow.
    return roundedQuotient(part * 100, whole);
}

QString runtimeText(int minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    // 125 minutes split into 2 and 5 and read "2h 5m"; the minutes are not padded with a zero.
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('m');
}

ScriptStatistics computeScriptStatistics(const std::optional<QString>& content, const QList<SceneEntity>& scenes,
                                         const QList<CharacterEntity>& characters,
                                         const QList<LocationEntity>& locations)
{
    // Blank content is a normal state, so it returns before the parser and logs no error.
    if (!content || content->trimmed().isEmpty())
        return listSizesOnly(scenes, characters, locations);
    const DocumentParseResult parsed = parseDocument(*content);
    if (!parsed.ok())
        log::error(QStringLiteral("Statistics"), QStringLiteral("Error parsing editor content for statistics: ") + parsed.error);
    // The pointer refers to the document inside the local parse result, which lives until this
    // call returns.
    return computeScriptStatistics(parsed.ok() ? &*parsed.document : nullptr, scenes, characters, locations);
}

ScriptStatistics computeScriptStatistics(const Document* document, const QList<SceneEntity>& scenes,
                                         const QList<CharacterEntity>& characters,
                                         const QList<LocationEntity>& locations)
{
    const Tally tally = document ? walk(*document) : Tally{};
    // Must come before deriveLocations, which divides by the scene total set here.
    ScriptStatistics s = listSizesOnly(scenes, characters, locations);
    s.dialogueWords = tally.dialogueWords;
    s.actionWords = tally.actionWords;
    s.totalWords = s.dialogueWords + s.actionWords;
    // Rounds up to whole pages: 250 words give 1 page, 251 give (251 + 249) / 250 = 2, and none
    // give 0.
    s.totalPages = (s.totalWords + WORDS_PER_PAGE - 1) / WORDS_PER_PAGE;
    s.estimatedRuntime = s.totalPages;
    s.dialoguePercentage = roundedPercentage(s.dialogueWords, s.totalWords);
    s.actionPercentage = roundedPercentage(s.actionWords, s.totalWords);
    s.elementTypeStats = tally.types;
    for (ElementTypeStat& t : s.elementTypeStats)
        t.percentage = roundedPercentage(t.wordCount, s.totalWords);
    std::stable_sort(s.elementTypeStats.begin(), s.elementTypeStats.end(),
                     [](const ElementTypeStat& a, const ElementTypeStat& b) { return a.wordCount > b.wordCount; });
    deriveScenes(s, tally.scenes);
    deriveCharacters(s, tally, characters);
    deriveLocations(s, scenes, locations);
    return s;
}

} // namespace lumora
