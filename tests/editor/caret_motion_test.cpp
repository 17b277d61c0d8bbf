/*
 * Sends simulated key presses and clicks to an editor and compares where the caret ends up with
 * the lines the layout made. The first group moves by laid-out lines and pages; the next moves,
 * types and joins across page breaks and hidden outlines, which take no room; the last saves and
 * reopens a script. Table cases write a document as one string per block, with '|' for the caret,
 * load it, press keys and compare the result. Layout has to be up to date before line numbers are
 * read, and outlines are hidden only after loading.
 */
#include "editor/caret_motion.h"

#include "editor/screenplay_layout.h"

#include <QScrollBar>
#include <QTextLayout>

#include "editor_flow_fixture.h"

#include <cmath>
#include <vector>

using namespace lumora;
using lumora::test::EditorFlow;
using lumora::test::lines;

namespace {

// About five lines in the editor's column.
const QString kLong = QStringLiteral("Rain hammers the tin roof while she counts the seconds between thunder and "
                                     "lightning, ")
                          .repeated(4)
                          .trimmed();

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

std::string joined(const QStringList& blocks)
{
    return blocks.join(QStringLiteral(" / ")).toStdString();
}

// ---- moves by laid-out lines -----------------------------------------------------------------

// A line of the document as laid out: its block and its line in the block.
struct VisualLine {
    int block = 0;
    int line = 0;
    bool operator==(const VisualLine&) const = default;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type; without it a failure would print raw bytes.
void PrintTo(const VisualLine& l, std::ostream* os)
{
    *os << "block " << l.block << " line " << l.line;
}

class LineMoves : public EditorFlow {
protected:
    // "Short." / five lines / "After.": the caret's line over the whole document, laid out.
    void loadWrapped()
    {
        // With the five or so wrapped lines of the middle element the document has about seven
        // rows: 0 is "Short.", -2 the element's last line and -1 "After.".
        load({"action:Short.", "action:" + kLong, "action:After."});
        ASSERT_GE(allLines().size(), 6u) << "the long element wraps over several lines";
    }

    std::vector<VisualLine> allLines() const
    {
        std::vector<VisualLine> out;
        for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next()) {
            // The rectangle is not used; the call makes the layout handle the block before its
            // line count is read.
            editor.screenplayLayout()->blockRect(b);
            for (int i = 0; i < b.layout()->lineCount(); ++i)
                out.push_back({b.blockNumber(), i});
        }
        return out;
    }

    // Turns a document position into a row by subtracting the start of its block, since a
    // QTextLayout counts positions from the start of its own block.
    VisualLine lineOf(int position) const
    {
        const QTextBlock b = editor.document()->findBlock(position);
        editor.screenplayLayout()->blockRect(b);
        return {b.blockNumber(), b.layout()->lineForTextPosition(position - b.position()).lineNumber()};
    }

    QTextLine textLine(const VisualLine& l) const
    {
        return editor.document()->findBlockByNumber(l.block).layout()->lineAt(l.line);
    }

    // Columns past the end of the line are clamped: column 40 in "After." gives offset 6 in that
    // block.
    int positionIn(const VisualLine& l, int column) const
    {
        const QTextLine line = textLine(l);
        return editor.document()->findBlockByNumber(l.block).position() + line.textStart() +
               std::min(column, line.textLength());
    }

