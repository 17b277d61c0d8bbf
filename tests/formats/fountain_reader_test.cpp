#include "formats/fountain_reader.h"

#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace lumora;

// Readable failure messages; QString lives in the global namespace, so this is found by lookup.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One line per element: "[type] " then the runs separated by "|", a formatted run as "{bits}text".
// Anything that is not a plain text run of a script element shows up as a mismatch.
QString describe(const Block& block)
{
    QString line = block.kind == Block::Kind::ScriptParagraph ? QStringLiteral("[%1]").arg(block.scriptType)
                                                               : QStringLiteral("(not an element)");
    if (block.direction)
        line += QLatin1Char('@') + *block.direction;
    QStringList runs;
    for (const InlineNode& node : block.children) {
        QString run = node.kind == InlineNode::Kind::Text ? QString() : QStringLiteral("(not text)");
        if (node.format != 0)
            run += QStringLiteral("{%1}").arg(node.format);
        runs << run + node.text;
    }
    if (!runs.isEmpty())
        line += QLatin1Char(' ') + runs.join(QLatin1Char('|'));
    return line;
}

QStringList describe(const Document& document)
{
    QStringList lines;
    for (const Block& block : document.blocks)
        lines << describe(block);
    return lines;
}

std::string show(const QStringList& lines)
{
    return ("\n  " + lines.join(QStringLiteral("\n  "))).toStdString();
}

// Twenty blank lines: what follows starts at the 21st line, past where a title page may begin.
QStringList pastTitlePageZone(const QStringList& lines)
{
    QStringList padded;
    for (int i = 0; i < 20; ++i)
        padded << QString();
    return padded + lines;
}

struct ReaderCase {
    const char* name;
    QStringList lines; // joined with "\n"
    QStringList expected;
};

