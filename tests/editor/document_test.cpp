/*
 * Pins down the stored JSON form of a screenplay and the rules of its in-memory model. String
 * builders assemble fixtures in the exact member order of the stored form; parseDocument turns
 * them into a Document, and the serialize functions must give the same bytes back. Three tables
 * drive the parameterised suites: round trips, parse errors with their messages, and the joining
 * of runs by normalizeRuns. Single tests cover loose input, defaults, clamping, odd characters and
 * block text. Parsing never joins runs; that happens only when a normalize function is called.
 */
#include "editor/document.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace lumora {

// Readable failure output for the run tables.
void PrintTo(const InlineNode& node, std::ostream* out)
{
    // Indexed by the numeric value of the kind, so the names must stay in the order of the
    // enumerators, and a new kind needs an entry here or the lookup runs past the array.
    static const char* const kinds[] = {"text", "comment", "linebreak", "tab"};
    *out << kinds[int(node.kind)] << "(\"" << node.text.toStdString() << "\" format=" << node.format
         << " detail=" << node.detail;
    if (node.kind == InlineNode::Kind::Comment)
        *out << " id=" << node.commentId.toStdString() << " color=" << node.color.toStdString();
    *out << ")";
}

} // namespace lumora

using namespace lumora;

namespace {

// Builders for fixture text in the stored form, member by member as the editor writes it.
std::string textRun(const std::string& text, int format = 0, int detail = 0, const std::string& type = "text")
{
    // The text is pasted in without escaping, so callers pass it already in JSON spelling. The
    // error table uses this on purpose: "\\x" yields an invalid escape and "a\tb" a raw control
    // character.
    return R"({"detail":)" + std::to_string(detail) + R"(,"format":)" + std::to_string(format)
        + R"(,"mode":"normal","style":"","text":")" + text + R"(","type":")" + type + R"(","version":1})";
}

// A comment run has the members of a text run followed by commentId and color after the version.
// That order counts, because fixtures are compared byte by byte.
std::string commentRun(const std::string& text, const std::string& id, const std::string& color = "yellow")
{
    return R"({"detail":0,"format":0,"mode":"normal","style":"","text":")" + text
        + R"(","type":"inline-comment","version":1,"commentId":")" + id + R"(","color":")" + color + R"("})";
}

const std::string kLineBreak = R"({"type":"linebreak","version":1})";
// The doubled backslash puts the two-character JSON escape for a tab into the fixture. A tab node
// is stored with detail 2, which is also what InlineNode::makeTab must produce.
const std::string kTab = textRun("\\t", 0, 2, "tab");
const std::string kPageBreak = R"({"type":"page-break","version":1})";

// Returns an object that is still open: the caller adds the members that follow the version and
// then the closing brace. The direction is pasted in as raw JSON, so it is either null or a string
// with its quotes, such as "\"ltr\"".
std::string elementHead(const std::string& children, const std::string& direction, const std::string& type)
{
    return R"({"children":[)" + children + R"(],"direction":)" + direction
        + R"(,"format":"","indent":0,"type":")" + type + R"(","version":1)";
}

// textMembers goes between the version and scriptType, where the stored form has textFormat and
// textStyle. It must bring its own leading comma, because nothing is added around it.
std::string element(const std::string& scriptType, const std::string& children,
                    const std::string& direction = "null", const std::string& textMembers = "")
{
    return elementHead(children, direction, "script-paragraph") + textMembers + R"(,"scriptType":")" + scriptType
        + R"("})";
}

std::string outline(int level, const std::string& children)
{
    return elementHead(children, "null", "outline") + R"(,"outlineLevel":)" + std::to_string(level) + "}";
}

std::string paragraph(const std::string& children)
{
    return elementHead(children, "null", "paragraph") + "}";
}

std::string doc(const std::string& blocks, const std::string& direction = "null", const std::string& textMembers = "")
{
    // The first closing brace ends the root and the second the outer object. The root's text
    // members come last, since it has no scriptType to follow them.
    return R"({"root":)" + elementHead(blocks, direction, "root") + textMembers + "}}";
}

// Puts a comma before a part whenever something has already been written. An empty last part
// therefore leaves a trailing comma: joined({"x", ""}) gives "x,", which the TrailingComma case
// relies on.
std::string joined(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : ",") + part;
    return out;
}

