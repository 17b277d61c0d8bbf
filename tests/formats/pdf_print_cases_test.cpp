// What the writer wrote is what is printed, in both page layouts: runs in their own faces, line breaks,
// capitals and brackets, and where the industry rules end a page.
#include "formats/pdf_export.h"
#include "pdf_test_helpers.h"

#include "editor/page_model.h"
#include "editor/pagination.h"

#include "../../bench/bench_random.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace lumora;

using pdf_test::element;
using pdf_test::script;
using bench::Lcg;

namespace {

// Builds small scripts block by block, lays them out with PdfExport::layout and checks the
// resulting pages without writing a PDF. The layout is first reduced to short strings: describe
// gives position, face and text, pagesOf what opens and closes each page, and spreadOf how one
// element is divided over pages. Fixed cases pin exact coordinates and page ends, with filler text
// built to an exact line count so that a case starts at a known height. The last test lays out
// generated scripts and checks that their words survive in order.
const PageLayoutOptions LUMORA{};
const PageLayoutOptions INDUSTRY{PageLayoutStyle::Industry};

// Each name but the regular one carries its own leading space, so describe can append it directly
// and a regular face leaves no gap.
const char* faceName(PdfFace face)
{
    switch (face) {
    case PdfFace::Regular: return "";
    case PdfFace::Bold: return " bold";
    case PdfFace::Italic: return " italic";
    case PdfFace::BoldItalic: return " bolditalic";
    }
    // Reached only by a value outside the four faces; the mark makes the comparison fail instead
    // of passing for a regular face.
    return "?";
}

// "x,baseline[ face][ u] text" for each text of a page, with the alignment when it is not left.
QStringList describe(const PdfPage& page)
{
    QStringList out;
    for (const PdfText& t : page.lines) {
        const char* align = t.align == PdfAlign::Left ? "" : t.align == PdfAlign::Center ? " centre" : " right";
        // The strings go in last and in one call, which substitutes them in a single pass, so a
        // percent sign and digit in the script text are not taken for a place marker.
        out << QStringLiteral("%1,%2%3%4%5 %6")
                   .arg(t.x)
                   .arg(t.baseline)
                   .arg(QLatin1String(align), QLatin1String(faceName(t.face)), t.underline ? QStringLiteral(" u") : QString(),
                        t.text);
    }
    return out;
}

// Takes several children, unlike element() of the helpers, so that one paragraph can change face
// or hold line breaks.
Block runs(const char* type, std::vector<InlineNode> children)
{
    Block block = Block::makeElement(QLatin1String(type));
    block.children = std::move(children);
    return block;
}

// The text is read as UTF-8; format 0 is plain text.
InlineNode run(const char* text, int format = 0)
{
    return InlineNode::makeText(QString::fromUtf8(text), format);
}

// Only the first page is described: page1 holds the describe() strings in drawing order, and later
// pages are not compared.
struct PrintCase {
    const char* name;
    PageLayoutOptions options;
    std::vector<Block> blocks;
    QStringList page1;
};

TEST(PdfPrintCases, EachLineIsPrintedAsTheEditorShowsIt)
{
    Block centred = runs("action", {run("THE "), run("END", FormatBold)});
    // The alignment belongs to the block, not to its runs, so both faces have to be centred
    // together.
    centred.format = QStringLiteral("center");
    // Columns follow from cells of 7.2 points. "She " is four cells, so "never" starts at 108 +
    // 28.8 = 136.8; the space is trimmed from the text but still advances the column. The centred
    // "THE END" is seven cells or 50.4 points around 324, the middle of the column from 108 to
    // 540, hence 298.8. Industry baselines start at 81 and step by 12: one blank line gives 105,
    // two give 117.
    const PrintCase cases[] = {
        {"emphasis in the middle keeps its face and column",
         LUMORA,
         {runs("action", {run("She "), run("never", FormatBold), run(" stops.")})},
         {"108,72 She", "136.8,72 bold never", "180,72 stops."}},
        {"an underline runs under the space between underlined words, not beyond",
         LUMORA,
         {runs("dialogue", {run("Say "), run("two words", FormatUnderline), run(" now.")})},
         {"180,72 Say", "208.8,72 u two words", "280.8,72 now."}},
        {"a format change inside a word splits the word, not the column",
         LUMORA,
         {runs("action", {run("un"), run("believ", FormatItalic), run("able")})},
         {"108,72 un", "122.4,72 italic believ", "165.6,72 able"}},
        {"a line break ends a line; a blank piece is an empty line",
         LUMORA,
         {runs("dialogue", {run("Roses are red,"), InlineNode::makeLineBreak(), InlineNode::makeLineBreak(),
                            run("violets blue.")})},
         {"180,72 Roses are red,", "180,84 ", "180,96 violets blue."}},
        {"a centred line of two faces is centred as one line",
         LUMORA,
         {centred},
         {"298.8,72 THE", "327.6,72 bold END"}},
        {"headings, cues and transitions in capitals; parentheticals in brackets",
         LUMORA,
         {element("heading", "int. café - day"), element("character", "léa"), element("parenthetical", "beat"),
          element("parenthetical", "(already)"), element("transition", "cut to:")},
         {"108,72 INT. CAFÉ - DAY", "252,90 LÉA", "216,102 (beat)", "216,114 (already)", "396,132 CUT TO:"}},
        {"industry: each type at its edge, a blank line between elements, none inside a speech",
         INDUSTRY,
         {element("heading", "ext. pier - night"), element("action", "Waves."), element("character", "anna"),
          element("parenthetical", "quietly"), element("dialogue", "Here."), element("transition", "cut to:")},
         {"108,81 EXT. PIER - NIGHT", "108,105 Waves.", "266.4,129 ANNA", "223.2,141 (quietly)", "180,153 Here.",
          "540,177 right CUT TO:"}},
        {"industry: two blank lines before a scene heading, as chosen",
         PageLayoutOptions{PageLayoutStyle::Industry, PaperSize::Letter, true},
         {element("action", "Before."), element("heading", "int. room - day")},
         {"108,81 Before.", "108,117 INT. ROOM - DAY"}},
        {"industry: scene numbers in both margins, counted as the scene list counts them",
         PageLayoutOptions{PageLayoutStyle::Industry, PaperSize::Letter, false, false, true},
         {element("heading", " "), element("heading", "int. room - day")},
         {"108,81 ", "72,105 1", "554.4,105 1", "108,105 INT. ROOM - DAY"}},
        {"industry: a speaker again after only action is continued, as chosen",
         PageLayoutOptions{PageLayoutStyle::Industry, PaperSize::Letter, false, true},
         {element("character", "Anna"), element("dialogue", "One."), element("action", "She sits."),
          element("character", "ANNA (V.O.)"), element("dialogue", "Two."), element("character", "BEN"),
          element("dialogue", "Three."), element("character", "ANNA"), element("dialogue", "Four.")},
         {"266.4,81 ANNA", "180,93 One.", "108,117 She sits.", "266.4,141 ANNA (V.O.) (CONT'D)", "180,153 Two.",
          "266.4,177 BEN", "180,189 Three.", "266.4,213 ANNA", "180,225 Four."}},
    };
    for (const PrintCase& c : cases) {
        const PdfLayout layout = PdfExport::layout(script(c.blocks), nullptr, c.options);
        // Without this check pages[0] would be read from an empty list. A failure here ends the
        // whole test, so the remaining cases do not run.
        ASSERT_FALSE(layout.pages.empty()) << c.name;
        EXPECT_EQ(describe(layout.pages[0]), c.page1) << c.name;
    }
}

TEST(PdfPrintCases, IndustryPrintsInCourierPrimeOnTheChosenPaper)
{
    const Document one = script({element("action", "Hello.")});
    const PdfLayout lumora = PdfExport::layout(one, nullptr, LUMORA);
    EXPECT_EQ(lumora.typeface, PdfTypeface::ScriptMono);
    // Letter width in points: 8.5 inches of 72.
    EXPECT_EQ(lumora.pageWidth, 612);
    const PdfLayout a4 = PdfExport::layout(one, nullptr, {PageLayoutStyle::Industry, PaperSize::A4});
    EXPECT_EQ(a4.typeface, PdfTypeface::CourierPrime);
    // A4 is 210 by 297 mm; at 72 points to the inch that is 595.28 by 841.89 after rounding, so
    // the tolerance only covers floating-point error.
    EXPECT_NEAR(a4.pageWidth, 595.28, 1e-9);
    EXPECT_NEAR(a4.pageHeight, 841.89, 1e-9);
    // The text block stays where it is on Letter: A4 paginates the same.
    EXPECT_EQ(describe(a4.pages[0]), describe(PdfExport::layout(one, nullptr, INDUSTRY).pages[0]));
    // The Lumora layout is always Letter.
    EXPECT_EQ(PdfExport::layout(one, nullptr, {PageLayoutStyle::Lumora, PaperSize::A4}).pageHeight, 792);
}

// A sentence of `lines` full lines of `width` characters: five words a line, the last ending in ".".
QString sentenceOf(int lines, int width)
{
    // Four of the cells go to the spaces between five words. At 60 this gives words of 11 and
    // lines of 59, at 35 words of 6 and lines of 34. The cell left over takes the final full stop,
    // and a sixth word never fits. A width where (width - 4) divides evenly by 5 would leave no
    // cell for the full stop and push the last word onto another line.
    const int word = (width - 4) / 5;
    QStringList words;
    for (int i = 0; i < lines * 5; ++i)
        words << QString(word, QLatin1Char('a' + i % 26));
    return words.join(QLatin1Char(' ')) + QLatin1Char('.');
}

// `sentences` sentences of `linesEach` lines in a column of `width` characters, each starting a line.
QString sentences(int count, int linesEach, int width)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        // Chopping takes off the full stop and one letter. A one-line sentence at width 60 goes
        // from 60 characters to 58, then 59 with its new full stop and 60 with the joining space,
        // so the next sentence has to start a new line.
        QString s = sentenceOf(linesEach, width);
        s.chop(2); // room for ". " never pushes the next sentence onto this line
        parts << s + QLatin1Char('.');
    }
    return parts.join(QLatin1Char(' '));
}

