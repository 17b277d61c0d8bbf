/*
 * Checks how FDX text becomes a document and how a file on disk is imported through the same
 * reader. Tables of cases feed parameterized suites: a row's markup is usually wrapped in a
 * minimal script, read with readFdxText, and its blocks or error fields are compared with the row.
 * Later tests write files into a temporary folder and go through importFdxFile, which returns
 * stored text that is parsed again where the blocks matter. Where log lines are checked, the
 * capture has to be created before the reading starts.
 */
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"
#include "formats/import_file.h"

#include "common/log.h"
#include "format_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Table rows print as their names in test output.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// The constraint limits this to types with a name member, so other values keep GoogleTest's own
// printing.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A document of our own shape around the given inside of <Content>.
QString fdxWith(const QString& content)
{
    // The content goes in without escaping, so a case can pass broken or unusual markup and has to
    // escape its own text where it wants valid XML.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FinalDraft DocumentType=\"Script\" "
                          "Template=\"Normal\" Version=\"1\">\n  <Content>")
        + content + QStringLiteral("</Content>\n</FinalDraft>");
}

QString para(const QString& type, const QString& text)
{
    // Both values are filled in by one arg call, so a percent sign in the type or text is not
    // taken for a placeholder. Neither is escaped, which lets cases pass entities and CDATA
    // sections as text.
    return QStringLiteral("<Paragraph Type=\"%1\"><Text>%2</Text></Paragraph>").arg(type, text);
}

// ---------------------------------------------------------------------------------------------
// Every failure, in the order the checks run: each case also passes every earlier check.

struct ErrorCase {
    const char* name;
    QString text;
    const char* error;
    FdxErrorKind kind;
    // Empty for validation failures. Parse failures carry a code that tells broken XML from a
    // well-formed script with nothing to import.
    const char* code;
};

// Truncated keeps 120 characters: the wrapper up to and including <Content> takes 115, so the text
// stops after the first five of the opening Paragraph tag. Other rows fix what counts as a match:
// element and attribute names are compared with case, and paragraphs outside the first Content do
// not make up for an empty one. A row that fails an earlier check than it should shows up through
// its message.
const ErrorCase ERROR_CASES[] = {
    {"EmptyText", "", "Empty file content", FdxErrorKind::Validation, ""},
    {"WhiteSpaceOnly", " \n\t\r\n ", "Empty file content", FdxErrorKind::Validation, ""},
    {"NotXml", "Just some words.", "XML parsing error: Start tag expected.", FdxErrorKind::Parse, "XML_PARSE_ERROR"},
    {"Truncated", fdxWith(para("Action", "x")).left(120), "XML parsing error: Premature end of document.",
     FdxErrorKind::Parse, "XML_PARSE_ERROR"},
    {"MismatchedTags", "<FinalDraft><Content></FinalDraft></Content>",
     "XML parsing error: Opening and ending tag mismatch.", FdxErrorKind::Parse, "XML_PARSE_ERROR"},
    // The XML is judged whole before any element is looked for.
    {"XmlErrorBeforeStructure", "<Script><Content/></Script><Oops>", "XML parsing error: Extra content at end of document.",
     FdxErrorKind::Parse, "XML_PARSE_ERROR"},
    {"UndeclaredEntity", fdxWith(para("Action", "&nbsp;")), "XML parsing error: Entity 'nbsp' not declared.",
     FdxErrorKind::Parse, "XML_PARSE_ERROR"},
    {"NoFinalDraft", "<?xml version=\"1.0\"?><Script><Content>" + para("Action", "x") + "</Content></Script>",
     "Invalid FDX file: Missing FinalDraft root element", FdxErrorKind::Validation, ""},
    {"NamesMatchWithCase", "<finaldraft><Content>" + para("Action", "x") + "</Content></finaldraft>",
     "Invalid FDX file: Missing FinalDraft root element", FdxErrorKind::Validation, ""},
    {"NoContent", "<FinalDraft>" + para("Action", "x") + "</FinalDraft>", "Invalid FDX file: Missing Content section",
     FdxErrorKind::Validation, ""},
    {"EmptyContent", fdxWith(""), "Invalid FDX file: No Paragraph elements found in Content section",
     FdxErrorKind::Validation, ""},
    {"ParagraphsOnlyOutsideContent",
     "<FinalDraft>" + para("Action", "x") + "<Content><Other/></Content></FinalDraft>",
     "Invalid FDX file: No Paragraph elements found in Content section", FdxErrorKind::Validation, ""},
    {"ParagraphsOnlyInTheSecondContent",
     "<FinalDraft><Content/><TitlePage><Content>" + para("Action", "x") + "</Content></TitlePage></FinalDraft>",
     "Invalid FDX file: No Paragraph elements found in Content section", FdxErrorKind::Validation, ""},
    {"ParagraphNamesMatchWithCase", fdxWith("<paragraph Type=\"Action\"><Text>x</Text></paragraph>"),
     "Invalid FDX file: No Paragraph elements found in Content section", FdxErrorKind::Validation, ""},
    {"OnlyEmptyTexts", fdxWith(para("Action", "") + para("Dialogue", "  \n ") + "<Paragraph Type=\"Action\"/>"),
     "No valid content found in FDX file", FdxErrorKind::Parse, "NO_CONTENT"},
    {"OnlyUntypedParagraphs", fdxWith("<Paragraph><Text>x</Text></Paragraph><Paragraph type=\"Action\"><Text>y</Text></Paragraph>"),
     "No valid content found in FDX file", FdxErrorKind::Parse, "NO_CONTENT"},
};