// Reports a failure without stopping the test, because the ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with an empty Document, so it should
// check the block count or use at() before reaching into blocks.
Document parseOrFail(const std::string& json)
{
    const DocumentParseResult result = parseDocument(json);
    EXPECT_TRUE(result.ok()) << result.error.toStdString() << "\n" << json;
    return result.document.value_or(Document{});
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
    // Becomes the test name unchanged, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    // Must be the compact stored form with all members present and in order, since the output is
    // compared with it byte for byte. Looser spellings are tested separately.
    std::string json;
};

// Three tests use this table, and ParsesEveryNodeKindIntoTheModel looks up "EveryNodeKind" by name
// and checks its blocks by index, so a change to that entry has to be made there as well.
std::vector<RoundTripCase> roundTripCases()
{
    // The first two fixtures are written out in full, so the builders are themselves held to a
    // literal example. Later ones cover values the model must carry without understanding them:
    // the type "montage", format bits such as 1024, a mode of "token", and both ends of the int
    // range. Equal neighbours and empty runs must also come back separate, because joining is not
    // the parser's job.
    return {
        {"EmptyRoot", R"({"root":{"children":[],"direction":null,"format":"","indent":0,"type":"root","version":1}})"},
        {"OneAction",
         R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"He waits.",)"
         R"("type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph",)"
         R"("version":1,"scriptType":"action"}],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})"},
        {"EveryNodeKind",
         doc(joined({outline(2, textRun("## Act two")),
                     element("heading", textRun("int. kitchen - night"), "\"ltr\""),
                     element("action",
                             joined({textRun("She reads"), kLineBreak, kTab, commentRun("the letter", "c-1"),
                                     textRun(" twice.", 3)})),
                     kPageBreak, paragraph(textRun("legacy text")), element("transition", "")}))},
        {"AllOutlineLevelsAndEmptyBlocks",
         doc(joined({outline(1, textRun("# One")), outline(3, ""), paragraph(""), element("dialogue", "")}))},
        {"UnknownScriptTypeKept", doc(element("montage", textRun("A series of shots")))},
        {"UnknownFormatBitsKept", doc(element("action", joined({textRun("odd", 4 | 16 | 1024, 1), textRun("x", 128)})))},
        {"TextFormatAndStyleOnBlockAndRoot",
         doc(element("character", textRun("ANNA", 1), "\"ltr\"", R"(,"textFormat":1,"textStyle":"color: red")"),
             "\"ltr\"", R"(,"textFormat":2,"textStyle":"font-size: 12px")")},
        {"TextFormatWithoutStyle", doc(element("action", textRun("a", 8), "null", R"(,"textFormat":8)"))},
        {"RightToLeft", doc(element("dialogue", textRun("שלום, עולם"), "\"rtl\""), "\"rtl\"")},
        {"NonAsciiAndEmoji", doc(element("action", textRun("Café — naïve façade, 日本語, 🎬🍿👩‍👩‍👧")))},
        {"EscapedCharacters",
         doc(element("action", textRun(R"(say \"hi\" \\ back slash / \n\r\b\f \u0001\u001f)")))},
        {"CommentColoursAndFormats",
         doc(element("dialogue", joined({commentRun("Look", "c-1", "blue"), commentRun("out", "c-1", "blue"),
                                         commentRun("!", "c-2")})))},
        {"AdjacentEqualRunsAreNotMergedOnRead",
         doc(element("action", joined({textRun("one "), textRun("two"), textRun(""), commentRun("", "c-9")})))},
        {"OtherModeAndStyle",
         doc(element("action",
                     R"({"detail":0,"format":0,"mode":"token","style":"color: red","text":"x","type":"text","version":1})"))},
        {"NegativeAndLargeIntegers",
         doc(element("action", textRun("x", 2147483647, -1), "null", R"(,"textFormat":-2147483648)"))},
    };
}

