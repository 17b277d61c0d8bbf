/*
 * Types into a real ScriptEditor and checks the name list that opens over a character cue. The
 * fixture puts a serialised document and a character list into the store, builds an EditorSession
 * on it and attaches the editor, so a key press travels the whole path from widget to session.
 * Results are read back from three places: the session's autocomplete, the editor's menu widget
 * and the text blocks. Nothing can be asked of the autocomplete before open() has made the
 * session. The placement suite at the end needs none of this and feeds plain rectangles to a
 * static function.
 */
#include "editor/character_autocomplete.h"

#include "editor/editor_session.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "editor/ui/typeahead_menu.h"

#include "common/scheduler.h"

#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumora;

namespace {

class Autocomplete : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    // Declared last so that it is destroyed first, while the session it is attached to still
    // exists; the session then goes before the writer, store and scheduler it was built from.
    ScriptEditor editor;

    void open(const Document& d, const QStringList& names = {"JOHN", "JOHNNY", "MARA"})
    {
        store.setActiveScript(QStringLiteral("s"), serializeDocument(d), std::nullopt);
        QList<CharacterEntity> characters;
        for (const QString& n : names)
            characters.append({"char-" + n, n, {}, {}});
        store.setCharacters(characters);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.resize(900, 600);
        editor.show();
        // The clock moves by hand, so whatever loading has scheduled within the first 100 ms gets
        // its turn here, before a test starts typing.
        scheduler.advance(100);
        // Leaves the caret at the end of the last block, which is why a test that wants to type in
        // a cue puts it last or moves the caret itself.
        QTextCursor c(editor.document());
        c.movePosition(QTextCursor::End);
        editor.setTextCursor(c);
    }

    // The empty cue is the last block, so open() leaves the caret in it and the first typed key
    // becomes its first letter.
    void openEmptyCue(const QStringList& names = {"JOHN", "JOHNNY", "MARA"})
    {
        Document d;
        d.blocks.push_back(Block::makeElement("action", "Rain."));
        d.blocks.push_back(Block::makeElement("character"));
        open(d, names);
    }

    // Dereferences the session, which is null until open() has run.
    CharacterAutocomplete& ac() { return session->autocomplete(); }
    // Lists the live blocks as type and text, so a cue holding JOHN reads "character:JOHN" and an
    // empty dialogue block reads "dialogue:".
    QStringList blocks()
    {
        QStringList out;
        for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next())
            out << DocumentBinding::scriptTypeOf(b) + ":" + b.text();
        return out;
    }
};

struct QueryCase {
    const char* typed;
    QStringList options;
};

class AutocompleteOptions : public Autocomplete, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(AutocompleteOptions, OffersNamesByUpperCasedPrefix)
{
    openEmptyCue();
    QTest::keyClicks(&editor, GetParam().typed);
    EXPECT_EQ(ac().options(), GetParam().options);
    // The menu widget has to agree with the options: shown when there is at least one, hidden when
    // there is none.
    EXPECT_EQ(editor.typeaheadMenu()->isVisible(), !GetParam().options.isEmpty());
}

// JOHN still lists itself because JOHNNY follows it, but JOHNNY typed in full offers nothing. The
// typed text doubles as the test name, so a new case needs a unique one made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, AutocompleteOptions,
                         ::testing::Values(QueryCase{"JOHN", {"JOHN", "JOHNNY"}}, QueryCase{"JOHNN", {"JOHNNY"}},
                                           QueryCase{"JOHNNY", {}}, QueryCase{"john", {"JOHN", "JOHNNY"}},
                                           QueryCase{"m", {"MARA"}}, QueryCase{"X", {}}),
                         [](const auto& info) { return std::string(info.param.typed); });

TEST_F(Autocomplete, EmptyCueShowsNothingUntilTheFirstLetter)
{
    openEmptyCue();
    EXPECT_FALSE(ac().isShowing());
    QTest::keyClicks(&editor, "J");
    EXPECT_TRUE(ac().isShowing());
}

