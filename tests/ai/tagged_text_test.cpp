/*
 * Checks the text that goes to the model and the text that comes back. A document becomes tagged
 * lines, which are split into scenes and cut to a character limit as context for generation or
 * regeneration. Model answers take the reverse path: they are parsed into elements and then
 * checked for loose dialogue. The prompts are compared word for word. The functions are called
 * directly, with no store, flow or network, and the log is captured where a problem must be
 * reported.
 */
#include "ai/ai_prompts.h"
#include "ai/tagged_line_parser.h"
#include "ai/tagged_script.h"
#include "common/log.h"
#include "editor/document.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Gives the serialized form that `scriptAsTaggedText` reads, so the tests can describe a script as
// plain blocks.
QString documentOf(const std::vector<Block>& blocks)
{
    Document d;
    d.blocks = blocks;
    return serializeDocument(d);
}

// A scene of exactly `size` characters of tagged text: a heading line and one action line.
QString sceneOfSize(int number, int size)
{
    // The number is padded to three digits, so headings up to 999 are equally long. The heading
    // takes 29 characters and the action tag with its line break 10; a size of 100 is thus filled
    // up with 61 x's. Sizes below 39 are not possible.
    const QString heading = QStringLiteral("[HEADING] INT. ROOM %1 - DAY").arg(number, 3, 10, QLatin1Char('0'));
    const QString prefix = QStringLiteral("\n[ACTION] ");
    return heading + prefix + QString(size - heading.size() - prefix.size(), QLatin1Char('x'));
}

TEST(TaggedScript, WritesEveryNonBlankElementWithItsTag)
{
    // The break inside the action must not become a new line, which would be a line without a tag.
    // The result is "Rain falls " with a single space between the words and the one at the end
    // kept.
    Block withBreak = Block::makeElement(QStringLiteral("action"), QStringLiteral("Rain"));
    withBreak.children.push_back(InlineNode::makeLineBreak());
    withBreak.children.push_back(InlineNode::makeText(QStringLiteral(" falls ")));
    // Commented text is part of the script and stays, while the comment's id "c1" must not appear
    // in the output.
    Block commented = Block::makeElement(QStringLiteral("dialogue"));
    commented.children = {InlineNode::makeText(QStringLiteral("Not ")),
                          InlineNode::makeComment(QStringLiteral("now"), QStringLiteral("c1"))};
    // Twelve blocks give eight lines: the outline, the blank action, the page break and the plain
    // paragraph are left out.
    const QString json = documentOf({
        Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. LAB - NIGHT")),
        Block::makeOutline(1, QStringLiteral("ACT ONE")),
        withBreak,
        Block::makeElement(QStringLiteral("character"), QStringLiteral("ANNA")),
        Block::makeElement(QStringLiteral("parenthetical"), QStringLiteral("(quietly)")),
        commented,
        Block::makeElement(QStringLiteral("action"), QStringLiteral("   ")),
        Block::makePageBreak(),
        Block::makeParagraph(QStringLiteral("legacy text")),
        Block::makeElement(QStringLiteral("subheading"), QStringLiteral("LATER")),
        Block::makeElement(QStringLiteral("transition"), QStringLiteral("CUT TO:")),
        Block::makeElement(QStringLiteral("shot"), QStringLiteral("CLOSE ON ANNA")),
    });
    // The shot is written as an action. The parser does not know a SHOT tag, so the model should
    // not see one in its context.
    EXPECT_EQ(scriptAsTaggedText(json), QStringLiteral("[HEADING] INT. LAB - NIGHT\n"
                                                       "[ACTION] Rain falls \n"
                                                       "[CHARACTER] ANNA\n"
                                                       "[PAREN] (quietly)\n"
                                                       "[DIALOGUE] Not now\n"
                                                       "[SUBHEADING] LATER\n"
                                                       "[TRANSITION] CUT TO:\n"
                                                       "[ACTION] CLOSE ON ANNA"));
}

