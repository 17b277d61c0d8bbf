// The dual-dialogue toggle on a shown editor, and what keys, undo, copy and paste and scene moves do
// with a marked speech.
#include "editor/dual_dialogue_rules.h"
#include "editor/editor_actions.h"
#include "editor/page_view.h"
#include "editor/scene_navigation.h"
#include "editor/script_decorations.h"

#include "editor/screenplay_layout.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include "editor_flow_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

const char* const NO_PREVIOUS = "There is no speech right before this one to pair it with";
const char* const NOT_IN_SPEECH = "Put the cursor in a speech to set it beside the one before it";
const char* const PREVIOUS_PAIRED = "The speech before is already half of a dual dialogue";
const char* const LEFT_HALF = "This speech is already the left half of a dual dialogue";

class DualDialogueTest : public test::EditorFlow {
protected:
    EditorActions actions;

    ~DualDialogueTest() override { actions.attachSession(nullptr); }

    // Block numbers of the marked cues, as the stored document has them.
    std::vector<int> marks() const
    {
        std::vector<int> out;
        const Document d = session->document().toDocument();
        for (std::size_t i = 0; i < d.blocks.size(); ++i) {
            if (d.blocks[i].dualDialogue)
                out.push_back(int(i));
        }
        return out;
    }

    EditorActionResult toggle() { return actions.execute(QStringLiteral("toggleDualDialogue")); }
};

const QStringList TWO_SPEECHES = {
    "heading:INT. KITCHEN - DAY", "character:ANNA", "dialogue:Mine!", "character:BEN", "dialogue:No, mi|ne!",
    "action:They freeze.",
};

struct ToggleCase {
    const char* name;
    QStringList document;          // '|' is the cursor
    std::vector<int> markedBefore; // cues marked when the script opens
    std::vector<int> markedAfter;
    const char* refusal; // nullptr: the toggle runs
};

void PrintTo(const ToggleCase& c, std::ostream* os)
{
    *os << c.name;
}

const ToggleCase TOGGLE_CASES[] = {
    {"FromADialogueLineMarksItsCue", TWO_SPEECHES, {}, {3}, nullptr},
    {"OnTheCueItself",
     {"character:ANNA", "dialogue:Mine!", "character:B|EN", "dialogue:No."}, {}, {2}, nullptr},
    {"ACueWithoutLinesPairsToo",
     {"character:ANNA", "character:BEN|", "dialogue:No."}, {}, {1}, nullptr},
    {"ParentheticalsBelongToTheSpeech",
     {"character:ANNA", "parenthetical:(low)", "character:BEN", "parenthetical:(lo|wer)", "dialogue:No."}, {}, {2},
     nullptr},
    {"SecondPressUnmarks", TWO_SPEECHES, {3}, {}, nullptr},
    {"ActionBeforeTheSpeech",
     {"action:Silence.", "character:BEN", "dialogue:Hel|lo?"}, {}, {}, NO_PREVIOUS},
    {"FirstSpeechOfTheScript", {"character:B|EN", "dialogue:Hello?"}, {}, {}, NO_PREVIOUS},
    {"CursorInAction", {"character:ANNA", "dialogue:Hi.", "action:Sil|ence."}, {}, {}, NOT_IN_SPEECH},
    {"SpeechBeforeIsARightHalf",
     {"character:ANNA", "dialogue:A.", "character:BEN", "dialogue:B.", "character:CARL", "dialogue:C|."}, {2}, {2},
     PREVIOUS_PAIRED},
    {"SpeechIsALeftHalf",
     {"character:ANNA", "dialogue:A.", "character:BEN", "dialogue:B|.", "character:CARL", "dialogue:C."}, {4}, {4},
     LEFT_HALF},
};

class DualToggle : public DualDialogueTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(DualToggle, MarksTheSpeechAtTheCursorOrSaysWhyNot)
{
    const ToggleCase& c = GetParam();
    load(c.document);
    Document d = doc().toDocument();
    for (int index : c.markedBefore)
        d.blocks[std::size_t(index)].dualDialogue = true;
    const int position = editor.textCursor().position();
    open(d);
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
    actions.attachSession(session.get());
    QSignalSpy refused(&actions, &EditorActions::refused);
    const quint64 revision = doc().revision();

    const EditorActionResult r = toggle();

