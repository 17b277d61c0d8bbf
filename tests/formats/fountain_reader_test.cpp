/*
 * Feeds Fountain text to the reader and compares the resulting document, written out as one short
 * line per element, with the expected lines. A table covers the syntax rule by rule, each row run
 * as its own named test. Separate tests then cover what a row cannot show: the stored JSON, the
 * title page record, very large input and whole screenplays. The last test reads the sample built
 * into the program and checks its structure more than its wording, so most of that text can be
 * edited freely.
 */
#include "formats/fountain_reader.h"

#include "format_test_helpers.h"

#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace lumora;
using namespace lumora::test;

namespace {

// One input and the elements it must give. Rows run as separate tests, so a failure names the rule
// that broke.
struct ReaderCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores only.
    const char* name;
    // The join puts no line end after the last entry. Rows that need "\r\n" therefore end their
    // entries in "\r", and an empty list gives an empty text.
    QStringList lines; // joined with "\n"
    // One string per element in the notation of describe(): the type in brackets, then the runs
    // separated by "|". A run with emphasis starts with its format bits in braces.
    QStringList expected;
};

// How describe() shows a line break inside an element. It must be defined above the table, because
// globals in one source file are initialised from top to bottom and the rows copy its value.
const QString BR = QStringLiteral("\u21b5");

