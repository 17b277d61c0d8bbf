/*
 * Checks how a search result is brought into view in the editor: navigate() selects the matched
 * text at once, and one frame later the view is asked to scroll and a highlight starts that fades
 * over a pulse. The tests open a small script, send a request and step a manual scheduler, so the
 * moments before, during and after the pulse can be looked at exactly. Requests for another
 * script, a block past the end or an unknown comment must leave cursor, view and highlight alone.
 * The colours of the pulse are checked apart from the editor, through searchPulseAt().
 */
#include "editor/search_navigation.h"

#include "common/log.h"
#include "editor/cursor_paths.h"

#include "editor_flow_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

Block elementOf(const char* type, std::vector<InlineNode> runs)
{
    Block b = Block::makeElement(QString::fromLatin1(type));
    b.children = std::move(runs);
    return b;
}

InlineNode text(const char* t, int format = 0)
{
    return InlineNode::makeText(QString::fromUtf8(t), format);
}

InlineNode comment(const char* t, const char* id)
{
    return InlineNode::makeComment(QString::fromUtf8(t), QString::fromLatin1(id));
}

class SearchNavigationTest : public test::EditorFlow {
protected:
    void open(std::vector<Block> blocks)
    {
        Document d;
        d.blocks = std::move(blocks);
        EditorFlow::open(d);
    }

    SearchNavigation& nav() { return *editor.searchNavigation(); }

    void placeCursorAt(int position)
    {
        QTextCursor c(editor.document());
        c.setPosition(position);
        editor.setTextCursor(c);
    }

    // {-1, -1} stands for no highlight; no real span has a negative start, so a missing highlight
    // cannot pass for an expected one.
    std::pair<int, int> highlighted() const
    {
        const auto& h = editor.searchNavigation()->highlight();
        return h ? std::pair{h->from, h->to} : std::pair{-1, -1};
    }

    std::pair<int, int> blockSpan(int number) const
    {
        // QTextBlock::length() counts the block separator, so one is taken off to end the span
        // after the last character. "INT. BARN - DAY" has 15 characters and length 16, which gives
        // {0, 15} for block 0.
        const QTextBlock b = editor.document()->findBlockByNumber(number);
        return {b.position(), b.position() + b.length() - 1};
    }
};

// Seven blocks, two of them page breaks. Match indexes skip the page breaks while block numbers
// count them, so indexes 0 to 4 stand for blocks 0, 2, 3, 4 and 6, and index 5 is past the end.
// The last two blocks are split into runs, to test matches that cross a run border and comments
// that share an id.
std::vector<Block> scriptWithBreaks()
{
    return {elementOf("heading", {text("INT. BARN - DAY")}),
            Block::makePageBreak(),
            Block::makeOutline(1, QStringLiteral("# Act one")),
            Block::makeParagraph(QStringLiteral("An old note")),
            elementOf("action", {text("The "), text("Cat", FormatBold), text("alog sits.")}),
            Block::makePageBreak(),
            elementOf("action", {text("A cat "), comment("purrs loudly", "c-1"), text(" and a cat "),
                                 comment("sleeps", "c-2"), comment(" again", "c-1")})};
}

struct MatchCase {
    const char* name;
    int matchIndex;
    const char* matchedText;
    int block;            // the block brought to the middle and highlighted
    const char* selected; // the selected text; "" for none
};

// GoogleTest finds this through the argument's namespace and prints the row's name on failure
// instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class MatchNavigation : public SearchNavigationTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchNavigation, SelectsTheMatchAndHighlightsItsBlockOnTheNextFrame)
{
    const MatchCase& c = GetParam();
    open(scriptWithBreaks());
    QSignalSpy scrolls(&nav(), &SearchNavigation::scrollToMiddleRequested);
    // The request holds the kind of result, the script id, the match index, the matched text and
    // the comment id, in that order. The comment id stays empty for a scene result.
    ASSERT_TRUE(nav().navigate({QStringLiteral("scene"), QStringLiteral("s"), c.matchIndex,
                                QString::fromUtf8(c.matchedText), {}}));
    EXPECT_EQ(editor.textCursor().selectedText().toStdString(), c.selected);
    EXPECT_EQ(scrolls.count(), 0) << "the view scrolls on the next frame, not at once";
    EXPECT_FALSE(nav().highlight());

    scheduler.advance(SearchNavigation::FRAME_MS);
    ASSERT_EQ(scrolls.count(), 1);
    // The signal's argument is a document position, here the start of the block, and not a block
    // number or a pixel offset.
    EXPECT_EQ(scrolls.at(0).at(0).toInt(), blockSpan(c.block).first);
    EXPECT_EQ(highlighted(), blockSpan(c.block));
    EXPECT_FALSE(editor.searchHighlightRect().isEmpty());

    // One millisecond before the end the highlight must still stand, and the next one must remove
    // it, so a pulse that is too short fails as well as one that is too long.
    scheduler.advance(SearchNavigation::PULSE_MS - 1);
    EXPECT_TRUE(nav().highlight());
    scheduler.advance(1);
    EXPECT_FALSE(nav().highlight()) << "the pulse ends after 3 s";
}

