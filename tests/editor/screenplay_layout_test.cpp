/*
 * Checks ScreenplayLayout by comparing its block rectangles, hit positions and painted pixels with
 * hand-worked values or with a second layout of the same text. The cases build a TestDocument,
 * whose layout asks testStyle how to treat a block according to the kind in its user state. Layout
 * is lazy, so blockRect, allRects or a paint has to come before a test reads a block's lines.
 * Signals for what lazy layout finds are queued, and deliverLazyNotifications hands them over
 * before they are counted. The last group puts such a document in a QTextEdit and drives it with
 * keys, clicks and scrolling.
 */
#include "editor/screenplay_layout.h"

#include "common/log.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace lumora {
namespace {

// The kinds of block the tests' style provider knows, kept in each block's user state.
enum Kind { Plain = -1, Dialogue = 1, RightAligned = 2, Hidden = 3, Spaced = 4 };

// Holds only for the default size of testFont. 26 is a whole number, so sums of line heights are
// exact and can be compared with EXPECT_EQ.
constexpr qreal kPitch = 26; // 16 px font x 1.625

// A block without a state reports -1, which is Plain, so blocks created by an edit fall through to
// the default style instead of needing a kind of their own.
BlockStyle testStyle(const QTextBlock& block)
{
    BlockStyle style;
    switch (block.userState()) {
    case Dialogue:
        // The geometry cases rely on this number: 448 is narrower than the 736 of text width on a
        // wide page, but wider than the 368 left on a 400 page, so both the limited and the
        // unlimited path get used.
        style.maxWidth = 448;
        style.alignment = Qt::AlignHCenter;
        break;
    case RightAligned:
        style.alignment = Qt::AlignRight;
        break;
    case Hidden:
        style.hidden = true;
        break;
    case Spaced:
        style.topSpace = 48;
        style.bottomSpace = 16;
        break;
    default:
        break;
    }
    return style;
}

// The size is in pixels, not points, so the expected pitch does not change with the screen's
// resolution. The monospace hint steers the fallback if the named family is not installed.
QFont testFont(int pixelSize = 16)
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// Cycles through nine fixed words, so the same count gives the same text and the same wrapping on
// each run. words(10) starts over and ends in "the"; words(0) is an empty string.
QString words(int count)
{
    static const QStringList pool = {QStringLiteral("the"),    QStringLiteral("rain"),  QStringLiteral("falls"),
                                     QStringLiteral("across"), QStringLiteral("empty"), QStringLiteral("streets"),
                                     QStringLiteral("while"),  QStringLiteral("she"),   QStringLiteral("waits")};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << pool[i % pool.size()];
    return out.join(QLatin1Char(' '));
}

// A document built detached (text, then block kinds, then the layout) as the editor builds it.
struct TestDocument {
    // The order matters. Setting the text creates the blocks, so their states can only be set
    // afterwards, and the layout comes last so that its first pass already sees the final kinds. A
    // kinds list shorter than the texts leaves the remaining blocks Plain.
    TestDocument(const QStringList& texts, const QList<int>& kinds, qreal textWidth)
    {
        doc.setDefaultFont(testFont());
        // A newline starts a new block, while a QChar::LineSeparator inside one of the texts stays
        // in its block and only starts a new line there.
        doc.setPlainText(texts.join(QLatin1Char('\n')));
        int i = 0;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next(), ++i)
            block.setUserState(kinds.value(i, Plain));
        layout = new ScreenplayLayout(&doc);
        // The callback keeps a pointer to this object, so the object must stay at one address for
        // as long as the layout may ask for styles.
        layout->setStyleProvider([this](const QTextBlock& block) {
            ++styleCalls;
            return testStyle(block);
        });
        doc.setDocumentLayout(layout);
        // With zero or a negative width the document keeps its unset text width of -1. The
        // unset-width geometry case and the QTextEdit fixture, where the view supplies the width,
        // depend on that.
        if (textWidth > 0)
            doc.setTextWidth(textWidth);
    }
    // A copy would have a layout callback that still counts into the original. Declaring these
    // also suppresses the implicit moves, which is why mixedDocument returns a unique_ptr.
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;

    QTextBlock block(int number) const { return doc.findBlockByNumber(number); }

    QTextDocument doc;
    ScreenplayLayout* layout = nullptr; // owned by doc
    // Stands in for the number of blocks laid out, as the layout asks for a style when it lays a
    // block out. Tests set it to 0 right before the step they measure.
    int styleCalls = 0;
};

// A screenplay-like mix: spaced headings, long wrapping action, short cues, narrow dialogue,
// right-aligned transitions, hidden page breaks and empty blocks.
std::unique_ptr<TestDocument> mixedDocument(int blocks, qreal textWidth)
{
    QStringList texts;
    QList<int> kinds;
    for (int i = 0; i < blocks; ++i) {
        switch (i % 7) {
        case 0: texts << QStringLiteral("int. house %1 - night").arg(i); kinds << Spaced; break;
        // Gives 5 to 64 words, so some blocks fit on one line and others wrap: block 1 has 5 + 7 =
        // 12 words, block 8 has 5 + 56 = 61.
        case 1: texts << words(5 + (i * 7) % 60); kinds << Plain; break;
        case 2: texts << QStringLiteral("ANNA"); kinds << Plain; break;
        case 3: texts << words(3 + (i * 5) % 40); kinds << Dialogue; break;
        case 4: texts << QStringLiteral("CUT TO:"); kinds << RightAligned; break;
        case 5: texts << QString(); kinds << Hidden; break;
        default: texts << QString(); kinds << Plain; break;
        }
    }
    return std::make_unique<TestDocument>(texts, kinds, textWidth);
}

// Every block's rect, after laying all blocks out in reverse order so that the forward read
// sees final offsets whatever order the lazy layout happened in.
std::vector<QRectF> allRects(const ScreenplayLayout& layout, const QTextDocument& doc)
{
    // The returned rects are dropped on purpose; the call is made for its side effect of laying
    // the block out.
    for (QTextBlock block = doc.lastBlock(); block.isValid(); block = block.previous())
        layout.blockRect(block);
    std::vector<QRectF> rects;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        rects.push_back(layout.blockRect(block));
    return rects;
}