// Format bits add up: 1 is bold, 2 italic, 8 underline, so {9} is underlined bold and {10}
// underlined italic. Neighbouring runs with equal bits are merged, which explains
// LoneStarPairsWithTheNext. The star after "5 " closes at the first star of "**so**" and makes " 3
// = 15, " italic. The second star then pairs with the one after "so", which is italic as well. The
// two join into one run, and the last star has no partner left and stays text.
const ReaderCase READER_CASES[] = {
    // Scene headings
    {"HeadingByPrefix", {"INT. HOUSE - DAY"}, {"[heading] INT. HOUSE - DAY"}},
    {"ForcedHeadingLosesItsDot", {".FLASHBACK"}, {"[heading] FLASHBACK"}},
    {"ForcedHeadingMayOpenWithADigitOrEmphasis", {".2 YEARS LATER", "", ".**MONTAGE**"},
     {"[heading] 2 YEARS LATER", "[heading] {1}MONTAGE"}},
    // Only a letter or digit after the dot forces a heading: an ellipsis or a spaced dot is prose.
    {"EllipsisIsNoHeading", {"...come to find Edward.", "", ". . .", "", ".  THE VOID"},
     {"[action] ...come to find Edward.", "[action] . . .", "[action] .  THE VOID"}},
    {"LoneDotIsAction", {"."}, {"[action] ."}},
    {"PrefixNeedsDotOrSpace", {"INTERIOR"}, {"[action] INTERIOR"}},
    {"AllPrefixes",
     {"EXT. FIELD", "", "est city skyline", "", "INT./EXT. CAR", "", "int/ext porch", "", "I/E HALL"},
     {"[heading] EXT. FIELD", "[heading] est city skyline", "[heading] INT./EXT. CAR", "[heading] int/ext porch",
      "[heading] I/E HALL"}},
    {"HeadingPrefixTestedInsideEmphasis", {"**INT. VAULT - NIGHT**"}, {"[heading] {1}INT. VAULT - NIGHT"}},
    {"HeadingPrefixWithTab", {"EXT\tBEACH"}, {"[heading] EXT\tBEACH"}},
    {"HeadingThenActionWithoutBlankLine", {"INT. HOUSE - DAY", "A door opens."},
     {"[heading] INT. HOUSE - DAY", "[action] A door opens."}},

    // Transitions and centred text
    {"Transitions", {"CUT TO:", "", "Dissolve to:", "", "TO:"},
     {"[transition] CUT TO:", "[transition] Dissolve to:", "[action] TO:"}},
    {"ForcedTransition", {"> BACK"}, {"[transition] BACK"}},
    {"ForcedTransitionWithoutEnding", {">BURN TO PINK."}, {"[transition] BURN TO PINK."}},
    // Inside a paragraph "to:" is prose: "She points to:" with the next line under it.
    {"TransitionStandsAlone", {"She turns to:", "the window."}, {"[action] She turns to:|" + BR + "|the window."}},
    {"LoneGreaterThanIsAction", {">"}, {"[action] >"}},
    {"CenteredKeepsItsAlignment", {"> THE END <"}, {"[action center] THE END"}},
    {"CenteredKeepsInnerEmphasis", {">**INTERMISSION**<"}, {"[action center] {1}INTERMISSION"}},
    {"CenteredLinesJoin", {">ONE<", ">TWO<", "After."}, {"[action center] ONE|" + BR + "|TWO", "[action] After."}},
    {"EmptyCenteredIsAnEmptyAction", {"> <"}, {"[action center]"}},
    {"ShortestArrowsAreATransition", {"><"}, {"[transition] <"}},

    // Character cues and dialogue
    {"CueNeedsANonBlankNextLine", {"JOHN", "Hello."}, {"[character] JOHN", "[dialogue] Hello."}},
    {"CueAsLastLineIsAction", {"Hello.", "", "JOHN"}, {"[action] Hello.", "[action] JOHN"}},
    {"CueBeforeBlankLineIsAction", {"JOHN", "", "Hello."}, {"[action] JOHN", "[action] Hello."}},
    {"CueEndingInDotIsAction", {"JOHN.", "Hello."}, {"[action] JOHN.|" + BR + "|Hello."}},
    {"ForcedCue", {"@McCLANE", "Yippee."}, {"[character] McCLANE", "[dialogue] Yippee."}},
    {"ForcedCueNeedsNoNextLine", {"@McCLANE"}, {"[character] McCLANE"}},
    {"LoneAtSignIsAction", {"@", "", "Hello."}, {"[action] @", "[action] Hello."}},
    {"ExtensionAloneIsNoCue", {"(V.O.)", "Hello."}, {"[action] (V.O.)|" + BR + "|Hello."}},
    {"CueKeepsItsExtension", {"JOHN (V.O.)", "Hello."}, {"[character] JOHN (V.O.)", "[dialogue] Hello."}},
    {"LowerCaseExtensionIsNoCue", {"JOHN (cont'd)", "Hello."}, {"[action] JOHN (cont'd)|" + BR + "|Hello."}},
    {"CueWithColonIsNoCue", {"NOTE: READ THIS", "Later."}, {"[action] NOTE: READ THIS|" + BR + "|Later."}},
    {"CueBeforeHeadingIsAction",
     {"JOHN", "INT. HOUSE - DAY"},
     {"[action] JOHN", "[heading] INT. HOUSE - DAY"}},
    {"NonAsciiCapitalsMakeACue", {"ÉLODIE", "Bonjour."}, {"[character] ÉLODIE", "[dialogue] Bonjour."}},
    // "ß" upper-cases to "SS", so the name is not its own upper-case form.
    {"CapitalsUseFullCaseMapping", {"STRAßE", "", "Hello."}, {"[action] STRAßE", "[action] Hello."}},
    {"ParentheticalsInsideDialogue",
     {"MARY", "(quietly)", "Go.", "(beat)", "Now."},
     {"[character] MARY", "[parenthetical] (quietly)", "[dialogue] Go.", "[parenthetical] (beat)", "[dialogue] Now."}},
    // A speech runs to its blank line: capitals and "to:" endings inside it are its words.
    {"HardWrappedSpeechIsOneDialogue",
     {"MARY", "Stop.", "NO!", "Wait.", "CUT TO:"},
     {"[character] MARY", "[dialogue] Stop.|" + BR + "|NO!|" + BR + "|Wait.|" + BR + "|CUT TO:"}},
    {"DialogueEndsAtBlankLine",
     {"MARY", "Stop.", "", "NO!", "", "She runs."},
     {"[character] MARY", "[dialogue] Stop.", "[action] NO!", "[action] She runs."}},
    {"DialogueEndsAtHeading",
     {"MARY", "Stop.", "EXT. STREET - NIGHT"},
     {"[character] MARY", "[dialogue] Stop.", "[heading] EXT. STREET - NIGHT"}},
    {"ForcedCueInsideDialogue",
     {"MARY", "Stop.", "@bob", "Why?"},
     {"[character] MARY", "[dialogue] Stop.", "[character] bob", "[dialogue] Why?"}},
    {"TwoSpacesKeepAnEmptyLineInASpeech",
     {"MARY", "One.", "  ", "Two."},
     {"[character] MARY", "[dialogue] One.|" + BR + "|" + BR + "|Two."}},
    {"DualDialogueCaretMarksTheRightHalf",
     {"ALICE", "Now!", "", "BOB ^", "Now!"},
     {"[character] ALICE", "[dialogue] Now!", "[character ^] BOB", "[dialogue] Now!"}},
    {"ForcedDualCueWithExtension",
     {"ALICE", "Now!", "", "@McBob (V.O.)^", "(low)", "Now!"},
     {"[character] ALICE", "[dialogue] Now!", "[character ^] McBob (V.O.)", "[parenthetical] (low)", "[dialogue] Now!"}},
    {"CaretAloneIsNoMark",
     {"@^", "Hm."},
     {"[character] ^", "[dialogue] Hm."}},

    // Hard-wrapped action
    {"HardWrappedActionIsOneElement",
     {"The rain falls.", "It does not stop.", "", "Later."},
     {"[action] The rain falls.|" + BR + "|It does not stop.", "[action] Later."}},
    {"ForcedActionLines",
     {"!INT. NOT A HEADING", "!@NOT A CUE", "", "!! wow"},
     {"[action] INT. NOT A HEADING|" + BR + "|@NOT A CUE", "[action] ! wow"}},
    {"ActionEndsAtAForcedHeading", {"A door.", ".LATER"}, {"[action] A door.", "[heading] LATER"}},

    // Title page: read into the record, kept out of the text
    {"TitlePageIsNotText",
     {"Title: My Script", "Credit: Written by", "Author: Ann Lee", "", "INT. HOUSE - DAY"},
     {"[heading] INT. HOUSE - DAY"}},
    {"TitlePageBlockStopsAtHeading",
     {"Title: Short", "INT. HOUSE - DAY", "A door."},
     {"[heading] INT. HOUSE - DAY", "[action] A door."}},
    {"KeyLineLaterIsText", {"Hello.", "", "Title: My Script"}, {"[action] Hello.", "[action] Title: My Script"}},
    // Indented lines go on with the value above them, colons and all; the title page stays out.
    {"IndentedTitleLinesWithColons",
     {"Title: X", "Contact:", "\te-mail: a@b.c", "    phone: 555", "Notes: not ours", "", "A door."},
     {"[action] A door."}},
    {"UnknownKeyOpensNoTitlePage", {"FADE IN:", "", "A door."}, {"[action] FADE IN:", "[action] A door."}},

    // Notes and boneyard: only the span goes
    {"NoteSpanGoesTheLineStays",
     {"Action [[note]]. Action.", "", "text /*x*/ text", "", "A door. [[end note]]"},
     {"[action] Action . Action.", "[action] text text", "[action] A door."}},
    {"NotesAndBoneyardAcrossLines",
     {"A door.", "", "[[A note", "over lines]]", "", "/* start", "INT. CUT SCENE - DAY", "", "*/", "", "A window."},
     {"[action] A door.", "[action] A window."}},
    {"NoteInsideDialogueGoes", {"BOB", "Hi. [[check this]]"}, {"[character] BOB", "[dialogue] Hi."}},
    {"NoteOverABlankLine", {"A door.", "", "[[Long note", "", "...goes on]]", "", "A window."},
     {"[action] A door.", "[action] A window."}},
    // A "[[" never closed before the next note opens stays text; it does not swallow the script.
    {"UnclosedNoteStaysText", {"A [[door.", "", "A window. [[a real note]]", "", "]]"},
     {"[action] A [[door.", "[action] A window.", "[action] ]]"}},
    {"UnclosedBoneyardStaysText", {"A /* door."}, {"[action] A /* door."}},
    {"NestedBoneyardGoesWhole",
     {"/*", "", "Ignored. /* nested */", "Ignored.", "", "*/", "", "a /*x /*y*/ z*/b"},
     {"[action] a b"}},

    // Sections, synopses, page breaks
    {"SectionsAreOutlineEntries",
     {"# Act", "", "## Chase", "", "### Beat", "", "#### Deeper"},
     {"(outline 1) # Act", "(outline 2) ## Chase", "(outline 3) ### Beat", "(outline 3) ### Deeper"}},
    {"SynopsisIsAParagraph", {"= Setup", "", "A door."}, {"(paragraph) = Setup", "[action] A door."}},
    {"PageBreak", {"A door.", "", "===", "", "A window."}, {"[action] A door.", "(page break)", "[action] A window."}},
    {"TwoEqualsIsText", {"=="}, {"[action] =="}},

    // Inline emphasis and escapes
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
    {"EscapedMarkersAreText", {"f\\*ck and snake\\_case_"}, {"[action] f*ck and snake_case_"}},
    {"EscapedMarkerInsideEmphasis", {"*a \\* b*"}, {"[action] {2}a * b"}},
    {"EscapedLeadingMarkers", {"\\@home, \\#1, \\[\\[x]] and \\\\"}, {"[action] @home, #1, [[x]] and \\"}},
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

// GoogleTest finds this overload through the type's namespace and prints the row's name for a
// parameter. Without it the report would show the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Has no state of its own; it only ties the test body to the row type.
class FountainReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(FountainReaderTable, ReadsElements)
{
    const ReaderCase& c = GetParam();
    // No note option is passed here, so rows with "[[...]]" show the note gone and no comment in
    // its place.
    const QStringList actual = describe(readFountainDocument(c.lines.join(QLatin1Char('\n'))));
    // Both lists are also printed through show(), since a long list is hard to compare in the
    // default failure output.
    EXPECT_EQ(actual, c.expected) << "got:" << show(actual) << "\nexpected:" << show(c.expected);
}

// The last argument replaces GoogleTest's running numbers with the row names, so a single rule can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Fountain, FountainReaderTable, testing::ValuesIn(READER_CASES),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// A lone "\r" counts as a line end, so the "\r\r" in the text is a blank line and ends the speech.
// Without that split, the whole text would be one line.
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
    // An ordered_json keeps its members in the order read and compares them in that order. Moving
    // "scriptType" before "version" would therefore fail the test, while white space in this
    // literal does not matter. The middle run "big" has format 1 for bold, and the spaces around
    // it stay with the plain runs.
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

    // The same text must also be accepted by the document parser, which ties the reader's output
    // to what the program can load again.
    const DocumentParseResult parsed = parseDocument(json);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.document->blocks.size(), 2u);
}