// An action of one sentence, `lines` lines long: fills the top of a page with exactly that many lines.
Block filler(int lines)
{
    // 60 is the width of the action column. As a single sentence it offers no place to split, so
    // the block stays whole and the lines left on the page can be counted.
    return element("action", sentenceOf(lines, 60));
}

// Per page: the first text's element ("+" when the page continues it, "*" when the cue is repeated),
// then the last text's element ("last:<element>"), or its text when it belongs to none.
QStringList pagesOf(const PdfLayout& layout)
{
    QStringList out;
    for (const PdfPage& page : layout.pages) {
        QString first;
        for (const PdfText& t : page.lines) {
            // A repeated cue comes before the text it introduces, so it is only marked and the
            // search goes on to the first text that belongs to an element.
            if (t.elementType == QLatin1String("contd")) {
                first += QLatin1Char('*');
                continue;
            }
            if (t.element >= 0) {
                // A plus sign means the element began on an earlier page. "*3" is thus a repeated
                // cue followed by the start of element 3, while "1+" is the rest of element 1.
                first += QString::number(t.element) + (t.firstOfElement ? QString() : QStringLiteral("+"));
                break;
            }
        }
        // Needs at least one text on every page, since back() on an empty list is undefined.
        const PdfText& last = page.lines.back();
        out << first + QStringLiteral(" last:") + (last.element >= 0 ? QString::number(last.element) : last.text);
    }
    return out;
}

