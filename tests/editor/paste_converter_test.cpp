/*
 * Checks how PasteConverter turns pasted HTML and plain text into blocks, and how it cleans HTML.
 * The describe helpers flatten converted blocks into one string each, so a table row can state its
 * expected result as a list of lines and a mismatch prints as readable text. Each row of the HTML
 * table runs twice: once against the expected lines, and once to confirm that cleaning first does
 * not change the result. The cleaning and plain-text tables each drive their own converter
 * function. Separate tests cover fields that describe does not print, the overload taking a model
 * block, and very large input. The tests share only constant tables, so they can run in any order.
 */
#include "editor/paste_converter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

using namespace lumora;

// Readable failure messages; QString lives in the global namespace, so this is found by lookup.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One line per block: "[type]" for a script element, "(paragraph)" for a legacy paragraph, then the
// children separated by "|" so run boundaries show: "{3}text" for formatted text, "<br>", "<tab>".
// A direction other than null is appended as "@ltr"/"@rtl".
QString describe(const Block& block)
{
    // Only the Paragraph kind has a tag of its own. Every other kind prints its scriptType in
    // brackets, so an empty type would show as "[]".
    QString line = block.kind == Block::Kind::Paragraph ? QStringLiteral("(paragraph)")
                                                         : QStringLiteral("[%1]").arg(block.scriptType);
    // An unset direction prints nothing, so a row without "@" also asserts that none was set. The
    // Google Docs case relies on this: its paragraphs carry dir="ltr", yet the expected line is
    // plain "[action] JOHN".
    if (block.direction)
        line += QLatin1Char('@') + *block.direction;
    QStringList children;
    for (const InlineNode& node : block.children) {
        QString child;
        // The format prefix comes before the content of every node kind, so a bold tab reads
        // "{1}<tab>". Format 0 has no prefix, which keeps plain runs short in the tables.
        if (node.format != 0)
            child = QStringLiteral("{%1}").arg(node.format);
        // A tab node counts as correct only if its text is a real tab character and its detail is
        // DetailUnmergeable. Anything else prints "<bad tab>", which matches no expected line, so
        // a wrongly built tab fails every case that contains it.
        if (node.kind == InlineNode::Kind::LineBreak)
            child += QStringLiteral("<br>");
        else if (node.kind == InlineNode::Kind::Tab)
            child += node.text == QStringLiteral("\t") && node.detail == DetailUnmergeable
                ? QStringLiteral("<tab>")
                : QStringLiteral("<bad tab>");
        else
            child += node.text;
        children << child;
    }
    // The test is on the number of children, not on their text. A block without children prints as
    // "[action]", while one holding a single empty run prints as "[action] " with a trailing
    // space, so a stray empty run makes the comparison fail.
    if (!children.isEmpty())
        line += QLatin1Char(' ') + children.join(QLatin1Char('|'));
    return line;
}

// Keeps one entry per block in document order, so comparing two lists also catches a missing,
// extra, empty or reordered block.
QStringList describe(const std::vector<Block>& blocks)
{
    QStringList lines;
    for (const Block& block : blocks)
        lines << describe(block);
    return lines;
}

// The separator is also put before the first entry, so each block starts on its own indented line
// in the failure message. The result is a std::string because that can be streamed into a gtest
// message.
std::string show(const QStringList& lines)
{
    return ("\n  " + lines.join(QStringLiteral("\n  "))).toStdString();
}

// One row of the HTML table. An empty expected list means that the input must give no block at
// all, which differs from the list {"[action]"}, one block without children.
struct HtmlCase {
    const char* name;
    QString html;
    QStringList expected;
};

// Literals with an embedded NUL, which QString's char16_t constructor would stop at.
template <std::size_t N>
QString utf16(const char16_t (&text)[N])
{
    // N counts the NUL that the compiler adds after a literal, so N - 1 drops that one and keeps
    // the embedded ones. For u"a\0b", N is 4 and the string gets 3 units.
    return QString::fromUtf16(text, N - 1);
}

// Must stay above HTML_CASES: that table's rows are built from it during static initialisation,
// which follows the order of definition within a source file.
const QString NBSP = QString(QChar(0x00A0));

