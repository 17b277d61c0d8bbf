// The PDF page layout as tables: where each line goes, how elements wrap and how pages fill.
#include "formats/pdf_export.h"
#include "pdf_test_helpers.h"

#include "editor/page_model.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

using namespace lumora;

using pdf_test::element;
using pdf_test::script;

namespace {

std::vector<Block> repeated(int count, const Block& block)
{
    // The count is cast to an unsigned size, so a negative one would become huge and make the
    // vector throw. Callers pass literal counts that are zero or more.
    return std::vector<Block>(std::size_t(count), block);
}

// The left operand is taken by value, so appending changes only this function's own copy. A block
// list can therefore be built in one expression, such as fifty dialogues + {heading, action},
// while the shared sample blocks stay as they are.
std::vector<Block> operator+(std::vector<Block> a, const std::vector<Block>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Words of five letters, six to a dialogue line: `lines` full dialogue lines.
QString dialogueLines(int lines)
{
    QStringList words;
    // Six words of five characters and the five spaces between them make 35, exactly the dialogue
    // width, so a seventh word can't fit and each run of six words becomes one full line. The
    // modulo keeps the number at four digits, and so the word at five characters, even past 9999
    // words.
    for (int i = 0; i < lines * 6; ++i)
        words << QStringLiteral("w%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
    return words.join(QLatin1Char(' '));
}

const char* faceName(PdfFace face)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when PdfFace grows.
    switch (face) {
    case PdfFace::Regular: return "normal";
    case PdfFace::Bold: return "bold";
    case PdfFace::Italic: return "italic";
    case PdfFace::BoldItalic: return "bolditalic";
    }
    // Reached only for a value outside the four cases. The question mark then shows up in the
    // described line and makes the comparison fail, with no null pointer passed on.
    return "?";
}

// "x,baseline face[ u] text", one per line of a page.
QString describe(const PdfText& line)
{
    // Plain arg() on a double prints up to six significant digits without trailing zeros, so 108.0
    // reads "108" and 277.2 reads "277.2". The last three strings go in through one call, so a
    // percent sign followed by a digit in the printed text is not taken for a placeholder.
    return QStringLiteral("%1,%2 %3%4 %5")
        .arg(line.x)
        .arg(line.baseline)
        .arg(QLatin1String(faceName(line.face)), line.underline ? QStringLiteral(" u") : QString(), line.text);
}

// Covers only the page's text lines. The page number is a separate member and does not appear
// here, so tests that care about it check it on its own.
QStringList describe(const PdfPage& page)
{
    QStringList lines;
    for (const PdfText& line : page.lines)
        lines << describe(line);
    return lines;
}

// The element index of each page's first line, "+" when that line continues an element.
QStringList pageStarts(const PdfLayout& layout)
{
    QStringList starts;
    for (const PdfPage& page : layout.pages) {
        // front() needs at least one line, so this helper must not be given a layout with a blank
        // page, such as one left by two page breaks in a row. Those pages are checked one by one
        // instead.
        const PdfText& first = page.lines.front();
        starts << QString::number(first.element) + (first.firstOfElement ? QString() : QStringLiteral("+"));
    }
    return starts;
}

// Pages are walked in order, so an element split over several pages comes back as one list that
// can be compared directly with the result of wrap(). An index no line carries gives an empty
// list.
QStringList linesOf(const PdfLayout& layout, int elementIndex)
{
    QStringList lines;
    for (const PdfPage& page : layout.pages) {
        for (const PdfText& line : page.lines) {
            if (line.element == elementIndex)
                lines << line.text;
        }
    }
    return lines;
}

TEST(PdfPageModelTest, TablesHoldTheScreenplayPageModel)
{
    EXPECT_EQ(LINES_PER_PAGE, 56);
    struct Row {
        const char* type;
        int chars;
        double spacing;
        int keep;
    };
    // The last column is how many following elements an element tries to keep on its page: 2 for a
    // heading or cue, 1 for action or dialogue, 0 for a transition, which may end a page alone.
    const Row rows[] = {
        {"heading", 60, 1.5, 2},  {"subheading", 60, 1, 2},   {"action", 60, 0.5, 1},
        {"character", 60, 0.5, 2}, {"dialogue", 35, 0, 1},     {"parenthetical", 28, 0, 1},
        {"transition", 60, 0.5, 0}, {"shot", 55, 1, 0},
    };
    for (const Row& row : rows) {
        const QString type = QLatin1String(row.type);
        EXPECT_EQ(CHARS_PER_LINE.value(type), row.chars) << row.type;
        EXPECT_EQ(ELEMENT_LINE_HEIGHTS.value(type), row.spacing) << row.type;
        EXPECT_EQ(KEEP_TOGETHER.value(type), row.keep) << row.type;
    }
    // valueOr() gives back the caller's fallback for a type the table does not hold.
    // referenceLayout passes the same 60, which is how a shot ends up wrapping like action.
    EXPECT_EQ(CHARS_PER_LINE.valueOr(QStringLiteral("shot"), 60), 60);
    EXPECT_FALSE(CHARS_PER_LINE.contains(QStringLiteral("shot")));
}

TEST(PdfLayoutTest, EachElementTypeHasItsOffsetAndSpacing)
{
    const PdfLayout layout = PdfExport::layout(script({
                                                   element("heading", "int. house - day"),
                                                   element("action", "Rain on the window."),
                                                   element("character", "anna"),
                                                   element("parenthetical", "(quietly)"),
                                                   element("dialogue", "It never stops."),
                                                   element("transition", "cut to:"),
                                                   element("subheading", "later"),
                                                   element("shot", "A type of its own"),
                                                   element("dialogue", "Last."),
                                               }),
                                               nullptr);
    ASSERT_EQ(layout.pages.size(), 1u);
    EXPECT_FALSE(layout.titlePage);
    // A first page carries no number; the optional stays empty.
    EXPECT_FALSE(layout.pages[0].pageNumber);
    // The first element's spacing is not drawn; headings, cues and transitions in capitals, as the
    // editor shows them.
    const QStringList expected = {
        "108,72 normal INT. HOUSE - DAY",
        "108,90 normal Rain on the window.",     // + 12 + 0.5 line
        "252,108 normal ANNA",                   // + 12 + 0.5 line
        "216,120 normal (quietly)",
        "180,132 normal It never stops.",
        "396,150 normal CUT TO:",                // + 12 + 0.5 line, left-aligned
        "108,174 normal LATER",                  // + 12 + 1 line
        "108,186 normal A type of its own",      // an unknown type: no spacing, offset 0
        "180,198 normal Last.",
    };
    // Each x is the left margin of 108 plus the type's offset: 72 for dialogue gives 180, 108 for
    // a parenthetical gives 216, 144 for a cue gives 252 and 288 for a transition gives 396.
    EXPECT_EQ(describe(layout.pages[0]), expected);
    for (const PdfText& line : layout.pages[0].lines) {
        EXPECT_EQ(line.size, 12);
        EXPECT_EQ(line.align, PdfAlign::Left);
        // Holds for each line here because no text is long enough to wrap, so each line opens its
        // element.
        EXPECT_TRUE(line.firstOfElement);
    }
}

TEST(PdfLayoutTest, WrapsGreedilyAtWordBoundaries)
{
    struct Case {
        const char* name;
        QString text;
        int width;
        QStringList lines;
    };
    // Longer than the width of 35 on purpose: wrap() itself does not cut a word, it gives it a
    // line of its own. Cutting is left to the layout, which knows where the line starts on the
    // paper.
    const QString word40(40, QLatin1Char('x'));
    const Case cases[] = {
        {"empty", "", 35, {""}},
        {"blank", " \t ", 35, {""}},
        {"spaces collapse", "  Hello   there \t you ", 35, {"Hello there you"}},
        {"36 characters in words", "The rain keeps falling on the window", 35, {"The rain keeps falling on the", "window"}},
        {"exactly the width", "The rain keeps falling on the wind.", 35, {"The rain keeps falling on the wind."}},
        {"a long word keeps its own line", "short " + word40 + " tail", 35, {"short", word40, "tail"}},
        {"a long word alone", word40, 35, {word40}},
        {"line feeds are white space", "one\ntwo\n\nthree", 60, {"one two three"}},
        {"parenthetical of 28", "(looking out at the rain...)", 28, {"(looking out at the rain...)"}},
        {"parenthetical of 29", "(looking out at the rain....)", 28, {"(looking out at the", "rain....)"}},
    };
    // Empty and blank text must still give one empty line, not an empty list, because an empty
    // element takes up a line on the page. A text of exactly the width stays whole: 35 characters
    // fit in 35, and the 36 of the sentence ending in "window" push the last word down.
    for (const Case& c : cases)
        EXPECT_EQ(PdfExport::wrap(c.text, c.width), c.lines) << c.name;
}

// Widths by type. An element whose longest line would run past the paper's right edge (612) moves left
// until that line ends at the right margin (540), never left of 108; a word too long for the paper even
// from 108 (over 70 characters) is cut at the type's width. Elements that fit keep lines and offset.
TEST(PdfLayoutTest, ElementsWrapAtTheirWidthAndNeverRunOffThePaper)
{
    struct Case {
        const char* name;
        const char* type;
        QString text;
        double x;
        QStringList lines;
    };
    const QString x40(40, QLatin1Char('x'));
    // The limits come from 7.2 points per character. From 180, 61 characters reach 180 + 439.2 =
    // 619.2, past 612. Ending at 540 would mean starting at 100.8, so the left limit of 108
    // applies.
    const QString x61(61, QLatin1Char('x'));
    const QString y70(70, QLatin1Char('y'));
    // From 108, 70 characters end at 108 + 504 = 612, just on the paper, while 71 end at 619.2.
    // That makes 71 the shortest word that has to be cut.
    const QString z71(71, QLatin1Char('z'));
    const QString a30b30 = QString(30, QLatin1Char('a')) + QLatin1Char(' ') + QString(30, QLatin1Char('b'));
    // The two cues sit on either side of the edge: 252 + 50 x 7.2 = 612 stays, and 51 characters
    // reach 619.2, so that cue moves to 540 - 367.2 = 172.8. They are typed in capitals so that
    // the upper-casing of cues leaves the expected text unchanged.
    const QString cue50 = QString(25, QLatin1Char('C')) + QLatin1Char(' ') + QString(24, QLatin1Char('D'));
    const QString cue51 = QString(25, QLatin1Char('C')) + QLatin1Char(' ') + QString(25, QLatin1Char('D'));
    // Twelve words take 48 + 11 = 59 characters and a thirteenth would make 64, so the first line
    // ends after twelve and four are left. The longer line decides the x for both: 540 - 59 x 7.2
    // = 115.2.
    const QString transition80 = QStringList(16, QStringLiteral("CUT!")).join(QLatin1Char(' ')); // 79 characters
    const Case cases[] = {
        {"dialogue at 35", "dialogue", "The rain keeps falling on the window", 180, {"The rain keeps falling on the", "window"}},
        {"dialogue word of 40 stays whole", "dialogue", x40, 180, {x40}},
        {"action at 60", "action", a30b30, 108, {QString(30, QLatin1Char('a')), QString(30, QLatin1Char('b'))}},
        {"unknown type at 60", "shot", a30b30, 108, {QString(30, QLatin1Char('a')), QString(30, QLatin1Char('b'))}},
        {"action word of 70 reaches the edge", "action", y70, 108, {y70}},
        {"action word of 71 is cut at 60", "action", z71, 108, {z71.left(60), z71.mid(60)}},
        {"dialogue word of 61 moves to the left edge", "dialogue", x61 + " end", 108, {x61, "end"}},
        {"dialogue word of 71 is cut at 35", "dialogue", z71 + " end", 180, {z71.left(35), z71.mid(35, 35), z71.right(1) + " end"}},
        {"transition of 30 stays at 396", "transition", "SMASH CUT TO THE VERY LAST DAY", 396, {"SMASH CUT TO THE VERY LAST DAY"}},
        {"transition of 31 ends at 540", "transition", "SMASH CUT TO THE VERY LAST DAY:", 540 - 31 * 7.2,
         {"SMASH CUT TO THE VERY LAST DAY:"}},
        {"transition of two lines", "transition", transition80, 540 - 59 * 7.2,
         {QStringList(12, QStringLiteral("CUT!")).join(QLatin1Char(' ')), QStringList(4, QStringLiteral("CUT!")).join(QLatin1Char(' '))}},
        {"cue of 50 stays at 252", "character", cue50, 252, {cue50}},
        {"cue of 51 ends at 540", "character", cue51, 540 - 51 * 7.2, {cue51}},
    };
    for (const Case& c : cases) {
        const PdfLayout layout = PdfExport::layout(script({element(c.type, c.text)}), nullptr);
        EXPECT_EQ(linesOf(layout, 0), c.lines) << c.name;
        for (const PdfText& line : layout.pages.at(0).lines) {
            // Compared with a tolerance because 7.2 has no exact binary form, so a shifted x may
            // differ in its last bits. All lines of an element share one x, which is why the loop
            // uses the same expected value for each.
            EXPECT_NEAR(line.x, c.x, 1e-9) << c.name;
            EXPECT_LE(line.x + 7.2 * double(line.text.size()), 612 + 1e-9) << c.name;
        }
    }
}

TEST(PdfLayoutTest, PrintedTextComesFromTextAndCommentRuns)
{
    Block block = Block::makeElement(QStringLiteral("action"));
    // The blanks around "Hello" must vanish in wrapping, and the comment run must print its text
    // but not its id. The tab has to act as a space, or the second line would read "worldagain".
    block.children = {InlineNode::makeText(QStringLiteral(" Hello ")), InlineNode::makeLineBreak(),
                      InlineNode::makeComment(QStringLiteral("world"), QStringLiteral("c1")), InlineNode::makeTab(),
                      InlineNode::makeText(QStringLiteral("again"))};
    Block noType = element("", "no type");
    Block empty = Block::makeElement(QStringLiteral("dialogue"));
    const PdfLayout layout = PdfExport::layout(script({block, noType, empty, element("action", "after")}), nullptr);
    // A line break ends a line and a tab separates words; an element without a type prints as action;
    // an empty element still takes its line (and its spacing, for the next one: 0 for dialogue, 0.5
    // for action).
    const QStringList expected = {
        "108,72 normal Hello",
        "108,84 normal world again",
        "108,102 normal no type",
        "180,114 normal ",
        "108,132 normal after",
    };
    // The steps between baselines are 12 for the forced line break, 18 and 18 for the two actions
    // that start a new element, and 12 for the empty dialogue, which has no spacing of its own.
    EXPECT_EQ(describe(layout.pages.at(0)), expected);
}

// Mixed runs inside one element are in pdf_print_cases_test; here, the faces of the format bits.
TEST(PdfLayoutTest, FacesComeFromTheFormatBits)
{
    struct Case {
        const char* name;
        std::vector<InlineNode> runs;
        PdfFace face;
        bool underline;
    };
    // Two lines are needed so that the test also sees the face on a continuation line, not only on
    // the line where the run starts.
    const QString longText = dialogueLines(2); // two lines of dialogue
    auto run = [](const QString& text, int format) { return InlineNode::makeText(text, format); };
    // The cases show bit 1 as bold, 2 as italic and 8 as underline, so 3 is bold italic. Bits 4
    // and 128 must change nothing. The leading tab carries no format and must not decide the face
    // of the text after it.
    const Case cases[] = {
        {"plain", {run(longText, 0)}, PdfFace::Regular, false},
        {"italic", {run(longText, 2)}, PdfFace::Italic, false},
        {"bold italic", {run(longText, 3)}, PdfFace::BoldItalic, false},
        {"underline", {run(longText, 8)}, PdfFace::Regular, true},
        {"bold underline, other bits ignored", {run(longText, 1 | 4 | 8 | 128)}, PdfFace::Bold, true},
        {"comment run first", {InlineNode::makeComment(longText, QStringLiteral("c"), QStringLiteral("yellow"), 2)},
         PdfFace::Italic, false},
        {"tab before the first run", {InlineNode::makeTab(), run(longText, 3)}, PdfFace::BoldItalic, false},
    };
    for (const Case& c : cases) {
        Block block = Block::makeElement(QStringLiteral("dialogue"));
        block.children = c.runs;
        const PdfLayout layout = PdfExport::layout(script({block}), nullptr);
        // Stops the test if the text did not wrap, since the loop below would otherwise pass
        // without having looked at a second line.
        ASSERT_GE(layout.pages.at(0).lines.size(), 2u) << c.name;
        for (const PdfText& line : layout.pages[0].lines) {
            EXPECT_EQ(line.face, c.face) << c.name;
            EXPECT_EQ(line.underline, c.underline) << c.name;
        }
    }
}

// Where pages begin, by the element that starts each page ("+": the page continues an element).
TEST(PdfLayoutTest, PagesFillByTheLineBudgetWithLookAhead)
{
    // Sixty characters are exactly one full action line, so the element weighs 0.5 spacing + 1
    // line = 1.5 units of the budget.
    const Block action60 = element("action", QString(60, QLatin1Char('a')));
    // Dialogue has no spacing and this text is one line, so each copy weighs exactly 1 unit and
    // repeated(n, dialogue) fills n units. The cases use it to bring a page to a chosen level.
    const Block dialogue = element("dialogue", "Line.");
    const Block heading = element("heading", "INT. ROOM - DAY");
    const Block action = element("action", "Something happens.");
    const Block cue = element("character", "ANNA");
    const Block paren = element("parenthetical", "(beat)");
    const Block transition = element("transition", "CUT TO:");
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        QStringList starts;
    };
    // An element stays if the units used, its own height and the heights of the elements it looks
    // ahead to come to 56 or less. Exactly 56 still fits: after a heading, the 52nd dialogue sees
    // 53.5 + 1 + 1.5 = 56 and stays. Spacing counts in this sum even for a page's first element,
    // where it isn't drawn.
    const Case cases[] = {
        // 36 x 1.5 = 54; the 37th would need 54 + 1.5 + 1.5 = 57.
        {"36 actions of 60 characters fill a page", repeated(40, action60), {"0", "36"}},
        // 50 + heading 2.5 + two actions 3 = 55.5: stays; the second action looks at the third (57).
        {"heading stays with its next two", repeated(50, dialogue) + std::vector{heading, action, action, action},
         {"0", "52"}},
        // 51 + 5.5 = 56.5: the heading moves.
        {"heading moves with its next two", repeated(51, dialogue) + std::vector{heading, action, action, action},
         {"0", "51"}},
        // The 71-character word is cut into two lines, but the heading looks ahead with the one line the
        // plain wrap gives, as on a page where the word fits: 50 + 2.5 + 1.5 + 1.5 = 55.5.
        {"a word cut for the paper moves nothing before it",
         repeated(50, dialogue) + std::vector{heading, action, element("action", QString(71, QLatin1Char('w'))), action},
         {"0", "52"}},
        {"cue fits with its next two", repeated(51, dialogue) + std::vector{cue, paren, dialogue}, {"0"}},
        // 53 + cue 1.5 + 1 + 1 = 56.5.
        {"cue moves with its next two", repeated(53, dialogue) + std::vector{cue, paren, dialogue}, {"0", "53"}},
        // heading 2.5 + 52 + transition 1.5 = 56: the transition does not look at the heading after it.
        {"a transition never looks ahead", std::vector{heading} + repeated(52, dialogue) + std::vector{transition, heading, action},
         {"0", "54"}},
        {"an action looks one ahead", std::vector{heading} + repeated(52, dialogue) + std::vector{action, heading, action},
         {"0", "53"}},
    };
    for (const Case& c : cases) {
        const PdfLayout layout = PdfExport::layout(script(c.blocks), nullptr);
        EXPECT_EQ(pageStarts(layout), c.starts) << c.name;
    }
}

TEST(PdfLayoutTest, OnlyScriptElementsArePrintedAndPageBreaksStartPages)
{
    const PdfLayout layout = PdfExport::layout(script({
                                                   Block::makeOutline(1, QStringLiteral("# Act one")),
                                                   element("action", "First."),
                                                   Block::makePageBreak(),
                                                   Block::makeParagraph(QStringLiteral("Legacy text")),
                                                   element("action", "Second."),
                                               }),
                                               nullptr);
    ASSERT_EQ(layout.pages.size(), 2u);
    EXPECT_EQ(describe(layout.pages[0]), (QStringList{"108,72 normal First."}));
    // The page's first element draws no spacing above it.
    EXPECT_EQ(describe(layout.pages[1]), (QStringList{"108,72 normal Second."}));
    // The index counts script elements only, so "Second." is 1 although it is the fifth block of
    // the document.
    EXPECT_EQ(layout.pages[1].lines[0].element, 1);

    // As the page view counts them: a leading break leaves page 1 blank, two in a row leave a numbered
    // blank page between, a trailing one opens nothing.
    const PdfLayout breaks = PdfExport::layout(script({Block::makePageBreak(), element("action", "One."),
                                                       Block::makePageBreak(), Block::makePageBreak(),
                                                       element("action", "Three."), Block::makePageBreak()}),
                                               nullptr);
    // Page 1 is blank from the leading break, "One." is on page 2, page 3 is blank and "Three." is
    // on page 4. Without the assertion the indexing below could run past the end.
    ASSERT_EQ(breaks.pages.size(), 4u);
    EXPECT_TRUE(breaks.pages[0].lines.empty());
    EXPECT_EQ(describe(breaks.pages[1]), (QStringList{"108,72 normal One."}));
    EXPECT_TRUE(breaks.pages[2].lines.empty());
    // The optional is asserted before it is dereferenced on the next line. A blank page still
    // takes part in the numbering.
    ASSERT_TRUE(breaks.pages[2].pageNumber);
    EXPECT_EQ(breaks.pages[2].pageNumber->text, QStringLiteral("3."));
    EXPECT_EQ(describe(breaks.pages[3]), (QStringList{"108,72 normal Three."}));

    const PdfLayout nothing = PdfExport::layout(script({Block::makeOutline(1, QStringLiteral("# Act")),
                                                        Block::makePageBreak(), Block::makeParagraph(QStringLiteral("x"))}),
                                                nullptr);
    // With no script element there is nothing to print, so the page break alone must not produce a
    // page.
    EXPECT_TRUE(nothing.isEmpty());
}

TEST(PdfLayoutTest, PageNumbersFromTheSecondScriptPage)
{
    TitlePageFields titlePage;
    titlePage.title = QStringLiteral("Rain");
    // At 36 actions to a page, 120 of them fill three pages and leave 12 for a fourth, so there
    // are several numbered pages to look at.
    const Document document = script(repeated(40 * 3, element("action", QString(60, QLatin1Char('a')))));
    for (const bool withTitle : {false, true}) {
        const PdfLayout layout = PdfExport::layout(document, withTitle ? &titlePage : nullptr);
        ASSERT_EQ(layout.pages.size(), 4u);
        // The title page counts as a sheet of paper but is kept out of layout.pages, so the
        // script's own pages keep the same indexes and numbers with or without it.
        EXPECT_EQ(layout.physicalPageCount(), withTitle ? 5 : 4);
        EXPECT_EQ(bool(layout.titlePage), withTitle);
        if (withTitle) {
            EXPECT_FALSE(layout.titlePage->pageNumber);
        }
        EXPECT_EQ(layout.pages[0].number, 1);
        EXPECT_FALSE(layout.pages[0].pageNumber);
        for (int i = 1; i < 4; ++i) {
            ASSERT_TRUE(layout.pages[std::size_t(i)].pageNumber);
            const PdfText& number = *layout.pages[std::size_t(i)].pageNumber;
            // Numbers follow the script pages: index 1 prints "2." even when a title page comes
            // first.
            EXPECT_EQ(number.text, QString::number(i + 1) + QLatin1Char('.'));
            EXPECT_EQ(number.x, 540);
            EXPECT_EQ(number.baseline, 48);
            // The number is aligned right, so its x of 540 is where the text ends. A longer number
            // grows to the left and stays inside the margin.
            EXPECT_EQ(number.align, PdfAlign::Right);
            EXPECT_EQ(number.face, PdfFace::Regular);
            EXPECT_EQ(number.size, 12);
        }
    }
}

TEST(PdfLayoutTest, TitlePagePositions)
{
    struct Case {
        const char* name;
        TitlePageFields fields;
        QStringList texts; // "x,baseline align face size text"
    };
    auto fields = [](const char* title, const char* writtenBy, const char* author, const char* basedOn,
                     const char* contact, const char* draftDate, const char* copyright) {
        TitlePageFields f;
        f.title = QString::fromUtf8(title);
        f.writtenBy = QString::fromUtf8(writtenBy);
        f.author = QString::fromUtf8(author);
        f.basedOn = QString::fromUtf8(basedOn);
        f.contactInfo = QString::fromUtf8(contact);
        f.draftDate = QString::fromUtf8(draftDate);
        f.copyright = QString::fromUtf8(copyright);
        return f;
    };
    const Case cases[] = {
        {"every field",
         fields("The Long Rain", "Written by", "A. Writer", "Based on the novel", "a@b.example\n555 0100\r\n\nRoom 4",
                "May 2025", "© 2025 A. Writer"),
         {"306,277.2 center bold 24 THE LONG RAIN", "306,325.2 center normal 12 Written by",
          "306,349.2 center normal 12 A. Writer", "306,385.2 center normal 12 Based on the novel",
          "108,648 left normal 12 a@b.example", "108,660 left normal 12 555 0100", "108,684 left normal 12 Room 4",
          "540,648 right normal 12 May 2025", "540,660 right normal 12 © 2025 A. Writer"}},
        {"title and based on only", fields("x", "", "", "Source", "", "", "(c)"),
         {"306,277.2 center bold 24 X", "306,337.2 center normal 12 Source", "540,648 right normal 12 (c)"}},
        {"author without credit", fields("x", "", "Ann", "", "", "", ""),
         {"306,277.2 center bold 24 X", "306,325.2 center normal 12 Ann"}},
    };
    for (const Case& c : cases) {
        const PdfLayout layout = PdfExport::layout(script({element("action", "Hello.")}), &c.fields);
        // Asserted first because the loop below dereferences the title page.
        ASSERT_TRUE(layout.titlePage) << c.name;
        QStringList texts;
        for (const PdfText& text : layout.titlePage->lines) {
            const char* align = text.align == PdfAlign::Left ? "left" : text.align == PdfAlign::Center ? "center" : "right";
            texts << QStringLiteral("%1,%2 %3 %4 %5 %6")
                         .arg(text.x)
                         .arg(text.baseline)
                         .arg(QLatin1String(align), QLatin1String(faceName(text.face)))
                         .arg(text.size)
                         .arg(text.text);
        }
        EXPECT_EQ(texts, c.texts) << c.name;
    }

    // The title decides whether there is a title page at all. Other filled fields do not bring one
    // about.
    TitlePageFields untitled = fields("", "Written by", "Ann", "", "", "May", "");
    EXPECT_FALSE(PdfExport::layout(script({element("action", "Hello.")}), &untitled).titlePage);
}

TEST(PdfLayoutTest, OneActionGivesOnePageWithoutNumber)
{
    const PdfLayout layout = PdfExport::layout(script({element("action", "Hello.")}), nullptr);
    ASSERT_EQ(layout.pages.size(), 1u);
    EXPECT_EQ(describe(layout.pages[0]), QStringList{"108,72 normal Hello."});
    EXPECT_FALSE(layout.pages[0].pageNumber);
}

// Where the line budget (56 units) lets a page run past the last baseline (720), or an element is
// taller than a page.
TEST(PdfLayoutTest, NoLineIsDroppedOrDrawnBelowTheLastBaseline)
{
    const Block dialogue = element("dialogue", "Line.");
    {
        // 56 one-line dialogues: the budget puts all on page 1, the 56th at 732. The last one moves,
        // and the one before keeps it company (dialogue keeps one next element).
        const PdfLayout layout = PdfExport::layout(script(repeated(56, dialogue)), nullptr);
        EXPECT_EQ(pageStarts(layout), (QStringList{"0", "54"}));
        // 54 lines remain, the last at 708. A 55th would have fitted at 720, but it moves along so
        // that the 56th does not stand alone.
        EXPECT_EQ(layout.pages[0].lines.back().baseline, 72 + 53 * 12);
        EXPECT_EQ(layout.pages[1].lines.size(), 2u);
    }
    {
        // A cue, parenthetical and dialogue at the end of the script that would reach 726 move together.
        const std::vector<Block> blocks = repeated(52, dialogue) + std::vector{element("character", "ANNA"),
                                                                                element("parenthetical", "(beat)"),
                                                                                element("dialogue", "Last words.")};
        // The budget alone would keep these, as 52 + 1.5 + 1 + 1 = 55.5. On paper the 52nd
        // dialogue is at 684, so the cue lands at 702, the parenthetical at 714 and the last
        // dialogue at 726, below 720.
        const PdfLayout layout = PdfExport::layout(script(blocks), nullptr);
        EXPECT_EQ(pageStarts(layout), (QStringList{"0", "52"}));
        EXPECT_EQ(describe(layout.pages[1]), (QStringList{"252,72 normal ANNA", "216,84 normal (beat)",
                                                          "180,96 normal Last words."}));
    }
    {
        // A dialogue of 130 lines continues over three pages, then the script goes on after it.
        const QString text = dialogueLines(130);
        // A page holds 55 lines without spacing, from 72 to 72 + 54 x 12 = 720. The 130 lines
        // therefore split into 55, 55 and 20, and "After." makes 21 lines on the last page. The
        // dialogue starts on a fresh page instead of filling up the one with "Before.".
        const PdfLayout layout = PdfExport::layout(
            script({element("action", "Before."), element("dialogue", text), element("action", "After.")}), nullptr);
        EXPECT_EQ(pageStarts(layout), (QStringList{"0", "1", "1+", "1+"}));
        EXPECT_EQ(layout.pages[1].lines.size(), 55u);
        EXPECT_EQ(layout.pages[2].lines.size(), 55u);
        ASSERT_EQ(layout.pages[3].lines.size(), 21u);
        // Gathered over three pages, the lines must equal the plain wrap, so nothing is lost,
        // repeated or wrapped again where the pages split.
        EXPECT_EQ(linesOf(layout, 1), PdfExport::wrap(text, 35));
        EXPECT_EQ(layout.pages[1].lines.back().baseline, 720);
        EXPECT_EQ(describe(layout.pages[3].lines.back()), "108,318 normal After."); // 72 + 20 x 12 + 6
        EXPECT_EQ(layout.pages[3].pageNumber->text, "4.");
    }
}

// The printed layout exactly as the line-budget rules alone give it, to check that every page those
// rules already keep on the paper comes out the same.
struct ReferencePage {
    std::vector<PdfText> lines;
    // Turns false with the first line below 720 or past the right edge and stays false for the
    // rest of the page.
    bool onPaper = true;
};

// The text as the editor shows it: capitals for headings, cues and transitions, brackets around a
// parenthetical.
QString shownText(const Block& block)
{
    QString text = block.text().trimmed();
    const QString& type = block.scriptType;
    if (type == QLatin1String("heading") || type == QLatin1String("subheading") || type == QLatin1String("character")
        || type == QLatin1String("transition"))
        text = text.toUpper();
    // An empty parenthetical stays empty and gets no brackets. Both brackets are added unless the
    // text already has one at each end, so "(beat" becomes "((beat)".
    if (type == QLatin1String("parenthetical") && !text.isEmpty()
        && !(text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))))
        text = QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