TEST_F(Autocomplete, EnterAcceptsInCapitalsWithoutOpeningDialogueThenASecondEnterDoes)
{
    openEmptyCue();
    QTest::keyClicks(&editor, "john");
    // The first option is highlighted without any arrow key, so the Enter below accepts JOHN.
    ASSERT_EQ(ac().highlighted(), 0);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(blocks(), QStringList({"action:Rain.", "character:JOHN"}));
    EXPECT_FALSE(ac().isShowing()) << "an accepted name stays without suggestions";
    // The caret ends behind the four letters of JOHN, counted from the start of the block.
    EXPECT_EQ(editor.textCursor().position(), editor.document()->lastBlock().position() + 4);
    // With the list closed, Enter is no longer taken as an acceptance and does its normal work of
    // opening the dialogue block.
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(blocks(), QStringList({"action:Rain.", "character:JOHN", "dialogue:"}));
}

TEST_F(Autocomplete, AcceptingReplacesTheWholeCue)
{
    Document d;
    d.blocks.push_back(Block::makeElement("character", "J (V.O.)"));
    open(d);
    QTextCursor c(editor.document());
    // Position 1 is just after the J, so the typed O turns the cue into "JO (V.O.)" with the caret
    // in the middle. Accepting must then remove the extension behind the caret too.
    c.setPosition(1);
    editor.setTextCursor(c);
    QTest::keyClicks(&editor, "O");
    ASSERT_TRUE(ac().isShowing());
    ac().accept(0);
    EXPECT_EQ(blocks(), QStringList({"character:JOHN"}));
}

TEST_F(Autocomplete, HighlightWrapsBothWaysAndEscapeCloses)
{
    openEmptyCue();
    QTest::keyClicks(&editor, "J");
    // J matches JOHN and JOHNNY, so Up from index 0 wraps to 1 and Down from 1 wraps to 0. One
    // more Down selects JOHNNY for Enter.
    QTest::keyClick(&editor, Qt::Key_Up);
    EXPECT_EQ(ac().highlighted(), 1);
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(ac().highlighted(), 0);
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.document()->lastBlock().text(), "JOHNNY");
    // Leaves JOHNN, a prefix of JOHNNY, which opens the list again and gives Escape something to
    // close.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    ASSERT_TRUE(ac().isShowing());
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(ac().isShowing());
    EXPECT_FALSE(editor.typeaheadMenu()->isVisible());
}

TEST_F(Autocomplete, TabCyclesTheTypeAndTheMenuGoes)
{
    openEmptyCue();
    QTest::keyClicks(&editor, "JO");
    ASSERT_TRUE(ac().isShowing());
    // Tab is not taken as an acceptance: the block changes type and keeps the letters JO as typed.
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(blocks().last(), "transition:JO");
    EXPECT_FALSE(ac().isShowing());
}

TEST_F(Autocomplete, NoMenuInsideACommentRunOrOutsideACue)
{
    Document d;
    Block cue = Block::makeElement("character");
    cue.children.push_back(InlineNode::makeComment("JO", "c1"));
    d.blocks.push_back(cue);
    d.blocks.push_back(Block::makeElement("action", "JO"));
    open(d);
    QTextCursor c(editor.document());
    // Between the J and the O of the comment run, so the new letter is typed inside it.
    c.setPosition(1);
    editor.setTextCursor(c);
    QTest::keyClicks(&editor, "O");
    EXPECT_FALSE(ac().isShowing());
    c.setPosition(editor.document()->lastBlock().position() + 2);
    editor.setTextCursor(c);
    // Makes the action line read JOH, which begins two known names; the block's type is what keeps
    // the list closed.
    QTest::keyClicks(&editor, "H");
    EXPECT_FALSE(ac().isShowing());
}

struct ArrivalCase {
    const char* name;
    int block;  // where the caret starts
    int offset;
    std::optional<Qt::Key> key; // how it arrives in the cue; a click on it without one
};

