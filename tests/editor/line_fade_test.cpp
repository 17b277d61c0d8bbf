/*
 * Checks the gradual appearance of lines appended to a document, from opacity 0 to 1. The fade
 * reads time from a manual scheduler, so nothing moves until a test advances it, and opacities can
 * be compared with exact values at chosen milliseconds. Each test begins with two old blocks and
 * three new ones, starts the fade on a range of block numbers, advances the clock and reads the
 * opacity of the blocks. The number of tasks pending on that scheduler shows whether a frame is
 * still being asked for after the fade has ended or been cut short.
 */
#include "editor/line_fade.h"

#include "common/scheduler.h"
#include "editor/scene_navigation.h"
#include "editor/screenplay_document.h"

#include <QEasingCurve>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Expected opacity for a share of the fade between 0 and 1. The curve is 1 - (1 - p)^3, so half
// the time already gives 0.875, not 0.5.
qreal eased(qreal progress)
{
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
}

// Two old blocks, then three lines appended as the AI hands them over. The fade has a clock of its own,
// so every task left on it is one of the fade's.
class LineFadeTest : public ::testing::Test {
protected:
    ManualScheduler docClock{1'000'000};
    ManualScheduler clock{5'000'000};
    ScreenplayDocument doc{docClock};
    // Built from the two members above it, so it must stay declared after them.
    LineFade fade{doc, clock};
    int first = -1;

    void SetUp() override { reload(); }

    // Runs before each test and again for each row of a table. The fade is stopped before the text
    // is replaced, so no row starts with the fade of the row before it.
    void reload()
    {
        fade.stop();
        Document d;
        d.blocks = {Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. HALL - DAY")),
                    Block::makeElement(QStringLiteral("action"), QStringLiteral("Rain."))};
        doc.setDocument(d);
        first = appendGeneratedLines(doc, {{QStringLiteral("heading"), QStringLiteral("INT. NEW - NIGHT")},
                                           {QStringLiteral("character"), QStringLiteral("MIRA")},
                                           {QStringLiteral("dialogue"), QStringLiteral("Who's there?")}});
        // The old blocks hold numbers 0 and 1. The two leading ones in the expected opacities
        // depend on this.
        ASSERT_EQ(first, 2);
    }

    std::vector<qreal> opacities() const
    {
        std::vector<qreal> out;
        for (QTextBlock b = doc.textDocument()->firstBlock(); b.isValid(); b = b.next())
            out.push_back(fade.opacityOf(b));
        return out;
    }

    // Inserts at the very start of the block. A "\n" makes the cursor open a new block there,
    // which shifts the number of every later block by one.
    void typeInto(int block, const QString& text)
    {
        doc.update({}, [&](QTextCursor& c) {
            c.setPosition(doc.textDocument()->findBlockByNumber(block).position());
            c.insertText(text);
        });
    }
};

TEST_F(LineFadeTest, NewLinesFadeInOneAfterAnotherAndNoFrameIsLeftAfterTheLast)
{
    fade.start(first, 3);
    // Line k begins at 50 + 30k ms and is full 400 ms later; the old lines never fade.
    struct Case {
        qint64 at;
        std::vector<qreal> expected;
    };
    // At 450 ms the line that began at 50 is full, the one that began at 80 has run 370 ms and the
    // one that began at 110 has run 340 ms.
    const Case cases[] = {
        {0, {1, 1, 0, 0, 0}},
        {50, {1, 1, 0, 0, 0}},
        {80, {1, 1, eased(30 / 400.0), 0, 0}},
        {450, {1, 1, 1, eased(370 / 400.0), eased(340 / 400.0)}},
        {500, {1, 1, 1, 1, eased(390 / 400.0)}},
    };
    qint64 now = 0;
    for (const Case& c : cases) {
        // The table holds absolute times while advance() takes a step, so the time already spent
        // is subtracted.
        clock.advance(c.at - now);
        now = c.at;
        const std::vector<qreal> got = opacities();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << "t=" << c.at << " block " << i;
        EXPECT_TRUE(fade.isRunning()) << "t=" << c.at;
        EXPECT_EQ(clock.pendingCount(), 1) << "one frame at a time, t=" << c.at;
    }
    // The last line begins at 110 ms and needs 400 ms, so 510 is the first moment with nothing
    // left to draw.
    clock.advance(510 - now);
    EXPECT_FALSE(fade.isRunning());
    EXPECT_EQ(opacities(), (std::vector<qreal>{1, 1, 1, 1, 1}));
    EXPECT_EQ(clock.pendingCount(), 0) << "an idle editor asks for no frames";
}