// The format numbers are sums of bits: bold is 1, italic 2 and underline 8, so the "d" inside
// <b><i><u> is expected as {11}. A <p> gives an [action] block whatever script type it carries,
// another element with data-script-type keeps its own type, and text outside both gives a
// (paragraph). Breaks at the end of a block are dropped: "one<br>two<BR/>three<br>" expects two
// "<br>" entries, not three. In HTML both U+2028 and U+2029 become line breaks inside the block,
// unlike in the plain-text table.
const HtmlCase HTML_CASES[] = {
    {"WordParagraphsWithStylesClassesAndOfficeTags",
     QStringLiteral(
         "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta charset=utf-8>"
         "<style><!-- p.MsoNormal {margin:0in;} --></style><!--[if gte mso 9]><xml><w:WordDocument>"
         "</w:WordDocument></xml><![endif]--></head><body lang=EN-US style='tab-interval:.5in'>\r\n"
         "<!--StartFragment--><p class=MsoNormal style='margin:0in'><b><span style='font-family:"
         "\"Courier New\"'>INT. KITCHEN - NIGHT</span></b><o:p></o:p></p>\r\n"
         "<p class=MsoNormal><o:p>&nbsp;</o:p></p>\r\n"
         "<p class=MsoNormal><span style='mso-spacerun:yes'>&nbsp; </span>Anna <i>waits</i>.<o:p></o:p></p>"
         "<!--EndFragment--></body></html>"),
     {"[action] {1}INT. KITCHEN - NIGHT", "[action] " + NBSP, "[action] " + NBSP + " Anna |{2}waits|."}},
    {"GoogleDocsWrapperIsNotBoldAndSpansMerge",
     QStringLiteral(
         "<meta charset=\"utf-8\"><b style=\"font-weight:normal;\" "
         "id=\"docs-internal-guid-4f1c2b7e-7fff-1a2b-3c4d-5e6f7a8b9c0d\"><p dir=\"ltr\" "
         "style=\"line-height:1.38;margin-top:0pt;\"><span style=\"font-size:11pt;font-family:Arial;"
         "color:#000000;font-weight:700;\">JOHN</span></p><br /><p dir=\"ltr\" style=\"line-height:1.38;\">"
         "<span style=\"font-size:11pt;\">Hello </span><span style=\"font-style:italic;\">there</span>"
         "<span style=\"font-size:11pt;\">.</span></p></b><br class=\"Apple-interchange-newline\">"),
     {"[action] JOHN", "[action] Hello there."}},
    {"NestedBoldItalicUnderlineCombine",
     QStringLiteral("<p>a<b>b<i>c<u>d</u></i></b><strong><em>e</em></strong><STRONG>f</STRONG></p>"),
     {"[action] a|{1}b|{3}c|{11}d|{3}e|{1}f"}},
    {"MisnestedFormattingReadsAsABrowserShowsIt",
     QStringLiteral("<p><b>x<i>y</b>z</i>w</p><p><u>open</p><p>still</p>"),
     {"[action] {1}x|{3}y|{2}z|w", "[action] {8}open", "[action] {8}still"}},
    {"LineBreaks",
     QStringLiteral("<p>one<br>two<BR/>three<br></p><p> a <br> b </p><p><br></p><p>x</br>y</p>"),
     {"[action] one|<br>|two|<br>|three", "[action] a|<br>|b", "[action]", "[action] x|<br>|y"}},
    {"TextOutsideParagraphsBecomesLegacyParagraphs",
     QStringLiteral("Loose <b>text</b><div>in div</div>tail<p>para</p>after<br>more"
                    "<h1>Title</h1><ul><li>one</li><li>two</li></ul><blockquote>quote</blockquote>"
                    "<section>s</section><hr>end"),
     {"(paragraph) Loose |{1}text", "(paragraph) in div", "(paragraph) tail", "[action] para",
      "(paragraph) after|<br>|more", "(paragraph) Title", "(paragraph) one", "(paragraph) two",
      "(paragraph) quote", "(paragraph) s", "(paragraph) end"}},
    {"LineBreaksAloneOutsideParagraphsMakeNoBlock",
     QStringLiteral("<p>a</p><br><br>\n<p>b</p>"),
     {"[action] a", "[action] b"}},
    {"ScriptTypeOnParagraphIsOverwrittenElsewhereKept",
     QStringLiteral("<p data-script-type=\"dialogue\">x</p><div data-script-type=\"character\">BOB</div>"
                    "<div data-script-type=custom-type>y</div><div data-script-type=\"dia&#108;ogue\">z</div>"
                    "<span data-script-type=\"\">empty value</span>"),
     {"[action] x", "[character] BOB", "[custom-type] y", "[dialogue] z", "[action] empty value"}},
    {"ScriptTypeElementsAlwaysGiveABlockAndSplitAtInnerBlocks",
     QStringLiteral("<div data-script-type=\"dialogue\"></div>"
                    "<div data-script-type=\"dialogue\">a<div>b</div>c</div>"
                    "<div data-script-type=\"character\"><p>inner</p></div><p></p>"),
     {"[dialogue]", "[dialogue] a", "[dialogue] b", "[dialogue] c", "[action] inner", "[action]"}},
    {"CharacterReferences",
     QStringLiteral("<p>&amp; &lt;&gt; &quot;&apos; a&nbsp;b &#65;&#x42;&#X43;&#68 &#128512; &copy; "
                    "&eacute;&mdash; &bogus; &amp &#; &#x; &#150; &#0; &#xD800; &#99999999999;</p>"),
     {QStringLiteral("[action] & <> \"' a") + NBSP + QStringLiteral("b ABCD ") + QString::fromUcs4(U"\U0001F600")
      + QString::fromUtf8(" © é— &bogus; &amp &#; &#x; – \uFFFD \uFFFD \uFFFD")}},
    {"WindowsClipboardHeader",
     QStringLiteral("Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000199\r\n"
                    "StartFragment:0000000141\r\nEndFragment:0000000163\r\n"
                    "<html><body>\r\n<!--StartFragment--><p>Hi</p><!--EndFragment-->\r\n</body>\r\n</html>"),
     {"[action] Hi"}},
    {"UnclosedAndStrayTags",
     QStringLiteral("<P>first<P>second</p>outside</p>again<div>d</span></div>"),
     {"[action] first", "[action] second", "(paragraph) outside", "(paragraph) again", "(paragraph) d"}},
    {"BlockStartClosesOpenParagraph",
     QStringLiteral("<p>a<div>b</div>c</p>"),
     {"[action] a", "(paragraph) b", "(paragraph) c"}},
    {"UnquotedAndValuelessAttributesAndUppercase",
     QStringLiteral("<P CLASS=x ID=y hidden><B>X</B></P><div data-script-type=character>BOB</div>"
                    "<p title='a > b'>gt in value</p>"),
     {"[action] {1}X", "[character] BOB", "[action] gt in value"}},
    {"TagCutOffByTheEndIsDropped",
     QStringLiteral("<p>text<b"),
     {"[action] text"}},
    {"LiteralLessThan",
     QStringLiteral("<p>a < b &lt;3 <3 <> 1< x</ bogus comment>y</p>"),
     {"[action] a < b <3 <3 <> 1< xy"}},
    {"CommentsHeadStyleAndScriptProduceNothing",
     QStringLiteral("<!DOCTYPE html><?xml version=\"1.0\"?><html><head><title>T</title><style>p{}</style>"
                    "<script>var x = \"<p>no</p>\";</SCRIPT ></head><body><!-- <p>hidden</p> -->"
                    "<p>shown<!----></p><noscript><p>no</p></noscript><![if !supportLists]>x<![endif]></body>"),
     {"[action] shown", "(paragraph) x"}},
    {"UnclosedCommentAndScriptSwallowTheRest",
     QStringLiteral("<p>a</p><!-- <p>b</p>"),
     {"[action] a"}},
    {"WhiteSpaceCollapsesAndTrims",
     QStringLiteral("\n<p>\n   many    spaces\n here  </p>\n\n<p> <b> bold </b> end</p>  \n"),
     {"[action] many spaces here", "[action] {1}bold |end"}},
    {"PreformattedKeepsSpacesAndLines",
     QStringLiteral("<pre>\n  x  y\r\n z\n</pre><p data-script-type=a><pre>p</pre></p>"),
     {"(paragraph)   x  y|<br>| z", "[action]", "(paragraph) p"}},
    {"TabsBecomeTabNodes",
     QStringLiteral("<p>INT.\tHOUSE</p><p><b>\t</b>x</p><pre>a\tb</pre>"),
     {"[action] INT.|<tab>|HOUSE", "[action] {1}<tab>|x", "(paragraph) a|<tab>|b"}},
    {"TableCellsShareTheRowBlock",
     QStringLiteral("<table><tr><td>INT.</td>\n<td>HOUSE</td></tr><tr><th>x</th></tr></table>"),
     {"(paragraph) INT.|<tab>|HOUSE", "(paragraph) x"}},
    {"ReservedCharactersDroppedSeparatorsBreakLines",
     utf16(u"<p>a\0b\uFFFCc\u2028d\u2029e</p>"),
     {"[action] abc|<br>|d|<br>|e"}},
    {"EmptyInput", QString(), {}},
};

