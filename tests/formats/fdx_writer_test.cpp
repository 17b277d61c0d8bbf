/*
 * Compares what the FDX writer produces with a stored fixture, with expected strings put together
 * here, and with what readFdxText makes of the same text. The hand-built strings join in file
 * order: HEAD, a title page part if there is one, CONTENT_OPEN, paragraphs, TAIL, so line breaks
 * and indentation are checked as strictly as the content. Round trips turn the document read back
 * into describe() lines and compare those, which shows both what survives and what is lost on the
 * way. The exportFdx tests start from a serialized document and also check the result flags, the
 * error and the log lines.
 */
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"

#include "common/log.h"
#include "format_test_helpers.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Table rows print as their names in test output.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// The row types share this unnamed namespace, so GoogleTest finds the function by
// argument-dependent lookup. The constraint leaves types without a name member, such as TypeCase,
// to the default printer.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Ends in a line feed while the part that follows starts with one, so a blank line separates them.
// CONTENT_OPEN meets a paragraph or TAIL in the same way.
const QString HEAD = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<FinalDraft DocumentType=\"Script\" Template=\"Normal\" Version=\"1\">\n");
const QString CONTENT_OPEN = QStringLiteral("\n  <Content>\n");
const QString TAIL = QStringLiteral("\n  </Content>\n</FinalDraft>");

// Takes text that is already escaped, so a caller spells out the entities it expects instead of
// relying on the writer's own escaping.
QString paragraph(const char* type, const char* escapedText)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the text would not be
    // replaced again.
    return QStringLiteral("\n    <Paragraph Type=\"%1\">\n      <Text>%2</Text>\n    </Paragraph>")
        .arg(QString::fromUtf8(type), QString::fromUtf8(escapedText));
}

// Title page entries carry their type as a child element, unlike script paragraphs, which have it
// as an attribute.
QString titleEntry(const char* type, const char* escapedText)
{
    return QStringLiteral("\n    <Paragraph>\n      <Type>%1</Type>\n      <Text>%2</Text>\n    </Paragraph>")
        .arg(QString::fromUtf8(type), QString::fromUtf8(escapedText));
}

TEST(FdxWriter, SampleScriptMatchesTheFixtureByteForByte)
{
    const QByteArray written = writeFdx(sampleScript(), sampleTitlePage()).toUtf8();
    EXPECT_EQ(written.toStdString(), fixtureBytes("export_sample.fdx").toStdString());
}

TEST(FdxWriter, EmptyDocumentStillHasTheWholeFrame)
{
    const QString expected = HEAD + CONTENT_OPEN + TAIL;
    EXPECT_EQ(writeFdx(Document{}), expected);
    EXPECT_EQ(writeFdx(Document{}, TitlePageFields{}), expected) << "a title page without entries writes no part";
    // Whitespace-only text, a page break and empty text write no paragraph, so the result equals
    // that of a document without blocks.
    EXPECT_EQ(writeFdx(documentOf({element("action", " "), Block::makePageBreak(), element("dialogue", "")})), expected);
    EXPECT_FALSE(writeFdx(Document{}).endsWith(QLatin1Char('\n')));
}

TEST(FdxWriter, TitlePageEntriesInOrderWithOneContactPerLine)
{
    TitlePageFields page;
    page.copyright = QStringLiteral("(c) Ann");
    page.title = QStringLiteral("Dune");
    page.basedOn = QStringLiteral("a novel");
    page.contactInfo = QStringLiteral("Ann Lee\n\n555-0100");
    const QString expected = HEAD + QStringLiteral("\n  <TitlePage>\n") + titleEntry("Title", "Dune")
        + titleEntry("Based On", "a novel") + titleEntry("Copyright", "(c) Ann") + titleEntry("Contact", "Ann Lee")
        + titleEntry("Contact", "") + titleEntry("Contact", "555-0100") + QStringLiteral("\n  </TitlePage>")
        + CONTENT_OPEN + paragraph("Action", "Dusk.") + TAIL;
    EXPECT_EQ(writeFdx(documentOf({element("action", "Dusk.")}), page), expected);
}