// Works in three passes: turn the script blocks into elements with their heights, deal the
// elements out to pages by the budget, then give each line its position. It never splits an
// element and never checks the paper while dealing; it only records in onPaper whether the result
// fits.
std::vector<ReferencePage> referenceLayout(const Document& document)
{
    struct Element {
        int index;
        QString type;
        QStringList lines;
        double spacing;
        int keep;
        int x;
        double height() const { return spacing + double(lines.size()); }
    };
    const std::map<QString, int> offsets = {{"character", 144}, {"dialogue", 72}, {"parenthetical", 108}, {"transition", 288}};
    std::vector<Element> elements;
    std::vector<int> breaksBefore; // of each element
    // Counts the breaks since the last script element and hands them to the next one. Breaks after
    // the last element are therefore never stored and open no page.
    int breaks = 0;
    for (const Block& block : document.blocks) {
        if (block.kind == Block::Kind::PageBreak)
            ++breaks;
        if (block.kind != Block::Kind::ScriptParagraph)
            continue;
        breaksBefore.push_back(breaks);
        breaks = 0;
        const QString& type = block.scriptType;
        const auto offset = offsets.find(type);
        // A type missing from the tables gets width 60, no spacing, no look-ahead and offset 0.
        // The lines come from the exporter's own wrap(), so this model checks placement, while
        // wrapping has its own test.
        elements.push_back({int(elements.size()), type, PdfExport::wrap(shownText(block), CHARS_PER_LINE.valueOr(type, 60)),
                            ELEMENT_LINE_HEIGHTS.valueOr(type, 0), KEEP_TOGETHER.valueOr(type, 0),
                            108 + (offset == offsets.end() ? 0 : offset->second)});
    }
    // Starts with one page so that pages.back() is valid for the first element.
    std::vector<std::vector<std::size_t>> pages(1);
    double used = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Each manual break opens a page of its own.
        for (int b = 0; b < breaksBefore[i]; ++b) {
            pages.emplace_back();
            used = 0;
        }
        double need = elements[i].height();
        // Breaks count towards the window but add nothing.
        int window = elements[i].keep;
        // For a heading with a window of 2, followed by an action, a break and another action: the
        // first action is added and leaves 1, then the break uses that up, so the second action is
        // not added and the loop ends.
        for (std::size_t k = i + 1; k < elements.size() && window > 0; ++k) {
            window -= breaksBefore[k];
            if (window > 0)
                need += elements[k].height();
            --window;
        }
        // The test on used keeps an element taller than the budget from leaving an empty page
        // behind it: on a fresh page it is placed whatever its height.
        if (used + need > 56 && used > 0) {
            pages.emplace_back();
            used = 0;
        }
        pages.back().push_back(i);
        used += elements[i].height();
    }
    std::vector<ReferencePage> result;
    for (const auto& members : pages) {
        ReferencePage page;
        double y = 72;
        for (std::size_t i : members) {
            for (qsizetype l = 0; l < elements[i].lines.size(); ++l) {
                // Spacing is drawn once, above an element's first line, and not at the top of a
                // page. The budget above counts it in both places, so drawn height and used units
                // can differ.
                if (l == 0 && !page.lines.empty())
                    y += 12 * elements[i].spacing;
                PdfText line;
                line.text = elements[i].lines[l];
                line.x = elements[i].x;
                line.baseline = y;
                line.element = elements[i].index;
                // The small tolerance lets a line that ends exactly at the edge pass, such as 30
                // characters from 396, despite rounding in 7.2.
                page.onPaper = page.onPaper && y <= 720 && line.x + 7.2 * double(line.text.size()) <= 612 + 1e-9;
                page.lines.push_back(line);
                y += 12;
            }
        }
        result.push_back(page);
    }
    return result;
}