TEST(FountainReader, EmptyTextGivesARootWithoutChildren)
{
    // The value is const, and operator[] on a const value needs the key to exist. A missing "root"
    // would therefore not show up as a clean mismatch.
    const auto json = nlohmann::ordered_json::parse(parseFountainText(QString()).toStdString());
    EXPECT_EQ(json["root"]["type"], "root");
    // Checked apart from empty(), because empty() is also true for null. The root needs a real,
    // empty list.
    EXPECT_TRUE(json["root"]["children"].is_array());
    EXPECT_TRUE(json["root"]["children"].empty());
}

// Hostile shapes must stay linear and never crash: long marker runs, one huge line, many lines.
TEST(FountainReader, SurvivesPathologicalInput)
{
    // With no text between them the markers have nothing to format, so all 200,000 stars must come
    // back as plain text in one action.
    const QString stars(200000, QLatin1Char('*'));
    EXPECT_EQ(describe(readFountainDocument(stars)), QStringList{QStringLiteral("[action] ") + stars});

    // Each round gives four runs: an italic "a", a space, an underlined "b" and a space. The space
    // at the very end is trimmed with the line, so 50,000 rounds leave 4 * 50,000 - 1 = 199,999
    // runs.
    QString manyMatches;
    for (int i = 0; i < 50000; ++i)
        manyMatches += QStringLiteral("*a* _b_ ");
    const Document oneLine = readFountainDocument(manyMatches);
    // These two stop the test on failure, because the lines below index into the lists.
    ASSERT_EQ(oneLine.blocks.size(), 1u);
    ASSERT_EQ(oneLine.blocks[0].children.size(), 4u * 50000 - 1);
    EXPECT_EQ(oneLine.blocks[0].children[0].format, int(FormatItalic));
    // Index 1 is the plain space between the two words, so the underlined run is at index 2.
    EXPECT_EQ(oneLine.blocks[0].children[2].format, int(FormatUnderline));

    // One speech of 20,000 lines: the first BOB is the cue, the others its words.
    QString cues;
    for (int i = 0; i < 20000; ++i)
        cues += QStringLiteral("BOB\n");
    const Document manyCues = readFountainDocument(cues);
    ASSERT_EQ(manyCues.blocks.size(), 2u);
    EXPECT_EQ(describe(manyCues.blocks.front()), QStringLiteral("[character] BOB"));
    // The speech has 19,999 lines with 19,998 breaks between them, 39,997 children in all. The
    // line end after the last BOB adds no further break.
    EXPECT_EQ(manyCues.blocks.back().children.size(), 2u * 19999 - 1);

    // Openings without an end: each must not search the rest of the text again.
    const QString openings = QStringLiteral("/* [[ ").repeated(100000);
    const Document unclosed = readFountainDocument(openings);
    ASSERT_EQ(unclosed.blocks.size(), 1u);
    EXPECT_TRUE(unclosed.blocks[0].text().contains(QStringLiteral("[[")));
}