TEST(FdxWriter, EveryTitlePageFieldHasItsEntryType)
{
    // One distinct letter per field makes a swapped entry show up. Note that writtenBy becomes
    // "Credit", while author becomes "Author".
    TitlePageFields page;
    page.title = "T";
    page.writtenBy = "W";
    page.author = "A";
    page.basedOn = "B";
    page.draftDate = "D";
    page.copyright = "C";
    page.contactInfo = "K";
    const QString expected = HEAD + QStringLiteral("\n  <TitlePage>\n") + titleEntry("Title", "T")
        + titleEntry("Credit", "W") + titleEntry("Author", "A") + titleEntry("Based On", "B")
        + titleEntry("Draft Date", "D") + titleEntry("Copyright", "C") + titleEntry("Contact", "K")
        + QStringLiteral("\n  </TitlePage>") + CONTENT_OPEN + TAIL;
    EXPECT_EQ(writeFdx(Document{}, page), expected);
}

struct TypeCase {
    const char* elementType;
    const char* fdxType;
};

TEST(FdxWriter, ElementTypesMapToParagraphTypes)
{
    // The last three outcomes in the Action column come from the fallback: "lyrics" and the empty
    // type are not known, and "Heading" shows that matching is case-sensitive.
    const TypeCase cases[] = {
        {"heading", "Scene Heading"}, {"subheading", "General"},         {"action", "Action"},
        {"character", "Character"},   {"dialogue", "Dialogue"},          {"parenthetical", "Parenthetical"},
        {"transition", "Transition"}, {"lyrics", "Action"},              {"", "Action"},
        {"Heading", "Action"},
    };
    for (const TypeCase& c : cases) {
        EXPECT_EQ(fdxTypeForElement(QString::fromUtf8(c.elementType)), QString::fromUtf8(c.fdxType)) << c.elementType;
        EXPECT_EQ(writeFdx(documentOf({element(QString::fromUtf8(c.elementType), "x")})),
                  HEAD + CONTENT_OPEN + paragraph(c.fdxType, "x") + TAIL);
    }
}

TEST(FdxWriter, BlocksWithoutATypeAreActionParagraphs)
{
    // Outline text keeps its "# " marker and becomes ordinary action text; the page break after it
    // leaves no trace.
    const Document document = documentOf({Block::makeOutline(1, "# Act One"), Block::makeParagraph("Old."),
                                          Block::makePageBreak()});
    EXPECT_EQ(writeFdx(document), HEAD + CONTENT_OPEN + paragraph("Action", "# Act One") + paragraph("Action", "Old.") + TAIL);
}

struct TextCase {
    const char* name;
    Block block;
    // Includes the Text tags themselves, because a block may need several Text elements.
    const char* escaped; // the Text element's content
};

TEST(FdxWriter, RunsAreTextElementsWithTheirStyle)
{
    // Format bits add up: 11 is 1 (bold) + 2 (italic) + 8 (underline). Bit 4 has no style here, so
    // that run is written as plain Text. Neighbouring runs of equal style share one element, and a
    // comment run, tab or line break does not split it: italic "a", a break and italic "b" give a
    // single italic "a\nb".
    const TextCase cases[] = {
        {"PlainTextIsOneTextElement", element("action", "a b"), "<Text>a b</Text>"},
        {"FormatsAreStyles", element("action", {run("a", 1), run(" b", 2), run(" c", 11), run(" d", 4)}),
         "<Text Style=\"Bold\">a</Text><Text Style=\"Italic\"> b</Text><Text Style=\"Bold+Italic+Underline\"> c</Text>"
         "<Text> d</Text>"},
        {"CommentRunsCount", element("action", {run("See "), InlineNode::makeComment("this", "c1")}), "<Text>See this</Text>"},
        {"TabsAreKept", element("action", {run("a"), InlineNode::makeTab(), run("b")}), "<Text>a\tb</Text>"},
        {"LineBreaksAreLineFeeds", element("action", {run("a", 2), InlineNode::makeLineBreak(), run("b", 2)}),
         "<Text Style=\"Italic\">a\nb</Text>"},
        {"SurroundingSpacesAreKept", element("dialogue", "  Hi.  "), "<Text>  Hi.  </Text>"},
        {"EscapedInOrder", element("action", "a&b <c> \"d\" 'e' &amp;"),
         "<Text>a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos; &amp;amp;</Text>"},
    };
    for (const TextCase& c : cases) {
        // The type comes from the function under test, so a wrong mapping would go unnoticed here;
        // the type table above covers it.
        const QString expected = HEAD + CONTENT_OPEN + "\n    <Paragraph Type=\"" + fdxTypeForElement(c.block.scriptType)
            + "\">\n      " + QString::fromUtf8(c.escaped) + "\n    </Paragraph>" + TAIL;
        EXPECT_EQ(writeFdx(documentOf({c.block})), expected) << c.name;
    }
    Block centred = element("action", "THE END");
    centred.format = QStringLiteral("center");
    EXPECT_TRUE(writeFdx(documentOf({centred})).contains("<Paragraph Type=\"Action\" Alignment=\"Center\">"));
}