const ReaderCase READER_CASES[] = {
    // Scene headings
    {"HeadingByPrefix", {"INT. HOUSE - DAY"}, {"[heading] INT. HOUSE - DAY"}},
    {"ForcedHeadingLosesItsDot", {".FLASHBACK"}, {"[heading] FLASHBACK"}},
    {"ForcedHeadingTrimmedAgain", {".  THE VOID  "}, {"[heading] THE VOID"}},
    {"LoneDotIsAction", {"."}, {"[action] ."}},
    {"PrefixNeedsDotOrSpace", {"INTERIOR"}, {"[action] INTERIOR"}},
    {"AllPrefixes",
     {"EXT. FIELD", "", "est city skyline", "", "INT./EXT. CAR", "", "int/ext porch", "", "I/E HALL"},
     {"[heading] EXT. FIELD", "[heading] est city skyline", "[heading] INT./EXT. CAR", "[heading] int/ext porch",
      "[heading] I/E HALL"}},
    {"HeadingPrefixTestedInsideEmphasis", {"**INT. VAULT - NIGHT**"}, {"[heading] {1}INT. VAULT - NIGHT"}},
    {"HeadingPrefixWithTab", {"EXT\tBEACH"}, {"[heading] EXT\tBEACH"}},

    // Transitions and centred text
    {"TransitionsFromLine21",
     pastTitlePageZone({"CUT TO:", "", "Dissolve to:", "", "TO:"}),
     {"[transition] CUT TO:", "[transition] Dissolve to:", "[action] TO:"}},
    {"ForcedTransitionOnAnyLine", {"> BACK"}, {"[transition] BACK"}},
    {"ForcedTransitionWithoutEnding", pastTitlePageZone({">BURN TO PINK."}), {"[transition] BURN TO PINK."}},
    {"LoneGreaterThanIsAction", {">"}, {"[action] >"}},
    {"CenteredIsAction", {"> THE END <"}, {"[action] THE END"}},
    {"CenteredKeepsInnerEmphasis", {">**INTERMISSION**<"}, {"[action] {1}INTERMISSION"}},
    {"EmptyCenteredIsAnEmptyAction", {"> <"}, {"[action]"}},
    {"ShortestArrowsAreATransition", {"><"}, {"[transition] <"}},

    // Character cues and dialogue
    {"CueNeedsANonBlankNextLine", {"JOHN", "Hello."}, {"[character] JOHN", "[dialogue] Hello."}},
    {"CueAsLastLineIsAction", {"Hello.", "", "JOHN"}, {"[action] Hello.", "[action] JOHN"}},
    {"CueBeforeBlankLineIsAction", {"JOHN", "", "Hello."}, {"[action] JOHN", "[action] Hello."}},
    {"CueEndingInDotIsAction", {"JOHN.", "Hello."}, {"[action] JOHN.", "[action] Hello."}},
    {"ForcedCue", {"@McCLANE", "Yippee."}, {"[character] McCLANE", "[dialogue] Yippee."}},
    {"ForcedCueNeedsNoNextLine", {"@McCLANE"}, {"[character] McCLANE"}},
    {"LoneAtSignIsAction", {"@", "Hello."}, {"[action] @", "[action] Hello."}},
    {"ExtensionAloneIsNoCue", {"(V.O.)", "Hello."}, {"[action] (V.O.)", "[action] Hello."}},
    {"CueKeepsItsExtension", {"JOHN (V.O.)", "Hello."}, {"[character] JOHN (V.O.)", "[dialogue] Hello."}},
    {"LowerCaseExtensionIsNoCue", {"JOHN (cont'd)", "Hello."}, {"[action] JOHN (cont'd)", "[action] Hello."}},
    {"CueWithColonIsNoCue",
     pastTitlePageZone({"NOTE: READ THIS", "Later."}),
     {"[action] NOTE: READ THIS", "[action] Later."}},
    {"CueBeforeHeadingIsAction",
     {"JOHN", "INT. HOUSE - DAY"},
     {"[action] JOHN", "[heading] INT. HOUSE - DAY"}},
    {"NonAsciiCapitalsMakeACue", {"ÉLODIE", "Bonjour."}, {"[character] ÉLODIE", "[dialogue] Bonjour."}},
    // "ß" upper-cases to "SS", so the name is not its own upper-case form.
    {"CapitalsUseFullCaseMapping", {"STRAßE", "Hello."}, {"[action] STRAßE", "[action] Hello."}},
    {"ParentheticalsInsideDialogue",
     {"MARY", "(quietly)", "Go.", "(beat)", "Now."},
     {"[character] MARY", "[parenthetical] (quietly)", "[dialogue] Go.", "[parenthetical] (beat)", "[dialogue] Now."}},
    {"CapitalsInsideDialogueStartANewCue",
     {"MARY", "Stop.", "NO!", "Wait."},
     {"[character] MARY", "[dialogue] Stop.", "[character] NO!", "[dialogue] Wait."}},
    {"CapitalsAtTheEndOfDialogueStayDialogue",
     {"MARY", "Stop.", "NO!", "", "She runs."},
     {"[character] MARY", "[dialogue] Stop.", "[dialogue] NO!", "[action] She runs."}},
    {"DialogueEndsAtHeading",
     {"MARY", "Stop.", "EXT. STREET - NIGHT"},
     {"[character] MARY", "[dialogue] Stop.", "[heading] EXT. STREET - NIGHT"}},
    {"TransitionInsideDialogueIsDialogue",
     pastTitlePageZone({"MARY", "Stop.", "CUT TO:"}),
     {"[character] MARY", "[dialogue] Stop.", "[dialogue] CUT TO:"}},
    {"ForcedCueInsideDialogue",
     {"MARY", "Stop.", "@bob", "Why?"},
     {"[character] MARY", "[dialogue] Stop.", "[character] bob", "[dialogue] Why?"}},
    {"DualDialogueCaretStays",
     {"ALICE", "Now!", "", "BOB ^", "Now!"},
     {"[character] ALICE", "[dialogue] Now!", "[character] BOB ^", "[dialogue] Now!"}},

    // Title page lines
    {"TitlePageLinesAreAction",
     {"Title: My Script", "Credit: Written by", "Author: Ann Lee", "", "INT. HOUSE - DAY"},
     {"[action] Title: My Script", "[action] Credit: Written by", "[action] Author: Ann Lee",
      "[heading] INT. HOUSE - DAY"}},
    {"TitlePageContinuationLinesAreTrimmedAction",
     {"Contact:", "    ANN LEE", "    ann@example.com", "", "Hello."},
     {"[action] Contact:", "[action] ANN LEE", "[action] ann@example.com", "[action] Hello."}},
    {"TitlePageBlockStopsAtHeading",
     {"Title: Short", "INT. HOUSE - DAY", "A door."},
     {"[action] Title: Short", "[heading] INT. HOUSE - DAY", "[action] A door."}},
    {"TransitionInTitlePageZoneIsAction", {"CUT TO:"}, {"[action] CUT TO:"}},
    {"KeyLineOnLine20ReachesPastTheZone",
     [] {
         QStringList lines = pastTitlePageZone({"JOHN", "CUT TO:"});
         lines[19] = QStringLiteral("Notes:");
         return lines;
     }(),
     {"[action] Notes:", "[action] JOHN", "[transition] CUT TO:"}},
    {"KeyLineFromLine21IsNotTitlePage",
     pastTitlePageZone({"Title: My Script", "Hello."}),
     {"[action] Title: My Script", "[action] Hello."}},

    // Notes, boneyard, sections, synopses, page breaks
    {"NoteAndBoneyardLinesVanish",
     {"A door.", "Some text [[note]]", "/* hidden */", "A window."},
     {"[action] A door.", "[action] A window."}},
    {"BoneyardAcrossLinesReadsTheInnerLines",
     {"/* start", "INT. CUT SCENE - DAY", "", "*/", "", "A door."},
     {"[heading] INT. CUT SCENE - DAY", "[action] */", "[action] A door."}},
    {"NoteInsideDialogueStays",
     {"BOB", "Hi. [[check this]]"},
     {"[character] BOB", "[dialogue] Hi. [[check this]]"}},
    {"SectionsSynopsesAndPageBreaksArePlainAction",
     {"# Act", "", "= Setup", "", "===", "", "A door."},
     {"[action] # Act", "[action] = Setup", "[action] ===", "[action] A door."}},

    // Inline emphasis
    {"EmphasisKinds",
     {"**bold** and *italic* and _under_"},
     {"[action] {1}bold| and |{2}italic| and |{8}under"}},
    {"UnderlinedBold", {"_**x**_"}, {"[action] {9}x"}},
    {"BoldItalicAndItalicInsideUnderline",
     {"***both*** _a *b* c_"},
     {"[action] {3}both| |{8}a |{10}b|{8} c"}},
    {"UnmatchedMarkersStayText", {"**unclosed bold, one_underscore"}, {"[action] **unclosed bold, one_underscore"}},
    // A lone star pairs with the next star on the line, whatever lies between.
    {"LoneStarPairsWithTheNext", {"5 * 3 = 15, **so**"}, {"[action] 5 |{2} 3 = 15, so|*"}},
    {"EmptyEmphasisStaysText", {"** and __"}, {"[action] ** and __"}},
    {"LeftmostMatchWins", {"***a** b*"}, {"[action] *|{1}a| b*"}},
    {"AdjacentRunsOfOneFormatJoin", {"*a**b*"}, {"[action] {2}ab"}},
    {"EscapedMarkersAreText", {"\\*not italic\\* and snake\\_case_"}, {"[action] *not italic* and snake_case_"}},
    {"EscapedMarkerInsideEmphasis", {"*a \\* b*"}, {"[action] {2}a * b"}},
    {"LoneBackslashStays", {"C:\\temp"}, {"[action] C:\\temp"}},
    {"EmphasisInCueAndDialogue",
     {"*MARY*", "_Go._"},
     {"[character] {2}MARY", "[dialogue] {8}Go."}},

    // Empty input, white space and line ends
    {"EmptyText", {}, {}},
    {"BlankLinesOnly", {"", "   ", "\t"}, {}},
    {"SurroundingWhiteSpaceTrimmed", {"   JOHN   ", "\tHello.  "}, {"[character] JOHN", "[dialogue] Hello."}},
    {"CrLfLineEnds", {"JOHN\r", "Hello.\r", "\r", "A door.\r"}, {"[character] JOHN", "[dialogue] Hello.", "[action] A door."}},
    {"ByteOrderMarkIgnored", {"\xEF\xBB\xBFINT. HOUSE - DAY"}, {"[heading] INT. HOUSE - DAY"}},
};