// Each case puts a filler of known length above the blocks under test, so that adding or removing
// one line decides whether they stay or move.
TEST(PdfPrintCases, IndustryPagesEndWhereTheRulesAllow)
{
    const Block heading = element("heading", "INT. ROOM - DAY");
    const Block line = element("action", "One line.");
    const Block cue = element("character", "ANNA");
    // 35 is the width of the dialogue column. Being one sentence, the speech cannot be divided
    // between its two lines.
    const Block twoLineSpeech = element("dialogue", sentenceOf(2, 35));
    const Block paren = element("parenthetical", "(beat)");
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        QStringList pages;
    };
    const Case cases[] = {
        {"a heading with a line after it fits at the foot", {filler(50), heading, line}, {"0 last:2"}},
        {"a heading that would end a page moves", {filler(51), heading, line}, {"0 last:0", "1 last:2"}},
        {"a cue with its two lines fits", {filler(50), cue, twoLineSpeech}, {"0 last:2"}},
        {"a cue at the bottom moves with its speech", {filler(51), cue, twoLineSpeech}, {"0 last:0", "1 last:2"}},
        // 40 + cue 2 = 42; the first speech takes 10 lines (52); the parenthetical and its two lines of
        // speech need 3 more: they open the next page, after "(MORE)", under the repeated cue.
        {"a parenthetical at the bottom stays with its speech",
         {filler(40), cue, element("dialogue", sentenceOf(10, 35)), paren, twoLineSpeech},
         {"0 last:(MORE)", "*3 last:4"}},
        {"a two-line action at the bottom moves whole", {filler(52), element("action", sentences(2, 1, 60))},
         {"0 last:0", "1 last:1"}},
        {"a four-line action splits two and two between sentences",
         {filler(50), element("action", sentences(2, 2, 60))}, {"0 last:1", "1+ last:1"}},
        {"a transition takes the spare line rather than open a page", {filler(53), element("transition", "CUT TO:")},
         {"0 last:1"}},
        {"a transition after a full page opens the next", {filler(54), element("transition", "CUT TO:")},
         {"0 last:0", "1 last:1"}},
        {"a manual page break starts a page", {line, Block::makePageBreak(), line}, {"0 last:0", "1 last:1"}},
    };
    for (const Case& c : cases) {
        const PdfLayout layout = PdfExport::layout(script(c.blocks), nullptr, INDUSTRY);
        EXPECT_EQ(pagesOf(layout), c.pages) << c.name;
    }
}