// ---------------------------------------------------------------------------------------------
// Small screenplays, written for these tests.

// What our own writer produces: a title block, a blank line after every element but inside a speech,
// forced headings, cues and transitions, escapes.
TEST(FountainReader, ReadsOurWritersOutput)
{
    // The doubled backslashes are C++ escapes, so the reader sees "\@home" and "f\*ck". The first
    // keeps a spoken line from turning into a forced cue, the second keeps a star from opening
    // emphasis.
    const QString text = QStringLiteral(
        "Title: The Lighthouse Keeper\n"
        "Credit: Written by\n"
        "Author: Mira Solberg\n"
        "Contact:\n"
        "   Mira Solberg\n"
        "   mira@example.com\n"
        "\n"
        ".EXT. LIGHTHOUSE - NIGHT\n"
        "\n"
        "Waves hammer the rocks. A lamp turns, patient and slow.\n"
        "\n"
        "!BANG! THE GLASS SHAKES.\n"
        "Inside, a figure moves.\n"
        "\n"
        "@ODA\n"
        "(to herself)\n"
        "Forty years, and the sea still *argues*.\n"
        "\\@home at last.\n"
        "\n"
        "> CUT TO:\n"
        "\n"
        ".INT. KEEPER'S COTTAGE - CONTINUOUS\n"
        "\n"
        "A kettle. f\\*ck. A photograph turned face down.");
    const FountainScript script = readFountainScript(text);
    // The leading ".", "!", "@" and ">" choose the type and are then removed. "!" is needed for
    // the glass line, and the line under it joins the same action because no blank line lies
    // between them.
    EXPECT_EQ(describe(script.document),
              (QStringList{
                  "[heading] EXT. LIGHTHOUSE - NIGHT",
                  "[action] Waves hammer the rocks. A lamp turns, patient and slow.",
                  "[action] BANG! THE GLASS SHAKES.|\u21b5|Inside, a figure moves.",
                  "[character] ODA",
                  "[parenthetical] (to herself)",
                  "[dialogue] Forty years, and the sea still |{2}argues|.|\u21b5|@home at last.",
                  "[transition] CUT TO:",
                  "[heading] INT. KEEPER'S COTTAGE - CONTINUOUS",
                  "[action] A kettle. f*ck. A photograph turned face down.",
              }));
    // Stops here if no title page was found, since reading an empty optional is undefined.
    ASSERT_TRUE(script.titlePage.has_value());
    // Compared as a whole below, so a value that landed in the wrong field fails too. The contact
    // lines lose their indent and are joined with a line break.
    TitlePageFields expected;
    expected.title = QStringLiteral("The Lighthouse Keeper");
    expected.writtenBy = QStringLiteral("Written by");
    expected.author = QStringLiteral("Mira Solberg");
    expected.contactInfo = QStringLiteral("Mira Solberg\nmira@example.com");
    EXPECT_EQ(*script.titlePage, expected);

    // The table shows that such lines stay out of the text; this shows where they go. A tab and
    // four spaces both count as an indent, so "e-mail:" and "phone:" go on with the contact
    // instead of opening keys of their own.
    const FountainScript colons = readFountainScript(QStringLiteral("Title: X\nContact:\n\te-mail: a@b.c\n    phone: 555\n\nA."));
    ASSERT_TRUE(colons.titlePage.has_value());
    EXPECT_EQ(colons.titlePage->contactInfo, QStringLiteral("e-mail: a@b.c\nphone: 555"));
}