void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FountainReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(FountainReaderTable, ReadsElements)
{
    const ReaderCase& c = GetParam();
    const QStringList actual = describe(readFountainDocument(c.lines.join(QLatin1Char('\n'))));
    EXPECT_EQ(actual, c.expected) << "got:" << show(actual) << "\nexpected:" << show(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fountain, FountainReaderTable, testing::ValuesIn(READER_CASES),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(FountainReader, OldMacLineEndsSplitAtCarriageReturns)
{
    EXPECT_EQ(describe(readFountainDocument(QStringLiteral("JOHN\rHello.\r\rA door."))),
              (QStringList{"[character] JOHN", "[dialogue] Hello.", "[action] A door."}));
}

// The stored form: root and element members exactly as the document model writes them, runs with
// their format bits.
TEST(FountainReader, ParseFountainTextGivesTheStoredDocument)
{
    const std::string json = parseFountainText(QStringLiteral("INT. HOUSE - DAY\n\nA **big** door.")).toStdString();
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({"root":{
        "children":[
          {"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"INT. HOUSE - DAY","type":"text","version":1}],
           "direction":null,"format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"heading"},
          {"children":[
             {"detail":0,"format":0,"mode":"normal","style":"","text":"A ","type":"text","version":1},
             {"detail":0,"format":1,"mode":"normal","style":"","text":"big","type":"text","version":1},
             {"detail":0,"format":0,"mode":"normal","style":"","text":" door.","type":"text","version":1}],
           "direction":null,"format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"}],
        "direction":null,"format":"","indent":0,"type":"root","version":1}})");
    EXPECT_EQ(nlohmann::ordered_json::parse(json), expected);

    const DocumentParseResult parsed = parseDocument(json);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.document->blocks.size(), 2u);
}

TEST(FountainReader, EmptyTextGivesARootWithoutChildren)
{
    const auto json = nlohmann::ordered_json::parse(parseFountainText(QString()).toStdString());
    EXPECT_EQ(json["root"]["type"], "root");
    EXPECT_TRUE(json["root"]["children"].is_array());
    EXPECT_TRUE(json["root"]["children"].empty());
}

// Hostile shapes must stay linear and never crash: long marker runs, one huge line, many lines.
TEST(FountainReader, SurvivesPathologicalInput)
{
    const QString stars(200000, QLatin1Char('*'));
    EXPECT_EQ(describe(readFountainDocument(stars)), QStringList{QStringLiteral("[action] ") + stars});

    QString manyMatches;
    for (int i = 0; i < 50000; ++i)
        manyMatches += QStringLiteral("*a* _b_ ");
    const Document oneLine = readFountainDocument(manyMatches);
    ASSERT_EQ(oneLine.blocks.size(), 1u);
    ASSERT_EQ(oneLine.blocks[0].children.size(), 4u * 50000 - 1);
    EXPECT_EQ(oneLine.blocks[0].children[0].format, int(FormatItalic));
    EXPECT_EQ(oneLine.blocks[0].children[2].format, int(FormatUnderline));

    QString cues;
    for (int i = 0; i < 20000; ++i)
        cues += QStringLiteral("BOB\n");
    const Document manyCues = readFountainDocument(cues);
    ASSERT_EQ(manyCues.blocks.size(), 20000u);
    EXPECT_EQ(describe(manyCues.blocks.front()), QStringLiteral("[character] BOB"));
    EXPECT_EQ(describe(manyCues.blocks[19998]), QStringLiteral("[character] BOB"));
    // Each BOB cue is ended at once by the next one; the last BOB, followed only by the empty line
    // after the final "\n", is no cue and stays as the dialogue of the one before.
    EXPECT_EQ(describe(manyCues.blocks.back()), QStringLiteral("[dialogue] BOB"));
}

// ---------------------------------------------------------------------------------------------
// Small screenplays, written for these tests.

// What our own writer produces: forced headings, cues and transitions, adjacent action lines.
TEST(FountainReader, ReadsOurWritersOutput)
{
    const QString text = QStringLiteral(
        "Title: The Lighthouse Keeper\n"
        "Credit: Written by\n"
        "Author: Mira Solberg\n"
        "\n"
        ".EXT. LIGHTHOUSE - NIGHT\n"
        "Waves hammer the rocks. A lamp turns, patient and slow.\n"
        "Inside the glass, a figure moves.\n"
        "\n"
        "@ODA\n"
        "(to herself)\n"
        "Forty years, and the sea still *argues*.\n"
        "\n"
        "She winds the clockwork. It groans.\n"
        "\n"
        "@ODA\n"
        "Not tonight, old friend.\n"
        "\n"
        "> CUT TO:\n"
        "\n"
        ".INT. KEEPER'S COTTAGE - CONTINUOUS\n"
        "A kettle. A radio. A photograph turned face down.");
    EXPECT_EQ(describe(readFountainDocument(text)),
              (QStringList{
                  "[action] Title: The Lighthouse Keeper",
                  "[action] Credit: Written by",
                  "[action] Author: Mira Solberg",
                  "[heading] EXT. LIGHTHOUSE - NIGHT",
                  "[action] Waves hammer the rocks. A lamp turns, patient and slow.",
                  "[action] Inside the glass, a figure moves.",
                  "[character] ODA",
                  "[parenthetical] (to herself)",
                  "[dialogue] Forty years, and the sea still |{2}argues|.",
                  "[action] She winds the clockwork. It groans.",
                  "[character] ODA",
                  "[dialogue] Not tonight, old friend.",
                  "[transition] CUT TO:",
                  "[heading] INT. KEEPER'S COTTAGE - CONTINUOUS",
                  "[action] A kettle. A radio. A photograph turned face down.",
              }));
}

// Fountain as people type it by hand, with Windows line ends and a title page whose values sit on
// indented lines.
TEST(FountainReader, ReadsHandWrittenFountain)
{
    const QString text = QStringLiteral(
        "Title:\r\n"
        "    _**PARKING SPACE**_\r\n"
        "Author: Theo Brandt\r\n"
        "Draft date: 3 March\r\n"
        "\r\n"
        "FADE IN:\r\n"
        "\r\n"
        "EXT. SUPERMARKET CAR PARK - DAY\r\n"
        "\r\n"
        "One free space. Two cars approach from opposite ends.\r\n"
        "\r\n"
        "GRETA (50s, immaculate) lowers her window.\r\n"
        "\r\n"
        "GRETA\r\n"
        "I was here first.\r\n"
        "\r\n"
        "LUIS (O.S.)\r\n"
        "(from the other car)\r\n"
        "You were *near* first.\r\n"
        "\r\n"
        "[[Should Luis be older?]]\r\n"
        "\r\n"
        "They stare. A trolley rolls between them, uninvited.\r\n"
        "\r\n"
        "GRETA\r\n"
        "Fine.\r\n"
        "LUIS\r\n"
        "Fine?\r\n"
        "\r\n"
        "Smash cut to:\r\n"
        "\r\n"
        "INT. GRETA'S CAR - MOMENTS LATER\r\n"
        "\r\n"
        "She parks three streets away, furious and victorious.\r\n"
        "\r\n"
        "> THE END <\r\n");
    EXPECT_EQ(describe(readFountainDocument(text)),
              (QStringList{
                  "[action] Title:",
                  "[action] {9}PARKING SPACE",
                  "[action] Author: Theo Brandt",
                  "[action] Draft date: 3 March",
                  "[action] FADE IN:",
                  "[heading] EXT. SUPERMARKET CAR PARK - DAY",
                  "[action] One free space. Two cars approach from opposite ends.",
                  "[action] GRETA (50s, immaculate) lowers her window.",
                  "[character] GRETA",
                  "[dialogue] I was here first.",
                  "[character] LUIS (O.S.)",
                  "[parenthetical] (from the other car)",
                  "[dialogue] You were |{2}near| first.",
                  "[action] They stare. A trolley rolls between them, uninvited.",
                  "[character] GRETA",
                  "[dialogue] Fine.",
                  "[character] LUIS",
                  "[dialogue] Fine?",
                  "[transition] Smash cut to:",
                  "[heading] INT. GRETA'S CAR - MOMENTS LATER",
                  "[action] She parks three streets away, furious and victorious.",
                  "[action] THE END",
              }));
}

// ---------------------------------------------------------------------------------------------
// The first-run sample screenplay, as compiled into the program.

TEST(FirstScriptSample, ReadsAsAScreenplay)
{
    QFile file(QStringLiteral(":/sample/first_script.fountain"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Document document = readFountainDocument(QString::fromUtf8(file.readAll()));
    ASSERT_GE(document.blocks.size(), 2u);

    std::map<QString, int> counts;
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        const Block& block = document.blocks[i];
        ++counts[block.scriptType];
        SCOPED_TRACE(describe(block).toStdString());
        EXPECT_FALSE(block.text().trimmed().isEmpty());
        // Leftover markers would mean an emphasis that did not pair up.
        EXPECT_FALSE(block.text().contains(QLatin1Char('*')) || block.text().contains(QLatin1Char('_')));
        // Every cue is one of the two speakers and has lines: a capitals line taken for a cue by
        // mistake would show up here.
        if (block.scriptType == QStringLiteral("character")) {
            EXPECT_TRUE(block.text() == QStringLiteral("NARRATOR (V.O.)") || block.text() == QStringLiteral("WRITER"));
            ASSERT_LT(i + 1, document.blocks.size());
            const QString next = document.blocks[i + 1].scriptType;
            EXPECT_TRUE(next == QStringLiteral("dialogue") || next == QStringLiteral("parenthetical"));
        }
        if (block.scriptType == QStringLiteral("dialogue") || block.scriptType == QStringLiteral("parenthetical")) {
            ASSERT_GT(i, 0u);
            const QString previous = document.blocks[i - 1].scriptType;
            EXPECT_TRUE(previous == QStringLiteral("character") || previous == QStringLiteral("dialogue")
                        || previous == QStringLiteral("parenthetical"));
        }
    }
    EXPECT_EQ(describe(document.blocks.front()), QStringLiteral("[action] FADE IN:"));
    EXPECT_EQ(describe(document.blocks[1]), QStringLiteral("[heading] INT. WRITER'S BRAIN - DAY"));
    EXPECT_GE(counts[QStringLiteral("heading")], 8);
    EXPECT_GE(counts[QStringLiteral("character")], 15);
    EXPECT_GE(counts[QStringLiteral("dialogue")], counts[QStringLiteral("character")]);
    EXPECT_GE(counts[QStringLiteral("parenthetical")], 5);
    EXPECT_GE(counts[QStringLiteral("transition")], 3);
    EXPECT_EQ(counts[QStringLiteral("subheading")], 0);

    const std::size_t n = document.blocks.size();
    EXPECT_EQ(describe(document.blocks[n - 2]), QStringLiteral("[transition] FADE TO BLACK."));
    EXPECT_EQ(describe(document.blocks[n - 1]), QStringLiteral("[action] THE END"));
}

} // namespace