// Where the lines of one element fall: "page:first-last" per page it is on.
QStringList spreadOf(const PdfLayout& layout, int element)
{
    QStringList out;
    for (const PdfPage& page : layout.pages) {
        // Counts texts, not baselines, which is the same only for elements of a single run: a line
        // in two faces would count twice. The result reads "p1:12" for twelve lines on page 1, and
        // pages without the element are left out.
        int lines = 0;
        for (const PdfText& t : page.lines)
            lines += t.element == element ? 1 : 0;
        if (lines > 0)
            out << QStringLiteral("p%1:%2").arg(page.number).arg(lines);
    }
    return out;
}

TEST(PdfPrintCases, ASpeechThatMustBreakIsSplitAfterASentence)
{
    // Typed in small letters with an extension, so the repeated cue also shows that the capitals
    // and "(V.O.)" are kept ahead of "(CONT'D)".
    const Block cue = element("character", "anna (v.o.)");
    // 40 + cue 2 = 42: twelve lines are left on the page.
    const PdfLayout oneLineSentences =
        PdfExport::layout(script({filler(40), cue, element("dialogue", sentences(20, 1, 35))}), nullptr, INDUSTRY);
    // Must stop the test on failure, because both pages are indexed below.
    ASSERT_EQ(oneLineSentences.pages.size(), 2u);
    EXPECT_EQ(spreadOf(oneLineSentences, 2), (QStringList{"p1:12", "p2:8"}));
    const PdfPage& first = oneLineSentences.pages[0];
    // 729 is 81 + 54 * 12, the 55th line of the page.
    EXPECT_EQ(describe(first).back(), "266.4,729 (MORE)") << "under the last line, at the cue's edge, in the spare line";
    const QStringList second = describe(oneLineSentences.pages[1]);
    EXPECT_EQ(second.at(0), "266.4,81 ANNA (V.O.) (CONT'D)");
    EXPECT_TRUE(second.at(1).startsWith("180,93 ")) << second.at(1).toStdString();

    // Sentences of two lines: a split falls after an even line.
    const PdfLayout twoLineSentences =
        PdfExport::layout(script({filler(40), cue, element("dialogue", sentences(10, 2, 35))}), nullptr, INDUSTRY);
    EXPECT_EQ(spreadOf(twoLineSentences, 2), (QStringList{"p1:12", "p2:8"}));
    const PdfLayout oddRoom =
        PdfExport::layout(script({filler(41), cue, element("dialogue", sentences(10, 2, 35))}), nullptr, INDUSTRY);
    // 41 + cue 2 = 43 leaves eleven lines. Sentences end on even lines, so ten stay and ten go
    // over.
    EXPECT_EQ(spreadOf(oddRoom, 2), (QStringList{"p1:10", "p2:10"})) << "eleven lines left: split after line ten";

    // One sentence gives no place to split: the speech and its cue move whole.
    const PdfLayout unsplittable =
        PdfExport::layout(script({filler(40), cue, element("dialogue", sentenceOf(14, 35))}), nullptr, INDUSTRY);
    // 42 + 14 = 56 is past the 54 lines, and there is no sentence end inside the speech to break
    // at.
    EXPECT_EQ(spreadOf(unsplittable, 2), (QStringList{"p2:14"}));
    EXPECT_EQ(spreadOf(unsplittable, 1), (QStringList{"p2:1"}));

    // Never fewer than two lines on either page: three sentences of one line, one line of room.
    const PdfLayout tight =
        PdfExport::layout(script({filler(49), cue, element("dialogue", sentences(5, 1, 35))}), nullptr, INDUSTRY);
    // 49 + cue 2 = 51 leaves three lines, so the five one-line sentences divide into three and
    // two, the smallest remainder allowed on the second page.
    EXPECT_EQ(spreadOf(tight, 2), (QStringList{"p1:3", "p2:2"}));
}