// Holds the rule that blocks tile the document from 0 to its full height with no gap or overlap.
// Hidden blocks pass because their bottom equals their top. A failed ASSERT here leaves only this
// helper, so the calling test carries on.
void expectContiguous(const std::vector<QRectF>& rects, const ScreenplayLayout& layout)
{
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.front().top(), 0);
    for (std::size_t i = 1; i < rects.size(); ++i)
        ASSERT_EQ(rects[i].top(), rects[i - 1].bottom()) << "gap or overlap before block " << i;
    EXPECT_EQ(layout.documentSize().height(), rects.back().bottom());
}

// Paints one part of the document into an image at one pixel per document unit, with the clip's
// top left corner at pixel (0, 0). Tests whose clip starts at the origin can therefore use
// document coordinates as pixel coordinates. A cursorPosition of -1 means no caret.
QImage render(ScreenplayLayout& layout, const QRectF& clip, int cursorPosition = -1,
              const QList<QAbstractTextDocumentLayout::Selection>& selections = {})
{
    QImage image(clip.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without the fill the ink counts and image
    // comparisons would be meaningless.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Moves the clip to the image's origin: for a clip starting at y = 40000, that document row
    // lands on pixel row 0.
    painter.translate(-clip.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.cursorPosition = cursorPosition;
    // Fixes the text colour so that the result does not follow the desktop's theme, where text
    // might be as light as the white background.
    context.palette.setColor(QPalette::Text, Qt::black);
    context.selections = selections;
    layout.draw(&painter, context);
    return image;
}

// Counts pixels that differ from the background at all, so half-covered edge pixels of a glyph
// count too. The area is cut to the image first because QImage::pixel must not be asked for a
// point outside it; an area wholly outside gives 0.
int inkPixels(const QImage& image, const QRect& area, QRgb background)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    // QRect's bottom and right are the last row and column inside the rectangle, hence <= in both
    // loops.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += image.pixel(x, y) != background ? 1 : 0;
    return count;
}

// Queued size and repaint notifications from lazy layout, delivered without waiting.
void deliverLazyNotifications(ScreenplayLayout* layout)
{
    // Limited to queued calls addressed to the layout itself. Other posted events, such as
    // repaints of a widget, stay in the queue, so the test decides when those happen.
    QCoreApplication::sendPostedEvents(layout, QEvent::MetaCall);
}

// ---- geometry ---------------------------------------------------------------------------------

struct GeometryCase {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores and
    // must be unique within the suite.
    const char* name;
    qreal textWidth;
    int kind;
    QString text;
    qreal left;
    qreal width;
    qreal height;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by name;
// without it a failure would show the struct's raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScreenplayLayoutGeometry : public testing::TestWithParam<GeometryCase> {};

// Puts the block between two plain ones so that its top and bottom are checked against its
// neighbours too. Dialogue on a 1000 page: the column starts at (1000 - 768) / 2 = 116, its text
// at 116 + 16 = 132, and the 448 sub-column at 132 + (736 - 448) / 2 = 276. On a 500 page it is 16
// + (468 - 448) / 2 = 26.
TEST_P(ScreenplayLayoutGeometry, PlacesTheBlockInItsColumn)
{
    const GeometryCase& c = GetParam();
    TestDocument t({QStringLiteral("before"), c.text, QStringLiteral("after")}, {Plain, c.kind, Plain},
                   c.textWidth);
    const QRectF rect = t.layout->blockRect(t.block(1));
    EXPECT_EQ(rect.left(), c.left);
    EXPECT_EQ(rect.width(), c.width);
    // The height includes the block's own spacing, so a Spaced block with one line is 48 + 26 + 16
    // = 90 high.
    EXPECT_EQ(rect.height(), c.height);
    EXPECT_EQ(rect.top(), t.layout->blockRect(t.block(0)).bottom());
    EXPECT_EQ(t.layout->blockRect(t.block(2)).top(), rect.bottom());
}

// Wide page 1000: column 768 at 116, text 132..868. Narrow page 500: column is the page, text 16..484.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenplayLayoutGeometry,
    testing::Values(
        GeometryCase{"plain_wide_page_centres_the_column", 1000, Plain, QStringLiteral("x"), 132, 736, kPitch},
        GeometryCase{"plain_narrow_page_fills_it_minus_padding", 500, Plain, QStringLiteral("x"), 16, 468, kPitch},
        GeometryCase{"dialogue_wide_page_centred_sub_column", 1000, Dialogue, QStringLiteral("x"), 276, 448, kPitch},
        GeometryCase{"dialogue_narrow_page_centred_sub_column", 500, Dialogue, QStringLiteral("x"), 26, 448, kPitch},
        GeometryCase{"dialogue_narrower_than_its_column", 400, Dialogue, QStringLiteral("x"), 16, 368, kPitch},
        GeometryCase{"right_aligned_uses_the_whole_column", 1000, RightAligned, QStringLiteral("CUT TO:"), 132,
                     736, kPitch},
        GeometryCase{"hidden_takes_no_space", 1000, Hidden, QStringLiteral("page break"), 132, 736, 0},
        GeometryCase{"top_and_bottom_space", 1000, Spaced, QStringLiteral("INT. HOUSE"), 132, 736, 48 + kPitch + 16},
        GeometryCase{"empty_block_has_one_line", 1000, Plain, QString(), 132, 736, kPitch},
        GeometryCase{"line_separator_starts_a_line", 1000, Plain,
                     QStringLiteral("one") + QChar(QChar::LineSeparator) + QStringLiteral("two"), 132, 736,
                     2 * kPitch},
        GeometryCase{"unset_width_lays_out_one_column", -1, Plain, QStringLiteral("x"), 16, 736, kPitch}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(ScreenplayLayout, AlignsLinesInsideTheirColumnAndWrapsAtWords)
{
    TestDocument t({QStringLiteral("CUT TO:"), QStringLiteral("ANNA"), words(60), QStringLiteral("INT. HOUSE")},
                   {RightAligned, Dialogue, Dialogue, Spaced}, 1000);

    // This call also lays the block out; the lines read from its QTextLayout below exist only
    // after it.
    const QRectF right = t.layout->blockRect(t.block(0));
    const QRectF rightText = t.block(0).layout()->lineAt(0).naturalTextRect();
    // Line rectangles are relative to the block, so the right edge is compared with the block's
    // width and not with its right edge in the document.
    EXPECT_NEAR(rightText.right(), right.width(), 1.0);

    const QRectF centred = t.layout->blockRect(t.block(1));
    const QRectF centredText = t.block(1).layout()->lineAt(0).naturalTextRect();
    // Centred means equal room on both sides: the gap on the left is compared with width minus the
    // text's right edge. The tolerance allows for rounding of glyph widths.
    EXPECT_NEAR(centredText.left(), centred.width() - centredText.right(), 1.0);

    const QTextLayout* wrapped = t.block(2).layout();
    t.layout->blockRect(t.block(2));
    ASSERT_GT(wrapped->lineCount(), 2);
    EXPECT_EQ(t.layout->blockRect(t.block(2)).height(), wrapped->lineCount() * kPitch);
    const QString text = t.block(2).text();
    // Stops before the last line, which ends with the block's text and so has no space at its end.
    // On the others the space at the break belongs to the line it ends, so the last character of
    // the line shows that no word was split.
    for (int i = 0; i + 1 < wrapped->lineCount(); ++i) {
        const QTextLine line = wrapped->lineAt(i);
        EXPECT_LE(line.naturalTextWidth(), 448);
        EXPECT_EQ(text.at(line.textStart() + line.textLength() - 1), QLatin1Char(' ')) << "line " << i;
    }

    // The first line of a spaced block starts below its top space, centred in its pitch.
    t.layout->blockRect(t.block(3));
    ASSERT_EQ(t.block(3).layout()->lineCount(), 1);
    const QTextLine first = t.block(3).layout()->lineAt(0);
    // The line's y counts from the block's top and thus includes the 48 of top space. The whole
    // line has to lie between 48 and 74, which also requires the font's own height to fit in the
    // 26 pitch.
    EXPECT_GE(first.y(), 48);
    EXPECT_LE(first.y() + first.height(), 48 + kPitch);
}

// Covers zero, NaN and a negative number. NaN needs its own call because it compares false with
// everything, so a check such as "value <= 0" lets it through.
TEST(ScreenplayLayout, RefusesBadColumnSettingsAndChangesNothing)
{
    TestDocument t({QStringLiteral("x")}, {Plain}, 1000);
    const QRectF before = t.layout->blockRect(t.block(0));
    // Created before the setters are called so that their messages are captured; one is expected
    // for each of the three refused values.
    LogCapture capture;
    t.layout->setColumnMaxWidth(0);
    t.layout->setColumnMaxWidth(std::nan(""));
    t.layout->setColumnPadding(-1);
    EXPECT_EQ(capture.count(QStringLiteral("[Screenplay Layout] Refused")), 3);
    EXPECT_EQ(t.layout->blockRect(t.block(0)), before);

    t.layout->setColumnMaxWidth(600);
    // Zero is a valid padding, unlike a zero width. With it the text fills the column: (1000 -
    // 600) / 2 = 200 on the left and 600 wide.
    t.layout->setColumnPadding(0);
    EXPECT_EQ(t.layout->blockRect(t.block(0)), QRectF(200, 0, 600, kPitch));
    EXPECT_EQ(t.layout->columnRect(), QRectF(200, 0, 600, kPitch));
}

// Bad values are expected to act like the defaults: the negative and NaN spaces add nothing, a
// line height factor of 0 still gives the 26 pitch, and a maximum width of -3 sets no limit,
// leaving 736. The second block shows that the bad values do not shift what follows.
TEST(ScreenplayLayout, SanitisesNonsenseStyles)
{
    TestDocument t({QStringLiteral("x"), QStringLiteral("y")}, {Plain, Plain}, 1000);
    t.layout->setStyleProvider([](const QTextBlock& block) {
        BlockStyle style;
        if (block.blockNumber() == 0) {
            style.topSpace = -50;
            style.bottomSpace = std::nan("");
            style.lineHeightFactor = 0;
            style.maxWidth = -3;
        }
        return style;
    });
    EXPECT_EQ(t.layout->blockRect(t.block(0)), QRectF(132, 0, 736, kPitch));
    EXPECT_EQ(t.layout->blockRect(t.block(1)).top(), kPitch);
}

// ---- incremental layout ------------------------------------------------------------------------

struct EditCase {
    const char* name;
    // Runs on a document whose blocks have all been laid out, and may change its text, states,
    // font or width.
    std::function<void(TestDocument&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScreenplayLayoutEdits : public testing::TestWithParam<EditCase> {};

// Uses the layout as its own reference: the rects kept up to date through the edit must equal
// those computed after everything is thrown away. This needs no expected numbers, so a new kind of
// edit only takes a new EditCase.
TEST_P(ScreenplayLayoutEdits, MatchAFromScratchRelayout)
{
    auto t = mixedDocument(300, 1000);
    // Laying everything out beforehand gives the edit real stored heights and offsets to update;
    // otherwise stale ones could not show up.
    expectContiguous(allRects(*t->layout, t->doc), *t->layout);

    GetParam().edit(*t);

    const std::vector<QRectF> incremental = allRects(*t->layout, t->doc);
    expectContiguous(incremental, *t->layout);
    // Drops the stored results so that the second reading cannot simply return the first one's
    // values.
    t->layout->invalidateAll();
    const std::vector<QRectF> fresh = allRects(*t->layout, t->doc);
    ASSERT_EQ(incremental.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        ASSERT_EQ(incremental[i], fresh[i]) << "block " << i;
}

// Keeps the offset inside the block. QTextBlock::length() counts the block separator, so "ANNA"
// has length 5 and a largest offset of 4, and an empty block has length 1 and only offset 0.
QTextCursor cursorIn(TestDocument& t, int block, int offset = 0)
{
    QTextCursor cursor(t.block(block));
    cursor.setPosition(t.block(block).position() + std::min(offset, t.block(block).length() - 1));
    return cursor;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenplayLayoutEdits,
    testing::Values(
        EditCase{"type_in_a_middle_block", [](TestDocument& t) { cursorIn(t, 150, 3).insertText(QStringLiteral("x")); }},
        EditCase{"typing_makes_a_block_wrap",
                 [](TestDocument& t) { cursorIn(t, 152).insertText(words(80) + QLatin1Char(' ')); }},
        EditCase{"enter_in_a_middle_block", [](TestDocument& t) { cursorIn(t, 148, 4).insertBlock(); }},
        EditCase{"backspace_joins_two_blocks", [](TestDocument& t) { cursorIn(t, 151).deletePreviousChar(); }},
        EditCase{"remove_a_range_of_blocks",
                 [](TestDocument& t) {
                     // Runs from offset 2 of block 100 to offset 1 of block 140, so both end
                     // blocks survive in part and are joined. 40 separators go, taking the
                     // document from 300 blocks to 260.
                     QTextCursor cursor = cursorIn(t, 100, 2);
                     cursor.setPosition(t.block(140).position() + 1, QTextCursor::KeepAnchor);
                     cursor.removeSelectedText();
                 }},
        EditCase{"paste_many_blocks_is_relaid_lazily",
                 [](TestDocument& t) {
                     // 200 lines joined by 199 newlines add 199 blocks. The first line is joined
                     // to the start of block 50 and the last one to the rest of it.
                     QStringList lines;
                     for (int i = 0; i < 200; ++i)
                         lines << words(1 + i % 50);
                     cursorIn(t, 50, 1).insertText(lines.join(QLatin1Char('\n')));
                 }},
        EditCase{"delete_everything_after_a_block",
                 [](TestDocument& t) {
                     // Leaves eleven blocks, the last of them empty, since the selection starts at
                     // the beginning of block 10 and spares the separator before it.
                     QTextCursor cursor = cursorIn(t, 10);
                     cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                     cursor.removeSelectedText();
                 }},
        EditCase{"insert_at_the_start", [](TestDocument& t) { cursorIn(t, 0).insertText(QStringLiteral("A\nB\n")); }},
        EditCase{"append_at_the_end",
                 [](TestDocument& t) {
                     QTextCursor cursor(&t.doc);
                     cursor.movePosition(QTextCursor::End);
                     cursor.insertText(QStringLiteral("\nTHE END"));
                 }},
        EditCase{"line_separator_inside_a_block",
                 [](TestDocument& t) { cursorIn(t, 149, 2).insertText(QString(QChar(QChar::LineSeparator))); }},
        EditCase{"undo_of_an_edit",
                 [](TestDocument& t) {
                     // insertText is a single undo step even when it creates blocks, so one undo
                     // brings back the earlier text and block count.
                     cursorIn(t, 120).insertText(words(40) + QStringLiteral("\n\n"));
                     t.doc.undo();
                 }},
        EditCase{"style_changed_then_block_invalidated",
                 [](TestDocument& t) {
                     // Changing the user state does not alter the text, so the document reports no
                     // change and the layout has to be told. The empty block 160 then grows from
                     // 26 to 90.
                     t.block(160).setUserState(Spaced);
                     t.layout->invalidateBlock(t.block(160));
                 }},
        EditCase{"page_width_changes", [](TestDocument& t) { t.doc.setTextWidth(500); }},
        EditCase{"font_size_changes", [](TestDocument& t) { t.doc.setDefaultFont(testFont(20)); }},
        EditCase{"document_replaced", [](TestDocument& t) { t.doc.setPlainText(words(20) + QStringLiteral("\n\nx")); }}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Bounds the cost of an edit in a long document. The counter is read straight after each edit with
// no rect requested in between, so it covers the work done in the change itself: one block for a
// key, both halves for Enter, the joined block for Backspace.
TEST(ScreenplayLayout, EditsRelayOnlyTheBlocksTheyTouch)
{
    auto t = mixedDocument(3000, 1000);
    // Lays out near the edit before counting starts, so that this first-time work is not charged
    // to the keystroke.
    t->layout->blockRect(t->block(1501));

    QTextCursor cursor = cursorIn(*t, 1500, 2);
    t->styleCalls = 0;
    cursor.insertText(QStringLiteral("k"));
    EXPECT_EQ(t->styleCalls, 1) << "a keystroke";

    t->styleCalls = 0;
    cursor.insertBlock();
    EXPECT_EQ(t->styleCalls, 2) << "Enter";

    t->styleCalls = 0;
    cursor.deletePreviousChar();
    EXPECT_EQ(t->styleCalls, 1) << "Backspace joining blocks";
}

// The clip is far down, so the blocks above it must be placed without being laid out. A clip 800
// high has room for about 31 line slots of 26, which together with hidden blocks and a margin
// stays well under 80 style calls; more than 5 proves that something was laid out.
TEST(ScreenplayLayout, DrawingLaysOutOnlyTheBlocksInTheClip)
{
    auto t = mixedDocument(5000, 1000);
    const QRectF clip(0, 40000, 1000, 800);
    t->styleCalls = 0;
    const QImage image = render(*t->layout, clip);
    EXPECT_GT(t->styleCalls, 5);
    EXPECT_LT(t->styleCalls, 80);
    EXPECT_GT(inkPixels(image, image.rect(), qRgb(255, 255, 255)), 0);
}

TEST(ScreenplayLayout, AnnouncesSizeAndRepaintsOnEditsAndDefersLazyChanges)
{
    auto t = mixedDocument(400, 1000);
    // Finishes all lazy work and empties the queue before the spies exist, so what they record
    // comes from the edits alone.
    allRects(*t->layout, t->doc);
    deliverLazyNotifications(t->layout);
    QSignalSpy sizes(t->layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    QSignalSpy updates(t->layout, &QAbstractTextDocumentLayout::update);
    QSignalSpy blockUpdates(t->layout, &QAbstractTextDocumentLayout::updateBlock);

    const QRectF edited = t->layout->blockRect(t->block(200));
    cursorIn(*t, 200).insertText(QStringLiteral("x"));
    EXPECT_EQ(sizes.count(), 0) << "same height, same size";
    // The counts are read without running the event loop: signals caused by an edit are emitted
    // directly, unlike those caused by lazy layout.
    ASSERT_EQ(updates.count(), 1);
    EXPECT_TRUE(updates.first().first().toRectF().contains(edited.center()));
    ASSERT_EQ(blockUpdates.count(), 1);
    EXPECT_EQ(blockUpdates.first().first().value<QTextBlock>(), t->block(200));

    const qreal before = t->layout->documentSize().height();
    // Splits at the start of a one-line block, which gives two blocks of one line and so exactly
    // one more pitch.
    cursorIn(*t, 200).insertBlock();
    ASSERT_EQ(sizes.count(), 1) << "Enter adds a line at once";
    EXPECT_EQ(sizes.last().first().toSizeF().height(), before + kPitch);
    // Everything after the split moves down, so the repaint area has to reach from the edited
    // block to the new end of the document.
    const QRectF below = updates.last().first().toRectF();
    EXPECT_LE(below.top(), edited.top());
    EXPECT_GE(below.bottom(), t->layout->documentSize().height());

}

TEST(ScreenplayLayout, DefersWhatLazyLayoutLearnsToTheEventLoop)
{
    // Estimates cannot see line separators, so the first paint finds the block taller than thought.
    const QString sep(QChar(QChar::LineSeparator));
    // The separators give the first block three lines, 3 x 26 = 78, and the second adds 26, which
    // makes the 104 expected at the end.
    TestDocument t({QStringLiteral("a") + sep + QStringLiteral("b") + sep + QStringLiteral("c"), QStringLiteral("x")},
                   {Plain, Plain}, 1000);
    // Clears whatever building the document queued, so that the spies start from nothing.
    deliverLazyNotifications(t.layout);
    QSignalSpy sizes(t.layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    QSignalSpy updates(t.layout, &QAbstractTextDocumentLayout::update);

    render(*t.layout, QRectF(0, 0, 1000, 200));
    // A view may answer a size change by adjusting its scroll bars, which must not happen in the
    // middle of painting.
    EXPECT_EQ(sizes.count(), 0) << "never from inside a paint";
    EXPECT_EQ(updates.count(), 0);

    deliverLazyNotifications(t.layout);
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.last().first().toSizeF().height(), 4 * kPitch);
    EXPECT_EQ(updates.count(), 1) << "everything below the grown block moved";
}

// ---- hit testing and painting --------------------------------------------------------------------

TEST(ScreenplayLayout, HitTestFindsBlocksLinesAndCharacters)
{
    TestDocument t({QStringLiteral("INT. HOUSE"), words(60), QStringLiteral("page"), QString(), QStringLiteral("ANNA")},
                   {Spaced, Plain, Hidden, Plain, Dialogue}, 1000);
    // Settles all offsets and creates the lines read below. The hidden block has no height, so the
    // rects of blocks 2 and 3 start at the same y.
    const std::vector<QRectF> rects = allRects(*t.layout, t.doc);

    // In the top space of a block: its first line.
    EXPECT_EQ(t.layout->hitTest(QPointF(133, 2), Qt::FuzzyHit), 0);
    // Each wrapped line of the long block, at its start.
    const QTextLayout* wrapped = t.block(1).layout();
    for (int i = 0; i < wrapped->lineCount(); ++i) {
        // Aims at the middle of each line slot, 13, 39, 65 and so on below the block's top, and
        // half a unit into the first character, which is nearer to its left edge than to its
        // right.
        const QPointF point(rects[1].left() + 0.5, rects[1].top() + (i + 0.5) * kPitch);
        EXPECT_EQ(t.layout->hitTest(point, Qt::FuzzyHit), t.block(1).position() + wrapped->lineAt(i).textStart())
            << "line " << i;
    }
    // The hidden block is never hit; the empty block after it is.
    EXPECT_EQ(t.layout->hitTest(QPointF(400, rects[3].center().y()), Qt::FuzzyHit), t.block(3).position());
    // Left of a centred dialogue line: its start. Past the end of the document: the last block.
    EXPECT_EQ(t.layout->hitTest(QPointF(0, rects[4].center().y()), Qt::FuzzyHit), t.block(4).position());
    // A fuzzy hit is pulled to the nearest text: below the end it takes the last line, and right
    // of "ANNA" it takes the position after its four letters.
    EXPECT_EQ(t.layout->hitTest(QPointF(999, 1e6), Qt::FuzzyHit), t.block(4).position() + 4);
    // Exact hits only on text.
    EXPECT_EQ(t.layout->hitTest(QPointF(0, rects[4].center().y()), Qt::ExactHit), -1);
    // Above the document there is no text at all, so an exact hit reports -1 and not the first
    // position.
    EXPECT_EQ(t.layout->hitTest(QPointF(10, -5), Qt::ExactHit), -1);
    // naturalTextRect is relative to the block, so it is moved by the block's top left corner to
    // get document coordinates.
    const QRectF anna = t.block(4).layout()->lineAt(0).naturalTextRect().translated(rects[4].topLeft());
    EXPECT_EQ(t.layout->hitTest(QPointF(anna.left() + 1, anna.center().y()), Qt::ExactHit), t.block(4).position());
}

// Compares the ink in a small area with and without a caret instead of expecting none, since the
// last glyph may reach slightly into that area.
TEST(ScreenplayLayout, DrawsTheCaretUnlessTheViewDrawsItsOwn)
{
    TestDocument t({QStringLiteral("ANNA"), words(10)}, {Dialogue, Plain}, 1000);
    const QRectF clip(0, 0, 1000, 100);
    const QRectF rect = t.layout->blockRect(t.block(1));
    const QTextLine line = t.block(1).layout()->lineAt(0);
    // After the last character, where no glyph is drawn.
    const int position = t.block(1).length() - 1;
    const QRect caret = QRectF(rect.left() + line.cursorToX(position) - 0.5, rect.top() + line.y(), 2, line.height())
                            .toAlignedRect();
    const QRgb white = qRgb(255, 255, 255);
    const int withoutCaret = inkPixels(render(*t.layout, clip), caret, white);
    EXPECT_GT(inkPixels(render(*t.layout, clip, t.block(1).position() + position), caret, white), withoutCaret);

    // The same cursor position is passed again, so the unchanged ink count shows that the switch,
    // not a missing position, suppresses the caret.
    t.layout->setDrawsCaret(false);
    EXPECT_FALSE(t.layout->drawsCaret());
    EXPECT_EQ(inkPixels(render(*t.layout, clip, t.block(1).position() + position), caret, white), withoutCaret);
}

// Selects from the start of the long block to after "AN" in the next one, so that full lines, a
// block boundary and a partly selected line all occur in one image.
TEST(ScreenplayLayout, PaintsSelectionsOverTheWholeLinePitch)
{
    TestDocument t({words(60), QStringLiteral("ANNA")}, {Plain, Dialogue}, 1000);
    const QRectF rect = t.layout->blockRect(t.block(0));
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(&t.doc);
    selection.cursor.setPosition(t.block(0).position());
    selection.cursor.setPosition(t.block(1).position() + 2, QTextCursor::KeepAnchor);
    selection.format.setBackground(QColor(0, 0, 255));
    selection.format.setForeground(Qt::white);
    const QImage image = render(*t.layout, QRectF(0, 0, 1000, 200), -1, {selection});

    const QRgb blue = qRgb(0, 0, 255);
    // The first row of the first line slot and the last row of the second: both above and below
    // the font's own height.
    EXPECT_EQ(image.pixel(int(rect.left()) + 40, 0), blue);
    // Row 2 x 26 - 1 = 51 is the last one of the second slot. Blue here and in row 0 means that
    // the background fills the slots and leaves no stripes between lines.
    EXPECT_EQ(image.pixel(int(rect.left()) + 40, int(2 * kPitch) - 1), blue);
    // Selected text is drawn in the selection's colour: white ink inside the blue line.
    const QTextLine line = t.block(0).layout()->lineAt(0);
    // Scans one row three pixels above the baseline, where letters have strokes. The selection has
    // painted that row blue, so a pure white pixel can only come from a glyph. The block starts at
    // y = 0, so line.y() is already a document coordinate.
    int whiteInk = 0;
    for (int x = int(rect.left()); x < int(rect.left() + line.naturalTextWidth()); ++x)
        whiteInk += image.pixel(x, int(line.y() + line.ascent()) - 3) == qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(whiteInk, 0);
    // Outside the selection nothing is blue: the end of the dialogue line.
    const QRectF anna = t.layout->blockRect(t.block(1));
    const QTextLine annaLine = t.block(1).layout()->lineAt(0);
    // Looks two pixels before the end of the fourth letter, while the selection stops after the
    // second.
    EXPECT_NE(image.pixel(int(anna.left() + annaLine.cursorToX(4)) - 2, int(anna.center().y())), blue);

    // A full-width selection without a selection marks the cursor's line across the column.
    QAbstractTextDocumentLayout::Selection currentLine;
    currentLine.cursor = QTextCursor(&t.doc);
    // setPosition without KeepAnchor moves the anchor too, so nothing is selected and only the
    // FullWidthSelection property causes a fill.
    currentLine.cursor.setPosition(t.block(1).position() + 1);
    currentLine.format.setBackground(QColor(255, 255, 0));
    currentLine.format.setProperty(QTextFormat::FullWidthSelection, true);
    const QImage lineImage = render(*t.layout, QRectF(0, 0, 1000, 200), -1, {currentLine});
    const int y = int(anna.center().y());
    // The column spans 116 to 884, so x = 117 and x = 876 lie in its padding, well outside the
    // dialogue's own 276 to 724. The fill therefore follows the page column; x = 100 is outside it
    // and stays white, as does the block above.
    EXPECT_EQ(lineImage.pixel(117, y), qRgb(255, 255, 0));
    EXPECT_EQ(lineImage.pixel(876, y), qRgb(255, 255, 0));
    EXPECT_EQ(lineImage.pixel(100, y), qRgb(255, 255, 255));
    EXPECT_EQ(lineImage.pixel(876, int(rect.center().y())), qRgb(255, 255, 255));
}

// Shows heading-like blocks in capitals and bold, as the element highlighter does.
class CapitalsHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // setFormat adds formatting for display only. The stored text keeps its lower case, so the
    // layout has to read these formats from the block's QTextLayout as well as those in the
    // document.
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat format;
        format.setFontCapitalization(QFont::AllUppercase);
        format.setFontWeight(QFont::Bold);
        setFormat(0, int(text.size()), format);
    }
};

// Shows lower-case text through the highlighter and compares it pixel by pixel with the same words
// typed in capitals and stored as bold. The plain rendering must differ, otherwise the first
// comparison would also pass if both formats were ignored.
TEST(ScreenplayLayout, HonoursHighlighterAndCharacterFormats)
{
    const QRectF clip(0, 0, 1000, 60);
    TestDocument highlighted({QStringLiteral("int. house - night")}, {Plain}, 1000);
    CapitalsHighlighter highlighter(&highlighted.doc);
    // A new highlighter does its first pass later, from the event loop, which this test does not
    // run; the direct call applies the formats before painting.
    highlighter.rehighlight();
    TestDocument typed({QStringLiteral("INT. HOUSE - NIGHT")}, {Plain}, 1000);
    QTextCursor bold(&typed.doc);
    bold.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(format);
    TestDocument plain({QStringLiteral("INT. HOUSE - NIGHT")}, {Plain}, 1000);

    const QImage shownInCapitals = render(*highlighted.layout, clip);
    EXPECT_EQ(shownInCapitals, render(*typed.layout, clip));
    EXPECT_NE(shownInCapitals, render(*plain.layout, clip));
    EXPECT_EQ(highlighted.doc.toPlainText(), QStringLiteral("int. house - night"));
}

// ---- inside a QTextEdit ----------------------------------------------------------------------------

class ScreenplayLayoutInTextEdit : public testing::Test {
protected:
    // Blocks 0 to 5 have fixed content that the tests address by number. The 120 after them make
    // the document taller than the 500 high window, so there is something to scroll. The text
    // width stays unset here because the QTextEdit sets it from its viewport.
    void SetUp() override
    {
        QStringList texts = {QStringLiteral("INT. HOUSE - NIGHT"), words(90), QStringLiteral("ANNA"),
                             words(30), QStringLiteral("page break"), QStringLiteral("CUT TO:")};
        QList<int> kinds = {Spaced, Plain, Plain, Dialogue, Hidden, RightAligned};
        for (int i = 0; i < 120; ++i) {
            texts << words(4 + i % 30);
            kinds << (i % 3 == 0 ? Spaced : Plain);
        }
        m_doc = std::make_unique<TestDocument>(texts, kinds, -1);
        m_edit = std::make_unique<QTextEdit>();
        m_edit->setDocument(&m_doc->doc);
        m_edit->resize(900, 500);
        m_edit->show();
        // The scroll range and text width depend on the real viewport size, so the tests wait
        // until the window is shown. If this ASSERT fails, GoogleTest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_edit.get()));
        m_edit->viewport()->grab(); // first paint: the visible blocks get laid out
        deliverLazyNotifications(layout());
    }

    ScreenplayLayout* layout() const { return m_doc->layout; }
    QTextBlock block(int number) const { return m_doc->block(number); }
    QTextEdit& edit() const { return *m_edit; }
    // The scroll bars count in document pixels, so subtracting their values turns a document point
    // into a viewport point: scrolled down by 100, y = 150 is at 50.
    QPoint scroll() const
    {
        return QPoint(m_edit->horizontalScrollBar()->value(), m_edit->verticalScrollBar()->value());
    }
    // A point of the document in viewport coordinates.
    QPoint toViewport(const QPointF& point) const { return point.toPoint() - scroll(); }
    // Moves position and anchor together, which also clears any earlier selection.
    void putCursor(int position)
    {
        QTextCursor cursor(&m_doc->doc);
        cursor.setPosition(position);
        m_edit->setTextCursor(cursor);
    }
    // Counts lines within the cursor's block, starting at 0. The block must have been laid out, or
    // there is no line to find.
    int lineOfCursor() const
    {
        const QTextCursor cursor = m_edit->textCursor();
        return cursor.block().layout()->lineForTextPosition(cursor.positionInBlock()).lineNumber();
    }

    // Declared before m_edit so that it is destroyed after it: the editor refers to this document
    // but does not own it.
    std::unique_ptr<TestDocument> m_doc;
    std::unique_ptr<QTextEdit> m_edit;
};

TEST_F(ScreenplayLayoutInTextEdit, TypingEnterAndBackspace)
{
    putCursor(block(2).position() + 4);
    QTest::keyClicks(&edit(), QStringLiteral(" (V.O.)"));
    EXPECT_EQ(block(2).text(), QStringLiteral("ANNA (V.O.)"));

    const int blocks = m_doc->doc.blockCount();
    // Taken after typing, so the differences below come from Enter and Backspace alone.
    const qreal height = layout()->documentSize().height();
    QTest::keyClick(&edit(), Qt::Key_Return);
    EXPECT_EQ(m_doc->doc.blockCount(), blocks + 1);
    EXPECT_EQ(edit().textCursor().blockNumber(), 3);
    EXPECT_EQ(layout()->documentSize().height(), height + kPitch);
    // The new empty block has a line and can be hit.
    const QRectF empty = layout()->blockRect(block(3));
    EXPECT_EQ(empty.height(), kPitch);
    EXPECT_EQ(layout()->hitTest(empty.center(), Qt::FuzzyHit), block(3).position());

    // The first Backspace removes the empty block and joins it to the cue; the second deletes the
    // closing bracket. That is why the text ends in "(V.O." while the block count and height are
    // back to their earlier values.
    QTest::keyClick(&edit(), Qt::Key_Backspace);
    QTest::keyClick(&edit(), Qt::Key_Backspace);
    EXPECT_EQ(m_doc->doc.blockCount(), blocks);
    EXPECT_EQ(block(2).text(), QStringLiteral("ANNA (V.O."));
    EXPECT_EQ(layout()->documentSize().height(), height);
}

TEST_F(ScreenplayLayoutInTextEdit, UpAndDownMoveAcrossWrappedLinesAndBlocks)
{
    // Reads the lines made by the first paint in SetUp. At least three are needed so that the loop
    // crosses a line with neighbours in the same block on both sides.
    const int lines = block(1).layout()->lineCount();
    ASSERT_GE(lines, 3);
    putCursor(block(1).position() + 5);
    for (int i = 1; i < lines; ++i) {
        QTest::keyClick(&edit(), Qt::Key_Down);
        EXPECT_EQ(edit().textCursor().blockNumber(), 1);
        EXPECT_EQ(lineOfCursor(), i);
    }
    QTest::keyClick(&edit(), Qt::Key_Down);
    EXPECT_EQ(edit().textCursor().blockNumber(), 2);
    QTest::keyClick(&edit(), Qt::Key_Up);
    EXPECT_EQ(edit().textCursor().blockNumber(), 1);
    EXPECT_EQ(lineOfCursor(), lines - 1);
    // From the last line it takes lines - 1 presses to reach the first and one more to leave the
    // block: with 3 lines, 2 + 1.
    for (int i = 0; i < lines; ++i)
        QTest::keyClick(&edit(), Qt::Key_Up);
    EXPECT_EQ(edit().textCursor().blockNumber(), 0);
    // Down through the dialogue's lines, the hidden block and on into the transition.
    putCursor(block(3).position());
    // From the first line, lineCount - 1 presses reach the last one, which leaves three to get
    // past the hidden block. The check accepts block 5 or later, so it does not depend on how many
    // of these the hidden block takes.
    for (int i = 0; i < block(3).layout()->lineCount() + 2; ++i)
        QTest::keyClick(&edit(), Qt::Key_Down);
    EXPECT_GE(edit().textCursor().blockNumber(), 5);
}

TEST_F(ScreenplayLayoutInTextEdit, MouseClickPlacesTheCursor)
{
    // Leaves out block 4, which is hidden and has no area to click.
    for (int number : {0, 2, 3, 5, 7}) {
        const QRectF rect = layout()->blockRect(block(number));
        // Half a pitch above the bottom. In the spaced block 0 this falls into its 16 of bottom
        // space, so a click there must still pick that block.
        const QPointF target(rect.left() + 1, rect.bottom() - kPitch / 2);
        QTest::mouseClick(edit().viewport(), Qt::LeftButton, Qt::NoModifier, toViewport(target));
        EXPECT_EQ(edit().textCursor().blockNumber(), number);
        EXPECT_EQ(edit().textCursor().position(), layout()->hitTest(target, Qt::FuzzyHit));
    }
}

// Goes from position to rectangle and back, so painting coordinates and hit testing have to agree.
// The positions cover spaced, wrapped, centred and right-aligned lines, a block far down and the
// end of the document.
TEST_F(ScreenplayLayoutInTextEdit, CursorRectRoundTripsThroughHitTest)
{
    const std::vector<int> positions = {block(0).position() + 3, block(1).position() + 100,
                                        block(2).position() + 4, block(3).position() + 7,
                                        block(5).position() + 2, block(60).position() + 1,
                                        m_doc->doc.characterCount() - 1};
    for (int position : positions) {
        putCursor(position);
        // cursorRect is in viewport coordinates, so the cursor must be scrolled into view before
        // its rectangle can lie inside the viewport.
        edit().ensureCursorVisible();
        const QRect rect = edit().cursorRect();
        EXPECT_TRUE(edit().viewport()->rect().contains(rect)) << position;
        EXPECT_EQ(edit().cursorForPosition(rect.center()).position(), position);
    }
}

TEST_F(ScreenplayLayoutInTextEdit, ScrollRangeFollowsDocumentSize)
{
    auto expectRangeMatches = [&] {
        // Sizes learned during a paint reach the scroll bars only through the queue, so it is
        // emptied before the range is read.
        deliverLazyNotifications(layout());
        const int height = layout()->documentSize().toSize().height();
        EXPECT_EQ(edit().verticalScrollBar()->maximum(), height - edit().viewport()->height());
    };
    // If the document fitted in the viewport, the maximum would stop at 0 and the formula in the
    // lambda would not hold.
    ASSERT_GT(layout()->documentSize().height(), edit().viewport()->height());
    expectRangeMatches();
    EXPECT_EQ(m_doc->doc.textWidth(), edit().viewport()->width());

    // Jumps to blocks not yet painted. The grab lays them out, which can replace estimated heights
    // with real ones and so change the document's size.
    edit().verticalScrollBar()->setValue(edit().verticalScrollBar()->maximum() / 2);
    edit().viewport()->grab();
    expectRangeMatches();

    QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
    edit().viewport()->grab();
    expectRangeMatches();
    EXPECT_TRUE(edit().viewport()->rect().contains(edit().cursorRect()));
    EXPECT_NEAR(edit().verticalScrollBar()->value(), edit().verticalScrollBar()->maximum(), kPitch);

    edit().resize(500, 400);
    edit().viewport()->grab();
    expectRangeMatches();
    // The narrowed viewport is less than the 768 column, so the column fills it and the text loses
    // 16 of padding on each side.
    EXPECT_EQ(layout()->blockRect(block(1)).width(), edit().viewport()->width() - 32);
}

TEST_F(ScreenplayLayoutInTextEdit, RendersTextAndSelection)
{
    // Taken from the editor's palette, since the background here follows the platform's theme and
    // need not be white.
    const QRgb base = edit().palette().color(QPalette::Base).rgb();
    const QRectF heading = layout()->blockRect(block(0));
    const QRectF action = layout()->blockRect(block(1));
    QImage image = edit().viewport()->grab().toImage();
    EXPECT_GT(inkPixels(image, QRectF(toViewport(heading.topLeft()), heading.size()).toRect(), base), 50);
    EXPECT_GT(inkPixels(image, QRectF(toViewport(action.topLeft()), action.size()).toRect(), base), 500);

    QTextCursor selection(&m_doc->doc);
    selection.setPosition(block(1).position());
    // Ends before the block separator, so the selection stays within block 1 and does not touch
    // the cue after it.
    selection.setPosition(block(1).position() + block(1).length() - 1, QTextCursor::KeepAnchor);
    edit().setTextCursor(selection);
    image = edit().viewport()->grab().toImage();
    // Whether the window is active when grabbed depends on the platform, so either highlight
    // colour is accepted.
    const QRgb active = edit().palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb inactive = edit().palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
    // Rows at the top of the first line's slot and at the bottom of the second line's slot.
    for (qreal y : {action.top() + 1, action.top() + 2 * kPitch - 1}) {
        const QRgb pixel = image.pixel(toViewport(QPointF(action.left() + 30, y)));
        EXPECT_TRUE(pixel == active || pixel == inactive) << "row " << y;
    }
    // Beyond the short cue after it, nothing is selected.
    EXPECT_EQ(image.pixel(toViewport(QPointF(action.left() + 600, action.bottom() + kPitch / 2))), base);
}

} // namespace
} // namespace lumora
