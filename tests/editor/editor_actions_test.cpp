/*
 * Drives EditorActions by action id and checks what each press does to the document, the
 * selection's format bits, the pending typing format, the command registry or the refusal reason.
 * Most tests run on a bare document: a marked-up script is loaded, an action is executed, then
 * types, bits or revision are read back. Actions must be attached before they run, and what they
 * are attached to decides which refusal comes back. The last two tests attach to a session
 * instead, one to follow real keystrokes into the stored runs, the other to prove that an
 * unreadable script stays untouched.
 */
#include "editor/editor_actions.h"

#include "editor/command_registry.h"
#include "editor/element_rules.h"
#include "editor/typing_format.h"

#include "common/log.h"

#include <QSignalSpy>
#include <QTest>

#include "editor_flow_fixture.h"
#include "formatting_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

class EditorActionsTest : public ::testing::Test, protected test::FormattingFixture {
protected:
    EditorActions actions;

    void SetUp() override
    {
        ElementRules::install(doc);
        // The second argument says whether a script is active; with false, the comment action is
        // refused with "No active script".
        actions.attach(&doc, true);
    }

    // ASSERT_TRUE returns from this helper alone, so after a failed action the calling test still
    // goes on to its own checks.
    void run(const char* id)
    {
        const EditorActionResult r = actions.execute(QString::fromLatin1(id));
        ASSERT_TRUE(r.executed) << id << ": " << r.reason.toStdString();
    }
};