TEST(TaggedScript, UnreadableDocumentGivesNothingAndIsLogged)
{
    LogCapture capture;
    // JSON that breaks off in the middle must give an empty text and a log entry, not a partial
    // script.
    EXPECT_EQ(scriptAsTaggedText(QStringLiteral("{\"root\": [")), QString());
    EXPECT_TRUE(capture.lines().join('\n').contains(QStringLiteral("[AI Context] Could not parse editor content:")));
}

TEST(TaggedScript, SplitsIntoScenesDroppingTextBeforeTheFirstHeading)
{
    // Scene B is a heading followed at once by the next heading; it still counts as a scene of one
    // line. The line break between two scenes belongs to neither of them.
    const QString text = QStringLiteral("[ACTION] FADE IN\n[HEADING] A\n[ACTION] one\n[HEADING] B\n[HEADING] C\n[DIALOGUE] x");
    EXPECT_EQ(splitTaggedScenes(text), (QStringList{QStringLiteral("[HEADING] A\n[ACTION] one"), QStringLiteral("[HEADING] B"),
                                                    QStringLiteral("[HEADING] C\n[DIALOGUE] x")}));
    EXPECT_TRUE(splitTaggedScenes(QStringLiteral("[ACTION] no scene")).isEmpty());
}

// One call of `shortenContext`; the limit counts characters, and the name becomes part of the
// test's name.
struct ShortenCase {
    const char* name;
    QString text;
    int limit;
    QString expected;
};

class Shortening : public testing::TestWithParam<ShortenCase> {};

TEST_P(Shortening, KeepsWholeScenesFromTheStart)
{
    // The marker for the cut comes on top of the limit. With a limit of 10, the result is 10
    // characters of script plus the marker line.
    EXPECT_EQ(shortenContext(GetParam().text, GetParam().limit), GetParam().expected);
}

const QString kA = QStringLiteral("[HEADING] A\n[ACTION] aaaa"); // 25 characters
const QString kB = QStringLiteral("[HEADING] B\n[ACTION] bbbb");

