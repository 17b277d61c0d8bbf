/*
 * Checks the formatting state that belongs to a given cursor or selection, in two ways. The table
 * computes it once from a loaded document; the last test keeps a tracker attached and checks that
 * it follows selection moves, document changes and the format picked for the next typed text. In
 * the document strings a bar marks the cursor, an opening bracket the anchor of a selection and a
 * closing bracket its moving end, with asterisks, slashes and underscores around bold, italic and
 * underlined text.
 */
#include "editor/toolbar_state.h"

#include "editor/editor_actions.h"
#include "editor/element_rules.h"
#include "editor/typing_format.h"

#include <QSignalSpy>

#include "formatting_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct StateCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits or
    // underscores.
    const char* name;
    QStringList document;
    FormattingState expected;
};

// GoogleTest calls this to describe a case; without it a failure would print the struct's raw
// bytes.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

FormattingState element(const char* type, bool bold = false, bool italic = false, bool underline = false)
{
    FormattingState s;
    s.elementType = QString::fromLatin1(type);
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    return s;
}

// Leaves elementType at its default, since an outline block has no script element type.
FormattingState outline(int level)
{
    FormattingState s;
    s.inOutline = true;
    s.outlineLevel = level;
    return s;
}

class StateOfSelection : public ::testing::TestWithParam<StateCase>, protected test::FormattingFixture {};

TEST_P(StateOfSelection, Matches)
{
    load(GetParam().document);
    const FormattingState s = FormattingState::of(doc);
    // Fields are compared one by one so that a failure names the one that differs.
    const FormattingState& e = GetParam().expected;
    EXPECT_EQ(s.bold, e.bold);
    EXPECT_EQ(s.italic, e.italic);
    EXPECT_EQ(s.underline, e.underline);
    EXPECT_EQ(s.inOutline, e.inOutline);
    EXPECT_EQ(s.outlineLevel, e.outlineLevel);
    EXPECT_EQ(s.elementType, e.elementType);
}

// The anchor decides: the character before it gives the emphasis, or the first character of the
// block when the anchor stands at the start. In "boldplain" a selection begun at 0 reads as bold,
// while one dragged back from 9 reads the plain n and does not.
INSTANTIATE_TEST_SUITE_P(
    Table, StateOfSelection,
    ::testing::Values(
        StateCase{"PlainCharacterCue", {"character:JO|HN"}, element("character")},
        StateCase{"CursorJustAfterABoldRunJoinsIt", {"action:*bold*|plain"}, element("action", true)},
        StateCase{"CursorJustBeforeABoldRunDoesNot", {"action:plain|*bold*"}, element("action")},
        StateCase{"BlockStartReadsTheFirstCharacter", {"dialogue:|/_lead_/ rest"}, element("dialogue", false, true, true)},
        StateCase{"EmptyElementHasNoEmphasis", {"action:text", "transition:|"}, element("transition")},
        StateCase{"StretchReadsTheRunAtItsAnchor", {"action:[*bold*plain]"}, element("action", true)},
        StateCase{"BackwardStretchReadsTheRunBeforeItsAnchor", {"action:]*bold*plain["}, element("action")},
        StateCase{"StretchAcrossBlocksTakesTheAnchorsElement", {"heading:INT. [HOUSE", "action:Rain.]"},
                  element("heading")},
        StateCase{"OutlineBlockHasItsLevelAndNoElementType", {"action:x", "outline2:## Seq|uence"}, outline(2)},
        StateCase{"LegacyParagraphHasNoElementType", {"paragraph:old| text"}, FormattingState{}},
        StateCase{"PageBreakHasNoElementType", {"page-break", "action:x"}, FormattingState{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarStateTracking, FollowsSelectionUpdatesAndTheNextTypedFormat)
{
    test::FormattingFixture f;
    ElementRules::install(f.doc);
    f.load({"action:*bold*plain", "dialogue:line"});
    f.doc.setSelection(0, 0);
    EditorActions actions;
    actions.attach(&f.doc, true);
    ToolbarState tracker;
    QSignalSpy spy(&tracker, &ToolbarState::changed);
    tracker.attach(&f.doc);
    EXPECT_TRUE(tracker.state().bold);
    EXPECT_EQ(tracker.state().elementType, "action");

    // "boldplain" has nine characters and the block break sits at 9, so "line" starts at 10 and 12
    // lies between "li" and "ne".
    f.doc.setSelection(12, 12); // inside "line"
    EXPECT_FALSE(tracker.state().bold);
    EXPECT_EQ(tracker.state().elementType, "dialogue");

    actions.execute(QStringLiteral("formatCharacter"));
    EXPECT_EQ(tracker.state().elementType, "character") << "a document update refreshes the state";

    actions.execute(QStringLiteral("formatUnderline"));
    EXPECT_TRUE(tracker.state().underline) << "the format chosen for the next typed text shows at once";
    f.doc.setSelection(11, 11);
    EXPECT_FALSE(tracker.state().underline) << "and goes when the cursor moves";

    const int changes = int(spy.count());
    f.doc.setSelection(13, 13);
    EXPECT_EQ(spy.count(), changes) << "an equal state is not announced again";

    // With no document the tracker falls back to the default state instead of keeping the last
    // one.
    tracker.attach(nullptr);
    EXPECT_EQ(tracker.state(), FormattingState{});
}

} // namespace
