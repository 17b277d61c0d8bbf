/*
 * Checks the Fountain writer from both sides: the exact text it produces, and what the project's
 * own reader makes of that text. Constant tables hold one case per row, and a parameterized test
 * takes each row, writes its title page or blocks and compares the whole string. Plain tests then
 * cover complete documents, the file name and the export entry, which starts from a serialized
 * document and hands back bytes, a name and a result. The round trips write blocks, read them back
 * and compare a textual description of the result, and the last test does this for thousands of
 * generated scripts. The tests share only constant tables and small builder functions, so they can
 * run in any order.
 */
#include "formats/fountain_reader.h"
#include "formats/fountain_writer.h"

#include "common/log.h"
#include "format_test_helpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace lumora;
using namespace lumora::test;

namespace {

// Table rows print as their names in test output.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this overload by argument-dependent lookup, which works because the row structs
// live in the same unnamed namespace. The constraint limits it to types with a `name` member, so
// FileNameCase, which has none, is not matched.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// ---------------------------------------------------------------------------------------------
// Title block

struct TitleBlockCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores. The same goes for the `name` of the other tables.
    const char* name;
    // An absent title page and one whose fields are all empty are different inputs; the first two
    // rows expect both to write nothing.
    std::optional<TitlePageFields> titlePage;
    const char* expected;
};

// Builds a title page from key and value pairs; fields that are not mentioned stay empty. The
// order of the pairs has no effect on the result, and a key given twice keeps its last value.
TitlePageFields fields(std::initializer_list<std::pair<const char*, const char*>> values)
{
    TitlePageFields page;
    for (const auto& [key, value] : values) {
        const QString field = QString::fromUtf8(key);
        QString* target = field == "title"       ? &page.title
            : field == "author"                  ? &page.author
            : field == "writtenBy"               ? &page.writtenBy
            : field == "basedOn"                 ? &page.basedOn
            : field == "contactInfo"             ? &page.contactInfo
            : field == "draftDate"               ? &page.draftDate
                                                 : &page.copyright;
        *target = QString::fromUtf8(value);
    }
    return page;
}

// The rows pin the layout of the block. A value of one line follows its key on the same line,
// while one containing a line feed goes below the key, each line indented by three spaces; "Ann\n"
// already counts as such a value. A block that is not empty ends with an empty line.
// EveryFieldInOrder passes its pairs shuffled to show that the order comes from the writer. In
// WhiteSpaceFieldIsWritten the two spaces after "Author:" are the separator and the value itself.
const TitleBlockCase TITLE_BLOCK_CASES[] = {
    {"NoTitlePage", std::nullopt, ""},
    {"AllFieldsEmpty", TitlePageFields{}, ""},
    {"TitleOnly", fields({{"title", "Dune"}}), "Title: Dune\n\n"},
    {"EveryFieldInOrder",
     fields({{"copyright", "(c) Ann"}, {"draftDate", "May"}, {"basedOn", "a novel"}, {"author", "Ann"},
             {"writtenBy", "Written by"}, {"title", "Dune"}, {"contactInfo", "ann@example.com"}}),
     "Title: Dune\nCredit: Written by\nAuthor: Ann\nSource: a novel\nDraft date: May\nCopyright: (c) Ann\n"
     "Contact: ann@example.com\n\n"},
    {"OneFieldInTheMiddle", fields({{"basedOn", "a novel"}}), "Source: a novel\n\n"},
    // A blank line would end the title page, so empty lines of a value are left out.
    {"ContactOfSeveralLines", fields({{"contactInfo", "Ann Lee\n\n555-0100"}}),
     "Contact:\n   Ann Lee\n   555-0100\n\n"},
    {"ContactEndingInALineFeed", fields({{"contactInfo", "Ann\n"}}), "Contact:\n   Ann\n\n"},
    {"AnyFieldOfSeveralLinesGoesUnderItsKey", fields({{"title", "BRICK &\nSTEEL"}}), "Title:\n   BRICK &\n   STEEL\n\n"},
    {"MarkupInAValueIsEscaped", fields({{"title", "*Dune* 2_b"}}), "Title: \\*Dune\\* 2\\_b\n\n"},
    {"WhiteSpaceFieldIsWritten", fields({{"author", " "}}), "Author:  \n\n"},
};