void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocumentRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(DocumentRoundTrip, SerialisesByteForByteAsRead)
{
    const std::string& json = GetParam().json;
    const DocumentParseResult result = parseDocument(json);
    // Stops here on failure, since the lines below dereference the optional document.
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(serializeDocumentUtf8(*result.document), json);
    // The fixture is also exactly what the JSON library itself writes for that tree: our writer and
    // nlohmann agree on escapes and on leaving UTF-8 as is.
    EXPECT_EQ(nlohmann::ordered_json::parse(json).dump(), json);
    // The QString entry points carry the same text.
    const QString asQString = QString::fromUtf8(json.data(), qsizetype(json.size()));
    // Parsing the same text as a QString must give an equal model, and writing that model as a
    // QString must give the same characters, so the two pairs of entry points cannot drift apart.
    const DocumentParseResult fromQString = parseDocument(asQString);
    ASSERT_TRUE(fromQString.ok()) << fromQString.error.toStdString();
    EXPECT_EQ(*fromQString.document, *result.document);
    EXPECT_EQ(serializeDocument(*fromQString.document), asQString);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentRoundTrip, testing::ValuesIn(roundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(DocumentModel, ReadsAnyValidSpellingOfTheSameJson)
{
    // Whitespace everywhere, every non-ASCII character (emoji as surrogate pairs) and "/" escaped, a
    // byte order mark: the same document as its compact form.
    for (const RoundTripCase& fixture : roundTripCases()) {
        // The ordered variant keeps members in the order read. The plain json type would sort them
        // by name, and the fixture would no longer be respelled in its own order.
        const auto tree = nlohmann::ordered_json::parse(fixture.json);
        std::string spelled = tree.dump(2, ' ', true);
        // Continues two characters further on, past the backslash and the slash just written. In
        // "a/b" the slash moves from index 1 to 2 and the search resumes at 3; resuming any
        // earlier would find the same slash again and never end.
        for (std::size_t at = spelled.find('/'); at != std::string::npos; at = spelled.find('/', at + 2))
            spelled.replace(at, 1, "\\/");
        // The byte order mark and the surrounding whitespace are each tried on the compact
        // fixture, so a failure is not mixed up with the escapes of the first variant.
        for (const std::string& variant : {spelled, "\xEF\xBB\xBF" + fixture.json, "\r\n\t " + fixture.json + " \n"}) {
            const DocumentParseResult result = parseDocument(variant);
            ASSERT_TRUE(result.ok()) << fixture.name << ": " << result.error.toStdString();
            EXPECT_EQ(serializeDocumentUtf8(*result.document), fixture.json) << fixture.name;
        }
    }
}

TEST(DocumentModel, ParsesEveryNodeKindIntoTheModel)
{
    // Kept in a local because the iterator found below points into it; searching a temporary would
    // leave that iterator dangling.
    const auto cases = roundTripCases();
    // The name is a C string, so it is wrapped in std::string to compare characters instead of
    // pointers.
    const auto fixture = std::find_if(cases.begin(), cases.end(),
                                      [](const RoundTripCase& c) { return std::string(c.name) == "EveryNodeKind"; });
    ASSERT_NE(fixture, cases.end());
    const Document document = parseOrFail(fixture->json);
    ASSERT_EQ(document.blocks.size(), 6u);

    const Block& outlineBlock = document.blocks[0];
    EXPECT_EQ(outlineBlock.kind, Block::Kind::Outline);
    EXPECT_EQ(outlineBlock.outlineLevel, 2);

    const Block& heading = document.blocks[1];
    EXPECT_EQ(heading.kind, Block::Kind::ScriptParagraph);
    EXPECT_EQ(heading.scriptType, QStringLiteral("heading"));
    EXPECT_EQ(heading.direction, std::optional<QString>(QStringLiteral("ltr")));
    EXPECT_EQ(heading.text(), QStringLiteral("int. kitchen - night")); // stored as typed, never upper-cased

    const Block& action = document.blocks[2];
    // A null direction in the JSON becomes an empty optional, which is distinct from a direction
    // that holds a string.
    EXPECT_FALSE(action.direction.has_value());
    ASSERT_EQ(action.children.size(), 5u);
    EXPECT_EQ(action.children[1].kind, InlineNode::Kind::LineBreak);
    EXPECT_EQ(action.children[2], InlineNode::makeTab());
    // The expected node names no colour and the fixture stores "yellow", so this also checks the
    // default colour of makeComment.
    EXPECT_EQ(action.children[3], InlineNode::makeComment(QStringLiteral("the letter"), QStringLiteral("c-1")));
    // The fixture stores format 3, which is the bold and italic bits together.
    EXPECT_EQ(action.children[4], InlineNode::makeText(QStringLiteral(" twice."), FormatBold | FormatItalic));

    EXPECT_EQ(document.blocks[3], Block::makePageBreak());
    EXPECT_EQ(document.blocks[4], Block::makeParagraph(QStringLiteral("legacy text")));
    EXPECT_EQ(document.blocks[5], Block::makeElement(QStringLiteral("transition")));
}

TEST(DocumentModel, DocumentBuiltFromFactoriesSerialisesInTheStoredForm)
{
    Document document;
    document.blocks.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("EXT. PIER - DAY")));
    document.blocks.push_back(Block::makePageBreak());
    // Level 9 is out of range on purpose: the expected text below has level 3, so a document built
    // in code cannot write an outline level that reading would change.
    document.blocks.push_back(Block::makeOutline(9, QStringLiteral("### Beat")));
    Block dialogue = Block::makeElement(QStringLiteral("dialogue"));
    dialogue.direction = QStringLiteral("ltr");
    // The last argument is the format, 2. It shows up in the expected JSON below, which is written
    // by hand because commentRun always stores format 0.
    dialogue.children = {InlineNode::makeComment(QStringLiteral("Über"), QStringLiteral("n1"), QStringLiteral("pink"), 2),
                         InlineNode::makeLineBreak(), InlineNode::makeTab()};
    document.blocks.push_back(dialogue);

    const std::string expected = doc(joined(
        {element("heading", textRun("EXT. PIER - DAY")), kPageBreak, outline(3, textRun("### Beat")),
         element("dialogue",
                 joined({R"({"detail":0,"format":2,"mode":"normal","style":"","text":"Über","type":"inline-comment",)"
                         R"("version":1,"commentId":"n1","color":"pink"})",
                         kLineBreak, kTab}),
                 "\"ltr\"")}));
    EXPECT_EQ(serializeDocumentUtf8(document), expected);
}