class FdxErrorTable : public testing::TestWithParam<ErrorCase> {};

TEST_P(FdxErrorTable, FailsWithTheMessage)
{
    const ErrorCase& c = GetParam();
    // Reading must return normally on bad input; the failure is reported only through the fields
    // checked below.
    const FdxReadResult result = readFdxText(c.text);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QString::fromUtf8(c.error));
    EXPECT_EQ(result.errorKind, c.kind);
    EXPECT_EQ(result.errorCode, QString::fromUtf8(c.code));
}

INSTANTIATE_TEST_SUITE_P(Fdx, FdxErrorTable, testing::ValuesIn(ERROR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Extraction

struct ExtractCase {
    const char* name;
    QString content; // inside <Content>
    QStringList expected;
    QStringList logged = {}; // lines that must appear in the log, in this order
};

// Format numbers add up: bold is 1, italic 2 and underline 8, so a run with all three shows {11},
// while AllCaps and Strikeout add nothing. Text is collected once for each Text element: with
// <Text>a<Text>b</Text>c</Text> the outer one gives "abc" and the inner one "b" again, hence
// "abcb". In the same way a typed paragraph inside another appears in the outer text and then as a
// block of its own.
const ExtractCase EXTRACT_CASES[] = {
    {"EveryKnownType",
     para("Scene Heading", "a") + para("Shot", "b") + para("Action", "c") + para("General", "d")
         + para("Cast List", "e") + para("Character", "f") + para("Dialogue", "g") + para("Parenthetical", "h")
         + para("Transition", "i") + para("New Act", "j") + para("End Act", "k") + para("Teaser", "l")
         + para("Montage", "m"),
     {"[heading] a", "[heading] b", "[action] c", "[action] d", "[action] e", "[character] f", "[dialogue] g",
      "[parenthetical] h", "[transition] i", "[subheading] j", "[subheading] k", "[subheading] l", "[subheading] m"}},
    {"UnknownTypeIsActionWithAWarning", para("Lyrics", "La la") + para("scene heading", "x"),
     {"[action] La la", "[action] x"},
     {"[ScriptImport] Unknown paragraph type: Lyrics, treating as Action",
      "[ScriptImport] Unknown paragraph type: scene heading, treating as Action"}},
    {"EmptyTypeIsUnknown", para("", "x"), {"[action] x"}, {"[ScriptImport] Unknown paragraph type: , treating as Action"}},
    {"UnknownTypeWarnsEvenWhenEmpty", para("Lyrics", " ") + para("Action", "x"), {"[action] x"},
     {"[ScriptImport] Unknown paragraph type: Lyrics, treating as Action"}},
    // Final Draft splits a paragraph into runs wherever anything changes, often inside a word.
    {"TextsJoinedExactlyAsWritten",
     "<Paragraph Type=\"Action\"><Text>Permanently</Text><Text>.</Text></Paragraph>"
     "<Paragraph Type=\"Action\"><Text>the </Text><Text>Leupold Mark 4</Text><Text> scope.</Text></Paragraph>"
     "<Paragraph Type=\"Scene Heading\"><Text>INT. HOUSE</Text><Text> - DAY</Text></Paragraph>",
     {"[action] Permanently.", "[action] the Leupold Mark 4 scope.", "[heading] INT. HOUSE - DAY"}},
    {"JoinedTextIsTrimmed",
     "<Paragraph Type=\"Action\"><Text>  </Text><Text> a </Text><Text></Text><Text>b\n</Text><Text> </Text></Paragraph>",
     {"[action] a b"}},
    {"TextElementsAtAnyDepth",
     "<Paragraph Type=\"Action\"><Span><Text>a</Text></Span><Text>b<Style>c</Style></Text></Paragraph>",
     {"[action] abc"}},
    {"StylesBecomeFormats",
     "<Paragraph Type=\"Action\"><Text>plain </Text><Text Style=\"Bold\">b</Text><Text Style=\"Italic\">i</Text>"
     "<Text Style=\"Underline\">u</Text><Text Style=\"Bold+Italic+Underline\">all</Text>"
     "<Text Style=\"AllCaps+Italic+Strikeout\">caps</Text><Text Style=\"\">none</Text></Paragraph>",
     {"[action] plain |{1}b|{2}i|{8}u|{11}all|{2}caps|none"}},
    {"LineFeedsBecomeLineBreaks", "<Paragraph Type=\"Action\"><Text>one\ntwo&#xA;three\n</Text></Paragraph>",
     {"[action] one|\u21b5|two|\u21b5|three"}},
    {"CentredParagraphIsCentred", "<Paragraph Type=\"Action\" Alignment=\"Center\"><Text>THE END</Text></Paragraph>",
     {"[action center] THE END"}},
    {"TextOutsideTextElementsIsIgnored",
     "<Paragraph Type=\"Action\">noise<Text>kept</Text>more noise</Paragraph>", {"[action] kept"}},
    {"OwnTextWithoutTextElements", "<Paragraph Type=\"Action\">  plain <b>words</b>  </Paragraph>",
     {"[action] plain words"}},
    {"EntitiesCharacterReferencesAndCdata",
     para("Action", "&amp;&lt;&gt;&quot;&apos;&#233;&#x2014;<![CDATA[<raw> & ]]>x"),
     {"[action] &<>\"'\u00e9\u2014<raw> & x"}},
    {"CommentsAndInstructionsAreNotText", para("Action", "a<!-- hidden -->b<?pi data?>c"), {"[action] abc"}},
    {"NumbersAndNotesAreNotImported",
     "<Paragraph Type=\"Scene Heading\" Number=\"12\"><SceneProperties Length=\"1\"/>"
     "<Text Style=\"Bold+Underline\" AdornmentStyle=\"0\">INT. LAB</Text></Paragraph>"
     "<Paragraph Type=\"Action\"><ScriptNote><Paragraph><Text>a note</Text></Paragraph></ScriptNote>"
     "<Text>Beakers.</Text></Paragraph>",
     {"[heading] {9}INT. LAB", "[action] Beakers."}},
    {"DualDialogueGroupMarksItsSecondCue",
     "<Paragraph><DualDialogue>" + para("Character", "ALICE") + para("Dialogue", "Now!") + para("Character", "BOB")
         + para("Dialogue", "Now!") + "</DualDialogue></Paragraph>" + para("Character", "CARL")
         + para("Action", "They glare."),
     {"[character] ALICE", "[dialogue] Now!", "[character ^] BOB", "[dialogue] Now!", "[character] CARL",
      "[action] They glare."}},
    {"DualDialogueInsideANoteIsNotRead",
     "<Paragraph Type=\"Action\"><Text>x</Text><ScriptNote><Paragraph><DualDialogue>" + para("Character", "A")
         + para("Character", "B") + "</DualDialogue></Paragraph></ScriptNote></Paragraph>" + para("Character", "C"),
     {"[action] x", "[character] C"}},
    {"TypedParagraphsNestedInsideATypedOne",
     "<Paragraph Type=\"Action\"><Text>outer</Text>" + para("Dialogue", "inner") + "<Text>end</Text></Paragraph>",
     {"[action] outerinnerend", "[dialogue] inner"}},
    {"NestedTextElementsEachCount", "<Paragraph Type=\"Action\"><Text>a<Text>b</Text>c</Text></Paragraph>",
     {"[action] abcb"}},
    {"ParagraphsDeeperInContent", "<Page><Block>" + para("Action", "deep") + "</Block></Page>" + para("Action", "flat"),
     {"[action] deep", "[action] flat"}},
    {"EmptyParagraphsSkipped", para("Action", "") + para("Action", "x") + "<Paragraph Type=\"Action\"><Text/></Paragraph>",
     {"[action] x"}},
    {"OrderIsDocumentOrder", para("Transition", "3") + para("Action", "1") + para("Character", "2"),
     {"[transition] 3", "[action] 1", "[character] 2"}},
    {"NamespacedNamesDoNotMatch",
     "<x:Paragraph xmlns:x=\"urn:x\" Type=\"Action\"><Text>skipped</Text></x:Paragraph>" + para("Action", "kept"),
     {"[action] kept"}},
};

class FdxExtractTable : public testing::TestWithParam<ExtractCase> {};

TEST_P(FdxExtractTable, ReadsElements)
{
    const ExtractCase& c = GetParam();
    // Created before the reading, as it has to be in place when the warnings are written.
    LogCapture log;
    const FdxReadResult result = readFdxText(fdxWith(c.content));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QStringList read = describe(*result.document);
    EXPECT_EQ(read, c.expected) << show(read);
    // Position from which the next expected line is searched. It moves past each match, so two
    // equal lines need two entries and a wrong order fails.
    qsizetype at = 0;
    for (const QString& line : c.logged) {
        const qsizetype found = log.lines().indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << show(log.lines());
        at = found + 1;
    }
    // A row that lists no lines also claims that the import stays silent, so an unexpected warning
    // fails it.
    if (c.logged.isEmpty()) {
        EXPECT_EQ(log.count("[ScriptImport]"), 0) << show(log.lines());
    }
}

INSTANTIATE_TEST_SUITE_P(Fdx, FdxExtractTable, testing::ValuesIn(EXTRACT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Besides the text, the shape has to match a block built directly: one text node, no format and no
// direction. Otherwise an imported script would be stored differently from the same script built
// here.
TEST(FdxReader, ElementsHaveOnePlainRunAndTheStoredShape)
{
    const FdxReadResult result = readFdxText(fdxWith(para("Character", "MARY") + para("Dialogue", "Go.")));
    ASSERT_TRUE(result.ok());
    const Document expected = documentOf({element("character", "MARY"), element("dialogue", "Go.")});
    EXPECT_EQ(*result.document, expected);
    EXPECT_EQ(serializeDocument(*result.document), serializeDocument(expected));
    for (const Block& block : result.document->blocks) {
        // The lines below read the first child, so its presence is asserted.
        ASSERT_EQ(block.children.size(), 1u);
        EXPECT_EQ(block.children[0].format, 0);
        EXPECT_EQ(block.children[0].kind, InlineNode::Kind::Text);
        EXPECT_FALSE(block.direction.has_value());
    }
}

TEST(FdxReader, FinalDraftAndContentMayBeAnywhere)
{
    // Here FinalDraft is an empty element beside the Content sections and not around them. Its
    // presence is enough, and the first Content in document order supplies the script.
    const QString text = "<Archive><Content>" + para("Action", "first") + "</Content><FinalDraft/><Content>"
        + para("Action", "second") + "</Content></Archive>";
    const FdxReadResult result = readFdxText(text);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(describe(*result.document), QStringList{"[action] first"}) << "only the first Content is read";
}

// Final Draft's title page: untyped paragraphs laid out by alignment, before or after the script.
TEST(FdxReader, FinalDraftTitlePageFillsTheRecord)
{
    // These paragraphs have no Type attribute, which is what keeps them out of the script's
    // blocks.
    const auto laidOut = [](const char* alignment, const QString& text) {
        return QStringLiteral("<Paragraph Alignment=\"%1\"><Text>%2</Text></Paragraph>").arg(QString::fromUtf8(alignment), text);
    };
    // The "1." in the page header lies outside the title page's Content and must reach no field.
    // The empty centred paragraph must not take the title's place, and the character reference in
    // the last paragraph has to arrive as a line break in the contact details.
    const QString titlePage = "<TitlePage><HeaderAndFooter><Header><Paragraph><Text>1.</Text></Paragraph></Header>"
        "</HeaderAndFooter><Content>" + laidOut("Center", "") + laidOut("Center", "SAMPLE 03")
        + laidOut("Center", "Written by") + laidOut("Center", "Jane Doe") + laidOut("Center", "Based on the novel")
        + laidOut("Left", "Copyright (c) 2018") + laidOut("Left", "2018-01-01")
        + laidOut("Left", "ACME Productions&#xA;1234 5th Avenue") + "</Content></TitlePage>";
    // With the title page first, its Content comes before the script's in the text. The reader
    // must still take the script's Content for the blocks, whichever of the two comes first.
    for (const bool first : {true, false}) {
        const QString script = "<Content>" + para("Action", "Script.") + "</Content>";
        const FdxReadResult result = readFdxText("<FinalDraft>" + (first ? titlePage + script : script + titlePage) + "</FinalDraft>");
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(describe(*result.document), QStringList{"[action] Script."}) << "title page first: " << first;
        ASSERT_TRUE(result.titlePage.has_value());
        TitlePageFields expected;
        expected.title = QStringLiteral("SAMPLE 03");
        expected.writtenBy = QStringLiteral("Written by");
        expected.author = QStringLiteral("Jane Doe");
        expected.basedOn = QStringLiteral("Based on the novel");
        expected.copyright = QStringLiteral("Copyright (c) 2018");
        expected.draftDate = QStringLiteral("2018-01-01");
        expected.contactInfo = QStringLiteral("ACME Productions\n1234 5th Avenue");
        // Comparing the whole record also catches text that lands in a field not set above.
        EXPECT_EQ(*result.titlePage, expected);
    }
}

TEST(FdxReader, OurOwnTitlePageComesBack)
{
    const TitlePageFields page = sampleTitlePage();
    const FdxReadResult result = readFdxText(writeFdx(documentOf({element("action", "x")}), page));
    ASSERT_TRUE(result.ok());
    // An optional without a value is not equal to a page, so a lost title page fails here too.
    EXPECT_EQ(result.titlePage, page);
    // Writing without a page must read back as no record at all, which is different from a record
    // with empty fields.
    const FdxReadResult none = readFdxText(writeFdx(documentOf({element("action", "x")})));
    EXPECT_FALSE(none.titlePage.has_value());
}

// ---------------------------------------------------------------------------------------------
// The 10 000 character cut

struct CutCase {
    const char* name;
    QString content;
    // Counted in UTF-16 units, as QString::size does, so a character outside the BMP counts as
    // two.
    qsizetype expectedLength;
    // Whether the cut has to be reported. Text that fits once its outer spaces are trimmed must
    // not cause a warning.
    bool logged;
};

// Puts each piece in a Text element of its own inside one paragraph, to show that the limit
// applies to the joined text and not to the single pieces.
QString textOf(QStringList pieces)
{
    QString out = "<Paragraph Type=\"Dialogue\">";
    for (const QString& piece : pieces)
        out += "<Text>" + piece + "</Text>";
    return out + "</Paragraph>";
}

const QString A10000(10000, QLatin1Char('a'));
// One character that takes two UTF-16 units, used to place a surrogate pair across the limit or
// just before it.
const QString EMOJI = QString::fromUtf8("\xf0\x9f\x8e\xac");

// With 9999 letters the pair would fill units 10000 and 10001; a cut at 10000 would leave half of
// it, so the result stops at 9999. With 9998 letters the pair ends exactly at the limit and only
// the b is lost. Spaces count when text follows them: 9990 letters, 50000 spaces and "end" are cut
// to 10000, while 20000 spaces at the very end are trimmed and nothing is cut.
const CutCase CUT_CASES[] = {
    {"ExactlyTheLimitStays", textOf({A10000}), 10000, false},
    {"OneMoreIsCut", textOf({A10000 + "b"}), 10000, true},
    {"FarMoreIsCut", textOf({QString(300000, 'z')}), 10000, true},
    {"TrailingSpacesDoNotCount", textOf({A10000 + QString(20000, ' ')}), 10000, false},
    {"LeadingSpacesDoNotCount", textOf({QString(20000, ' ') + A10000}), 10000, false},
    {"JoinedExactlyAtTheLimit", textOf({QString(5000, 'a'), QString(5000, 'b')}), 10000, false},
    {"JoinedPastTheLimit", textOf({QString(5000, 'a'), QString(5001, 'b')}), 10000, true},
    {"SpacesAfterTheLimitThenText", textOf({A10000.left(9990) + QString(50000, ' '), "end"}), 10000, true},
    {"EmptyTextsAfterTheLimitAreNoText", textOf({A10000, "", " ", ""}), 10000, false},
    {"SurrogatePairIsNotSplit", textOf({QString(9999, 'a') + EMOJI}), 9999, true},
    {"SurrogatePairBeforeTheLimitStays", textOf({QString(9998, 'a') + EMOJI + "b"}), 10000, true},
    {"OwnTextIsCutToo", "<Paragraph Type=\"Action\">" + A10000 + "cd</Paragraph>", 10000, true},
};

class FdxCutTable : public testing::TestWithParam<CutCase> {};

TEST_P(FdxCutTable, CutsLongTexts)
{
    const CutCase& c = GetParam();
    LogCapture log;
    const FdxReadResult result = readFdxText(fdxWith(c.content));
    ASSERT_TRUE(result.ok());
    // The paragraph has to stay a single block: the excess is dropped and not carried over into a
    // second one.
    ASSERT_EQ(result.document->blocks.size(), 1u);
    const QString text = result.document->blocks[0].text();
    EXPECT_EQ(text.size(), c.expectedLength);
    EXPECT_FALSE(text.front().isSpace());
    // The warning names the paragraph type, so it is taken from the markup; the rows use only
    // these two types.
    const QString type = c.content.contains("\"Action\"") ? "Action" : "Dialogue";
    // One warning for each cut paragraph, however many Text elements took it past the limit.
    EXPECT_EQ(log.count("[ScriptImport] Paragraph text exceeds 10000 characters, truncating. Type: " + type),
              c.logged ? 1 : 0) << show(log.lines());
}

INSTANTIATE_TEST_SUITE_P(Fdx, FdxCutTable, testing::ValuesIn(CUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FdxReader, CutKeepsTheStartOfTheJoinedText)
{
    // The two leading spaces go first, then "start" takes 5 of the 10000 places and leaves 9995
    // for the x's.
    const FdxReadResult result = readFdxText(fdxWith(textOf({"  start", QString(20000, 'x')})));
    ASSERT_TRUE(result.ok());
    const QString text = result.document->blocks[0].text();
    EXPECT_EQ(text, "start" + QString(9995, 'x'));

    // The cut comes after the trim, so spaces just before the limit stay.
    const FdxReadResult spaced = readFdxText(fdxWith(textOf({QString(9990, 'a') + QString(50, ' ') + "b"})));
    ASSERT_TRUE(spaced.ok());
    EXPECT_EQ(spaced.document->blocks[0].text(), QString(9990, 'a') + QString(10, ' '));
}

// ---------------------------------------------------------------------------------------------
// Hostile documents: refused cleanly, quickly and without reading anything else

QString laughs(int levels)
{
    // Each level refers to the one below ten times. With 10 levels the last entity would expand to
    // 1,000,000,000 copies of "lol" from a document of a few hundred characters; with 1 level only
    // the plain lol0 is declared and used.
    QString dtd = "<!ENTITY lol0 \"lol\">";
    for (int i = 1; i < levels; ++i) {
        dtd += QStringLiteral("<!ENTITY lol%1 \"").arg(i);
        for (int k = 0; k < 10; ++k)
            dtd += QStringLiteral("&lol%1;").arg(i - 1);
        dtd += "\">";
    }
    // The declarations go in first and the number of the last entity second. The declarations hold
    // no placeholder by then, so the second call changes only the reference in the text.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE FinalDraft [%1]>\n<FinalDraft><Content>"
                          "<Paragraph Type=\"Action\"><Text>&lol%2;</Text></Paragraph></Content></FinalDraft>")
        .arg(dtd)
        .arg(levels - 1);
}

// Adds exactly depth levels around the inner markup; the elements of the wrapper and of the inner
// markup count on top of these.
QString nested(int depth, const QString& inner)
{
    QString open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<g>";
        close += "</g>";
    }
    return open + inner + close;
}

struct HostileCase {
    const char* name;
    QString text;
    const char* error;
};

// The declaration itself is refused, whatever its size or kind, so the single small entity gets
// the same message as the expanding one. The depth limit applies to the whole document, also where
// there is no Content. The byte array is given its length of 16 because it contains zero bytes,
// which would otherwise end it early.
const HostileCase HOSTILE_CASES[] = {
    {"BillionLaughs", laughs(10), "XML parsing error: Entity declarations are not allowed"},
    {"OneSmallEntity", laughs(1), "XML parsing error: Entity declarations are not allowed"},
    {"ExternalEntity",
     "<?xml version=\"1.0\"?><!DOCTYPE FinalDraft [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
     "<FinalDraft><Content><Paragraph Type=\"Action\"><Text>&x;</Text></Paragraph></Content></FinalDraft>",
     "XML parsing error: Entity declarations are not allowed"},
    {"ExternalParameterEntity",
     "<?xml version=\"1.0\"?><!DOCTYPE FinalDraft [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> %p;]>"
     "<FinalDraft><Content><Paragraph Type=\"Action\"><Text>x</Text></Paragraph></Content></FinalDraft>",
     "XML parsing error: Entity declarations are not allowed"},
    {"DeepNesting", fdxWith(nested(100000, para("Action", "x"))),
     "XML parsing error: Elements are nested more than 256 levels deep"},
    {"DeepNestingOutsideContent", nested(300, "<FinalDraft/>"),
     "XML parsing error: Elements are nested more than 256 levels deep"},
    {"BinaryNoise", QString::fromLatin1(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), "XML parsing error: Start tag expected."},
};

class FdxHostileTable : public testing::TestWithParam<HostileCase> {};

TEST_P(FdxHostileTable, RefusedWithAParseError)
{
    const FdxReadResult result = readFdxText(GetParam().text);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QString::fromUtf8(GetParam().error));
    // A refused construct has the same code as malformed XML, so a caller can tell the two apart
    // only by the message.
    EXPECT_EQ(result.errorCode, FDX_XML_PARSE_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Fdx, FdxHostileTable, testing::ValuesIn(HOSTILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FdxReader, DoctypeWithoutEntitiesIsAccepted)
{
    // A DOCTYPE alone is harmless to the reading: only entity declarations inside it lead to a
    // refusal.
    const QString text = "<?xml version=\"1.0\"?><!DOCTYPE FinalDraft><FinalDraft><Content>" + para("Action", "x")
        + "</Content></FinalDraft>";
    const FdxReadResult result = readFdxText(text);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(describe(*result.document), QStringList{"[action] x"});
}

TEST(FdxReader, NestingUpToTheLimitIsRead)
{
    // <FinalDraft> and <Content> are two levels, the paragraph and its Text two more.
    const QString inner = para("Action", "deep");
    // With the limit of 256 named in the error message, 252 wrappers and the 4 fixed levels make
    // exactly 256.
    const FdxReadResult atLimit = readFdxText(fdxWith(nested(FDX_MAX_ELEMENT_DEPTH - 4, inner)));
    ASSERT_TRUE(atLimit.ok()) << atLimit.error.toStdString();
    EXPECT_EQ(describe(*atLimit.document), QStringList{"[action] deep"});
    // One wrapper more makes 257 levels, which shows that the limit itself is still allowed.
    EXPECT_FALSE(readFdxText(fdxWith(nested(FDX_MAX_ELEMENT_DEPTH - 3, inner))).ok());
}

// Each level holds a typed paragraph around everything below it, so every Text element belongs to
// every paragraph above it: a reader that copied the text per paragraph would do depth x size work.
TEST(FdxReader, NestedParagraphsShareTheirTextsWithoutBlowingUp)
{
    // The 20000 elements hold 400,000 characters in all. Copied for each of the 200 paragraphs
    // around them, that would be 80 million.
    QString inner;
    for (int i = 0; i < 20000; ++i)
        inner += "<Text>" + QString(20, QLatin1Char('w')) + "</Text>";
    QString text = inner;
    // 200 paragraphs with FinalDraft, Content and Text make 203 levels, which stays below the
    // depth limit.
    for (int i = 0; i < 200; ++i)
        text = "<Paragraph Type=\"Action\">" + text + "</Paragraph>";
    const FdxReadResult result = readFdxText(fdxWith(text));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.document->blocks.size(), 200u);
    // Every paragraph encloses all the text, so each of them reaches the limit and is cut to it.
    for (const Block& block : result.document->blocks)
        EXPECT_EQ(block.text().size(), FDX_MAX_PARAGRAPH_LENGTH);
}

TEST(FdxReader, RefusedDocumentLogsNothingAboutItsParagraphs)
{
    LogCapture log;
    // The paragraph would cause both warnings, for its type and for its length, but the extra
    // element after the root makes the XML invalid. Warnings may appear only once the whole text
    // has been accepted.
    const QString text = fdxWith(para("Lyrics", QString(20000, 'x'))) + "<trailing/>";
    EXPECT_FALSE(readFdxText(text).ok());
    EXPECT_EQ(log.count("Unknown paragraph type"), 0);
    EXPECT_EQ(log.count("truncating"), 0);
}

// ---------------------------------------------------------------------------------------------
// Files

class FdxFileTest : public testing::Test {
protected:
    // The file is closed when the function returns, so its bytes are on disk before the caller
    // opens the path. Writing to a name again replaces the old content.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // ASSERT cannot be used here, because it returns without a value and this function has to
        // return the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A valid FDX file of exactly size bytes: spaces after the last element are allowed by XML.
    QString writeSized(const QString& name, qint64 size)
    {
        // The size must be at least the length of this script, as padding can only make the file
        // longer.
        QByteArray bytes = fdxWith(para("Action", "Padded.")).toUtf8();
        bytes.append(QByteArray(size - bytes.size(), ' '));
        return write(name, bytes);
    }

    // GoogleTest makes a new fixture for each test, so each starts with an empty folder and may
    // reuse names; the folder and its files are removed with the object.
    QTemporaryDir m_dir;
};

TEST_F(FdxFileTest, ImportsAFileAndLogs)
{
    LogCapture log;
    const QString path = write("scene.fdx", fdxWith(para("Character", "ÉLODIE") + para("Dialogue", "Bonjour.")).toUtf8());
    const ImportResult result = importFdxFile(path);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    // A successful import hands out the stored form of the document as text, not the document
    // itself.
    EXPECT_EQ(result.content, serializeDocument(documentOf({element("character", "ÉLODIE"), element("dialogue", "Bonjour.")})));
    EXPECT_TRUE(log.contains("[ScriptImport] Successfully imported FDX script"));
}

TEST_F(FdxFileTest, FailureIsLoggedWithItsMessage)
{
    LogCapture log;
    const ImportResult result = importFdxFile(write("blank.fdx", "  \n"));
    EXPECT_FALSE(result.success);
    // A failed import leaves the content empty, so no part of a script can be taken for a result.
    EXPECT_TRUE(result.content.isEmpty());
    EXPECT_EQ(result.error, "Empty file content");
    EXPECT_TRUE(log.contains("[ScriptImport] Error importing FDX script: Empty file content"));
}

TEST_F(FdxFileTest, SizeLimitIsInclusive)
{
    // The file is valid in every other respect, so only its size can decide the outcome.
    const ImportResult atLimit = importFdxFile(writeSized("limit.fdx", MAX_IMPORT_FILE_SIZE));
    EXPECT_TRUE(atLimit.success) << atLimit.error.toStdString();
    const ImportResult over = importFdxFile(writeSized("over.fdx", MAX_IMPORT_FILE_SIZE + 1));
    EXPECT_FALSE(over.success);
    // One byte over the limit still rounds to 10.00, so the message shows the same number as the
    // limit although the file was refused.
    EXPECT_EQ(over.error, "File too large (10.00MB). Maximum size is 10MB.");
}

// A sparse file of 64 GiB takes no room and could not be read in the life of a test run: the size
// check must come first, and before the extension check.
TEST_F(FdxFileTest, SizeIsCheckedBeforeReadingAndBeforeTheExtension)
{
    // The second name also has the wrong extension. Getting the size message for it shows which of
    // the two checks comes first.
    for (const QString name : {"huge.fdx", "huge.txt"}) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 64 << 30 does not fit in a 32-bit int. The
        // result is 64 GiB, or 65536 MiB, as the message prints.
        ASSERT_TRUE(file.resize(qint64(64) << 30));
        file.close();
        EXPECT_EQ(importFdxFile(file.fileName()).error, "File too large (65536.00MB). Maximum size is 10MB.");
    }
}

TEST_F(FdxFileTest, ExtensionIsCheckedInAnyCase)
{
    // The same valid bytes are used under every name, so only the name can make the import fail.
    const QByteArray bytes = fdxWith(para("Action", "x")).toUtf8();
    EXPECT_TRUE(importFdxFile(write("SCRIPT.FDX", bytes)).success);
    EXPECT_TRUE(importFdxFile(write("Mixed.Fdx", bytes)).success);
    // Only the last extension counts, it has to match in full, and a file called just "fdx" has
    // none.
    for (const QString name : {"script.xml", "script.fdx.txt", "fdx", "script.fdxx"}) {
        EXPECT_EQ(importFdxFile(write(name, bytes)).error, "Invalid file extension. Please select a .fdx file.")
            << name.toStdString();
    }
}

TEST_F(FdxFileTest, OtherFileProblems)
{
    // The extension is valid here and in the folder case below, so neither refusal comes from the
    // name check. A missing file and a path that is not a file have separate messages.
    EXPECT_EQ(importFdxFile(m_dir.filePath("missing.fdx")).error, "Failed to read file");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.fdx"));
    EXPECT_EQ(importFdxFile(m_dir.filePath("folder.fdx")).error, "File validation failed");
}

TEST_F(FdxFileTest, ByteOrderMarkAndBadUtf8)
{
    const QByteArray bom = "\xef\xbb\xbf";
    EXPECT_TRUE(importFdxFile(write("bom.fdx", bom + fdxWith(para("Action", "x")).toUtf8())).success);
    // The mark does not count as content, so a file with nothing else but white space is treated
    // as empty.
    EXPECT_EQ(importFdxFile(write("bomonly.fdx", bom + " \n")).error, "Empty file content");
    // Undeclared and not UTF-8: read leniently rather than refused.
    QByteArray undeclared = fdxWith(para("Action", "caf\u00e9")).toLatin1();
    // The replaced text must match the declaration written by fdxWith exactly, or it would stay in
    // place. Without it the bytes are taken as UTF-8, where the single Latin-1 byte of the
    // accented letter is not valid.
    undeclared.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "");
    const ImportResult latin1 = importFdxFile(write("latin1.fdx", undeclared));
    ASSERT_TRUE(latin1.success) << latin1.error.toStdString();
    // The bad byte becomes the replacement character and the rest of the script is still imported.
    EXPECT_TRUE(latin1.content.contains(QChar(0xFFFD)));
}

// The declared encoding and byte-order marks are the XML reader's to honour.
TEST_F(FdxFileTest, DeclaredEncodingsAreHonoured)
{
    // The accented letters are what tells the encodings apart: plain ASCII text would read the
    // same as Latin-1 and as UTF-8.
    const QString body = QStringLiteral("<FinalDraft><Content>") + para("Action", "caf\u00e9 \u00e0 la carte") + "</Content></FinalDraft>";
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body.toLatin1();
    QByteArray utf16le("\xff\xfe");
    const QString declared16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body;
    // Copies the units in the byte order of the machine, which agrees with the mark above on a
    // little-endian host. The length is in bytes, two for each unit.
    utf16le.append(reinterpret_cast<const char*>(declared16.utf16()), declared16.size() * 2);
    QByteArray utf16be("\xfe\xff");
    for (QChar c : declared16) {
        // The high byte goes first, to match the other mark, and this is done by hand so that it
        // does not depend on the machine.
        utf16be.append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() & 0xff));
    }
    for (const auto& [name, bytes] : {std::pair{"latin1.fdx", latin1}, {"le.fdx", utf16le}, {"be.fdx", utf16be}}) {
        const ImportResult result = importFdxFile(write(name, bytes));
        ASSERT_TRUE(result.success) << name << ": " << result.error.toStdString();
        // The import returns stored text, so it is parsed again to compare blocks.
        const DocumentParseResult document = parseDocument(result.content);
        ASSERT_TRUE(document.ok());
        EXPECT_EQ(describe(*document.document), QStringList{"[action] caf\u00e9 \u00e0 la carte"}) << name;
    }
}