// A small generator of its own gives the same numbers from a seed on each run and with each
// standard library, which the standard distributions do not promise.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed)
        : m_state(seed)
    {
    }
    // Returns 0 to n - 1. n must be above zero, since it is the divisor.
    int below(int n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The multiplication wraps modulo 2^64, which is well defined for unsigned numbers. The
        // low bits of such a generator repeat after short periods, so only the top 31 are used.
        return int((m_state >> 33) % std::uint64_t(n));
    }

private:
    std::uint64_t m_state;
};

// The generator is taken by reference so that each call goes on where the last one stopped. Adding
// or removing a draw changes the scripts that follow and with them the page counts checked at the
// end of the test.
Document randomScript(Lcg& random)
{
    // Action and dialogue are listed twice, which makes each of them twice as likely as the
    // others. The draw below uses a literal 10, which has to match the number of entries.
    static const char* const types[] = {"heading", "action", "action", "character", "dialogue", "dialogue",
                                        "parenthetical", "transition", "subheading", "shot"};
    Document document;
    const int count = 20 + random.below(120);
    for (int i = 0; i < count; ++i) {
        const QString type = QLatin1String(types[random.below(10)]);
        QStringList words;
        // Mostly short elements, so that many pages fit; now and then a long one, a long transition
        // or cue, or a word too long for the paper.
        const bool narrow = type == QLatin1String("transition") || type == QLatin1String("character");
        // Usually 0 to 11 words, or 0 to 3 for the narrow types, and one time in twelve 0 to 149.
        // Zero words are wanted too: they give empty elements, which still take a line.
        const int wordCount = random.below(12) == 0 ? random.below(150) : random.below(narrow ? 4 : 12);
        for (int w = 0; w < wordCount; ++w) {
            const int longest = random.below(400) == 0 ? 80 : random.below(40) == 0 ? 40 : 9;
            words << QString(1 + random.below(longest), QLatin1Char('a' + char(random.below(26))));
        }
        // The break goes in before its element, so a script never ends with one, and a break
        // before the first element leaves page 1 blank.
        if (random.below(30) == 0)
            document.blocks.push_back(Block::makePageBreak());
        document.blocks.push_back(Block::makeElement(type, words.join(QLatin1Char(' '))));
    }
    return document;
}