    EXPECT_EQ(marks(), c.markedAfter);
    if (c.refusal) {
        EXPECT_FALSE(r.executed);
        EXPECT_EQ(r.reason, QString::fromUtf8(c.refusal));
        ASSERT_EQ(refused.count(), 1);
        EXPECT_EQ(refused.at(0).at(0).toString(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(doc().revision(), revision) << "a refused toggle changes nothing";
    } else {
        EXPECT_TRUE(r.executed) << r.reason.toStdString();
        EXPECT_EQ(refused.count(), 0);
        EXPECT_EQ(editor.textCursor().position(), position) << "the caret stays where it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, DualToggle, ::testing::ValuesIn(TOGGLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DualDialogueTest, ToggleIsOneUndoStepAndTheShortcutIsListed)
{
    load(TWO_SPEECHES);
    actions.attachSession(session.get());
    ASSERT_TRUE(toggle().executed);
    EXPECT_EQ(marks(), std::vector<int>{3});
    doc().undo();
    EXPECT_EQ(marks(), std::vector<int>{});
    doc().redo();
    EXPECT_EQ(marks(), std::vector<int>{3});
    EXPECT_TRUE(EditorActions::actionIds().contains(QStringLiteral("toggleDualDialogue")));
}

// Each half keeps the element flow: Enter after a marked cue opens an ordinary dialogue line, a line
// of the right half ends with Enter into action, a split cue leaves the mark on its first part, and
// a cue that Tab turns into something else stops pairing.
TEST_F(DualDialogueTest, TypingInEachHalfKeepsItsFlowAndTheMarkOnItsCue)
{
    load({"character:ANNA", "dialogue:Mine!", "character:BEN|", "action:They freeze."});
    actions.attachSession(session.get());
    ASSERT_TRUE(toggle().executed);

    press(Qt::Key_Return);
    type("No.");
    press(Qt::Key_Return);
    type("They run.");
    EXPECT_EQ(dump(), test::lines({"character:ANNA", "dialogue:Mine!", "character:BEN", "dialogue:No.",
                                   "action:They run.|", "action:They freeze."}));
    EXPECT_EQ(marks(), std::vector<int>{2});

    // The left half grows the same way, and the pair stays a pair.
    QTextCursor c(editor.document()->findBlockByNumber(0));
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    type("(grinning)");
    EXPECT_EQ(marks(), std::vector<int>{3});

    EXPECT_EQ(dump(), test::lines({"character:ANNA", "parenthetical:(grinning)|", "dialogue:Mine!", "character:BEN",
                                   "dialogue:No.", "action:They run.", "action:They freeze."}));

    // Splitting the marked cue: the new second part is a cue of its own, unmarked.
    c = QTextCursor(editor.document()->findBlockByNumber(3));
    c.setPosition(c.position() + 1);
    editor.setTextCursor(c);
    press(Qt::Key_Return);
    EXPECT_EQ(marks(), std::vector<int>{3});
    EXPECT_EQ(session->document().toDocument().blocks[4].scriptType, "character");
    doc().undo();
    EXPECT_EQ(marks(), std::vector<int>{3});

    // Tab turns the marked cue into a transition: no longer half of a pair, even after Shift+Tab.
    c = QTextCursor(editor.document()->findBlockByNumber(3));
    editor.setTextCursor(c);
    press(Qt::Key_Tab);
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(session->document().toDocument().blocks[3].scriptType, "character");
    EXPECT_EQ(marks(), std::vector<int>{});
}

TEST_F(DualDialogueTest, CopiedPairPastesAsAPairAndTheStoredTextCarriesTheMark)
{
    load({"character:ANNA", "dialogue:Mine!", "character:BEN", "dialogue:No.", "action:|"});
    actions.attachSession(session.get());
    QTextCursor c(editor.document()->findBlockByNumber(2));
    editor.setTextCursor(c);
    ASSERT_TRUE(toggle().executed);
    c.setPosition(0);
    c.setPosition(editor.document()->findBlockByNumber(3).position() + 3, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
    editor.copy();
    c.setPosition(editor.document()->lastBlock().position());
    editor.setTextCursor(c);
    editor.paste();
    EXPECT_EQ(marks(), (std::vector<int>{2, 6}));
    EXPECT_TRUE(session->document().serialize().contains(QStringLiteral("\"dualDialogue\":true")));
}

TEST_F(DualDialogueTest, MovingASceneTakesThePairAlong)
{
    load({"heading:INT. A", "character:ANNA", "dialogue:One.", "character:BEN", "dialogue:Two.", "heading:INT. B",
          "action:Empty."});
    Document d = doc().toDocument();
    d.blocks[3].dualDialogue = true;
    open(d);
    ASSERT_TRUE(moveSceneBlock(doc(), 0, 1));
    const Document moved = doc().toDocument();
    EXPECT_EQ(moved.blocks[0].text(), "INT. B");
    EXPECT_EQ(marks(), std::vector<int>{5});
    EXPECT_EQ(moved.blocks[5].text(), "BEN");
}

// Side by side on screen: the right half starts level with the left one, in the right part of the
// column, and what follows the pair starts below the taller half. Typing a line into the shorter half
// moves nothing below; a line that makes it the taller one does.
TEST_F(DualDialogueTest, HalvesShowSideBySideAndThePairIsAsTallAsItsTallerHalf)
{
    load({"action:They reach.", "character:ANNA", "dialogue:Mine!", "character:BEN", "parenthetical:(at once)",
          "dialogue:No, it is mine.|", "action:They freeze."});
    actions.attachSession(session.get());
    ASSERT_TRUE(toggle().executed);
    ScreenplayLayout* layout = editor.screenplayLayout();
    const auto frame = [&](int n) { return layout->blockFrame(editor.document()->findBlockByNumber(n)).text; };
    EXPECT_DOUBLE_EQ(frame(3).top(), frame(1).top()) << "both cues on one line";
    EXPECT_GT(frame(3).left(), frame(1).right()) << "the right half lies right of the left one";
    EXPECT_LT(frame(1).width(), layout->columnRect().width() / 2);
    EXPECT_DOUBLE_EQ(frame(4).top(), frame(3).bottom());
    EXPECT_GE(frame(6).top(), frame(5).bottom()) << "the action goes under the taller, right half";
    EXPECT_GT(frame(6).top(), frame(2).bottom() + frame(2).height());
    EXPECT_EQ(editor.document()->documentLayout()->hitTest(frame(4).center(), Qt::FuzzyHit),
              editor.document()->findBlockByNumber(4).position() + 4)
        << "a click in the right half lands in it";

    // Three more lines in the left half make it the taller one.
    QTextCursor c(editor.document()->findBlockByNumber(2));
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    const qreal actionTop = frame(6).top();
    type(" Mine!");
    EXPECT_DOUBLE_EQ(frame(6).top(), actionTop) << "still shorter than the right half";
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier), type("Mine, mine!");
    EXPECT_GT(frame(6).top(), actionTop);
    EXPECT_GE(frame(6).top(), frame(2).bottom());

    // Unpaired, the speeches stack again.
    c = QTextCursor(editor.document()->findBlockByNumber(3));
    editor.setTextCursor(c);
    ASSERT_TRUE(toggle().executed);
    EXPECT_GE(frame(3).top(), frame(2).bottom());
    EXPECT_LT(frame(3).left(), frame(2).right());
    doc().undo();
    EXPECT_DOUBLE_EQ(frame(3).top(), frame(1).top()) << "undo puts the pair back side by side";
}

// Pictures of a scene with dual dialogue in both themes, for a person to look at:
// editor_tests --gtest_also_run_disabled_tests --gtest_filter='DualDialogueTest.DISABLED_*'
// (pictures go to LUMORA_GALLERY_DIR, default /tmp).
TEST_F(DualDialogueTest, DISABLED_WritesScreenshots)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        Theme::apply(*qApp, choice);
        load({"heading:int. kitchen - day", "action:Both reach for the last biscuit on the plate at the same moment.",
              "character:Anna", "parenthetical:sweetly", "dialogue:Mine! I saw it first, and you know I did.",
              "character:Ben|", "parenthetical:(at once)",
              "dialogue:No, it is mine, and it has been mine since this morning. Ask anyone.",
              "action:They freeze. Neither lets go.", "character:Carla (O.S.)", "dialogue:Who took my biscuit?",
              "character:Anna", "dialogue:Not me!", "character:Ben", "dialogue:Not me!"});
        actions.attachSession(session.get());
        ASSERT_TRUE(toggle().executed);
        QTextCursor c(editor.document()->findBlockByNumber(13));
        editor.setTextCursor(c);
        ASSERT_TRUE(toggle().executed);
        // The highlighter's first pass (capitals, bold cues) is queued; let it run before the picture.
        QCoreApplication::sendPostedEvents();
        editor.resize(900, 700);
        editor.grab().save(dir + QStringLiteral("/dual_dialogue_%1.png").arg(QLatin1String(name)));
        editor.resize(560, 700);
        editor.grab().save(dir + QStringLiteral("/dual_dialogue_narrow_%1.png").arg(QLatin1String(name)));

        // A pair that opens page 2 of the page view: both halves under the page gap.
        QStringList longer;
        for (int i = 0; i < 36; ++i)
            longer << QStringLiteral("action:Line %1 of a long afternoon in the kitchen.").arg(i);
        longer << "character:Anna" << "dialogue:Mine!" << "character:Ben|" << "dialogue:No, mine! Since this morning.";
        load(longer);
        actions.attachSession(session.get());
        ASSERT_TRUE(toggle().executed);
        editor.setPaginationEnabled(true);
        for (int frame = 0; frame < 4; ++frame)
            scheduler.advance(20);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(editor.decorations()->pages().pageStarts().size(), 1u);
        EXPECT_EQ(editor.decorations()->pages().pageStarts().front().blockIndex, 35) << "the action that keeps the pair with it opens page 2";
        editor.resize(900, 700);
        editor.ensureCursorVisible();
        editor.grab().save(dir + QStringLiteral("/dual_dialogue_page_%1.png").arg(QLatin1String(name)));
        editor.setPaginationEnabled(false);
    }
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