// Both scenes together have 25 + 1 + 25 = 51 characters, so a limit of 51 returns the text
// unchanged. At 30, the first scene costs 26 with its separator and the second no longer fits.
// When not even the first fits, the text is cut by characters and gets the other marker. At 25 the
// cut falls right at the end of scene A, so only the marker tells the two ways apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shortening,
    testing::Values(ShortenCase{"fits", kA + '\n' + kB, 51, kA + '\n' + kB},
                    ShortenCase{"firstSceneOnly", kA + '\n' + kB, 30, kA + QStringLiteral("\n[... more scenes truncated]")},
                    // A scene plus its separator must fit: 25 + 1 > 25.
                    ShortenCase{"noSceneFits", kA + '\n' + kB, 25, kA + QStringLiteral("\n[... truncated]")},
                    ShortenCase{"cutInsideFirstScene", kA + '\n' + kB, 10, kA.left(10) + QStringLiteral("\n[... truncated]")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GenerationContext, ALongScriptKeepsItsLastWholeScenesWithin12000)
{
    // 30 scenes of 1,000 characters: 30,029 characters in all.
    QStringList scenes;
    for (int i = 0; i < 30; ++i)
        scenes.append(sceneOfSize(i, 1000));
    const QString tagged = scenes.join('\n');
    ASSERT_GT(tagged.size(), 30000);

    // Unlike `shortenContext`, this keeps the end of the script, which is where new scenes
    // continue. `mid(19)` stands for scenes 19 to 29.
    const GenerationContext context = generationContext(tagged, 12000);
    EXPECT_TRUE(context.truncated);
    // Eleven scenes and ten separators make 11,010; twelve would be 12,011.
    EXPECT_EQ(context.text, QStringLiteral("[... earlier content truncated]\n") + scenes.mid(19).join('\n'));

    // A script within the limit passes through whole, without the marker.
    const GenerationContext small = generationContext(scenes.first(), 12000);
    EXPECT_FALSE(small.truncated);
    EXPECT_EQ(small.text, scenes.first());
}

TEST(RegenerationContext, SendsTwoScenesBeforeAndOneAfter)
{
    // The third scene has a heading of blanks only. It must still be counted, or the indexes of
    // the scenes after it would shift.
    const QString text = QStringLiteral("[HEADING] S1\n[HEADING] S2\n[HEADING]   \n[ACTION] x\n[HEADING] S4\n[HEADING] S5");
    struct Case {
        int index;
        QString heading, previous, next;
    };
    // Indexes start at 0. At index 4 the two scenes before are the blank one and S4, so S1 and S2
    // are not sent. At either end of the script the missing side is empty.
    const Case cases[] = {
        {0, QStringLiteral("S1"), QString(), QStringLiteral("[HEADING] S2")},
        {1, QStringLiteral("S2"), QStringLiteral("[HEADING] S1"), QStringLiteral("[HEADING]   \n[ACTION] x")},
        // A blank heading takes the scene's title.
        {2, QStringLiteral("Fallback"), QStringLiteral("[HEADING] S1\n[HEADING] S2"), QStringLiteral("[HEADING] S4")},
        {4, QStringLiteral("S5"), QStringLiteral("[HEADING]   \n[ACTION] x\n[HEADING] S4"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The limit of 6000 is far above these texts, so nothing is shortened here.
        const auto context = regenerationContext(text, c.index, QStringLiteral("Fallback"), 6000);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->heading, c.heading);
        EXPECT_EQ(context->previous, c.previous);
        EXPECT_EQ(context->next, c.next);
    }
}

TEST(RegenerationContext, ShortensEachSideTo6000AndRefusesAPositionOutside)
{
    // The scene at index 2 is the one to regenerate. The two before it make 4000 + 1 + 4000 = 8001
    // characters, so only the first stays whole. The one after it is a single scene of 7000 and is
    // cut inside, at 6000.
    const QString text = QStringList{sceneOfSize(1, 4000), sceneOfSize(2, 4000), sceneOfSize(3, 100),
                                     sceneOfSize(4, 7000)}.join('\n');
    const auto context = regenerationContext(text, 2, QString(), 6000);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->previous, sceneOfSize(1, 4000) + QStringLiteral("\n[... more scenes truncated]"));
    EXPECT_EQ(context->next, sceneOfSize(4, 7000).left(6000) + QStringLiteral("\n[... truncated]"));

    LogCapture capture;
    // Four scenes have the indexes 0 to 3, so 4 and -1 are the nearest positions outside on either
    // side.
    EXPECT_FALSE(regenerationContext(text, 4, QStringLiteral("INT. GONE"), 6000));
    EXPECT_FALSE(regenerationContext(text, -1, QStringLiteral("INT. GONE"), 6000));
    EXPECT_TRUE(capture.lines().join('\n').contains(QStringLiteral("Scene index 4 (INT. GONE) not found among 4 scenes")));
}

// One model answer with the elements it must give. `logged` holds texts that must appear in the
// log; an empty list checks nothing and does not demand a silent parser.
struct ParseCase {
    const char* name;
    QString answer;
    GeneratedLines expected;
    QStringList logged;
};

class AnswerParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(AnswerParsing, GivesTheTaggedElements)
{
    // Has to exist before the parser runs, or its messages would be missed.
    LogCapture capture;
    const GeneratedLines lines = parseTaggedLines(GetParam().answer);
    // An assertion that ends the test, because the loop uses the same index in both lists.
    ASSERT_EQ(lines.size(), GetParam().expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].type, GetParam().expected[i].type) << i;
        EXPECT_EQ(lines[i].content, GetParam().expected[i].content) << i;
    }
    for (const QString& line : GetParam().logged)
        EXPECT_TRUE(capture.lines().join('\n').contains(line)) << line.toStdString();
}