    // Columns are compared as horizontal distance, not as character counts, since rows with
    // different letters or indents put the same count at different places.
    qreal xOf(int position) const { return CaretMotion(*editor.document(), *editor.screenplayLayout()).caretX(position); }
    // One average character is the tolerance: a caret can only stand between characters, so the
    // nearest stop on another row may be a little to the side.
    qreal charWidth() const { return QFontMetricsF(editor.document()->defaultFont()).averageCharWidth(); }
};

enum class Lands { SameColumn, LineStart, LineEnd };

struct LineMoveCase {
    // Becomes part of the test's name, so GoogleTest wants it unique in the table and made of
    // letters and digits.
    const char* name;
    int from; // visual line; negative counts from the end (-1 is the last)
    Key key;
    int to;
    Lands lands;
    bool selects = false;
};

void PrintTo(const LineMoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineMoveKeys : public LineMoves, public ::testing::WithParamInterface<LineMoveCase> {};

TEST_P(LineMoveKeys, FollowTheLaidOutLines)
{
    const LineMoveCase& c = GetParam();
    loadWrapped();
    const std::vector<VisualLine> all = allLines();
    // A negative index is added to the size: with seven rows, -2 reads entry 5.
    const auto at = [&](int i) { return all[static_cast<std::size_t>(i < 0 ? int(all.size()) + i : i)]; };
    // Column 3 lies inside "Short." and "After.", so going to the start or end of such a row is a
    // visible move.
    const int start = positionIn(at(c.from), 3);
    QTextCursor cursor(editor.document());
    cursor.setPosition(start);
    editor.setTextCursor(cursor);

    QTest::keyClick(&editor, c.key.key, c.key.modifiers);

    const QTextCursor after = editor.textCursor();
    EXPECT_EQ(lineOf(after.position()), at(c.to));
    const QTextLine line = textLine(at(c.to));
    const int lineStart = editor.document()->findBlockByNumber(at(c.to).block).position() + line.textStart();
    switch (c.lands) {
    case Lands::SameColumn: EXPECT_NEAR(xOf(after.position()), xOf(start), charWidth()); break;
    case Lands::LineStart: EXPECT_EQ(after.position(), lineStart); break;
    case Lands::LineEnd: {
        const QTextBlock block = editor.document()->findBlockByNumber(at(c.to).block);
        // A row that wraps counts the space it breaks at in its text length, and the position
        // after that space already belongs to the next row. A last row such as "After." has no
        // such space, so its end is its full length, 6.
        const bool wrapped = at(c.to).line < block.layout()->lineCount() - 1;
        EXPECT_EQ(after.position(), lineStart + line.textLength() - (wrapped ? 1 : 0)) << "before the space it wraps at";
        break;
    }
    }
    EXPECT_EQ(after.anchor(), c.selects ? start : after.position());
}

// Counting from the end keeps the cases near the foot of the document right whatever number of
// rows the long element wraps into. The final two have no row to go to, so the caret runs to the
// end or start of the row it is on.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineMoveKeys,
    ::testing::Values(LineMoveCase{"downIntoAWrappedElement", 0, {Qt::Key_Down}, 1, Lands::SameColumn},
                      LineMoveCase{"downInsideAWrappedElement", 1, {Qt::Key_Down}, 2, Lands::SameColumn},
                      LineMoveCase{"downToTheLastLineOfAWrappedElement", -3, {Qt::Key_Down}, -2, Lands::SameColumn},
                      LineMoveCase{"downOutOfAWrappedElement", -2, {Qt::Key_Down}, -1, Lands::SameColumn},
                      LineMoveCase{"upIntoTheLastLineOfAWrappedElement", -1, {Qt::Key_Up}, -2, Lands::SameColumn},
                      LineMoveCase{"upInsideAWrappedElement", 3, {Qt::Key_Up}, 2, Lands::SameColumn},
                      LineMoveCase{"upToTheFirstLineOfAWrappedElement", 2, {Qt::Key_Up}, 1, Lands::SameColumn},
                      LineMoveCase{"upOutOfAWrappedElement", 1, {Qt::Key_Up}, 0, Lands::SameColumn},
                      LineMoveCase{"shiftDownSelectsALine", 1, {Qt::Key_Down, Qt::ShiftModifier}, 2,
                                   Lands::SameColumn, true},
                      LineMoveCase{"shiftUpSelectsALine", 3, {Qt::Key_Up, Qt::ShiftModifier}, 2, Lands::SameColumn,
                                   true},
                      LineMoveCase{"endGoesToTheEndOfTheVisualLine", 2, {Qt::Key_End}, 2, Lands::LineEnd},
                      LineMoveCase{"homeGoesToTheStartOfTheVisualLine", 2, {Qt::Key_Home}, 2, Lands::LineStart},
                      LineMoveCase{"shiftEndSelectsToTheEndOfTheVisualLine", 2, {Qt::Key_End, Qt::ShiftModifier}, 2,
                                   Lands::LineEnd, true},
                      LineMoveCase{"shiftHomeSelectsToTheStartOfTheVisualLine", 3, {Qt::Key_Home, Qt::ShiftModifier},
                                   3, Lands::LineStart, true},
                      LineMoveCase{"downOnTheLastLineGoesToItsEnd", -1, {Qt::Key_Down}, -1, Lands::LineEnd},
                      LineMoveCase{"upOnTheFirstLineGoesToItsStart", 0, {Qt::Key_Up}, 0, Lands::LineStart}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineMoves, AClickThenDownAndUpVisitEveryLineAtTheSameColumn)
{
    loadWrapped();
    const std::vector<VisualLine> all = allLines();
    const QTextBlock wrapped = editor.document()->findBlockByNumber(1);
    // A click in the middle of the wrapped element's first line.
    const int clicked = positionIn({1, 0}, 40);
    // A temporary cursor gives the place to click without moving the editor's own caret, so the
    // click alone has to put it there.
    const QRect target = editor.cursorRect([&] {
        QTextCursor c(editor.document());
        c.setPosition(clicked);
        return c;
    }());
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, target.center());
    ASSERT_EQ(editor.textCursor().position(), clicked);
    const qreal column = xOf(clicked);

    std::vector<VisualLine> visited{lineOf(clicked)};
    // The click has taken row 1, so seven rows need five presses, ending on row 6, "After.".
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
        QTest::keyClick(&editor, Qt::Key_Down);
        visited.push_back(lineOf(editor.textCursor().position()));
        // "After." is shorter than column 40, so only rows of the wrapped element can hold the
        // column.
        if (visited.back().block == 1) {
            EXPECT_NEAR(xOf(editor.textCursor().position()), column, charWidth()) << "line " << i;
        }
    }
    EXPECT_EQ(visited, std::vector<VisualLine>(all.begin() + 1, all.end()));
    // The caret now sits at the end of "After.", well left of the click, so returning to the old
    // column needs a remembered x, not the current one.
    QTest::keyClick(&editor, Qt::Key_Up);
    EXPECT_EQ(lineOf(editor.textCursor().position()), all[all.size() - 2]);
    EXPECT_NEAR(xOf(editor.textCursor().position()), column, charWidth()) << "the column survives the short line";
    EXPECT_EQ(wrapped.blockNumber(), 1);
}

