/*
 * Table-driven checks of what Enter, Tab, Shift+Tab, Backspace and plain typing do to blocks of
 * each type. A case gives a script with a marked cursor or selection, the keys to send and the
 * script expected afterwards. load() turns the first into a document, session and shown editor,
 * the keys go to the editor as real events, and dump() writes the outcome in the same notation.
 * One further test sends the type command directly over a mixed selection.
 */
#include "editor/element_rules.h"

#include "editor/editor_session.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"

#include "common/scheduler.h"

#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// "type:text" per block; a '|' in the text marks the cursor, "[...]" a selection (anchor at '[').
struct KeyCase {
    // Also becomes the name of the generated test, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    QStringList before;
    std::function<void(QWidget*)> keys;
    // Carries a '|' only where the keys leave a plain cursor, as dump() does not mark a selection.
    QStringList after;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyFlow : public ::testing::TestWithParam<KeyCase> {
protected:
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    // Declared last and so destroyed first, while the session it shows is still alive; the session
    // in turn goes before the store, scheduler and writer it was built on.
    ScriptEditor editor;

    void load(const QStringList& spec)
    {
        Document d;
        // Each spec needs a '|' or a '[' and ']' pair. Without one these stay at -1, which is no
        // valid cursor position.
        int anchor = -1, position = -1, offset = 0;
        for (const QString& line : spec) {
            const qsizetype colon = line.indexOf(u':');
            const QString type = line.left(colon);
            QString text = line.mid(colon + 1);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (c == u'|' || c == u'[' || c == u']') {
                    if (c == u'|')
                        anchor = position = offset + int(i);
                    else if (c == u'[')
                        anchor = offset + int(i);
                    else
                        position = offset + int(i);
                    // Steps back after removing a mark so that the character sliding into its
                    // place is looked at too. In "M[AR]A" the '[' at 1 sets the anchor to 1, the
                    // ']' is then found at 3, and "MARA" is left with "AR" selected.
                    text.remove(i--, 1);
                }
            }
            Block b = type == QLatin1String("outline")     ? Block::makeOutline(1, text)
                      : type == QLatin1String("paragraph") ? Block::makeParagraph(text)
                      : type == QLatin1String("page-break") ? Block::makePageBreak()
                                                             : Block::makeElement(type, text);
            d.blocks.push_back(b);
            // The extra one is the separator between blocks. With "one" and "two" before it, a
            // third block starts at 8, so the ']' in "thr]ee" gives position 11.
            offset += int(text.size()) + 1;
        }
        store.setActiveScript(QStringLiteral("s"), serializeDocument(d), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.resize(900, 600);
        editor.show();
        scheduler.advance(100);
        QTextCursor c(editor.document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
    }

    QStringList dump()
    {
        QStringList out;
        const int cursor = editor.textCursor().position();
        for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next()) {
            const Block block = DocumentBinding::readBlock(b);
            QString text = block.text(true);
            // The length counts the block's separator, so a cursor at the end of the text is shown
            // in this block and not lost between two.
            if (!editor.textCursor().hasSelection() && cursor >= b.position() && cursor < b.position() + b.length())
                text.insert(cursor - b.position(), u'|');
            const QString type = block.kind == Block::Kind::Outline     ? QStringLiteral("outline")
                                 : block.kind == Block::Kind::Paragraph ? QStringLiteral("paragraph")
                                 : block.kind == Block::Kind::PageBreak ? QStringLiteral("page-break")
                                                                         : block.scriptType;
            out << type + u':' + text;
        }
        return out;
    }
};

TEST_P(KeyFlow, FollowsTheElementRules)
{
    load(GetParam().before);
    GetParam().keys(&editor);
    EXPECT_EQ(dump(), GetParam().after);
}

// Returns the key presses as a function to run later, once the editor exists. It captures by value
// because the arguments are gone by the time the test calls it.
auto press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1)
{
    return [=](QWidget* w) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w, key, mods);
    };
}