// Keeps the expected lists below short by building a line from two plain literals.
GeneratedLine L(const char* type, const char* content)
{
    return GeneratedLine{QString::fromLatin1(type), QString::fromLatin1(content)};
}

// A line without a known tag continues the element before it, joined with one space, so four lines
// can give three elements. Tags count only in capitals, so "[Character]" is ordinary text, and an
// unknown tag stays in the text with its brackets. Before the first tag there is nothing to
// continue, so such text is dropped; an answer without tags gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerParsing,
    testing::Values(
        ParseCase{"fourLinesGiveThree",
                  QStringLiteral("[HEADING] INT. KITCHEN - DAY\nSteam rises from a kettle.\n[CHARACTER] ANNA\n[DIALOGUE] Tea?"),
                  {L("heading", "INT. KITCHEN - DAY Steam rises from a kettle."), L("character", "ANNA"), L("dialogue", "Tea?")},
                  {}},
        ParseCase{"mixedCaseIsNoTag", QStringLiteral("[ACTION] He waits.\n[Character] ANNA"),
                  {L("action", "He waits. [Character] ANNA")}, {}},
        ParseCase{"unknownTagKeepsItsBrackets", QStringLiteral("[ACTION] He waits.\n[SHOT] Close on the door"),
                  {L("action", "He waits. [SHOT] Close on the door")}, {QStringLiteral("[Parser] Unknown tag: SHOT")}},
        ParseCase{"bothParentheticalTags",
                  QStringLiteral("[CHARACTER] ANNA\n[PAREN] softly\n[DIALOGUE] Hi.\n[CHARACTER] BEN\n[PARENTHETICAL] beat\n[DIALOGUE] Hey."),
                  {L("character", "ANNA"), L("parenthetical", "softly"), L("dialogue", "Hi."), L("character", "BEN"),
                   L("parenthetical", "beat"), L("dialogue", "Hey.")},
                  {}},
        ParseCase{"blankAndSpacedLines",
                  QStringLiteral("  \r\n   [TRANSITION]    CUT TO:   \r\n\n[SUBHEADING]LATER"),
                  {L("transition", "CUT TO:"), L("subheading", "LATER")}, {}},
        // An empty element is dropped and is not the line that untagged text continues.
        ParseCase{"emptyContentDropped", QStringLiteral("[ACTION] One.\n[DIALOGUE]   \nmore"),
                  {L("action", "One. more")}, {}},
        ParseCase{"textBeforeTheFirstTagIgnored", QStringLiteral("Sure! Here is your scene:\n[HEADING] EXT. PIER - DAWN"),
                  {L("heading", "EXT. PIER - DAWN")}, {}},
        ParseCase{"noTagsAtAll", QStringLiteral("I cannot help with that."), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerValidation, NamesLooseDialogueAndParentheticals)
{
    // Positions count elements from 1. The dialogue at 4 is accepted because only a parenthetical
    // stands between it and its character. The action at 5 ends that speech, so the parenthetical
    // at 6 is loose.
    EXPECT_EQ(validateGeneratedLines({}), QStringList{QStringLiteral("No valid tagged lines found")});
    EXPECT_EQ(validateGeneratedLines({L("dialogue", "Hi."), L("character", "A"), L("parenthetical", "x"),
                                      L("dialogue", "fine"), L("action", "y"), L("parenthetical", "z")}),
              (QStringList{QStringLiteral("Line 1: DIALOGUE without preceding CHARACTER"),
                           QStringLiteral("Line 6: PAREN without preceding CHARACTER")}));
}

// The prompts are what the model reads; a changed word changes its answers.
TEST(Prompts, SystemPromptLineByLine)
{
    // The checks go by position, so a line added or removed shifts those after it and fails here
    // even if no word changed.
    const QStringList lines = aiSystemPrompt().split('\n');
    ASSERT_EQ(lines.size(), 32);
    EXPECT_EQ(lines[0], QStringLiteral("You are an expert screenplay writer. You write scenes in a structured tagged format."));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[3], QStringLiteral("Every line MUST start with a tag in square brackets. Valid tags:"));
    EXPECT_EQ(lines[8], QStringLiteral("- [PAREN] Parenthetical direction"));
    EXPECT_EQ(lines[15], QStringLiteral("[PAREN] nervous"));
    EXPECT_EQ(lines[26], QStringLiteral("5. Write cinematically - show, don't tell"));
    EXPECT_EQ(lines[27], QString());
    EXPECT_EQ(lines[31], QStringLiteral("Never mix languages or translate."));
    // Every example line must parse back into an element.
    EXPECT_EQ(parseTaggedLines(lines.mid(12, 8).join('\n')).size(), 8);
}