// Fountain as people type it by hand, with Windows line ends and a title page whose values sit on
// indented lines.
TEST(FountainReader, ReadsHandWrittenFountain)
{
    // Several lines sit close to a rule without matching it. "FADE IN:" ends in a colon but not in
    // "to:", so it is an action. "GRETA (50s, immaculate) lowers her window." starts with a name
    // in capitals, but its lower-case words keep it from being a cue. "Smash cut to:" is a
    // transition in mixed case because it stands alone between blank lines.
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
        "\r\n"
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
    const FountainScript script = readFountainScript(text);
    ASSERT_TRUE(script.titlePage.has_value());
    // The title's value starts on the line below its key, and the record holds plain text, so both
    // the indent and the emphasis markers are gone.
    EXPECT_EQ(script.titlePage->title, QStringLiteral("PARKING SPACE"));
    EXPECT_EQ(script.titlePage->author, QStringLiteral("Theo Brandt"));
    EXPECT_EQ(script.titlePage->draftDate, QStringLiteral("3 March"));
    // The note between the two speeches leaves no element behind, not even an empty one. The line
    // end after "THE END" adds none either.
    EXPECT_EQ(describe(script.document),
              (QStringList{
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
                  "[action center] THE END",
              }));
}

// ---------------------------------------------------------------------------------------------
// The first-run sample screenplay, as compiled into the program.