// Holds no state; it exists to tie the suite name to the row type that GetParam returns.
class HtmlToBlocks : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToBlocks, ConvertsLikeABrowserReadsIt)
{
    const HtmlCase& c = GetParam();
    const QStringList actual = describe(PasteConverter::htmlToBlocks(c.html));
    EXPECT_EQ(actual, c.expected) << "actual:" << show(actual) << "\nexpected:" << show(c.expected);
}

// Converting is cleaning then converting, so cleaned HTML must convert exactly like the original.
TEST_P(HtmlToBlocks, CleanedHtmlConvertsTheSame)
{
    const HtmlCase& c = GetParam();
    const QString cleaned = PasteConverter::cleanHtml(c.html);
    // Compares the blocks themselves rather than their descriptions, so a difference in a field
    // that describe leaves out, such as indent, also fails.
    EXPECT_EQ(PasteConverter::htmlToBlocks(cleaned), PasteConverter::htmlToBlocks(c.html))
        << cleaned.toStdString();
    // Cleaning must be idempotent. A second pass would show up here if it escaped a quote twice or
    // added another data-script-type to a paragraph that already has one.
    EXPECT_EQ(PasteConverter::cleanHtml(cleaned), cleaned);
}

// The lambda makes the row's name the last part of the test name, as in
// Cases/HtmlToBlocks.ConvertsLikeABrowserReadsIt/EmptyInput. gtest therefore requires the names in
// a table to be unique and to contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlToBlocks, testing::ValuesIn(HTML_CASES),
                         [](const testing::TestParamInfo<HtmlCase>& info) { return info.param.name; });