// "catalog" lies across the bold run "Cat" and the plain run "alog sits.", so only "Cat" is
// selected. The matched text is found whatever its case: "NOTE" selects "note". "dog" is not in
// block 6, yet the block is still highlighted, with nothing selected. The row names become test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MatchNavigation,
    ::testing::Values(
        MatchCase{"FirstBlock", 0, "barn", 0, "BARN"},
        MatchCase{"OutlineCountsButNotThePageBreakBeforeIt", 1, "act", 2, "Act"},
        MatchCase{"LegacyParagraphCounts", 2, "NOTE", 3, "note"},
        MatchCase{"SelectionEndsWithTheRunTheMatchBeginsIn", 3, "catalog", 4, "Cat"},
        MatchCase{"MatchInsideOneRun", 3, "SITS", 4, "sits"},
        MatchCase{"PageBreaksAreSkippedAllTheWay", 4, "cat", 6, "cat"},
        MatchCase{"TextNotInTheBlockStillShowsTheBlock", 4, "dog", 6, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A script opened for a match puts its saved selection back a little after loading; the match stays.
TEST_F(SearchNavigationTest, TheSavedSelectionRestoredAfterALoadLeavesTheMatchSelected)
{
    Document d;
    d.blocks = scriptWithBreaks();
    EditorFlow::open(d);
    // Serialized while the document is open, since the saved form is made from the document's own
    // content. Both ends are 0, so a restore that won would leave the cursor at the start with no
    // selection.
    const QString savedAtStart = CursorPaths::serialize(*editor.document(), 0, 0);
    // The editor lets go of the session before it is destroyed, then gets a new one that loads the
    // script together with the saved selection.
    editor.attachSession(nullptr);
    session.reset();
    store.setActiveScript(QStringLiteral("s"), serializeDocument(d), savedAtStart);
    session = std::make_unique<EditorSession>(store, scheduler, writer);
    editor.attachSession(session.get());
    scheduler.advance(2 * SearchNavigation::FRAME_MS); // loaded; the restore is still to come
    ASSERT_TRUE(nav().navigate({QStringLiteral("scene"), QStringLiteral("s"), 3, QStringLiteral("catalog"), {}}));
    scheduler.advance(1000);
    EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("Cat"));
}

TEST_F(SearchNavigationTest, RequestsThatFindNothingChangeNothing)
{
    open(scriptWithBreaks());
    struct Case {
        const char* name;
        SearchNavigationRequest request;
        const char* logged;
    };
    // A null logged means that no message is checked. The script is compared for note results too:
    // c-1 exists in the open script, but the request names another one.
    const Case cases[] = {
        {"other script", {QStringLiteral("scene"), QStringLiteral("other"), 0, QStringLiteral("barn"), {}},
         "[SearchNavigationPlugin] Script mismatch, navigation cancelled"},
        {"note of another script", {QStringLiteral("note"), QStringLiteral("other"), 0, {}, QStringLiteral("c-1")},
         "[SearchNavigationPlugin] Script mismatch, navigation cancelled"},
        {"block past the end", {QStringLiteral("scene"), QStringLiteral("s"), 5, QStringLiteral("x"), {}}, nullptr},
        {"unknown comment", {QStringLiteral("note"), QStringLiteral("s"), 0, {}, QStringLiteral("c-9")},
         "[SearchNavigationPlugin] Comment element not found: c-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Position 1 is neither the start of the document nor the start of a match, so a cursor
        // that was moved or reset shows up in the checks below.
        placeCursorAt(1);
        LogCapture log;
        QSignalSpy scrolls(&nav(), &SearchNavigation::scrollToMiddleRequested);
        nav().navigate(c.request);
        // Scroll and highlight come a frame late, so without this step the checks would pass even
        // if a request had been queued.
        scheduler.advance(SearchNavigation::FRAME_MS);
        EXPECT_FALSE(nav().highlight());
        EXPECT_EQ(scrolls.count(), 0);
        EXPECT_EQ(editor.textCursor().position(), 1);
        EXPECT_FALSE(editor.textCursor().hasSelection());
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();
        }
    }
}

TEST_F(SearchNavigationTest, NoteResultHighlightsTheFirstRunWithItsCommentId)
{
    open(scriptWithBreaks());
    QSignalSpy scrolls(&nav(), &SearchNavigation::scrollToMiddleRequested);
    ASSERT_TRUE(nav().navigate({QStringLiteral("note"), QStringLiteral("s"), 0, QStringLiteral("again"),
                                QStringLiteral("c-1")}));
    EXPECT_FALSE(nav().highlight());
    scheduler.advance(SearchNavigation::FRAME_MS);
    // The run starts after the 6 characters of "A cat " and is 12 long. The request's text "again"
    // occurs in a later run with the same id, so this also shows that the id decides and not the
    // text.
    const int start = blockSpan(6).first + int(QStringLiteral("A cat ").size());
    const std::pair<int, int> run{start, start + int(QStringLiteral("purrs loudly").size())};
    EXPECT_EQ(highlighted(), run) << "only the first run carrying the id";
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toInt(), start);
    EXPECT_FALSE(editor.searchHighlightRect().isEmpty());
}