// Holds no state; it ties the row type to the suite name. TEST_P and INSTANTIATE_TEST_SUITE_P must
// both use this name, or the rows are not run by the test.
class FountainTitleBlockTable : public testing::TestWithParam<TitleBlockCase> {};

TEST_P(FountainTitleBlockTable, WritesTheBlock)
{
    EXPECT_EQ(fountainTitleBlock(GetParam().titlePage), QString::fromUtf8(GetParam().expected));
}

// Names each test after its row instead of its index, for example
// "Fountain/FountainTitleBlockTable.WritesTheBlock/TitleOnly", so a single row can be picked with
// a test filter and inserting a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Fountain, FountainTitleBlockTable, testing::ValuesIn(TITLE_BLOCK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// One element: its line and its emphasis

struct ElementCase {
    const char* name;
    // Written as the only block of a document without a title page, so it is also the first line
    // of the output. TitleKeyOpeningTheFileIsForced depends on that: "Title: nothing" in this
    // place would read as a title page.
    Block block;
    const char* expected;
};

// Formats are bits that add up: 1 is bold, 2 italic and 8 underline, so 11 is all three. Underline
// goes outside the stars and stays open across neighbouring runs that have it: runs with 8, 9, 8,
// 0 and 10 give "_a **b** c_ d_*e*_", one underline over the first three and a new one for the
// last. A backslash is doubled only before markup or at the end, so the one in "C:\temp" stays
// single. The slash rows matter because "/" beside the star of an emphasis marker would open or
// close a boneyard.
const ElementCase ELEMENT_CASES[] = {
    {"Heading", element("heading", "INT. HOUSE - DAY"), ".INT. HOUSE - DAY"},
    {"SubheadingIsWrittenAsHeading", element("subheading", "LATER"), ".LATER"},
    {"Character", element("character", "JOHN (V.O.)"), "@JOHN (V.O.)"},
    {"ParentheticalGetsParentheses", element("parenthetical", "quietly"), "(quietly)"},
    {"ParentheticalKeepsItsParentheses", element("parenthetical", "(quietly)"), "(quietly)"},
    {"ParentheticalIsTrimmed", element("parenthetical", "  (beat)  "), "(beat)"},
    {"ParentheticalTrimmedBeforeWrapping", element("parenthetical", "  beat "), "(beat)"},
    {"HalfParenthesisedIsWrapped", element("parenthetical", "(beat"), "((beat)"},
    {"Transition", element("transition", "CUT TO:"), "> CUT TO:"},
    {"Dialogue", element("dialogue", "  Hello.  "), "  Hello.  "},
    {"Action", element("action", "A door opens."), "A door opens."},
    {"UnknownTypeIsWrittenAsItIs", element("lyrics", "La la."), "La la."},
    {"OutlineIsASection", Block::makeOutline(2, "## Midpoint"), "## Midpoint"},
    {"OutlineWithoutItsPrefixGetsIt", Block::makeOutline(3, "Beat"), "### Beat"},
    {"OutlineOfPrefixAloneWritesNothing", Block::makeOutline(1, "# "), ""},
    {"SynopsisKeepsItsMark", Block::makeParagraph("= Setup"), "= Setup"},
    {"LegacyParagraphIsAction", Block::makeParagraph("Old text."), "Old text."},
    {"BlankElementWritesNothing", element("action", " \t "), ""},
    {"PageBreakIsThreeEquals", Block::makePageBreak(), "==="},
    {"CentredAction", [] {
         // Built in a lambda that is called on the spot, because `format` has to be set after the
         // element is made and the table needs a finished Block.
         Block b = element("action", "THE END");
         // This value alone turns the action into the centred form, with ">" and "<" directly
         // against the text and no spaces between.
         b.format = QStringLiteral("center");
         return b;
     }(), ">THE END<"},

    // Escapes: what would read as markup is made plain
    {"StarsAndUnderscoresEscaped", element("action", "f*ck snake_case"), "f\\*ck snake\\_case"},
    {"BackslashBeforeMarkupEscaped", element("action", "a\\*b C:\\temp end\\"), "a\\\\\\*b C:\\temp end\\\\"},
    {"NoteAndBoneyardOpeningsEscaped", element("action", "[[x]] and /* y */"), "[\\[x]] and /\\* y \\*\\/"},
    {"SlashBeforeAFormattedRun", element("action", {run("a/"), run("b", FormatBold), run("/")}), "a\\/**b**\\/"},
    {"ActionThatReadsAsAHeadingIsForced", element("action", "INT. is short for interior"), "!INT. is short for interior"},
    {"ActionOpeningWithAMarkerIsForced", element("action", "@home #1 =x"), "!@home #1 =x"},
    {"ActionEndingInToIsForced", element("action", "She points to:"), "!She points to:"},
    {"ActionOfCapitalsOverLinesIsForced",
     element("action", {run("BANG!"), InlineNode::makeLineBreak(), run("The door.")}), "!BANG!\nThe door."},
    {"TitleKeyOpeningTheFileIsForced", element("action", "Title: nothing"), "!Title: nothing"},
    {"SpeechLineOpeningWithAtIsEscaped",
     element("dialogue", {run("Hi."), InlineNode::makeLineBreak(), run("@home now")}), "Hi.\n\\@home now"},
    {"EmptyLineInsideActionIsTwoSpaces",
     element("action", {run("a"), InlineNode::makeLineBreak(), InlineNode::makeLineBreak(), run("b")}), "a\n  \nb"},

    {"Bold", element("action", {run("b", FormatBold)}), "**b**"},
    {"Italic", element("action", {run("i", FormatItalic)}), "*i*"},
    {"BoldItalic", element("action", {run("bi", FormatBold | FormatItalic)}), "***bi***"},
    {"Underline", element("action", {run("u", FormatUnderline)}), "_u_"},
    {"UnderlineOutsideBold", element("action", {run("x", FormatBold | FormatUnderline)}), "_**x**_"},
    {"UnderlineOutsideItalic", element("action", {run("x", FormatItalic | FormatUnderline)}), "_*x*_"},
    {"UnderlineOutsideBoldItalic", element("action", {run("x", 11)}), "_***x***_"},
    {"OtherBitsAreNotWritten", element("action", {run("s", FormatStrikethrough | 16 | 512)}), "s"},
    {"OtherBitsBesideBold", element("action", {run("s", FormatBold | FormatStrikethrough)}), "**s**"},
    {"UnderlineSpansRuns", element("action", {run("a ", 8), run("b", 9), run(" c", 8), run(" d"), run("e", 10)}),
     "_a **b** c_ d_*e*_"},
    {"RunsInOrder", element("action", {run("a "), run("b", FormatBold), run(" c"), run("d", FormatItalic)}),
     "a **b** c*d*"},
    {"CommentRunKeepsItsFormatsNotItsMark",
     element("dialogue", {run("Go "), InlineNode::makeComment("now", "c1", "red", FormatItalic)}), "Go *now*"},
    {"TabIsKept", element("action", {run("a"), InlineNode::makeTab(), run("b")}), "a\tb"},
    {"LineBreakStartsANewLine", element("action", {run("a"), InlineNode::makeLineBreak(), run("b")}), "a\nb"},
    {"LineBreakInAHeadingIsASpace", element("heading", {run("INT. A"), InlineNode::makeLineBreak(), run("- DAY")}),
     ".INT. A - DAY"},
    {"EmptyRunGivesNoMarkers", element("action", {run("a"), run("", FormatBold), run("b")}), "ab"},
    {"OnlyEmptyFormattedRunsIsBlank", element("action", {run("", FormatBold)}), ""},
    {"FormattedSpacesAreNotBlank", element("action", {run(" ", FormatBold)}), "** **"},
    {"EmphasisInsideLineMarkers", element("character", {run("MARY", FormatItalic)}), "@*MARY*"},
};