// A plain TEST may reuse the fixture's name because the parameterised tests are registered under
// "Cases/HtmlToBlocks". A filter for "HtmlToBlocks.*" runs only the plain ones.
TEST(HtmlToBlocks, RunsAreNormalisedAndDirectionIsNull)
{
    // The three spans have the same format and the empty <b> adds no run, so "a", "b" and "c" must
    // merge into one child. The trailing x lies outside the <p> and gives a legacy paragraph, so
    // the loop below checks both kinds of block.
    const std::vector<Block> blocks = PasteConverter::htmlToBlocks(
        QStringLiteral("<p><span>a</span><span>b</span><b></b><span>c</span></p>x"));
    // These are ASSERTs because the next lines index into the vectors; a wrong size has to end the
    // test before that.
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].children.size(), 1u);
    EXPECT_EQ(blocks[0].children[0], InlineNode::makeText(QStringLiteral("abc")));
    for (const Block& block : blocks) {
        EXPECT_FALSE(block.direction.has_value());
        // QString treats null and empty strings as equal, so this accepts either.
        EXPECT_EQ(block.format, QString());
        EXPECT_EQ(block.indent, 0);
    }
}

// One row of the cleaning table. Here expected is the exact output text, so attribute order,
// quoting and spacing all matter.
struct CleanCase {
    const char* name;
    QString html;
    QString expected;
};