TEST(Prompts, UserPromptWithAndWithoutItsParts)
{
    // The part that is there in every case. Without context, names or places the prompt is just
    // this, starting with its line break.
    const QString tail = QStringLiteral("\nWRITE A SCENE:\nA chase.\n\nRemember: Use [TAG] format for every line. "
                                        "Match the language of the existing script if provided.");
    EXPECT_EQ(aiUserPrompt(QStringLiteral("A chase."), {}, {}, {}), tail);
    EXPECT_EQ(aiUserPrompt(QStringLiteral("A chase."), QStringLiteral("[HEADING] X"), {QStringLiteral("ANNA"), QStringLiteral("BEN")},
                           {QStringLiteral("PIER")}),
              QStringLiteral("EXISTING SCRIPT CONTEXT:\n\"\"\"\n[HEADING] X\n\"\"\"\n\nCHARACTERS IN THIS SCRIPT: ANNA, BEN\n"
                             "LOCATIONS IN THIS SCRIPT: PIER\n") + tail);
}

TEST(Prompts, RequestTexts)
{
    // Instructions of blanks only count as none, so their heading is left out. The noun follows
    // the count, while "continue" is the same for one scene and for several.
    EXPECT_EQ(newScenesRequest(1, QStringLiteral("   ")), QStringLiteral("Write 1 new scene that continue the story naturally."));
    EXPECT_EQ(newScenesRequest(4, QStringLiteral("  Add a twist \n")),
              QStringLiteral("Write 4 new scenes that continue the story naturally.\n\nADDITIONAL INSTRUCTIONS:\nAdd a twist"));

    // With a scene on both sides, the parts follow story order: the scenes before, the task, then
    // the scene that comes next.
    RegenerationContext middle{QStringLiteral("INT. LAB"), QStringLiteral("[HEADING] A"), QStringLiteral("[HEADING] C")};
    EXPECT_EQ(regenerateSceneRequest(middle, {QStringLiteral("ANNA")}, {QStringLiteral("LAB")}, QStringLiteral(" Darker ")),
              QStringLiteral("Regenerate this scene: INT. LAB\n\nPREVIOUS SCENE(S) FOR CONTEXT:\n[HEADING] A\n\n"
                             "REGENERATE THE SCENE ABOVE: INT. LAB\nWrite a new version of this scene that maintains story continuity.\n\n"
                             "NEXT SCENE(S) FOR CONTEXT (scene should lead into this):\n[HEADING] C\n\n"
                             "AVAILABLE CHARACTERS: ANNA\nKNOWN LOCATIONS: LAB\n\nADDITIONAL INSTRUCTIONS:\nDarker"));
    // At the only scene of a script, with no names or instructions, each optional part goes
    // together with its heading, so the model meets no empty section.
    RegenerationContext alone{QStringLiteral("INT. LAB"), {}, {}};
    EXPECT_EQ(regenerateSceneRequest(alone, {}, {}, {}),
              QStringLiteral("Regenerate this scene: INT. LAB\n\nREGENERATE THE SCENE ABOVE: INT. LAB\n"
                             "Write a new version of this scene that maintains story continuity.\n"));
}

} // namespace
} // namespace lumora