TEST(DocumentModel, PageBreakIsOnlyTypeAndVersionWhateverItCarries)
{
    // The child has an unknown type, which is an error inside other blocks. Here it must pass,
    // since the children of a page break are dropped along with its direction and extra members.
    const Document document = parseOrFail(
        doc(R"({"version":1,"children":[{"type":"bogus"}],"direction":"rtl","type":"page-break","extra":[1]})"));
    ASSERT_EQ(document.blocks.size(), 1u);
    EXPECT_EQ(document.blocks[0], Block::makePageBreak());
    EXPECT_EQ(serializeDocumentUtf8(document), doc(R"({"type":"page-break","version":1})"));
}

TEST(DocumentModel, AcceptsMembersInAnyOrderWithDefaultsAndUnknownMembers)
{
    // Nothing here has a direction or an indent, the paragraph has no children and the tab has no
    // text. The expected output shows what fills the gaps: null direction, zero numbers, mode
    // "normal", colour "yellow", and detail 2 with a tab character for the tab. Members with
    // unknown names, at the top level or in a node, are skipped and not written back.
    const std::string loose = R"({"future":{"a":[1,2]},"root":{"type":"root","children":[)"
                              R"({"scriptType":"action","type":"script-paragraph","children":[)"
                              R"({"text":"Hi","type":"text"},{"version":1,"type":"linebreak"},{"type":"tab"},)"
                              R"({"commentId":"c","type":"inline-comment","text":"yo","unknown":null}],"note":"x"},)"
                              R"({"outlineLevel":2,"type":"outline","children":[]},{"type":"paragraph"}]}})";
    const Document document = parseOrFail(loose);
    EXPECT_EQ(serializeDocumentUtf8(document),
              doc(joined({element("action", joined({textRun("Hi"), kLineBreak, kTab, commentRun("yo", "c")})),
                          outline(2, ""), paragraph("")})));
}

TEST(DocumentModel, OutlineLevelIsClampedToTheThreeLevelsOnRead)
{
    // Values outside 1 to 3 are moved to the nearest end instead of being refused: -5 and 0 read
    // as 1, while 4 and 2000000000 read as 3. A level that is not an integer is still an error, as
    // the error table shows.
    const struct {
        int stored;
        int read;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {4, 3}, {2000000000, 3}};
    for (const auto& c : cases) {
        const Document document = parseOrFail(doc(outline(c.stored, "")));
        ASSERT_EQ(document.blocks.size(), 1u);
        EXPECT_EQ(document.blocks[0].outlineLevel, c.read) << "stored " << c.stored;
    }
}

TEST(DocumentModel, LoneSurrogateIsWrittenAsReplacementCharacter)
{
    Document document;
    // 0xD83C is the first half of a surrogate pair with no second half after it, so it has no
    // UTF-8 encoding. The writer must still produce valid output.
    document.blocks.push_back(Block::makeElement(QStringLiteral("action"), QString(QChar(0xD83C)) + QStringLiteral("x")));
    const std::string json = serializeDocumentUtf8(document);
    // EF BF BD is the UTF-8 form of U+FFFD. The hex escape ends before the x, as that is not a hex
    // digit. This is a lossy case: the text read back differs from the one that was set.
    EXPECT_EQ(json, doc(element("action", textRun("\xEF\xBF\xBDx"))));
    const Document reread = parseOrFail(json);
    EXPECT_EQ(reread.blocks.at(0).text(), QStringLiteral("\uFFFDx"));
}