class ArrivingInACue : public Autocomplete, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArrivingInACue, LeavesTheListClosedUntilTheCueIsTyped)
{
    const ArrivalCase& c = GetParam();
    Document d;
    d.blocks = {Block::makeElement("action", "Rain."), Block::makeElement("character", "JO"),
                Block::makeElement("action", "Wind.")};
    open(d);
    QTextCursor start(editor.document());
    // The offset counts from the start of the chosen block, not from the start of the document.
    start.setPosition(editor.document()->findBlockByNumber(c.block).position() + c.offset);
    editor.setTextCursor(start);
    if (c.key) {
        QTest::keyClick(&editor, *c.key);
    } else {
        QTextCursor onCue(editor.document());
        // Aims the click between the J and the O of the cue.
        onCue.setPosition(editor.document()->findBlockByNumber(1).position() + 1);
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, editor.cursorRect(onCue).center());
    }
    ASSERT_EQ(editor.textCursor().block().blockNumber(), 1) << "the caret is in the cue";
    EXPECT_FALSE(ac().isShowing());
    EXPECT_FALSE(editor.typeaheadMenu()->isVisible());
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(editor.textCursor().block().blockNumber(), 2) << "Down moves on, the list does not take it";

    QTest::keyClick(&editor, Qt::Key_Up);
    // Up returns to the cue and End puts the caret behind JO, so the H makes JOH.
    QTest::keyClick(&editor, Qt::Key_End);
    QTest::keyClicks(&editor, "H");
    EXPECT_EQ(ac().options(), QStringList({"JOHN", "JOHNNY"})) << "typing in the cue opens it";
    QTest::keyClick(&editor, Qt::Key_Left);
    EXPECT_EQ(ac().options(), QStringList({"JOHN", "JOHNNY"})) << "an open list follows the caret in the cue";
}

// Offset 5 in "Rain." is its end, so a single Right steps over into the cue. The click case starts
// in block 0 to make the click itself move the caret.
INSTANTIATE_TEST_SUITE_P(Cases, ArrivingInACue,
                         ::testing::Values(ArrivalCase{"down", 0, 2, Qt::Key_Down},
                                           ArrivalCase{"up", 2, 2, Qt::Key_Up},
                                           ArrivalCase{"right", 0, 5, Qt::Key_Right},
                                           ArrivalCase{"click", 0, 0, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Autocomplete, ANewNameIsOfferedOnlyOnceTheCharacterListHasIt)
{
    openEmptyCue({"JOHN"});
    QTest::keyClicks(&editor, "P");
    EXPECT_FALSE(ac().isShowing());
    // No key is pressed here: replacing the character list must by itself refresh the options for
    // the P already typed.
    store.setCharacters({{"char-1", "JOHN", {}, {}}, {"char-2", "PETRA", {}, {}}});
    EXPECT_EQ(ac().options(), QStringList({"PETRA"}));
}

struct PlacementCase {
    const char* name;
    QRect query;
    QSize menu;
    QRect area;
    QRect expected;
};

class MenuPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(MenuPlacement, SitsBelowTheQueryWithinTheEditor)
{
    EXPECT_EQ(TypeaheadMenu::placement(GetParam().query, GetParam().menu, GetParam().area), GetParam().expected);
}

// Rectangles are x, y, width, height, with 3 px between query and menu. Below gives 100 + 20 + 3 =
// 123. At the right edge x is pulled back to 800 - 128 = 672. From y 560 the menu would end at
// 643, past 600, so it goes above at 560 - 3 - 60 = 497. A 300 px menu fits neither way in a 200
// px area and stays below at 53.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuPlacement,
    ::testing::Values(PlacementCase{"below", {100, 100, 40, 20}, {128, 60}, {0, 0, 800, 600}, {100, 123, 128, 60}},
                      PlacementCase{"movedLeftAtTheRightEdge", {750, 100, 40, 20}, {128, 60}, {0, 0, 800, 600},
                                    {672, 123, 128, 60}},
                      PlacementCase{"aboveWhenNoRoomBelow", {100, 560, 40, 20}, {128, 60}, {0, 0, 800, 600},
                                    {100, 497, 128, 60}},
                      PlacementCase{"staysBelowWhenNoRoomAboveEither", {100, 30, 40, 20}, {128, 300}, {0, 0, 800, 200},
                                    {100, 53, 128, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