TEST(FirstScriptSample, ReadsAsAScreenplay)
{
    // The ":/" path names a Qt resource, so the sample has to be linked into the test program for
    // this to open.
    QFile file(QStringLiteral(":/sample/first_script.fountain"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Document document = readFountainDocument(QString::fromUtf8(file.readAll()));
    // The checks after the loop read the second block and the one before the last. With fewer than
    // two blocks, n - 2 would wrap around to a huge index.
    ASSERT_GE(document.blocks.size(), 2u);

    // Counts elements by type. Asking for a type that never occurred adds it with 0, which is what
    // the subheading check relies on.
    std::map<QString, int> counts;
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        const Block& block = document.blocks[i];
        ++counts[block.scriptType];
        // Adds the element's own line to a failure in this round, which would otherwise not say
        // which block it came from.
        SCOPED_TRACE(describe(block).toStdString());
        // An element without text, such as the empty centred line in the table, has no place in
        // the sample.
        EXPECT_FALSE(block.text().trimmed().isEmpty());
        // Leftover markers would mean an emphasis that did not pair up.
        EXPECT_FALSE(block.text().contains(QLatin1Char('*')) || block.text().contains(QLatin1Char('_')));
        // Every cue is one of the two speakers and has lines: a capitals line taken for a cue by
        // mistake would show up here.
        if (block.scriptType == QStringLiteral("character")) {
            // Extensions are part of the cue's text, so the narrator is only accepted together
            // with "(V.O.)". A new speaker in the sample has to be added here.
            EXPECT_TRUE(block.text() == QStringLiteral("NARRATOR (V.O.)") || block.text() == QStringLiteral("WRITER"));
            // Guards the index below: a cue as the last block has no lines and ends the test.
            ASSERT_LT(i + 1, document.blocks.size());
            const QString next = document.blocks[i + 1].scriptType;
            EXPECT_TRUE(next == QStringLiteral("dialogue") || next == QStringLiteral("parenthetical"));
        }
        if (block.scriptType == QStringLiteral("dialogue") || block.scriptType == QStringLiteral("parenthetical")) {
            // Guards the index below in the other direction, since a speech cannot open the
            // script.
            ASSERT_GT(i, 0u);
            const QString previous = document.blocks[i - 1].scriptType;
            // Every block before a speech line must itself be a cue or part of a speech. Followed
            // back block by block, this leads each line to a cue, so a stray action inside a
            // speech is caught.
            EXPECT_TRUE(previous == QStringLiteral("character") || previous == QStringLiteral("dialogue")
                        || previous == QStringLiteral("parenthetical"));
        }
    }
    // "FADE IN:" does not end in "to:", so it reads as an action here just as in the table.
    EXPECT_EQ(describe(document.blocks.front()), QStringLiteral("[action] FADE IN:"));
    EXPECT_EQ(describe(document.blocks[1]), QStringLiteral("[heading] INT. WRITER'S BRAIN - DAY"));
    // These are lower bounds, so scenes and lines can be added to the sample without touching the
    // test.
    EXPECT_GE(counts[QStringLiteral("heading")], 8);
    EXPECT_GE(counts[QStringLiteral("character")], 15);
    // A cue may be followed by a parenthetical alone as far as the loop can tell. This adds that
    // there are at least as many spoken parts as cues.
    EXPECT_GE(counts[QStringLiteral("dialogue")], counts[QStringLiteral("character")]);
    EXPECT_GE(counts[QStringLiteral("parenthetical")], 5);
    EXPECT_GE(counts[QStringLiteral("transition")], 3);
    // The sample must not give any subheading; its scene lines are expected as plain headings.
    EXPECT_EQ(counts[QStringLiteral("subheading")], 0);

    const std::size_t n = document.blocks.size();
    // This text does not end in "TO:", so the usual ending cannot make it a transition. The
    // table's ForcedTransitionWithoutEnding row shows the form that does, a leading ">".
    EXPECT_EQ(describe(document.blocks[n - 2]), QStringLiteral("[transition] FADE TO BLACK."));
    // The alignment is part of the description, so a last line that lost its centring would fail
    // even with the right words.
    EXPECT_EQ(describe(document.blocks[n - 1]), QStringLiteral("[action center] THE END"));
}

} // namespace