TEST_F(SearchNavigationTest, ANewNavigationReplacesTheHighlightAndItsTimer)
{
    open(scriptWithBreaks());
    nav().navigate({QStringLiteral("scene"), QStringLiteral("s"), 0, QStringLiteral("barn"), {}});
    scheduler.advance(SearchNavigation::FRAME_MS);
    scheduler.advance(2000);
    nav().navigate({QStringLiteral("scene"), QStringLiteral("s"), 3, QStringLiteral("sits"), {}});
    EXPECT_FALSE(nav().highlight()) << "the earlier highlight goes at once";
    scheduler.advance(SearchNavigation::FRAME_MS);
    // 3500 ms and a frame have passed since the first highlight began, but only 1500 ms of the
    // second. If the first timer were still running, it would have cleared the new highlight by
    // now.
    scheduler.advance(1500); // past the end of the first pulse
    EXPECT_EQ(highlighted(), blockSpan(4));
    scheduler.advance(1500);
    EXPECT_FALSE(nav().highlight());
}

TEST_F(SearchNavigationTest, ReplacingTheDocumentDropsTheHighlight)
{
    open(scriptWithBreaks());
    nav().navigate({QStringLiteral("scene"), QStringLiteral("s"), 0, QStringLiteral("barn"), {}});
    scheduler.advance(SearchNavigation::FRAME_MS);
    ASSERT_TRUE(nav().highlight());
    // The highlight is a pair of positions in the old text, which mean nothing in the new
    // document.
    session->document().resetToEmptyElement(QStringLiteral("action"), {});
    EXPECT_FALSE(nav().highlight());
}

struct PulseCase {
    const char* name;
    qint64 atMs;
    bool dark;
    QColor fill;
    QColor halo;
    qreal haloWidth;
};

void PrintTo(const PulseCase& c, std::ostream* os)
{
    *os << c.name;
}

QColor rgba(int r, int g, int b, qreal a)
{
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

class Pulse : public ::testing::TestWithParam<PulseCase> {};

TEST_P(Pulse, FollowsItsStops)
{
    const PulseCase& c = GetParam();
    const SearchPulse p = searchPulseAt(c.atMs, c.dark);
    // Colours are compared as 8-bit ARGB text, so tiny differences in the stored alpha do not
    // matter: an alpha of 0.6 becomes 99 in hex.
    EXPECT_EQ(p.fill.name(QColor::HexArgb).toStdString(), c.fill.name(QColor::HexArgb).toStdString());
    EXPECT_EQ(p.halo.name(QColor::HexArgb).toStdString(), c.halo.name(QColor::HexArgb).toStdString());
    EXPECT_DOUBLE_EQ(p.haloWidth, c.haloWidth);
}

// 900 ms is 30 % of the 3000 ms pulse. At the end alpha and halo width are both 0, so removing the
// highlight then makes no visible jump.
INSTANTIATE_TEST_SUITE_P(
    Stops, Pulse,
    ::testing::Values(PulseCase{"LightStart", 0, false, rgba(253, 224, 71, 0.6), rgba(253, 224, 71, 0.3), 4},
                      PulseCase{"LightAtThirtyPercent", 900, false, rgba(253, 224, 71, 0.4), rgba(253, 224, 71, 0.2), 2},
                      PulseCase{"LightEnd", 3000, false, rgba(253, 224, 71, 0), rgba(253, 224, 71, 0), 0},
                      PulseCase{"DarkStart", 0, true, rgba(234, 179, 8, 0.4), rgba(234, 179, 8, 0.3), 4},
                      PulseCase{"DarkAtThirtyPercent", 900, true, rgba(234, 179, 8, 0.25), rgba(234, 179, 8, 0.15), 2},
                      PulseCase{"DarkEnd", 3000, true, rgba(234, 179, 8, 0), rgba(234, 179, 8, 0), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PulseEasing, EasesOutBetweenStops)
{
    // Ease-out: past half of the way to the next stop at half of the time.
    const qreal midway = searchPulseAt(450, false).fill.alphaF();
    // 450 ms is half of the way to the stop at 900 ms, where alpha goes from 0.6 to 0.4. A linear
    // fade would give 0.5 here, so a value below that shows the easing.
    EXPECT_LT(midway, 0.5);
    EXPECT_GT(midway, 0.4);
    qreal previous = 1;
    for (qint64 t = 0; t < SearchNavigation::PULSE_MS; t += 100) {
        const qreal a = searchPulseAt(t, false).fill.alphaF();
        // Equal neighbours are allowed, as alpha need not change in each 100 ms step; it just must
        // never rise.
        EXPECT_LE(a, previous) << t;
        previous = a;
    }
}

} // namespace