// Tags are written anew: names in lower case, values in double quotes, attributes without a value
// left bare. Of the data- attributes, data-script-type and data-lumora-text survive. On a <p>
// every incoming script type is dropped and a single "action" is appended last, so the row with
// both dialogue and x ends up with one attribute. Text, comments and script content must come
// through unchanged, even where they contain something that looks like a tag.
const CleanCase CLEAN_CASES[] = {
    {"PresentationalAndDataAttributesRemoved",
     QStringLiteral("<div Style=\"x\" class=a color=red face=Arial size=3 bgcolor=#fff id=keep "
                    "data-foo=1 DATA-BAR data-script-type=character data-lumora-text=true>t</div>"),
     QStringLiteral("<div id=\"keep\" data-script-type=\"character\" data-lumora-text=\"true\">t</div>")},
    {"ParagraphMarkedAsActionReplacingAnyValue",
     QStringLiteral("<P CLASS=MsoNormal data-script-type=dialogue data-script-type=x>t</P><p>u"),
     QStringLiteral("<p data-script-type=\"action\">t</p><p data-script-type=\"action\">u")},
    {"OtherAttributesKeptAndRequoted",
     QStringLiteral("<a href=x/ title='say \"hi\"' hidden><td bgcolor=#fff width=3>"),
     QStringLiteral("<a href=\"x/\" title=\"say &quot;hi&quot;\" hidden><td width=\"3\">")},
    {"TextCommentsAndReferencesPassThrough",
     QStringLiteral("a &amp; b<!-- <p class=x> --><!DOCTYPE html> c &nbsp;< d"),
     QStringLiteral("a &amp; b<!-- <p class=x> --><!DOCTYPE html> c &nbsp;< d")},
    {"ScriptContentPassesThrough",
     QStringLiteral("<SCRIPT type=x>if (a<b) s=\"<p class=z>\"</script>"),
     QStringLiteral("<script type=\"x\">if (a<b) s=\"<p class=z>\"</script>")},
    {"SelfClosingAndEndTagAttributes",
     QStringLiteral("<br/><img src=a.png style=x /></p class=x>"),
     QStringLiteral("<br/><img src=\"a.png\"/></p>")},
    {"MalformedAttributeNameDropped",
     QStringLiteral("<p c/=p x=\"1\"/ =y>t"),
     QStringLiteral("<p c x=\"1\" data-script-type=\"action\">t")},
    {"TagCutOffByTheEndIsDropped",
     QStringLiteral("<p>x<span style=\"a"),
     QStringLiteral("<p data-script-type=\"action\">x")},
    {"ClipboardHeaderKept",
     QStringLiteral("Version:0.9\r\nStartHTML:1\r\n<p style=x>y</p>"),
     QStringLiteral("Version:0.9\r\nStartHTML:1\r\n<p data-script-type=\"action\">y</p>")},
};

class CleanHtml : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanHtml, RemovesWhatThePasteMustNotCarry)
{
    EXPECT_EQ(PasteConverter::cleanHtml(GetParam().html), GetParam().expected);
}

// TagCutOffByTheEndIsDropped also names a row of HTML_CASES. The two do not clash, since names
// need to be unique only within one suite.
INSTANTIATE_TEST_SUITE_P(Cases, CleanHtml, testing::ValuesIn(CLEAN_CASES),
                         [](const testing::TestParamInfo<CleanCase>& info) { return info.param.name; });

struct PlainCase {
    const char* name;
    QString text;
    QStringList expected;
};

// The block count is the number of line ends plus one, with "\r\n" counting as one line end. So
// "a\r\nb\rc\n\nd" has four ends and gives five blocks, the fourth empty, and empty text still
// gives one block. U+2029 starts a new block, while U+2028 becomes a line break within the current
// one.
const PlainCase PLAIN_CASES[] = {
    {"ThreeLinesGiveThreeElementsOfTheType", QStringLiteral("Hello.\nHow are you?\nFine."),
     {"[dialogue] Hello.", "[dialogue] How are you?", "[dialogue] Fine."}},
    {"CrLfCrAndLfAreLineEnds", QStringLiteral("a\r\nb\rc\n\nd"),
     {"[dialogue] a", "[dialogue] b", "[dialogue] c", "[dialogue]", "[dialogue] d"}},
    {"TabsBecomeTabNodes", QStringLiteral("INT.\tHOUSE\t\t"),
     {"[dialogue] INT.|<tab>|HOUSE|<tab>|<tab>"}},
    {"FinalLineEndGivesFinalEmptyElement", QStringLiteral("line\r\n"), {"[dialogue] line", "[dialogue]"}},
    {"EmptyTextGivesOneEmptyElement", QString(), {"[dialogue]"}},
    {"SpacesAndMarkupStayAsTyped", QStringLiteral("  <b>a</b>  &amp; "), {"[dialogue]   <b>a</b>  &amp; "}},
    {"UnicodeSeparatorsAndReservedCharacters", utf16(u"a\u2028b\u2029c\0\uFFFCd"),
     {"[dialogue] a|<br>|b", "[dialogue] cd"}},
};

class PlainTextToBlocks : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainTextToBlocks, SplitsIntoLines)
{
    const PlainCase& c = GetParam();
    // This overload takes only a script type, so every expected line starts with "[dialogue]" and
    // has no direction.
    const QStringList actual =
        describe(PasteConverter::plainTextToBlocks(c.text, QStringLiteral("dialogue")));
    EXPECT_EQ(actual, c.expected) << "actual:" << show(actual);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainTextToBlocks, testing::ValuesIn(PLAIN_CASES),
                         [](const testing::TestParamInfo<PlainCase>& info) { return info.param.name; });

