/*
 * Checks how typing, keys and editor actions are cut into undo steps, and that actions keep the
 * caret visible. An undo case loads a document, plays its steps on a real editor, then presses
 * Ctrl+Z once for each expected text and compares. Its scheduler is advanced only by Wait steps,
 * so pauses in typing are exact and need no real time. The actions object is attached to the
 * session after the document is loaded and detached while that session still lives.
 */
#include "editor/editor_actions.h"

#include "editor_flow_fixture.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace lumora;

namespace {

// One thing the writer does: types text, presses a key, runs an editor action or lets time pass.
struct Type { const char* text; };
struct Press { Qt::Key key; Qt::KeyboardModifiers modifiers = Qt::NoModifier; };
struct Act { const char* action; };
struct Wait { int ms; };
using Step = std::variant<Type, Press, Act, Wait>;

struct UndoCase {
    const char* name;
    QStringList document;
    std::vector<Step> steps;
    // Only as many undos are made as there are entries here; what one more undo would do is not
    // checked.
    std::vector<std::string> afterEachUndo; // the document after the first, second, ... undo
};

void PrintTo(const UndoCase& c, std::ostream* os)
{
    *os << c.name;
}

class UndoSteps : public test::EditorFlow, public ::testing::WithParamInterface<UndoCase> {
protected:
    EditorActions actions;

    // The session belongs to the base fixture, which is destroyed after this body runs, so it is
    // still there to detach from.
    ~UndoSteps() override { actions.attachSession(nullptr); }

    // ASSERT_TRUE needs a function that returns void and leaves only this one, so the steps after
    // a failed action are still performed.
    void perform(const Step& step)
    {
        if (const auto* t = std::get_if<Type>(&step)) {
            type(t->text);
        } else if (const auto* p = std::get_if<Press>(&step)) {
            QTest::keyClick(&editor, p->key, p->modifiers);
        } else if (const auto* r = std::get_if<Act>(&step)) {
            // This asks only whether the action ran, not whether it changed anything:
            // removeOutline on a plain action line has no effect and still has to pass here.
            ASSERT_TRUE(actions.execute(QString::fromLatin1(r->action)).executed) << r->action;
        } else {
            // Wait is the one kind left, so std::get cannot throw.
            scheduler.advance(std::get<Wait>(step).ms);
        }
    }

    // Kinds and texts with bold runs between asterisks; the cursor is left out.
    std::string content()
    {
        // Joins all blocks into one string, for example "character:ab / action:*cd* e". Outline
        // levels, italic and underline are left out, so a case cannot check them.
        QStringList out;
        for (const Block& b : doc().toDocument().blocks) {
            QString text;
            for (const InlineNode& n : b.children)
                text += (n.format & FormatBold) ? u'*' + n.text + u'*' : n.text;
            const QString kind = b.kind == Block::Kind::Outline     ? QStringLiteral("outline")
                                 : b.kind == Block::Kind::PageBreak ? QStringLiteral("page-break")
                                                                     : b.scriptType;
            out << kind + u':' + text;
        }
        return out.join(QStringLiteral(" / ")).toStdString();
    }
};

TEST_P(UndoSteps, EachUndoTakesBackOneStep)
{
    const UndoCase& c = GetParam();
    load(c.document);
    actions.attachSession(session.get());
    for (const Step& s : c.steps)
        perform(s);
    for (size_t i = 0; i < c.afterEachUndo.size(); ++i) {
        // Sent as a key press so that undo takes the same way into the editor as the typing before
        // it.
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(content(), c.afterEachUndo[i]) << "after undo " << i + 1;
    }
}

// Selects from the end of the typed text back to the start of the line, so that formatBold has
// existing text to change.
const Press kSelectLine{Qt::Key_Home, Qt::ShiftModifier};

// The expected texts run from the newest step back. A pause of 999 ms still joins "ab" and "c", so
// one undo empties the line. A command that changes something closes the step before it even with
// no pause: after "ab", Tab and "c", the undos take back "c", then the change to character, then
// "ab". A command that changes nothing closes nothing, so there "abc" goes in one undo.
INSTANTIATE_TEST_SUITE_P(
    Commands, UndoSteps,
    ::testing::Values(
        UndoCase{"TypingLessThanASecondApartIsOneStep",
                 {"action:|"},
                 {Type{"ab"}, Wait{999}, Type{"c"}},
                 {"action:"}},
        UndoCase{"TypeCommandRightAfterTypingIsItsOwnStep",
                 {"action:|"},
                 {Type{"int. house"}, Wait{300}, Act{"formatHeading"}},
                 {"action:int. house", "action:"}},
        UndoCase{"BoldRightAfterTypingIsItsOwnStep",
                 {"action:|"},
                 {Type{"ab"}, kSelectLine, Act{"formatBold"}},
                 {"action:ab", "action:"}},
        UndoCase{"TypingRightAfterACommandIsAStepOfItsOwn",
                 {"action:|"},
                 {Type{"ab"}, Wait{2000}, Act{"formatCharacter"}, Wait{100}, Type{"cd"}},
                 {"character:ab", "action:ab", "action:"}},
        UndoCase{"TwoCommandsInARowAreTwoSteps",
                 {"action:|"},
                 {Type{"ab"}, kSelectLine, Act{"formatBold"}, Act{"formatDialogue"}},
                 {"action:*ab*", "action:ab", "action:"}},
        UndoCase{"PageBreakRightAfterTypingIsItsOwnStep",
                 {"action:Text|"},
                 {Wait{2000}, Type{"s"}, Act{"insertPageBreak"}},
                 {"action:Texts", "action:Text"}},
        UndoCase{"OutlineLevelRightAfterTypingIsItsOwnStep",
                 {"action:Act|"},
                 {Wait{2000}, Type{"s"}, Act{"applyOutlineLevel1"}},
                 {"action:Acts", "action:Act"}},
        UndoCase{"TabCycleInsideTheKeyEventIsItsOwnStep",
                 {"action:|"},
                 {Type{"ab"}, Press{Qt::Key_Tab}, Type{"c"}},
                 {"character:ab", "action:ab", "action:"}},
        UndoCase{"ACommandThatChangesNothingKeepsTypingTogether",
                 {"action:|"},
                 {Type{"ab"}, Act{"removeOutline"}, Type{"c"}},
                 {"action:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An action moves the line being written as a typed key would (a heading adds space above itself);
// the view keeps the caret in sight either way.
using ActionView = test::EditorFlow;

TEST_F(ActionView, AnActionKeepsTheCaretInView)
{
    QStringList lines;
    // Enough lines to make the view scroll, with the caret on the last line, added after the loop.
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("action:Line %1.").arg(i);
    lines << QStringLiteral("action:INT. LIGHTHOUSE - NIGHT|");
    load(lines);
    EditorActions actions;
    actions.attachSession(session.get());
    // The same line goes through the actions in turn, so each one after the first starts from the
    // type that the one before it set.
    for (const char* id : {"formatHeading", "formatCharacter", "formatTransition", "applyOutlineLevel1"}) {
        // Adds the action's id to a failure message, as the rounds share the same checks.
        SCOPED_TRACE(id);
        editor.ensureCursorVisible();
        // The caret line at the very bottom of the view, where a heading's space pushes it out.
        editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->value() - 2);
        ASSERT_TRUE(actions.execute(QString::fromLatin1(id)).executed);
        // The whole caret rectangle has to lie inside the viewport, so a caret cut off at the edge
        // fails too.
        EXPECT_TRUE(editor.viewport()->rect().contains(editor.cursorRect()));
    }
    actions.attachSession(nullptr);
}

} // namespace