class FountainElementTable : public testing::TestWithParam<ElementCase> {};

TEST_P(FountainElementTable, WritesTheLine)
{
    // The whole output is compared, so each row also shows that no line feed follows the last
    // element.
    EXPECT_EQ(writeFountain(documentOf({GetParam().block})), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Fountain, FountainElementTable, testing::ValuesIn(ELEMENT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Separators between element lines

struct SeparatorCase {
    // Names the rule the row is about; the expected text then shows it through the line feeds
    // between the blocks.
    const char* name;
    std::vector<Block> blocks;
    const char* expected;
};

// Makes a block whose text tells its type: the first three letters of the type in capitals.
// "heading" becomes the text "HEA" and is written as ".HEA", "parenthetical" becomes "(PAR)". In
// an expected string it is therefore clear which block each line came from.
Block typed(const char* type)
{
    return element(QString::fromUtf8(type), QString::fromUtf8(type).toUpper().left(3));
}

// A single line feed joins lines only inside a speech, that is from a cue through its
// parentheticals and dialogue; everywhere else an empty line separates two elements. What matters
// is whether a speech is still open, not just the type of the next block: in
// OutlineEntryEndsTheSpeech the last dialogue follows an action and so gets an empty line before
// it. Blocks that write nothing add no separator either, so a blank action between two elements
// leaves one empty line there, not two. "ACT" needs no "!" although it is in capitals, since no
// line follows it directly.
const SeparatorCase SEPARATOR_CASES[] = {
    {"BlankLineAfterEveryElement", {typed("heading"), typed("action"), typed("action")}, ".HEA\n\nACT\n\nACT"},
    {"BlankLineAroundHeadingCueAndTransition",
     {typed("action"), typed("heading"), typed("action"), typed("character"), typed("dialogue"), typed("transition"),
      typed("subheading")},
     "ACT\n\n.HEA\n\nACT\n\n@CHA\nDIA\n\n> TRA\n\n.SUB"},
    {"DialogueAndParentheticalsUnderTheCue",
     {typed("character"), typed("parenthetical"), typed("dialogue"), typed("parenthetical"), typed("dialogue")},
     "@CHA\n(PAR)\nDIA\n(PAR)\nDIA"},
    {"ActionAfterDialogueGetsABlankLine", {typed("character"), typed("dialogue"), typed("action")}, "@CHA\nDIA\n\nACT"},
    {"ActionAfterParentheticalGetsABlankLine", {typed("character"), typed("parenthetical"), typed("action")},
     "@CHA\n(PAR)\n\nACT"},
    {"ActionAfterTransition", {typed("transition"), typed("action")}, "> TRA\n\nACT"},
    {"BlankElementsAreSkipped",
     {typed("character"), typed("dialogue"), element("action", "  "), Block::makePageBreak(), typed("action")},
     "@CHA\nDIA\n\n===\n\nACT"},
    {"LeadingBlankElementsWriteNothing", {element("action", ""), typed("heading")}, ".HEA"},
    {"OutlineEntryEndsTheSpeech",
     {typed("character"), typed("dialogue"), Block::makeOutline(1, "# Act"), typed("action"), typed("dialogue")},
     "@CHA\nDIA\n\n# Act\n\nACT\n\nDIA"},
    {"UnknownTypeIsSeparatedLikeAction", {typed("character"), typed("dialogue"), typed("lyrics"), typed("action")},
     "@CHA\nDIA\n\nLYR\n\nACT"},
    {"EmptyTypeKeyStillSeparated", {element("", "one"), element("", "two")}, "one\n\ntwo"},
};

class FountainSeparatorTable : public testing::TestWithParam<SeparatorCase> {};

TEST_P(FountainSeparatorTable, SeparatesLines)
{
    Document document;
    document.blocks = GetParam().blocks;
    // No title page is passed, so the expected text starts at the first block that writes
    // something.
    EXPECT_EQ(writeFountain(document), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Fountain, FountainSeparatorTable, testing::ValuesIn(SEPARATOR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Whole documents

TEST(FountainWriter, SampleScriptMatchesTheFixtureByteForByte)
{
    // The comparison is made on UTF-8 bytes, so line endings and the end of the fixture count as
    // well. A change to the sample script or its title page needs the same change in the fixture.
    const QByteArray written = writeFountain(sampleScript(), sampleTitlePage()).toUtf8();
    EXPECT_EQ(written.toStdString(), fixtureBytes("export_sample.fountain").toStdString());
}

TEST(FountainWriter, DocumentWithoutElementsGivesTheTitleBlockAlone)
{
    // Kept in a variable because two calls below must get the same page and give the same text.
    const std::optional<TitlePageFields> page = fields({{"title", "Dune"}});
    EXPECT_EQ(writeFountain(Document{}, page), "Title: Dune\n\n");
    // Three blocks that each write nothing: an empty action, a dialogue of one space and an
    // outline entry with only its prefix. The result must equal that of a document with no blocks
    // at all, without a stray separator after the title block.
    EXPECT_EQ(writeFountain(documentOf({element("action", ""), element("dialogue", " "), Block::makeOutline(1, "# ")}), page),
              "Title: Dune\n\n");
    // With neither blocks nor a title page the text is empty, not a lone line feed.
    EXPECT_EQ(writeFountain(Document{}), "");
}

TEST(FountainWriter, FirstElementFollowsTheTitleBlockDirectly)
{
    // The title block already ends with an empty line, so the writer must not put its own
    // separator before the first element. A second empty line here would mean that both were
    // written.
    EXPECT_EQ(writeFountain(documentOf({typed("character"), typed("dialogue")}), fields({{"author", "Ann"}})),
              "Author: Ann\n\n@CHA\nDIA");
}

// ---------------------------------------------------------------------------------------------
// File name and the export entry

struct FileNameCase {
    // Also printed when a row fails, which is why these rows need no separate name.
    const char* title;
    const char* expected;
};

// The extension is looked for at the very end of the title and with its exact case.
// "draft.FOUNTAIN" and "draft.fountain " with a trailing space therefore both get another one. The
// title is not trimmed or replaced, so an empty title leaves just ".fountain".
TEST(FountainWriter, FileNameAddsTheExtensionOnce)
{
    const FileNameCase cases[] = {
        {"My Script", "My Script.fountain"},
        {"draft.fountain", "draft.fountain"},
        {"draft.FOUNTAIN", "draft.FOUNTAIN.fountain"},
        {"draft.fountain ", "draft.fountain .fountain"},
        {"", ".fountain"},
    };
    for (const FileNameCase& c : cases)
        EXPECT_EQ(fountainFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.expected)) << c.title;
}

TEST(FountainExport, BuildsTheFileAndLogsTheTitle)
{
    // Must exist before the export is called, since it has to catch the message logged during that
    // call.
    LogCapture log;
    const Document document = documentOf({element("heading", "INT. CAFÉ - DAY")});
    // The entry takes the document in serialized form, so this covers reading it as well as
    // writing it. The title argument feeds the file name and the log message, while the title page
    // feeds the text; the two are passed separately.
    const ExportedFile file = exportFountain(serializeDocument(document), "Café Noir", fields({{"title", "Café Noir"}}));
    // Stops the test here on failure, because the checks below describe a successful result only.
    ASSERT_TRUE(file.result.success);
    // Success means that the bytes are ready; the export itself does not report the file as saved.
    EXPECT_FALSE(file.result.saved);
    EXPECT_TRUE(file.result.error.isEmpty());
    EXPECT_EQ(file.fileName, "Café Noir.fountain");
    EXPECT_EQ(file.mediaType, "text/plain;charset=utf-8");
    // Spells out the UTF-8 bytes, two for each accented letter: C3 A9 for the small one and C3 89
    // for the capital. It also shows that the data starts with the text itself and no byte order
    // mark. A hex escape runs on over any hex digit behind it, so these work because a space
    // follows each.
    EXPECT_EQ(file.data, QByteArray("Title: Caf\xc3\xa9 Noir\n\n.INT. CAF\xc3\x89 - DAY"));
    EXPECT_TRUE(log.contains("[ScriptExport] Successfully exported Fountain file: Café Noir"));
}

TEST(FountainExport, UnreadableDocumentFailsWithItsMessage)
{
    // Four ways to be unreadable: no text, text that is not JSON, JSON with an unknown root type,
    // and an object without a root. All of them must end in the same message, so a caller cannot
    // tell them apart by it.
    for (const char* text : {"", "not json", "{\"root\":{\"type\":\"mystery\"}}", "{}"}) {
        // Declared inside the loop so that each input has its own capture and its message cannot
        // be supplied by an earlier pass.
        LogCapture log;
        const ExportedFile file = exportFountain(QString::fromUtf8(text), "Title", std::nullopt);
        EXPECT_FALSE(file.result.success) << text;
        EXPECT_EQ(file.result.error, "Failed to convert script to Fountain format");
        // A failed export leaves the data and the file name empty, so callers have to look at
        // `success` before using either.
        EXPECT_TRUE(file.data.isEmpty());
        EXPECT_TRUE(file.fileName.isEmpty());
        EXPECT_TRUE(log.contains("[ScriptExport] Error exporting Fountain file: Failed to convert script to Fountain format"));
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips through our own reader

struct RoundTripCase {
    const char* name;
    std::vector<Block> blocks;
    // Compared with what the reader returns, including absence: rows with std::nullopt require
    // that the reader finds no title page in the written text.
    std::optional<TitlePageFields> titlePage;
    QStringList expected; // what the reader gives back
};

// Reading back does not always give the same blocks, and the rows list what changes. A subheading
// returns as a heading, a bare parenthetical gains its parentheses, line breaks at the start of an
// element are dropped and comment marks are lost. In Emphasis the dialogue has no cue before it,
// so it returns as an action. Text and format bits must survive, and
// TextThatLooksLikeMarkupStaysText shows that every escape and forcing mark added on writing is
// removed again on reading.
const RoundTripCase ROUND_TRIP_CASES[] = {
    {"ElementTypesAndTexts",
     {element("heading", "INT. HOUSE - DAY"), element("action", "A door."), element("action", "A window."),
      element("character", "MARY"), element("parenthetical", "(quietly)"), element("dialogue", "Go."),
      element("action", "She goes."), element("transition", "CUT TO:"), element("heading", "EXT. ROAD - NIGHT"),
      element("character", "Bob"), element("dialogue", "Wait.")},
     std::nullopt,
     {"[heading] INT. HOUSE - DAY", "[action] A door.", "[action] A window.", "[character] MARY",
      "[parenthetical] (quietly)", "[dialogue] Go.", "[action] She goes.", "[transition] CUT TO:",
      "[heading] EXT. ROAD - NIGHT", "[character] Bob", "[dialogue] Wait."}},
    {"Emphasis",
     {element("action", {run("plain "), run("b", 1), run(" "), run("i", 2), run(" "), run("bi", 3), run(" "),
                         run("u", 8), run(" "), run("ub", 9), run(" "), run("ui", 10), run(" "), run("all", 11)}),
      element("dialogue", {run("x", 2)})},
     std::nullopt,
     {"[action] plain |{1}b| |{2}i| |{3}bi| |{8}u| |{9}ub| |{10}ui| |{11}all", "[action] {2}x"}},
    {"AdjacentFormattedRuns",
     {element("action", {run("a", 1), run("b", 2), run("c", 3), run("d", 1)})},
     std::nullopt,
     {"[action] {1}a|{2}b|{3}c|{1}d"}},
    {"FormatsInsideCueAndHeading",
     {element("heading", {run("INT. ", 0), run("VAULT", 1)}), element("character", {run("MARY", 8)}),
      element("dialogue", "Hi.")},
     std::nullopt,
     {"[heading] INT. |{1}VAULT", "[character] {8}MARY", "[dialogue] Hi."}},
    {"SubheadingComesBackAsHeading", {element("subheading", "LATER"), element("action", "Dusk.")}, std::nullopt,
     {"[heading] LATER", "[action] Dusk."}},
    {"ParenthesesAddedOnWriteStay",
     {element("character", "MARY"), element("parenthetical", "beat"), element("dialogue", "Go.")},
     std::nullopt,
     {"[character] MARY", "[parenthetical] (beat)", "[dialogue] Go."}},
    {"CapitalActionStaysAction",
     {element("action", "BANG!"), element("action", "The door flies open.")},
     std::nullopt,
     {"[action] BANG!", "[action] The door flies open."}},
    {"TextThatLooksLikeMarkupStaysText",
     {element("action", "f*ck, snake_case, C:\\temp\\, [[not a note]] /* nor boneyard */"),
      element("action", "...come to find Edward"), element("action", "INT. is short for interior"),
      element("action", "@home"), element("action", "# not a section"), element("action", "= not a synopsis"),
      element("action", "==="), element("action", "> not a transition"), element("action", "~la la"),
      element("action", "!bang"), element("action", "CUT TO:"), element("character", "BOB"),
      element("dialogue", {run("@home"), InlineNode::makeLineBreak(), run(".COM is"), InlineNode::makeLineBreak(),
                           run("===")})},
     std::nullopt,
     {"[action] f*ck, snake_case, C:\\temp\\, [[not a note]] /* nor boneyard */", "[action] ...come to find Edward",
      "[action] INT. is short for interior", "[action] @home", "[action] # not a section",
      "[action] = not a synopsis", "[action] ===", "[action] > not a transition", "[action] ~la la",
      "[action] !bang", "[action] CUT TO:", "[character] BOB",
      "[dialogue] @home|\u21b5|.COM is|\u21b5|==="}},
    {"StructureComesBack",
     {Block::makeOutline(1, "# Act One"), Block::makeParagraph("= The setup."), Block::makeOutline(2, "## Arrival"),
      element("heading", "EXT. PIER - DAY"), Block::makePageBreak(),
      [] {
          // Bold inside a centred line, so both the line markers and the emphasis markers have to
          // be recognised, and neither may remain in the text.
          Block b = element("action", {run("THE END", FormatBold)});
          b.format = QStringLiteral("center");
          return b;
      }()},
     std::nullopt,
     {"(outline 1) # Act One", "(paragraph) = The setup.", "(outline 2) ## Arrival", "[heading] EXT. PIER - DAY",
      "(page break)", "[action center] {1}THE END"}},
    {"EmptyFirstLinesAreLeftOut",
     {element("character", "ANN"), element("dialogue", {InlineNode::makeLineBreak(), run("Hi.")}),
      element("action", {InlineNode::makeLineBreak(), InlineNode::makeLineBreak(), run("Later.")})},
     std::nullopt,
     {"[character] ANN", "[dialogue] Hi.", "[action] Later."}},
    {"LineBreaksInsideActionAndSpeech",
     {element("action", {run("One."), InlineNode::makeLineBreak(), run("INT. two"), InlineNode::makeLineBreak(),
                         InlineNode::makeLineBreak(), run("three.")}),
      element("character", "ANN"),
      element("dialogue", {run("Hi."), InlineNode::makeLineBreak(), run("BYE!")})},
     std::nullopt,
     {"[action] One.|\u21b5|INT. two|\u21b5|\u21b5|three.", "[character] ANN", "[dialogue] Hi.|\u21b5|BYE!"}},
    {"CommentMarksAreNotWritten",
     {element("action", {run("See "), InlineNode::makeComment("this", "c1", "yellow", FormatBold)})},
     std::nullopt,
     {"[action] See |{1}this"}},
    {"TitlePageComesBackInTheRecord",
     {element("heading", "INT. HOUSE - DAY")},
     fields({{"title", "Dune *2*"}, {"author", "Ann"}, {"writtenBy", "by"}, {"basedOn", "a book"},
             {"draftDate", "1 May"}, {"copyright", "(c) Ann"}, {"contactInfo", "ann@example.com\n555-0100"}}),
     {"[heading] INT. HOUSE - DAY"}},
};

class FountainRoundTripTable : public testing::TestWithParam<RoundTripCase> {};

TEST_P(FountainRoundTripTable, ReadsBack)
{
    Document document;
    document.blocks = GetParam().blocks;
    // Kept for the failure messages below: a wrong result may come from the writer or from the
    // reader, and seeing the text in between tells which.
    const QString written = writeFountain(document, GetParam().titlePage);
    const FountainScript script = readFountainScript(written);
    const QStringList read = describe(script.document);
    EXPECT_EQ(read, GetParam().expected) << "written:\n" << written.toStdString() << "\nread:" << show(read);
    // Compares the optional as a whole. Text in a script that merely looks like a title key would
    // show up here as a title page that should not exist.
    EXPECT_EQ(script.titlePage, GetParam().titlePage) << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fountain, FountainRoundTripTable, testing::ValuesIn(ROUND_TRIP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FountainWriter, SampleScriptReadsBackWithTheListedDifferences)
{
    // Reads only the document, so the title page is passed to have it skipped properly before the
    // first element; its fields are not compared here.
    const QStringList read = describe(readFountainDocument(writeFountain(sampleScript(), sampleTitlePage())));
    // Lists every block in order, so any change to the sample script has to be made here too, as
    // well as in the fixture that the byte comparison uses.
    const QStringList expected = {
        "[heading] INT. LIGHTHOUSE - NIGHT",
        "[action] Rain hammers the glass. |{1}A lamp| swings.",
        "[action] Nobody has climbed these stairs in years.",
        "[character] ELSA",
        "[parenthetical] (whispering)",
        "[dialogue] Is anyone |{2}up| there?",
        "[character] TOM (O.S.)",
        "[dialogue] Only the |{9}keeper|.",
        "(outline 1) # Act Two",
        "(page break)",
        "[heading] LATER",
        "[action] The lamp|\u21b5|dies.",
        "[transition] CUT TO:",
        "[heading] EXT. CLIFF - DAWN",
        "[action] Waves:\tgrey.",
        "[action] Tom & Elsa say \"goodbye\" <quietly> \u2014 it's over.",
    };
    EXPECT_EQ(read, expected) << show(read);
}

// Scripts put together from lines that sit on the edges of the rules: whatever the first reading
// makes of them, our Fountain of it reads back to exactly that.
TEST(FountainWriter, OurOwnOutputReadsBackUnchanged)
{
    // The empty string is listed three times to make it more likely to be drawn: empty lines
    // separate elements, and without enough of them most pieces would run together. Many other
    // pieces are openings without an end, lone markers or escapes, which matter mainly through the
    // lines they land next to.
    const char* const pieces[] = {
        "", "", "", "  ", "INT. HOUSE - DAY", "EXT. Y", "Int. is short", ".FLASH", "...dots", ".", "JOHN", "BOB ^",
        "@mary", "@", "MARY (V.O.)", "\u00c9LODIE", "(beat)", "(aside)", "Hello there.", "lower case prose", "NO!",
        "CUT TO:", "She points to:", "FADE OUT.", "> BACK", ">THE END<", "> THE END <", "# Act", "## Seq", "#", "#1 fan",
        "= syn", "=", "===", "!forced", "!", "Title: X", "Author: Y", "Contact:", "    indented", "[[note]]", "[[open",
        "close]]", "[", "]]", "/* bone */", "a /* b", "*/ c", "/", "*", "_", "f\\*ck", "**bold** _u_ *i*", "_**x**_", "***",
        "* *", "_ _", "~lyric", "\\@esc", "\\o/", "\\INT. x", "\\\\", "a\\", "\tTabbed", "  x  ",
    };
    // The fixed seed and the use of `%` instead of a library distribution give the same scripts on
    // every run and platform, because the standard fixes the output of this generator. Adding or
    // removing a piece changes which scripts are drawn.
    std::mt19937 random(7);
    for (int n = 0; n < 20000; ++n) {
        QStringList lines;
        // Draws from 1 to 12 lines: the remainder is 0 to 11, plus one.
        for (int count = 1 + int(random() % 12); count > 0; --count)
            lines << QString::fromUtf8(pieces[random() % std::size(pieces)]);
        // The first reading sets the reference. The drawn lines may be malformed and need not
        // survive as they are, so the written text is compared with neither them nor a fixed
        // string.
        const FountainScript first = readFountainScript(lines.join(QLatin1Char('\n')));
        const QString written = writeFountain(first.document, first.titlePage);
        const FountainScript second = readFountainScript(written);
        // Requires equality of the documents and the title pages, not of their descriptions. It
        // holds the writer and the reader to each other; what the text must look like is pinned by
        // the tables above. The assertion ends the test at the first script that differs and
        // prints its source lines, the written text and both readings, which is enough to turn it
        // into a table row.
        ASSERT_TRUE(second.document == first.document && second.titlePage == first.titlePage)
            << "read from:\n" << lines.join(QLatin1Char('\n')).toStdString() << "\nwritten:\n" << written.toStdString()
            << "\nfirst:" << show(describe(first.document)) << "\nsecond:" << show(describe(second.document));
    }
}

} // namespace