// Enter at the end of a block picks the next type by the current one, while Enter elsewhere or
// over a selection splits the block and keeps its type; at the start of a heading this leaves an
// empty heading above. Tab from action goes to character and Shift+Tab to heading, and four
// presses either way come back to action. Types outside the rules, such as "montage", split
// normally and ignore Tab. Shift+Tab is sent as Key_Backtab, the key Qt reports for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFlow,
    ::testing::Values(
        KeyCase{"enterAtEndOfHeadingOpensAction", {"heading:INT. HALL - DAY|"}, press(Qt::Key_Return),
                {"heading:INT. HALL - DAY", "action:|"}},
        KeyCase{"enterAtEndOfCharacterOpensDialogue", {"character:MARA|"}, press(Qt::Key_Return),
                {"character:MARA", "dialogue:|"}},
        KeyCase{"enterAtEndOfParentheticalOpensDialogue", {"parenthetical:(beat)|"}, press(Qt::Key_Return),
                {"parenthetical:(beat)", "dialogue:|"}},
        KeyCase{"enterAtEndOfDialogueOpensAction", {"dialogue:Hi.|"}, press(Qt::Key_Return), {"dialogue:Hi.", "action:|"}},
        KeyCase{"enterAtEndOfTransitionOpensHeading", {"transition:CUT TO:|"}, press(Qt::Key_Return),
                {"transition:CUT TO:", "heading:|"}},
        KeyCase{"enterAtEndOfSubheadingOpensAction", {"subheading:LATER|"}, press(Qt::Key_Return),
                {"subheading:LATER", "action:|"}},
        KeyCase{"enterAtEndOfActionOpensAction", {"action:She runs.|"}, press(Qt::Key_Return),
                {"action:She runs.", "action:|"}},
        KeyCase{"enterAtStartOfHeadingKeepsHeadingBelow", {"heading:|INT. HALL"}, press(Qt::Key_Return),
                {"heading:", "heading:|INT. HALL"}},
        KeyCase{"enterInsideTransitionSplitsIt", {"transition:CUT| TO:"}, press(Qt::Key_Return),
                {"transition:CUT", "transition:| TO:"}},
        KeyCase{"enterOnEmptyCharacterKeepsItAndAddsDialogue", {"character:|"}, press(Qt::Key_Return),
                {"character:", "dialogue:|"}},
        KeyCase{"enterWithARangeSplitsOrdinarily", {"character:M[AR]A"}, press(Qt::Key_Return),
                {"character:M", "character:|A"}},
        KeyCase{"enterInUnknownTypeSplitsOrdinarily", {"montage:a|"}, press(Qt::Key_Return), {"montage:a", "montage:|"}},
        KeyCase{"shiftEnterBreaksTheLine", {"dialogue:one|"}, press(Qt::Key_Return, Qt::ShiftModifier),
                {"dialogue:one\n|"}},
        KeyCase{"tabFourTimesReturnsToAction", {"action:x|"}, press(Qt::Key_Tab, Qt::NoModifier, 4), {"action:x|"}},
        KeyCase{"tabOnceGivesCharacter", {"action:x|"}, press(Qt::Key_Tab), {"character:x|"}},
        KeyCase{"shiftTabFourTimesReturnsToAction", {"action:x|"}, press(Qt::Key_Backtab, Qt::ShiftModifier, 4),
                {"action:x|"}},
        KeyCase{"shiftTabOnceGivesHeading", {"action:x|"}, press(Qt::Key_Backtab, Qt::ShiftModifier), {"heading:x|"}},
        KeyCase{"tabSwapsDialogueAndParenthetical", {"dialogue:x|"}, press(Qt::Key_Tab), {"parenthetical:x|"}},
        KeyCase{"tabOnSubheadingGivesAction", {"subheading:x|"}, press(Qt::Key_Tab), {"action:x|"}},
        KeyCase{"shiftTabOnSubheadingGivesHeading", {"subheading:x|"}, press(Qt::Key_Backtab, Qt::ShiftModifier),
                {"heading:x|"}},
        KeyCase{"tabInOutlineDoesNothing", {"outline:# ACT|"}, press(Qt::Key_Tab), {"outline:# ACT|"}},
        KeyCase{"tabInLegacyParagraphDoesNothing", {"paragraph:old|"}, press(Qt::Key_Tab), {"paragraph:old|"}},
        KeyCase{"tabOnUnknownTypeDoesNothing", {"montage:x|"}, press(Qt::Key_Tab), {"montage:x|"}},
        KeyCase{"tabChangesOnlyTheAnchorBlock", {"action:[one", "action:two", "action:thr]ee"}, press(Qt::Key_Tab),
                {"character:one", "action:two", "action:three"}},
        KeyCase{"typedTransitionTextStaysAction", {"action:|"},
                [](QWidget* w) { QTest::keyClicks(w, "CUT TO:"); }, {"action:CUT TO:|"}},
        KeyCase{"backspaceInTheOnlyEmptyElementChangesNothing", {"action:|"}, press(Qt::Key_Backspace), {"action:|"}},
        KeyCase{"backspaceInEmptyElementRemovesIt", {"character:MARA", "dialogue:|"}, press(Qt::Key_Backspace),
                {"character:MARA|"}},
        KeyCase{"backspaceAtStartJoinsIntoThePreviousType", {"character:MARA", "dialogue:|Hi"}, press(Qt::Key_Backspace),
                {"character:MARA|Hi"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F on a parameterized fixture has no parameter, so GetParam() must not be called
// here.
TEST_F(KeyFlow, TypeCommandRetypesEverySelectedBlockButPageBreaks)
{
    load({"action:[one", "outline:# ACT", "page-break:", "paragraph:old", "dialogue:fo]ur", "action:five"});
    // The selection runs from 0 to 17: the blocks start at 0, 4, 10, 11 and 15, and the ']' is two
    // characters into the last of these. Retyping leaves the text alone, so both ends must come
    // out unchanged.
    const int anchor = editor.textCursor().anchor(), position = editor.textCursor().position();
    EXPECT_TRUE(session->document().commands().dispatch(SET_SCRIPT_TYPE_COMMAND, {nullptr, QStringLiteral("character")}));
    QStringList expected = {"character:one", "character:# ACT", "page-break:", "character:old", "character:four",
                            "action:five"};
    EXPECT_EQ(dump(), expected);
    EXPECT_EQ(editor.textCursor().anchor(), anchor);
    EXPECT_EQ(editor.textCursor().position(), position);
    session->document().undo();
    EXPECT_EQ(dump()[1], "outline:# ACT") << "one undo step restores every block";
}

} // namespace