struct EscapeCase {
    const char* name;
    QString text;
    QString expected;
};

TEST(FdxWriter, EscapingKeepsTheFileWellFormed)
{
    // XML 1.0 allows only tab, line feed and carriage return below U+0020, so other controls must
    // go. The literal is split after \x01 because a hex escape takes in every hex digit that
    // follows, and "\x01b" would be one character. D83C and DFAC are the two halves of the pair
    // kept above; with "b" between them neither has its partner, and both are dropped.
    const EscapeCase cases[] = {
        {"Plain", "Hello", "Hello"},
        {"Ampersand", "&", "&amp;"},
        {"AllFive", "&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
        {"NoDoubleEscaping", "&lt;", "&amp;lt;"},
        {"WhiteSpaceControlsStay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"OtherControlsDropped", QStringLiteral("a\x01" "b\x1f" "c") + QChar(0) + "d", "abcd"},
        {"NonCharactersDropped", QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b", "ab"},
        {"SurrogatePairKept", QString::fromUtf8("\xf0\x9f\x8e\xac"), QString::fromUtf8("\xf0\x9f\x8e\xac")},
        {"UnpairedSurrogatesDropped", QString("a") + QChar(0xD83C) + "b" + QChar(0xDFAC), "ab"},
        {"NonAsciiKept", QString::fromUtf8("\xc3\xa9\xe2\x80\x94\xc2\xa0"), QString::fromUtf8("\xc3\xa9\xe2\x80\x94\xc2\xa0")},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(escapeFdxText(c.text), c.expected) << c.name;
}

TEST(FdxWriter, FileNameAddsTheExtensionOnce)
{
    EXPECT_EQ(fdxFileName("My Script"), "My Script.fdx");
    EXPECT_EQ(fdxFileName("draft.fdx"), "draft.fdx");
    // The extension check is case-sensitive, so an upper-case ending gets a second one.
    EXPECT_EQ(fdxFileName("draft.FDX"), "draft.FDX.fdx");
    EXPECT_EQ(fdxFileName(""), ".fdx");
}

TEST(FdxExport, BuildsTheFile)
{
    LogCapture log;
    const ExportedFile file = exportFdx(serializeDocument(documentOf({element("heading", "INT. CAFÉ - DAY")})),
                                        "Café", std::nullopt);
    ASSERT_TRUE(file.result.success);
    // Success means the bytes were built; saved stays false at this point.
    EXPECT_FALSE(file.result.saved);
    EXPECT_EQ(file.fileName, "Café.fdx");
    EXPECT_EQ(file.mediaType, "application/xml;charset=utf-8");
    EXPECT_EQ(file.data, (HEAD + CONTENT_OPEN + paragraph("Scene Heading", "INT. CAFÉ - DAY") + TAIL).toUtf8());
    EXPECT_TRUE(log.contains("[ScriptExport] Successfully exported FDX file: Café"));
}

TEST(FdxExport, UnreadableDocumentFails)
{
    // Three stages of bad input: no JSON at all, JSON that is not an object, and a root whose
    // child has an unknown type. They end in the same error with no data.
    for (const char* text : {"", "[1,2]", "{\"root\":{\"type\":\"root\",\"children\":[{\"type\":\"bogus\"}]}}"}) {
        // Created anew for each input, so a message from an earlier one can't satisfy the check
        // below.
        LogCapture log;
        const ExportedFile file = exportFdx(QString::fromUtf8(text), "Title", std::nullopt);
        EXPECT_FALSE(file.result.success) << text;
        EXPECT_EQ(file.result.error, "Failed to convert script to FDX format");
        EXPECT_TRUE(file.data.isEmpty());
        EXPECT_TRUE(log.contains("[ScriptExport] Error exporting FDX file: Failed to convert script to FDX format"));
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips through our own reader

struct RoundTripCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<Block> blocks;
    // One describe() line per block read back.
    QStringList expected;
};

// Several rows record losses that are expected: a subheading is written as "General" and read as
// action, outer spaces are trimmed, and blank elements disappear. A line feed inside a run returns
// as a separate line break node, so "a\n\tb" comes back as three nodes.
const RoundTripCase ROUND_TRIP_CASES[] = {
    {"ElementTypesAndTexts",
     {element("heading", "INT. HOUSE - DAY"), element("action", "A door."), element("character", "MARY"),
      element("parenthetical", "(quietly)"), element("dialogue", "Go."), element("transition", "CUT TO:")},
     {"[heading] INT. HOUSE - DAY", "[action] A door.", "[character] MARY", "[parenthetical] (quietly)",
      "[dialogue] Go.", "[transition] CUT TO:"}},
    {"SubheadingComesBackAsAction", {element("subheading", "LATER")}, {"[action] LATER"}},
    {"FormatsComeBack", {element("action", {run("a", 1), run("b", 2), run("c", 8), run("d", 11), run("e")})},
     {"[action] {1}a|{2}b|{8}c|{11}d|e"}},
    {"LineBreaksComeBack", {element("dialogue", {run("One."), InlineNode::makeLineBreak(), run("Two.")})},
     {"[dialogue] One.|\u21b5|Two."}},
    {"EscapedCharactersComeBackUnchanged",
     {element("action", "Tom & Elsa: \"<hi>\" it's 5 > 3 &amp; so on")},
     {"[action] Tom & Elsa: \"<hi>\" it's 5 > 3 &amp; so on"}},
    {"SurroundingSpacesAreTrimmed", {element("dialogue", "  Hi.  ")}, {"[dialogue] Hi."}},
    {"InnerLineFeedsBecomeLineBreaksTabsStay", {element("action", "a\n\tb")}, {"[action] a|\u21b5|\tb"}},
    {"ControlCharactersAreDropped", {element("action", "a\x01z")}, {"[action] az"}},
    {"BlankElementsAreNotWritten", {element("action", " "), element("action", "x")}, {"[action] x"}},
    {"OutlineComesBackAsAction", {Block::makeOutline(1, "# Act")}, {"[action] # Act"}},
};

class FdxRoundTripTable : public testing::TestWithParam<RoundTripCase> {};

TEST_P(FdxRoundTripTable, ReadsBack)
{
    Document document;
    document.blocks = GetParam().blocks;
    TitlePageFields page;
    page.title = QStringLiteral("Read back");
    // Two lines are written as two Contact entries, which the reader has to join again for the
    // page comparison to hold.
    page.contactInfo = QStringLiteral("a\nb");
    const QString written = writeFdx(document, page);
    const FdxReadResult read = readFdxText(written);
    // Must stop the test on failure, since the document is dereferenced next; the written text is
    // added to the message to show what could not be read.
    ASSERT_TRUE(read.ok()) << read.error.toStdString() << "\n" << written.toStdString();
    EXPECT_EQ(describe(*read.document), GetParam().expected) << show(describe(*read.document));
    EXPECT_EQ(read.titlePage, page);
}

INSTANTIATE_TEST_SUITE_P(Fdx, FdxRoundTripTable, testing::ValuesIn(ROUND_TRIP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FdxWriter, SampleScriptReadsBack)
{
    const FdxReadResult read = readFdxText(writeFdx(sampleScript(), sampleTitlePage()));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    // The 17 sample blocks give 15 lines, as the page break and the blank action are not written.
    // {9} is bold 1 + underline 8. The comment run in the cliff heading and the tab after "Waves:"
    // come back merged into plain text.
    const QStringList expected = {
        "[heading] INT. LIGHTHOUSE - NIGHT",
        "[action] Rain hammers the glass. |{1}A lamp| swings.",
        "[action] Nobody has climbed these stairs in years.",
        "[character] ELSA",
        "[parenthetical] whispering",
        "[dialogue] Is anyone |{2}up| there?",
        "[character] TOM (O.S.)",
        "[dialogue] Only the |{9}keeper|.",
        "[action] # Act Two",
        "[action] LATER",
        "[action] The lamp|\u21b5| dies.",
        "[transition] CUT TO:",
        "[heading] EXT. CLIFF - DAWN",
        "[action] Waves:\tgrey.",
        "[action] Tom & Elsa say \"goodbye\" <quietly> \u2014 it's over.",
    };
    EXPECT_EQ(describe(*read.document), expected) << show(describe(*read.document));
}

} // namespace