// In the document strings, [ is the selection's anchor and ] its moving end, so ]...[ is a
// backwards selection; *, / and _ wrap bold, italic and underlined text. None of these marks count
// as characters in the expected bits.
struct EmphasisCase {
    const char* name;
    QStringList document;
    const char* action;
    // One digit per character, the sum of its format bits: 1 bold, 2 italic, 8 underline. So 3 is
    // bold italic and 9 is bold underlined.
    const char* afterFirst;  // bits of block 0 after one press
    const char* afterSecond; // and after a second press
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of raw bytes.
void PrintTo(const EmphasisCase& c, std::ostream* os)
{
    *os << c.name;
}

class Emphasis : public EditorActionsTest, public ::testing::WithParamInterface<EmphasisCase> {};

TEST_P(Emphasis, FirstSelectedRunDecidesForTheWholeStretch)
{
    const EmphasisCase& c = GetParam();
    load(c.document);
    run(c.action);
    EXPECT_EQ(bitsOf(0), c.afterFirst);
    run(c.action);
    EXPECT_EQ(bitsOf(0), c.afterSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, Emphasis,
    ::testing::Values(
        EmphasisCase{"PlainThenBoldBecomesAllBoldThenAllPlain", {"action:[plain*bold]"}, "formatBold", "111111111",
                     "000000000"},
        EmphasisCase{"BoldThenPlainLosesBoldAtOnce", {"action:[*bold*plain]"}, "formatBold", "000000000",
                     "111111111"},
        EmphasisCase{"BackwardsSelectionStillStartsAtItsFirstRun", {"action:]*bold*plain["}, "formatBold",
                     "000000000", "111111111"},
        EmphasisCase{"OnlyTheSelectedPartChanges", {"action:ab[cd]ef"}, "formatBold", "001100", "000000"},
        EmphasisCase{"OtherBitsOfEachRunStay", {"action:[/it/*b*_u_]"}, "formatBold", "3319", "2208"},
        EmphasisCase{"ItalicByItsOwnBit", {"action:[ab/cd/]"}, "formatItalic", "2222", "0000"},
        EmphasisCase{"UnderlineByItsOwnBit", {"action:[_ab_cd]"}, "formatUnderline", "0000", "8888"},
        EmphasisCase{"StretchOverTwoBlocksCountsTheFirstBlock", {"action:x[y", "dialogue:*z*w]"}, "formatBold",
                     "01", "00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorActionsTest, StretchOverBlocksFormatsEveryBlockAndUndoesInOneStep)
{
    load({"action:[ab", "dialogue:*cd*", "character:ef]"});
    run("formatBold");
    EXPECT_EQ(bitsOf(0), "11");
    EXPECT_EQ(bitsOf(1), "11");
    EXPECT_EQ(bitsOf(2), "11");
    // One undo must restore all three blocks. Block 1 was bold before the press, so it stays 11
    // while its neighbours return to 00.
    doc.undo();
    EXPECT_EQ(bitsOf(0), "00");
    EXPECT_EQ(bitsOf(1), "11");
    EXPECT_EQ(bitsOf(2), "00");
    const Document stored = doc.toDocument();
    EXPECT_EQ(stored.blocks[1].children.at(0).format, FormatBold) << "the stored runs follow the live ones";
}

TEST_F(EditorActionsTest, BareCursorSwitchesTheFormatForTheNextTextOnly)
{
    load({"action:*bold*|plain"});
    const quint64 before = doc.revision();
    run("formatItalic");
    EXPECT_EQ(doc.revision(), before) << "no text changes";
    // Fatal on purpose: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(TypingFormat::of(doc).pendingBits());
    EXPECT_EQ(*TypingFormat::of(doc).pendingBits(), FormatBold | FormatItalic) << "starts from the run typed text joins";
    run("formatItalic");
    EXPECT_EQ(*TypingFormat::of(doc).pendingBits(), FormatBold) << "pressed twice it is back to what it was";

    // Offset 1 lies inside the bold run, away from the caret's place after it; an empty selection
    // there is enough to drop the pending bits.
    doc.setSelection(1, 1);
    EXPECT_FALSE(TypingFormat::of(doc).pendingBits()) << "moving the cursor forgets it";
}

// The page break reports an empty type and must keep it although it lies inside the selection. The
// last block sits after the selection's end and proves that the retyping stops there.
TEST_F(EditorActionsTest, ElementActionsRetypeEverySelectedBlockButPageBreaks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"formatHeading", "heading"},       {"formatSubheading", "subheading"},
        {"formatAction", "action"},         {"formatCharacter", "character"},
        {"formatDialogue", "dialogue"},     {"formatParenthetical", "parenthetical"},
        {"formatTransition", "transition"},
    };
    for (const auto& [id, type] : cases) {
        load({"action:[one", "page-break", "outline1:# Act", "paragraph:two]", "dialogue:untouched"});
        run(id);
        const QString t = QString::fromLatin1(type);
        EXPECT_EQ(types(), (QStringList{t, QString(), t, t, QStringLiteral("dialogue")})) << id;
    }
}

TEST_F(EditorActionsTest, PageBreakAndOutlineActionsDispatchTheirCommands)
{
    // Records commands in dispatch order. The handlers hold this local by reference, so no command
    // may be dispatched after the test body ends.
    std::vector<std::pair<QString, QVariant>> seen;
    for (const QString& command : {Command::InsertPageBreak, Command::SetOutlineLevel, Command::RemoveOutline}) {
        doc.commands().add(command, CommandPriority::Critical, [&seen, command](const CommandPayload& p) {
            seen.emplace_back(command, p.value);
            return true;
        });
    }
    load({"action:|x"});
    for (const char* id : {"insertPageBreak", "applyOutlineLevel1", "applyOutlineLevel2", "applyOutlineLevel3",
                           "removeOutline"})
        run(id);
    // Must stop the test on a mismatch, since the indexing below would run past the end. The page
    // break takes slot 0, so levels 1 to 3 match their own indexes.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].first, Command::InsertPageBreak);
    for (int level = 1; level <= 3; ++level) {
        EXPECT_EQ(seen[level].first, Command::SetOutlineLevel);
        EXPECT_EQ(seen[level].second.toInt(), level);
    }
    EXPECT_EQ(seen[4].first, Command::RemoveOutline);
}

TEST_F(EditorActionsTest, ReasonsForActionsThatDoNotRun)
{
    QSignalSpy comment(&actions, &EditorActions::commentInputRequested);
    load({"action:|x"});

    EditorActionResult r = actions.execute(QStringLiteral("toggleFocusMode"));
    EXPECT_FALSE(r.executed);
    EXPECT_EQ(r.reason, "Unknown editor action") << "a global action is not the editor's";
    EXPECT_EQ(actions.execute(QStringLiteral("formatShout")).reason, "Unknown editor action");

    EXPECT_TRUE(actions.execute(QStringLiteral("openFloatingCommentInput")).executed);
    EXPECT_EQ(comment.count(), 1);

    actions.attach(&doc, false);
    r = actions.execute(QStringLiteral("openFloatingCommentInput"));
    EXPECT_FALSE(r.executed);
    EXPECT_EQ(r.reason, "No active script");

    // Without a document, formatting reports the missing editor, while the comment action still
    // reports the missing script. The signal count stays at 1 because refused requests emit
    // nothing.
    actions.attach(nullptr, false);
    r = actions.execute(QStringLiteral("formatCharacter"));
    EXPECT_FALSE(r.executed);
    EXPECT_EQ(r.reason, "No editor available");
    EXPECT_EQ(actions.execute(QStringLiteral("openFloatingCommentInput")).reason, "No active script");
    EXPECT_EQ(comment.count(), 1);
    EXPECT_EQ(types(), QStringList{"action"});
}

// Nothing in this fixture handles the page break command, so executed means that the action was
// accepted, not that the document changed.
TEST_F(EditorActionsTest, ActionWithoutATakerStillCountsAsRunAndSaysSo)
{
    LogCapture log;
    load({"action:|x"});
    EXPECT_TRUE(actions.execute(QStringLiteral("insertPageBreak")).executed) << "the key is spent either way";
    EXPECT_TRUE(log.contains(QStringLiteral("insertPageBreak changed nothing")));
}

} // namespace

namespace {

// Through the real editor: the switch at a bare cursor reaches the characters typed next, and only them.
class TypingAfterSwitch : public test::EditorFlow {};

// Bold goes on between a and b, XY is typed bold, and bold goes off again before z. The plain z
// then joins the plain b, giving three runs: a, XY, zb. Without the second switch, z would
// continue the bold run.
TEST_F(TypingAfterSwitch, TypedTextTakesTheFormatChosenAtTheCursor)
{
    load({"action:a|b"});
    EditorActions actions;
    actions.attachSession(session.get());

    ASSERT_TRUE(actions.execute(QStringLiteral("formatBold")).executed);
    QTest::keyClicks(&editor, QStringLiteral("XY"));
    ASSERT_TRUE(actions.execute(QStringLiteral("formatBold")).executed);
    QTest::keyClicks(&editor, QStringLiteral("z"));

    const Document out = doc().toDocument();
    ASSERT_EQ(out.blocks.size(), 1u);
    std::vector<std::pair<QString, int>> runs;
    for (const InlineNode& n : out.blocks[0].children)
        runs.emplace_back(n.text, n.format);
    const std::vector<std::pair<QString, int>> expected{
        {"a", 0}, {"XY", FormatBold}, {"zb", 0}};
    EXPECT_EQ(runs, expected);
}

} // namespace

namespace {

// A script whose stored text could not be read is shown read-only; no action may change it, or the
// next edit would be the first thing written over the unreadable original.
TEST(EditorActionsReadOnly, NothingRunsOnAnUnreadableScript)
{
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    // Cut-off JSON that cannot be parsed, which is what puts the session into read-only mode.
    store.setActiveScript(QStringLiteral("s"), QStringLiteral("{\"root\": [broken"), std::nullopt);
    EditorSession session(store, scheduler, writer);
    scheduler.advance(100);
    ASSERT_TRUE(session.isReadOnly());
    EditorActions actions;
    actions.attachSession(&session);
    const quint64 revision = session.document().revision();
    // Walks the full id list, so an action added later is covered too. The read-only reason must
    // win even for actions that change no text, such as the comment request.
    for (const QString& id : EditorActions::actionIds()) {
        const EditorActionResult r = actions.execute(id);
        EXPECT_FALSE(r.executed) << id.toStdString();
        EXPECT_EQ(r.reason, "Editor is read-only") << id.toStdString();
    }
    EXPECT_EQ(session.document().revision(), revision);
}

} // namespace