// A run may begin with U+FEFF (a zero-width no-break space, or a byte order mark from an imported
// file); reading it back must not drop it as a decoder would at the start of a text.
TEST(DocumentModel, TextBeginningWithAByteOrderMarkSurvivesTheStoredForm)
{
    // The mark is tried as the whole text, at the start before other characters, and at the end,
    // so that only its position inside the run varies.
    for (const QString& text : {QStringLiteral("\uFEFF"), QStringLiteral("\uFEFFCredit: y"), QStringLiteral("a\uFEFF")}) {
        Document document;
        document.blocks.push_back(Block::makeElement(QStringLiteral("action"), text));
        const Document reread = parseOrFail(serializeDocumentUtf8(document));
        EXPECT_EQ(reread.blocks.at(0).text(), text);
        EXPECT_EQ(reread, document);
    }
}

// ---------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    // Kept as std::string, not a C string, so that a fixture can contain a NUL byte.
    std::string json;
    std::string message; // a part of the error that names what went wrong and where
};

// Gives matched brackets, so nested(2) is "[[]]". The text is valid JSON, and only its depth puts
// a load on the parser.
std::string nested(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// Each message is matched as a substring, so an entry spells out only the part that matters, often
// the path of the offending node. Paths count children from zero: a bad block after two good ones
// is root.children[2].
std::vector<ErrorCase> errorCases()
{
    // A valid element placed before the bad node, so that the expected index is not always zero.
    // It also serves as the forbidden child in BlockInsideBlock.
    const std::string action = element("action", textRun("x"));
    // Columns count from 1. In TrailingComma the opening takes 21 characters, the element 115 and
    // the comma 1, so the unexpected bracket is at column 138; a change to what elementHead or
    // element writes moves that number. Integers must be written as such: 1.0 is refused, and
    // 2147483648 is one past the int range. The cases with 200000 brackets would exhaust the stack
    // of a parser that recursed once per level.
    return {
        {"Empty", "", "the document text is empty"},
        {"Whitespace", " \n ", "the document text is empty"},
        {"Truncated", R"({"root":{"children":[)", "malformed JSON at line 1, column 22: unexpected end of text"},
        {"TrailingGarbage", doc("") + "x", "text after the end of the value"},
        {"TrailingComma", doc(joined({element("action", ""), ""})), "malformed JSON at line 1, column 138: unexpected character"},
        {"ErrorPositionCountsLines", "{\n  \"root\": nul\n}", "malformed JSON at line 2, column 11: invalid literal"},
        {"SingleQuotes", "{'root':{}}", "expected a member name"},
        {"MissingColon", R"({"root" {}})", "expected ':'"},
        {"BadEscape", doc(element("action", textRun("\\x"))), "invalid escape"},
        {"RawControlCharacter", doc(element("action", textRun("a\tb"))), "control character in a string"},
        {"RawNulByte", doc(element("action", textRun(std::string("a\0b", 3)))), "control character in a string"},
        {"InvalidUtf8", doc(element("action", textRun("caf\xC3"))), "invalid UTF-8"},
        {"OverlongUtf8", doc(element("action", textRun("\xC0\xAF"))), "invalid UTF-8"},
        {"EncodedSurrogateUtf8", doc(element("action", textRun("\xED\xA0\x80"))), "invalid UTF-8"},
        {"LoneSurrogateEscape", doc(element("action", textRun("\\ud800"))), "unpaired surrogate in a \\u escape"},
        {"LowSurrogateEscapeFirst", doc(element("action", textRun("\\udc00\\ud800"))), "unpaired surrogate"},
        {"IndentWithExponent", doc(R"({"type":"script-paragraph","scriptType":"action","indent":1e400})"),
         "member \"indent\" at root.children[0] must be an integer"},
        {"TopLevelArray", "[1,2]", "not a JSON object"},
        {"MissingRoot", R"({"Root":{}})", "no \"root\" member"},
        {"RootNotObject", R"({"root":[]})", "root must be an object"},
        {"RootOfWrongType", R"({"root":{"type":"paragraph","children":[]}})",
         "expected node type \"root\" at root, found \"paragraph\""},
        {"RootWithoutType", R"({"root":{"children":[]}})", "node without a \"type\" at root"},
        {"UnknownBlockType", doc(joined({action, R"({"type":"foo"})"})), "unknown node type \"foo\" at root.children[1]"},
        {"UnknownInlineType", doc(joined({action, action, element("action", joined({textRun("a"), R"({"type":"foo"})"}))})),
         "unknown node type \"foo\" at root.children[2].children[1]"},
        {"BlockInsideBlock", doc(element("action", action)),
         "block node \"script-paragraph\" at root.children[0].children[0] is not allowed inside a block"},
        {"PageBreakInsideBlock", doc(element("action", kPageBreak)), "block node \"page-break\" at root.children[0].children[0]"},
        {"InlineAtRoot", doc(joined({action, textRun("stray")})),
         "inline node \"text\" at root.children[1] is not allowed at the root"},
        {"LineBreakAtRoot", doc(kLineBreak), "inline node \"linebreak\" at root.children[0]"},
        {"TypeNotString", doc(R"({"type":7})"), "member \"type\" at root.children[0] must be a string"},
        {"BlockNotObject", doc("\"text\""), "root.children[0] must be an object"},
        {"RootChildrenNotArray", R"({"root":{"type":"root","children":{}}})", "member \"children\" at root must be an array"},
        {"BlockChildrenNotArray", doc(R"({"type":"paragraph","children":"x"})"),
         "member \"children\" at root.children[0] must be an array"},
        {"IndentNotInteger", doc(R"({"type":"paragraph","indent":1.5})"),
         "member \"indent\" at root.children[0] must be an integer"},
        {"IndentWholeFloat", doc(R"({"type":"paragraph","indent":1.0})"), "member \"indent\" at root.children[0] must be an integer"},
        {"IndentBeyondInt", doc(R"({"type":"paragraph","indent":2147483648})"), "must be an integer within range"},
        {"IndentBelowInt", doc(R"({"type":"paragraph","indent":-2147483649})"), "must be an integer within range"},
        {"FormatHugeBecomesFloat", doc(element("action", R"({"type":"text","text":"x","format":99999999999999999999999})")),
         "member \"format\" at root.children[0].children[0] must be an integer"},
        {"BlockFormatNotString", doc(R"({"type":"paragraph","format":0})"), "member \"format\" at root.children[0] must be a string"},
        {"InlineFormatNotInteger", doc(element("action", R"({"type":"text","text":"x","format":"bold"})")),
         "member \"format\" at root.children[0].children[0] must be an integer"},
        {"DirectionNotString", doc(R"({"type":"paragraph","direction":1})"), "member \"direction\" at root.children[0] must be a string"},
        {"TextNotString", doc(element("action", R"({"type":"text","text":null})")), "member \"text\" at root.children[0].children[0]"},
        {"TextMissing", doc(element("action", R"({"type":"text"})")), "\"text\" node without a \"text\" at root.children[0].children[0]"},
        {"CommentIdMissing", doc(element("action", R"({"type":"inline-comment","text":"x"})")),
         "inline-comment without a \"commentId\" at root.children[0].children[0]"},
        {"CommentColorNotString", doc(element("action", R"({"type":"inline-comment","text":"x","commentId":"c","color":1})")),
         "member \"color\" at root.children[0].children[0] must be a string"},
        {"ScriptTypeMissing", doc(R"({"type":"script-paragraph","children":[]})"), "script-paragraph without a \"scriptType\" at root.children[0]"},
        {"ScriptTypeNotString", doc(R"({"type":"script-paragraph","scriptType":["action"]})"), "member \"scriptType\" at root.children[0]"},
        {"OutlineLevelMissing", doc(R"({"type":"outline","children":[]})"), "outline without an \"outlineLevel\" at root.children[0]"},
        {"OutlineLevelNotInteger", doc(R"({"type":"outline","outlineLevel":"2"})"), "member \"outlineLevel\" at root.children[0]"},
        {"VersionNotOne", doc(R"({"type":"paragraph","version":2})"), "unsupported node version 2 at root.children[0]"},
        {"VersionNotInteger", doc(element("action", R"({"type":"linebreak","version":"1"})")),
         "member \"version\" at root.children[0].children[0] must be an integer"},
        {"DeeplyNestedArrayAsBlock", doc(nested(200000)), "root.children[0] must be an object"},
        {"DeeplyNestedUnclosed", std::string(200000, '['), "not a JSON object"},
        {"DeeplyNestedUnclosedInMember", R"({"x":)" + std::string(200000, '['), "unexpected end of text"},
        {"TypeEchoIsCut", doc("{\"type\":\"" + std::string(5000, 'z') + "\"}"), "zzz...\" at root.children[0]"},
    };
}

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocumentParseError : public testing::TestWithParam<ErrorCase> {};

TEST_P(DocumentParseError, FailsWholeParseWithMessage)
{
    const DocumentParseResult result = parseDocument(GetParam().json);
    EXPECT_FALSE(result.ok());
    // A parse that fails late must not hand back the blocks it had already read.
    EXPECT_FALSE(result.document.has_value());
    EXPECT_NE(result.error.toStdString().find(GetParam().message), std::string::npos)
        << "error was: " << result.error.toStdString();
    // Input echoed in a message has to be cut. TypeEchoIsCut has a type name of 5000 characters,
    // which would otherwise be repeated in full.
    EXPECT_LT(result.error.size(), 400);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentParseError, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(DocumentModel, DeepNestingInsideIgnoredMemberIsHarmless)
{
    // The deep value sits in a member the model does not use, so it must be skipped without an
    // error and without running out of stack, unlike the same value in place of a block.
    const Document document = parseOrFail(R"({"root":{"type":"root","children":[],"later":)" + nested(200000) + "}}");
    EXPECT_TRUE(document.blocks.empty());
}

// ---------------------------------------------------------------------------------------------
// Run merging

InlineNode text(const char* value, int format = 0)
{
    // The literals in the tables are UTF-8, so they are decoded explicitly; the case with "Ça va"
    // and an emoji depends on it.
    return InlineNode::makeText(QString::fromUtf8(value), format);
}

// The colour default is the same as that of commentRun, so cases that leave it out differ only in
// text or id.
InlineNode comment(const char* value, const char* id, const char* color = "yellow", int format = 0)
{
    return InlineNode::makeComment(QString::fromUtf8(value), QString::fromUtf8(id), QString::fromUtf8(color), format);
}

InlineNode withDetail(InlineNode node, int detail)
{
    node.detail = detail;
    return node;
}

// Sets style and mode together. Passing "" as the style leaves it empty, which lets a case vary
// the mode alone.
InlineNode withStyle(InlineNode node, const char* style, const char* mode = "normal")
{
    node.style = QString::fromUtf8(style);
    node.mode = QString::fromUtf8(mode);
    return node;
}

// The expected runs are compared in full and in order, so an entry also states which runs must be
// left as they are.
struct MergeCase {
    const char* name;
    std::vector<InlineNode> input;
    std::vector<InlineNode> expected;
};

std::vector<MergeCase> mergeCases()
{
    const InlineNode lb = InlineNode::makeLineBreak();
    const InlineNode tab = InlineNode::makeTab();
    // Two runs join only if kind, format, style, mode and detail agree, and for comments also the
    // id and colour. Detail can forbid joining even between equal runs, as the cases with 2 and 3
    // show. Empty runs are removed in a way that lets their neighbours meet: "", "a", an empty
    // comment, "", "b" and another empty comment end as the single run "ab". Tabs and line breaks
    // stay separate even next to their own kind.
    return {
        {"EqualPlainRunsJoined", {text("a"), text("b"), text("c")}, {text("abc")}},
        {"EqualBoldRunsJoined", {text("a", 1), text("b", 1)}, {text("ab", 1)}},
        {"DifferentFormatNotJoined", {text("a", 1), text("b"), text("c", 3)}, {text("a", 1), text("b"), text("c", 3)}},
        {"DifferentStyleOrModeNotJoined",
         {text("a"), withStyle(text("b"), "color: red"), withStyle(text("c"), "", "token")},
         {text("a"), withStyle(text("b"), "color: red"), withStyle(text("c"), "", "token")}},
        {"DifferentDetailNotJoined", {text("a"), withDetail(text("b"), 1)}, {text("a"), withDetail(text("b"), 1)}},
        {"CommentNeverJoinsPlain", {text("a"), comment("b", "c1"), text("c")}, {text("a"), comment("b", "c1"), text("c")}},
        {"TwoCommentsNeverJoin", {comment("a", "c1"), comment("b", "c2")}, {comment("a", "c1"), comment("b", "c2")}},
        {"SameCommentOtherColourNotJoined", {comment("a", "c1"), comment("b", "c1", "blue")},
         {comment("a", "c1"), comment("b", "c1", "blue")}},
        {"SameCommentJoined", {comment("a", "c1"), comment("b", "c1"), comment("c", "c1")}, {comment("abc", "c1")}},
        {"SameCommentOtherFormatNotJoined", {comment("a", "c1"), comment("b", "c1", "yellow", 2)},
         {comment("a", "c1"), comment("b", "c1", "yellow", 2)}},
        {"UnmergeableDetailKept", {withDetail(text("a"), 2), withDetail(text("b"), 2)},
         {withDetail(text("a"), 2), withDetail(text("b"), 2)}},
        {"UnmergeableCommentKept", {withDetail(comment("a", "c1"), 3), withDetail(comment("b", "c1"), 3)},
         {withDetail(comment("a", "c1"), 3), withDetail(comment("b", "c1"), 3)}},
        {"EmptyRunsDroppedAndNeighboursJoined", {text(""), text("a"), comment("", "c1"), text(""), text("b"), comment("", "c2")},
         {text("ab")}},
        {"AllEmptyLeavesNothing", {text(""), comment("", "c1")}, {}},
        {"TabsAndLineBreaksNeverJoined", {tab, tab, lb, lb, text("a"), lb, text("b")}, {tab, tab, lb, lb, text("a"), lb, text("b")}},
        {"NonAsciiJoined", {text("Ça "), text("va 🎬")}, {text("Ça va 🎬")}},
        {"Nothing", {}, {}},
    };
}

void PrintTo(const MergeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocumentMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(DocumentMerge, AppliesTheJoiningRules)
{
    // A copy, because normalizeRuns edits the vector in place and the parameter is const.
    std::vector<InlineNode> runs = GetParam().input;
    normalizeRuns(runs);
    EXPECT_EQ(runs, GetParam().expected);
    // Normalising is idempotent.
    std::vector<InlineNode> again = runs;
    normalizeRuns(again);
    EXPECT_EQ(again, runs);
}

INSTANTIATE_TEST_SUITE_P(Rules, DocumentMerge, testing::ValuesIn(mergeCases()),
                         [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

TEST(DocumentModel, NormalizeDocumentTouchesEveryBlockAndKeepsPageBreaks)
{
    // The first and last blocks both need joining, with a page break between them, so stopping at
    // the first block or at the break would show in the output.
    Document document = parseOrFail(doc(joined({element("action", joined({textRun("a"), textRun("b")})), kPageBreak,
                                                element("dialogue", joined({textRun(""), commentRun("x", "c"), commentRun("y", "c")}))})));
    normalizeDocument(document);
    EXPECT_EQ(serializeDocumentUtf8(document),
              doc(joined({element("action", textRun("ab")), kPageBreak, element("dialogue", commentRun("xy", "c"))})));
}

// ---------------------------------------------------------------------------------------------
// Element text

TEST(DocumentModel, BlockTextJoinsRunsAndCountsLineBreaksOnlyWhenAsked)
{
    Block block = Block::makeElement(QStringLiteral("action"));
    // Has a break in the middle and one at the very end, so that a trailing line feed is covered
    // too.
    block.children = {text("Hello"), InlineNode::makeLineBreak(), comment("wörld", "c1"), InlineNode::makeTab(),
                      text("!", 1), InlineNode::makeLineBreak()};
    // Without the flag a line break leaves nothing behind, not even a space, so "Hello" and
    // "wörld" run together. The tab is kept either way, because it carries its character as text.
    EXPECT_EQ(block.text(), QStringLiteral("Hellowörld\t!"));
    EXPECT_EQ(block.text(false), QStringLiteral("Hellowörld\t!"));
    EXPECT_EQ(block.text(true), QStringLiteral("Hello\nwörld\t!\n"));
    // A page break has no children, so its text is empty even with line breaks counted.
    EXPECT_EQ(Block::makePageBreak().text(true), QString());
}

// The lookup is exact and case-sensitive: "Heading" is unknown although "heading" is an element
// type in use. Being unknown does not make a type invalid, since "montage" is read and written
// back unchanged in the round trips above.
TEST(DocumentModel, ElementTypeKeysAreKnownOthersAreNot)
{
    for (const QString& key : ELEMENT_TYPE_KEYS)
        EXPECT_TRUE(isKnownElementType(key)) << key.toStdString();
    EXPECT_FALSE(isKnownElementType(QStringLiteral("montage")));
    EXPECT_FALSE(isKnownElementType(QStringLiteral("Heading")));
    EXPECT_FALSE(isKnownElementType(QString()));
}

} // namespace