// Words of the text as the editor shows it, in order.
QStringList wordsOf(QString text, const QString& type)
{
    // These three types are printed in capitals, so the expected words need the same change before
    // they are compared.
    if (type == QLatin1String("heading") || type == QLatin1String("character") || type == QLatin1String("transition"))
        text = text.toUpper();
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// A script with long multi-sentence speeches and actions, parentheticals, transitions, line breaks and
// page breaks: what the page rules have to cut.
Document generatedScript(Lcg& random, int elements)
{
    // Dialogue and action are listed twice to come up more often. The argument of below() has to
    // match the number of entries.
    const char* types[] = {"heading", "action", "character", "parenthetical", "dialogue", "dialogue", "transition",
                           "action"};
    Document document;
    for (int i = 0; i < elements; ++i) {
        const char* type = types[random.below(8)];
        QStringList words;
        // Now and then the upper bound is 220 words instead of 30, which gives paragraphs long
        // enough to need splitting. The order of the draws decides the script, so an added draw
        // changes everything generated after it.
        const int count = 1 + random.below(random.below(6) == 0 ? 220 : 30);
        for (int w = 0; w < count; ++w) {
            QString word(1 + random.below(11), QLatin1Char('a' + random.below(26)));
            if (random.below(7) == 0)
                word += QLatin1Char('.');
            words << word;
        }
        Block block = Block::makeElement(QLatin1String(type));
        const qsizetype half = words.size() / 2;
        // The trailing space keeps the two halves apart when no line break follows. With a single
        // word the first half is empty and this child is only the space.
        block.children.push_back(InlineNode::makeText(words.mid(0, half).join(QLatin1Char(' ')) + QLatin1Char(' ')));
        if (random.below(6) == 0)
            block.children.push_back(InlineNode::makeLineBreak());
        // The second half may have another format than the first, so a wrapped line can consist of
        // two texts.
        block.children.push_back(InlineNode::makeText(words.mid(half).join(QLatin1Char(' ')), int(random.below(2))));
        document.blocks.push_back(std::move(block));
        if (random.below(40) == 0)
            document.blocks.push_back(Block::makePageBreak());
    }
    return document;
}

TEST(PdfPrintCases, NoWordIsLostOrReorderedAndEveryLineStaysOnThePaper)
{
    // One generator serves both layouts, so the second is tested on other scripts than the first.
    Lcg random;
    for (const PageLayoutOptions& options : {LUMORA, INDUSTRY}) {
        for (int round = 0; round < 6; ++round) {
            const Document document = generatedScript(random, 300);
            const PdfLayout layout = PdfExport::layout(document, nullptr, options);
            const PageLayout page = pageLayoutFor(options);
            // One less than the number of lines, because the first line stands on firstBaseline
            // itself.
            const double lastBaseline = page.firstBaseline + page.linePitch * (page.linesDrawn - 1);
            // Words by element number, gathered across pages, so an element that is split reads as
            // one list again.
            std::map<int, QStringList> printed;
            for (const PdfPage& p : layout.pages) {
                double previous = 0;
                for (const PdfText& t : p.lines) {
                    EXPECT_LE(t.baseline, lastBaseline + 1e-9);
                    // Equal baselines are allowed, since the runs of one line are separate texts.
                    EXPECT_GE(t.baseline, previous - 1e-9) << "drawn top to bottom";
                    previous = t.baseline;
                    // Text the layout adds, such as "(MORE)", belongs to no element and would
                    // appear as extra words.
                    if (t.element < 0)
                        continue;
                    // A right-aligned text has its right edge at x: "CUT TO:" at 540 starts at 540
                    // - 7 * 7.2 = 489.6. The generated blocks set no alignment of their own, so
                    // centred text need not be told apart here.
                    const double left = t.align == PdfAlign::Left ? t.x : t.x - 7.2 * double(t.text.size());
                    EXPECT_GE(left, 0);
                    EXPECT_LE(left + 7.2 * double(t.text.size()), layout.pageWidth + 1e-9);
                    printed[t.element] += t.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                }
            }
            // Follows the numbering of the layout, which counts script paragraphs and passes over
            // page breaks.
            int index = 0;
            for (const Block& block : document.blocks) {
                if (block.kind != Block::Kind::ScriptParagraph)
                    continue;
                QString text;
                // A line break becomes white space so that the words on either side are not
                // joined.
                for (const InlineNode& n : block.children)
                    text += n.kind == InlineNode::Kind::LineBreak ? QStringLiteral("\n") : n.text;
                QStringList expected = wordsOf(text, block.scriptType);
                // Generated words contain no brackets, so the layout adds both. A single word gets
                // the two of them, and an empty list is skipped because first() and last() need an
                // entry.
                if (block.scriptType == QLatin1String("parenthetical") && !expected.isEmpty()) {
                    expected.first().prepend(QLatin1Char('('));
                    expected.last().append(QLatin1Char(')'));
                }
                // A word too long for its column is cut; its pieces still read in order.
                EXPECT_EQ(printed[index].join(QString()), expected.join(QString())) << "element " << index;
                ++index;
            }
        }
    }
}

} // namespace