TEST(PdfLayoutTest, PagesThatFitTheBudgetKeepEveryPosition)
{
    // One generator with a fixed seed serves all the rounds, so a failing round can be reached
    // again only by running the rounds before it.
    Lcg random(0x5eed);
    int comparedPages = 0;
    int pagesOffPaper = 0;
    for (int round = 0; round < 300; ++round) {
        const Document document = randomScript(random);
        const std::vector<ReferencePage> reference = referenceLayout(document);
        const PdfLayout layout = PdfExport::layout(document, nullptr);
        // Up to the first page the budget alone lets run off the paper, everything is the same.
        std::size_t p = 0;
        // The comparison stops at the first page that runs off the paper. There the exporter
        // breaks or shifts differently, so later pages no longer hold the same elements and can't
        // be compared.
        for (; p < reference.size() && reference[p].onPaper; ++p) {
            ASSERT_LT(p, layout.pages.size()) << "round " << round;
            const std::vector<PdfText>& ours = layout.pages[p].lines;
            ASSERT_EQ(ours.size(), reference[p].lines.size()) << "round " << round << " page " << p;
            for (std::size_t l = 0; l < ours.size(); ++l) {
                const PdfText& expected = reference[p].lines[l];
                EXPECT_EQ(ours[l].text, expected.text) << "round " << round << " page " << p;
                EXPECT_EQ(ours[l].x, expected.x) << "round " << round << " page " << p;
                // Exact equality is fine here: spacings are multiples of half a line, so each
                // baseline is a whole number of points and is held exactly.
                EXPECT_EQ(ours[l].baseline, expected.baseline) << "round " << round << " page " << p;
                EXPECT_EQ(ours[l].element, expected.element) << "round " << round << " page " << p;
            }
            ++comparedPages;
        }
        if (p < reference.size())
            ++pagesOffPaper;
        // Everywhere, every line is on the paper and no word is lost.
        QStringList printed;
        for (const PdfPage& page : layout.pages) {
            for (const PdfText& line : page.lines) {
                EXPECT_GE(line.baseline, 72);
                EXPECT_LE(line.baseline, 720);
                EXPECT_LE(line.x + 7.2 * double(line.text.size()), 612 + 1e-9);
                printed << line.text;
            }
        }
        QStringList typed;
        for (const Block& block : document.blocks)
            typed << shownText(block);
        // Spaces are removed from both sides before comparing, because a word cut to fit the paper
        // is printed in two pieces. What must match is the sequence of characters, which catches
        // lost, doubled and reordered text.
        EXPECT_EQ(printed.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QString()),
                  typed.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QString()))
            << "round " << round;
    }
    // The generator reaches both kinds of page.
    EXPECT_GT(comparedPages, 300);
    // Without these two limits the test could pass with nothing compared, or without ever meeting
    // a page the budget alone gets wrong.
    EXPECT_GT(pagesOffPaper, 30);
}

} // namespace