// Covers the overload that takes a model block. Kind, script type and direction carry over to
// every new block, but the model's own text ("x", "old") must not appear. An outline or a page
// break is no model for typed text, so those rows expect action elements instead.
TEST(PlainTextToBlocks, BlocksTakeTheShapeOfTheBlockAtTheCursor)
{
    const QString text = QStringLiteral("one\ntwo");
    Block rtlCharacter = Block::makeElement(QStringLiteral("character"), QStringLiteral("x"));
    rtlCharacter.direction = QStringLiteral("rtl");
    Block legacy = Block::makeParagraph(QStringLiteral("old"));
    legacy.direction = QStringLiteral("ltr");
    struct Row {
        const char* name;
        Block like;
        QStringList expected;
    } rows[] = {
        {"element", rtlCharacter, {"[character]@rtl one", "[character]@rtl two"}},
        {"unknown type", Block::makeElement(QStringLiteral("shot")), {"[shot] one", "[shot] two"}},
        {"legacy paragraph", legacy, {"(paragraph)@ltr one", "(paragraph)@ltr two"}},
        {"outline", Block::makeOutline(2, QStringLiteral("## Act")), {"[action] one", "[action] two"}},
        {"page break", Block::makePageBreak(), {"[action] one", "[action] two"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(describe(PasteConverter::plainTextToBlocks(text, row.like)), row.expected) << row.name;
}

// Hostile shapes that would be quadratic (or overflow a recursive reader) if handled naively. No
// timing is asserted: a quadratic path at these sizes would not finish in any reasonable test run.
TEST(HtmlToBlocks, HostileInputStaysLinear)
{
    // At this size, work that grows with the square of the input means about 40 billion steps,
    // while linear work stays small.
    const int n = 200000;
    const QString x = QStringLiteral("x");

    // None of the </i> tags has an open <i> to match, so a reader that searches its open elements
    // for each one would walk all 200,000 <b> entries every time. Nested bold must still count
    // once, as format 1.
    const auto deepBold = PasteConverter::htmlToBlocks(QStringLiteral("<b>").repeated(n) + x
                                                       + QStringLiteral("</i>").repeated(n));
    EXPECT_EQ(describe(deepBold), QStringList{"(paragraph) {1}x"});

    // Every </div> has to get past a <span> that is still open inside it. The divs without text
    // give no blocks, so only the x remains.
    const auto deepDivs = PasteConverter::htmlToBlocks(QStringLiteral("<div><span>").repeated(n) + x
                                                       + QStringLiteral("</div>").repeated(n));
    EXPECT_EQ(describe(deepDivs), QStringList{"(paragraph) x"});

    // Each <p> closes the one before it, and an empty paragraph still gives a block, hence exactly
    // n blocks.
    const auto paragraphs = PasteConverter::htmlToBlocks(QStringLiteral("<p data-a=1 class=c>").repeated(n));
    EXPECT_EQ(paragraphs.size(), std::size_t(n));

    // No "&" here begins a valid reference, so all of the text must survive literally: n
    // characters from the first part and 2n from the second make 3n.
    const auto references = PasteConverter::htmlToBlocks(QStringLiteral("&").repeated(n)
                                                         + QStringLiteral("&a").repeated(n));
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].text().size(), 3 * n);

    // A single tag with 400,000 attributes, all of which cleaning removes. Erasing them one at a
    // time from the middle of a string would move the rest each time.
    const QString manyAttributes = QStringLiteral("<p ") + QStringLiteral("data-x=1 style=y ").repeated(n)
        + QStringLiteral(">t");
    EXPECT_EQ(describe(PasteConverter::htmlToBlocks(manyAttributes)), QStringList{"[action] t"});

    // Each "</scrip" nearly ends the script but is followed by "<" or the end of the input, so the
    // script never closes and swallows everything.
    EXPECT_TRUE(PasteConverter::htmlToBlocks(QStringLiteral("<script>") + QStringLiteral("</scrip").repeated(n))
                    .empty());
    // The dashes are never followed by ">", so the comment stays open to the end and no block
    // results.
    EXPECT_TRUE(PasteConverter::htmlToBlocks(QStringLiteral("<!--") + QStringLiteral("-").repeated(n)).empty());
}

} // namespace