TEST_F(LineFadeTest, TheFadeLeavesTextRevisionAndUndoStepsAlone)
{
    const QString text = doc.textDocument()->toPlainText();
    const quint64 revision = doc.revision();
    const int undoSteps = doc.textDocument()->availableUndoSteps();
    fade.start(first, 3);
    clock.advance(1000);
    EXPECT_EQ(doc.textDocument()->toPlainText(), text);
    EXPECT_EQ(doc.revision(), revision);
    EXPECT_EQ(doc.textDocument()->availableUndoSteps(), undoSteps);
    doc.undo();
    EXPECT_EQ(doc.textDocument()->blockCount(), 2) << "one undo still takes the generated lines out";
}

TEST_F(LineFadeTest, AnEditThatMovesOrTouchesTheNewLinesShowsThemAtOnce)
{
    struct Case {
        const char* name;
        int block;
        QString text;
        bool stillFading;
    };
    const Case cases[] = {
        {"typing in an old line", 1, QStringLiteral("x"), true},
        {"typing in a fading line", 3, QStringLiteral("x"), false},
        {"a new block before them", 0, QStringLiteral("\n"), false},
    };
    for (const Case& c : cases) {
        reload();
        fade.start(first, 3);
        // At 100 ms the last line has not begun yet, as it starts at 110. Its opacity of 1 below
        // can therefore only come from the fade being ended early.
        clock.advance(100);
        typeInto(c.block, c.text);
        EXPECT_EQ(fade.isRunning(), c.stillFading) << c.name;
        if (!c.stillFading) {
            EXPECT_EQ(clock.pendingCount(), 0) << c.name;
            EXPECT_EQ(opacities().back(), 1.0) << c.name;
        }
    }
}

TEST_F(LineFadeTest, ALongAnswerStopsStaggeringSoNoLineWaitsForSeconds)
{
    QList<GeneratedLine> many;
    for (int i = 0; i < 200; ++i)
        many.append({QStringLiteral("action"), QStringLiteral("Line %1").arg(i)});
    const int start = appendGeneratedLines(doc, many);
    fade.start(start, int(many.size()));
    const qint64 lastBegins = LineFade::StartDelayMs + qint64(LineFade::StaggerMs) * LineFade::MaxStaggeredLines;
    clock.advance(lastBegins + LineFade::FadeMs / 2);
    EXPECT_NEAR(fade.opacityOfBlock(start + 199), eased(0.5), 1e-9);
    EXPECT_NEAR(fade.opacityOfBlock(start + LineFade::MaxStaggeredLines), eased(0.5), 1e-9);
    clock.advance(LineFade::FadeMs / 2);
    EXPECT_FALSE(fade.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(LineFadeTest, ANewFadeFinishesTheOneUnderWay)
{
    fade.start(first, 3);
    clock.advance(60);
    // The first line is only 10 ms into its fade here. Starting again makes it full at once and
    // gives the new range its own start delay.
    fade.start(first + 2, 1);
    EXPECT_EQ(fade.opacityOfBlock(first), 1.0);
    EXPECT_EQ(fade.opacityOfBlock(first + 2), 0.0);
    EXPECT_EQ(clock.pendingCount(), 1);
    // An empty range ends the running fade and begins no other.
    fade.start(-1, 0);
    EXPECT_FALSE(fade.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