struct SizeMessageCase {
    qint64 size;
    const char* megabytes;
};

// A megabyte here is 1048576 bytes. 10616832 bytes are exactly 10.125 and go up to 10.13. The
// value 10.115 lies at about 10606346.2 bytes, so one byte decides between 10.11 and 10.12 in the
// two rows around it.
TEST(ImportFile, SizeMessageRoundsHalfUpToTwoDecimals)
{
    const SizeMessageCase cases[] = {
        {10485761, "10.00"},
        {15728640, "15.00"},
        {10616832, "10.13"}, // exactly 10.125
        {10606346, "10.11"}, // 10.11499... MiB
        {10606347, "10.12"}, // 10.11500... MiB
        {1073741824, "1024.00"},
        {10480000 + 1048576, "10.99"},
    };
    for (const SizeMessageCase& c : cases) {
        // The message is built from the number alone, so sizes can be checked without making
        // files.
        EXPECT_EQ(importFileTooLargeMessage(c.size),
                  QStringLiteral("File too large (%1MB). Maximum size is 10MB.").arg(QString::fromUtf8(c.megabytes)))
            << c.size;
    }
}

// ---------------------------------------------------------------------------------------------
// A screenplay written in Final Draft's own layout

TEST(FdxReader, ReadsTheShortScriptFixture)
{
    // Has to exist before the import, since the warning checked at the end is written during it.
    LogCapture log;
    const ImportResult result = importFdxFile(fixturePath("short_script.fdx"));
    ASSERT_TRUE(result.success) << result.error.toStdString();
    // Going through the stored text checks reading, writing and parsing together on one script.
    const DocumentParseResult document = parseDocument(result.content);
    ASSERT_TRUE(document.ok());
    // The first heading has a bold run and a plain one, shown as {1} and a bar between them. Of
    // the two cues named ODE and the one with (O.S.), only the right half of the dual dialogue has
    // the mark.
    const QStringList expected = {
        "[heading] {1}EXT. HARBOUR| - DAWN",
        "[action] Fog rolls over the moored boats. A gull lands on a post.",
        "[character] NELL",
        "[parenthetical] (to herself)",
        "[dialogue] Right on time.",
        "[action] A ferry horn sounds, long and low.",
        "[character] ODE (O.S.)",
        "[dialogue] You're late, Nell!",
        "[character] NELL",
        "[dialogue] I'm early.",
        "[character ^] ODE",
        "[dialogue] Late!",
        "[transition] CUT TO:",
        "[heading] INT. FERRY CABIN - CONTINUOUS",
        "[action] Rust & salt. A radio crackles \"Channel 16\".",
        "[subheading] MONTAGE - THE CROSSING",
        "[heading] THE WHEELHOUSE",
        "[action] A song on the radio.",
    };
    EXPECT_EQ(describe(*document.document), expected) << show(describe(*document.document));
    // The script contains one type the reader does not know, and its text has to be kept as action
    // with a warning instead of being dropped.
    EXPECT_TRUE(log.contains("[ScriptImport] Unknown paragraph type: Lyrics, treating as Action"));
}

} // namespace