TEST_F(LineMoves, PageDownAndPageUpMoveByAPageOfTheView)
{
    QStringList blocks;
    for (int i = 0; i < 120; ++i)
        blocks << QStringLiteral("action:Line %1.").arg(i);
    load(blocks);
    QTextCursor start(editor.document());
    start.setPosition(editor.document()->findBlockByNumber(2).position());
    editor.setTextCursor(start);
    const int before = editor.cursorRect().top();
    const int scrollBefore = editor.verticalScrollBar()->value();
    const int page = editor.viewport()->height();

    QTest::keyClick(&editor, Qt::Key_PageDown);
    const QTextCursor down = editor.textCursor();
    // start is a cursor of its own, still in block 2 after the editor's caret has moved, so the
    // difference is the distance travelled.
    const qreal moved = editor.screenplayLayout()->blockRect(down.block()).top() -
                        editor.screenplayLayout()->blockRect(start.block()).top();
    // Every block here is a single line, so one block's height serves as a tolerance of one row.
    const qreal pitch = editor.screenplayLayout()->blockRect(start.block()).height();
    EXPECT_NEAR(moved, page, pitch) << "a page of the view, to the nearest line";
    EXPECT_NEAR(editor.cursorRect().top(), before, pitch) << "the view scrolled with the caret";
    EXPECT_GT(editor.verticalScrollBar()->value(), scrollBefore);

    QTest::keyClick(&editor, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(editor.textCursor().anchor(), down.position()) << "Shift+Page Down selects";
    // Two pages down, one of them selecting, are undone by two pages up; the caret must be back in
    // block 2 exactly, without drift.
    QTest::keyClick(&editor, Qt::Key_PageUp);
    QTest::keyClick(&editor, Qt::Key_PageUp);
    EXPECT_EQ(editor.textCursor().block().blockNumber(), 2);
}

// ---- blocks that take no room --------------------------------------------------------------

struct PassOverCase {
    const char* name;
    QStringList before; // '|' marks the caret
    bool outlinesHidden;
    std::vector<Key> keys;
    QStringList after; // once "x" is typed
};

void PrintTo(const PassOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassOver : public EditorFlow, public ::testing::WithParamInterface<PassOverCase> {};

TEST_P(PassOver, EveryMoveGoesPastBlocksThatTakeNoRoomAndTheyTakeNoText)
{
    const PassOverCase& c = GetParam();
    QStringList before = c.before;
    // The tables write LONG for the wrapped text; it is put in before loading and again into the
    // expected blocks, so the cases stay readable.
    for (QString& line : before)
        line.replace(QStringLiteral("LONG"), kLong);
    // The caret is placed while outlines still show, so a case may start inside one. The case with
    // "# Act| One" presses no keys at all: hiding the outline must itself move the caret to the
    // start of "two".
    load(before);
    if (c.outlinesHidden)
        editor.setOutlinesVisible(false);
    for (const Key& k : c.keys)
        QTest::keyClick(&editor, k.key, k.modifiers);
    // The typed letter marks where the caret went and proves that the block there takes text.
    type("x");
    QStringList after = c.after;
    for (QString& line : after)
        line.replace(QStringLiteral("LONG"), kLong);
    EXPECT_EQ(dump(), joined(after));
}

// Up and Down keep the horizontal place: from the start of "Three" the caret goes before "One
// two", and from the far end of LONG to the end of the shorter "Three". Left and Right go to the
// nearest end of the next block that takes text. Ctrl+Home and Ctrl+End stop at the first and last
// shown element, not at the document's real ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassOver,
    ::testing::Values(
        PassOverCase{"upFromTheElementAfterABreak",
                     {"action:One two", "page-break:", "action:|Three"},
                     false,
                     {{Qt::Key_Up}},
                     {"action:x|One two", "page-break:", "action:Three"}},
        PassOverCase{"downFromTheElementBeforeABreak",
                     {"action:|One two", "page-break:", "action:Three"},
                     false,
                     {{Qt::Key_Down}},
                     {"action:One two", "page-break:", "action:x|Three"}},
        PassOverCase{"downFromTheLastLineOfAWrappedElementBeforeABreak",
                     {"action:LONG|", "page-break:", "action:Three"},
                     false,
                     {{Qt::Key_Down}},
                     {"action:LONG", "page-break:", "action:Threex|"}},
        PassOverCase{"rightAtTheEndOfTheElementBeforeABreak",
                     {"action:One|", "page-break:", "action:Three"},
                     false,
                     {{Qt::Key_Right}},
                     {"action:One", "page-break:", "action:x|Three"}},
        PassOverCase{"leftAtTheStartOfTheElementAfterABreak",
                     {"action:One", "page-break:", "action:|Three"},
                     false,
                     {{Qt::Key_Left}},
                     {"action:Onex|", "page-break:", "action:Three"}},
        PassOverCase{"rightAtTheEndBeforeAHiddenOutline",
                     {"action:One|", "act:# Act One", "action:two"},
                     true,
                     {{Qt::Key_Right}},
                     {"action:One", "act:# Act One", "action:x|two"}},
        PassOverCase{"leftAtTheStartAfterAHiddenOutline",
                     {"action:One", "act:# Act One", "action:|two"},
                     true,
                     {{Qt::Key_Left}},
                     {"action:Onex|", "act:# Act One", "action:two"}},
        PassOverCase{"upFromTheElementAfterAHiddenOutline",
                     {"action:One", "act:# Act One", "action:|two"},
                     true,
                     {{Qt::Key_Up}},
                     {"action:x|One", "act:# Act One", "action:two"}},
        PassOverCase{"downOverAHiddenOutlineAndABreak",
                     {"action:|One", "act:# Act One", "page-break:", "action:two"},
                     true,
                     {{Qt::Key_Down}},
                     {"action:One", "act:# Act One", "page-break:", "action:x|two"}},
        PassOverCase{"documentStartBeforeAHiddenOutline",
                     {"act:# Act One", "action:One", "action:tw|o"},
                     true,
                     {{Qt::Key_Home, Qt::ControlModifier}},
                     {"act:# Act One", "action:x|One", "action:two"}},
        PassOverCase{"documentEndAfterAHiddenOutline",
                     {"action:O|ne", "act:# Act Two"},
                     true,
                     {{Qt::Key_End, Qt::ControlModifier}},
                     {"action:Onex|", "act:# Act Two"}},
        PassOverCase{"hidingTheOutlinesMovesTheCaretOutOfOne",
                     {"act:# Act| One", "action:two"},
                     true,
                     {},
                     {"act:# Act One", "action:x|two"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- joins next to hidden outlines ------------------------------------------------------------

struct JoinCase {
    const char* name;
    QStringList before;
    Qt::Key key;
    QStringList after;
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class HiddenJoin : public EditorFlow, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(HiddenJoin, ReachesTheElementShownNextAndKeepsTheOutline)
{
    const JoinCase& c = GetParam();
    load(c.before);
    editor.setOutlinesVisible(false);
    press(c.key);
    EXPECT_EQ(dump(), joined(c.after));
    // dump() lists an outline whether it is shown or hidden, so a join that brought one back into
    // view would pass the comparison above.
    for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next()) {
        if (DocumentBinding::kindOf(b) == Block::Kind::Outline) {
            EXPECT_FALSE(b.isVisible()) << "block " << b.blockNumber() << " is still hidden";
        }
    }
}

// The joined text stays in the upper block and keeps its type: "dialogue:|two" below "action:One"
// becomes "action:One|two", with both outlines now after it. A page break in between takes the key
// press for itself, so only the break goes and "two" stays a separate element. Where no element is
// shown on that side, the key changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenJoin,
    ::testing::Values(
        JoinCase{"backspaceJoinsOntoTheElementAbove",
                 {"action:One", "act:# Act One", "action:|two"},
                 Qt::Key_Backspace,
                 {"action:One|two", "act:# Act One"}},
        JoinCase{"backspaceRemovesAnEmptyElement",
                 {"heading:INT. HALL", "act:# Act One", "action:|"},
                 Qt::Key_Backspace,
                 {"heading:INT. HALL|", "act:# Act One"}},
        JoinCase{"backspaceOverSeveralHiddenOutlines",
                 {"action:One", "act:# Act One", "seq:## Chase", "dialogue:|two"},
                 Qt::Key_Backspace,
                 {"action:One|two", "act:# Act One", "seq:## Chase"}},
        JoinCase{"backspaceRemovesABreakBeyondAHiddenOutline",
                 {"action:One", "page-break:", "act:# Act One", "action:|two"},
                 Qt::Key_Backspace,
                 {"action:One", "act:# Act One", "action:|two"}},
        JoinCase{"backspaceWithNothingShownAboveDoesNothing",
                 {"act:# Act One", "action:|two"},
                 Qt::Key_Backspace,
                 {"act:# Act One", "action:|two"}},
        JoinCase{"deleteJoinsTheElementBelow",
                 {"action:One|", "act:# Act One", "action:two"},
                 Qt::Key_Delete,
                 {"action:One|two", "act:# Act One"}},
        JoinCase{"deleteWithNothingShownBelowDoesNothing",
                 {"action:One|", "act:# Act One"},
                 Qt::Key_Delete,
                 {"action:One|", "act:# Act One"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorFlow, AJoinNextToAHiddenOutlineIsOneUndoStep)
{
    load({"action:One", "act:# Act One", "action:|two"});
    editor.setOutlinesVisible(false);
    press(Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z must bring back all three blocks. Only the texts are compared, so the caret's
    // place after the undo is left open.
    QStringList texts;
    for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next())
        texts << b.text();
    EXPECT_EQ(texts, QStringList({"One", "# Act One", "two"}));
}

} // namespace

namespace {

TEST_F(EditorFlow, TextTypedPastABreakIsSavedInTheElementsAndTheBreakSurvivesARestart)
{
    load({"action:One two", "page-break:", "action:|Three"});
    press(Qt::Key_Up);
    type("x");
    // Saving waits on the virtual clock, so writer.last is read only after time has been moved on.
    scheduler.advance(2000);
    const DocumentParseResult saved = parseDocument(writer.last);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();

    open(*saved.document); // the script opened again from what was written
    // Reopening puts the caret at the start of the first block, before the x.
    EXPECT_EQ(dump(), lines({"action:|xOne two", "page-break:", "action:Three"}));
    QTextCursor c(editor.document());
    // A QTextBlock's length counts its closing separator, so 9 - 1 = 8 is the end of "xOne two".
    c.setPosition(editor.document()->firstBlock().length() - 1);
    editor.setTextCursor(c);
    press(Qt::Key_Right);
    type("y");
    scheduler.advance(2000);
    const DocumentParseResult again = parseDocument(writer.last);
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again.document->blocks.size(), 3u);
    EXPECT_EQ(again.document->blocks[1].kind, Block::Kind::PageBreak);
    EXPECT_EQ(again.document->blocks[2].text(), "yThree");
}

} // namespace
