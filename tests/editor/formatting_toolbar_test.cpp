/*
 * Drives the formatting toolbar by real clicks and compares its buttons with the document, the UI
 * state and the shortcut table it reflects. The shared ToolbarWidgets base supplies the session,
 * editor, UI state and shortcuts, and open() loads the blocks. Traffic goes both ways: a click
 * changes the document or the UI state, while a moved selection, a new font size or a changed
 * shortcut must show up in the highlights, enabled states and tooltips. The closing test uses the
 * same widgets without a toolbar, to see what the shortcut dispatcher answers before a document is
 * open.
 */
#include "editor/ui/formatting_toolbar.h"

#include "editor/command_registry.h"

#include "common/log.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "toolbar_widgets_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

// Lets failed comparisons show readable text. GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of QString, the global one; inside the unnamed namespace below it
// would not be found.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class FormattingToolbarTest : public ::testing::Test, protected test::ToolbarWidgets {
protected:
    // Built from objects in the ToolbarWidgets base, which C++ constructs before this member and
    // destroys after it.
    FormattingToolbar toolbar{ui, shortcuts, binder.actions()};

    void SetUp() override
    {
        // The selections below are document positions, with one separator between blocks: the
        // action covers 0 to 11, the character cue 12 to 16, the outline with its hash marks 17 to
        // 29 and the dialogue 30 to 36.
        open({Block::makeElement("action", "Rain falls."), Block::makeElement("character", "anna"),
              Block::makeOutline(2, "## The storm"), Block::makeElement("dialogue", "Hello.")});
        toolbar.resize(1000, 48);
    }

    ToolbarButton* b(const char* id) const { return toolbar.button(QString::fromLatin1(id)); }

    // Geometry is read from the layouts, activated now rather than on the next event loop turn.
    void settle()
    {
        // The toolbar's layout goes first, since it places the scroll area whose content is
        // arranged next.
        toolbar.layout()->activate();
        if (auto* scroll = toolbar.findChild<QScrollArea*>())
            scroll->widget()->layout()->activate();
    }
};

TEST_F(FormattingToolbarTest, HighlightsFollowTheSelection)
{
    select(14, 14); // in the character cue
    EXPECT_TRUE(b("formatCharacter")->isChecked());
    EXPECT_FALSE(b("formatAction")->isChecked());
    EXPECT_FALSE(b("outline")->isChecked());
    EXPECT_EQ(b("outline")->toolTip(), "Outline (use #, ##, ### for levels) (Alt+Shift+1)") << "a click applies level 1";

    select(20, 20); // in the outline block
    EXPECT_TRUE(b("outline")->isChecked());
    EXPECT_FALSE(b("formatCharacter")->isChecked()) << "no element type inside an outline";
    EXPECT_EQ(b("outline")->toolTip(), "Remove Outline (Alt+Shift+0)");

    // The cursor is bare, so no text turns bold; the format only waits for typing, and moving the
    // cursor to 3 drops it.
    QTest::mouseClick(b("formatBold"), Qt::LeftButton);
    EXPECT_TRUE(b("formatBold")->isChecked()) << "the bold chosen for the next typed text shows";
    select(3, 3);
    EXPECT_FALSE(b("formatBold")->isChecked());
}

TEST_F(FormattingToolbarTest, ElementButtonRetypesEverySelectedBlockWhereTabTakesOnlyTheAnchor)
{
    select(0, 36); // from the action into the dialogue
    QTest::mouseClick(b("formatCharacter"), Qt::LeftButton);
    // The outline in the middle is converted too. It has no script type, which is why it reads as
    // an empty string after the undo.
    EXPECT_EQ(types(), (QStringList{"character", "character", "character", "character"}));
    EXPECT_TRUE(b("formatCharacter")->isChecked());
    session->document().undo();
    EXPECT_EQ(types(), (QStringList{"action", "character", "", "dialogue"})) << "one undo step";
}

TEST_F(FormattingToolbarTest, BoldButtonOnHalfBoldStretches)
{
    select(5, 11);
    QTest::mouseClick(b("formatBold"), Qt::LeftButton); // "falls." is bold now
    // The range now holds two runs, plain "Rain " and bold "falls.".
    select(0, 11); // plain first half, bold second half
    QTest::mouseClick(b("formatBold"), Qt::LeftButton);
    EXPECT_TRUE(b("formatBold")->isChecked());
    const std::vector<InlineNode> runs = session->document().toDocument().blocks[0].children;
    // One run is left because both halves now carry the same format. The next click finds the
    // whole range bold and takes it off.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].format, FormatBold) << "a plain first run makes the whole stretch bold";
    QTest::mouseClick(b("formatBold"), Qt::LeftButton);
    EXPECT_EQ(session->document().toDocument().blocks[0].children[0].format, 0);
    EXPECT_FALSE(b("formatBold")->isChecked());
}

TEST_F(FormattingToolbarTest, OutlineAndPageBreakButtonsFollowTheirModesWhileTheirShortcutsKeepWorking)
{
    std::vector<QString> taken;
    for (const QString& command : {Command::InsertPageBreak, Command::SetOutlineLevel}) {
        // Records each command and reports it as handled. The name is captured by value, because
        // the temporary list the loop runs over is gone before the shortcuts fire.
        session->document().commands().add(command, CommandPriority::Critical, [&taken, command](const CommandPayload&) {
            taken.push_back(command);
            return true;
        });
    }
    ui.setOutlineVisible(true);
    ui.setPaginationEnabled(true);
    // The toolbar is not shown in this test, so isVisible would be false either way; isHidden
    // tells whether the button itself was hidden.
    EXPECT_FALSE(b("outline")->isHidden());
    EXPECT_FALSE(b("insertPageBreak")->isHidden());
    EXPECT_EQ(b("insertPageBreak")->toolTip(), "Insert Page Break (Ctrl+Shift+Enter)");

    ui.setOutlineVisible(false);
    ui.setPaginationEnabled(false);
    EXPECT_TRUE(b("outline")->isHidden());
    EXPECT_TRUE(b("insertPageBreak")->isHidden());

    select(3, 3);
    // Runs the shortcut actions directly while both buttons are hidden: the modes take away the
    // buttons, not the commands.
    EXPECT_TRUE(editorKeys.run(QStringLiteral("insertPageBreak")).executed);
    EXPECT_TRUE(editorKeys.run(QStringLiteral("applyOutlineLevel1")).executed);
    EXPECT_EQ(taken, (std::vector<QString>{Command::InsertPageBreak, Command::SetOutlineLevel}));
}

TEST_F(FormattingToolbarTest, FontSizeButtonsStepByOneAndStopAtTheLimits)
{
    struct Case {
        int size;
        bool canDecrease, canIncrease;
        const char* decreaseTip;
        const char* increaseTip;
    };
    // 12 and 24 are the ends of the range; at each of them only the button leading further out is
    // disabled.
    const Case cases[] = {
        {16, true, true, "Decrease Font Size (16px)", "Increase Font Size (16px)"},
        {12, false, true, "Decrease Font Size (12px)", "Increase Font Size (12px)"},
        {24, true, false, "Decrease Font Size (24px)", "Increase Font Size (24px)"},
    };
    for (const Case& c : cases) {
        ui.setEditorFontSize(c.size);
        EXPECT_EQ(b("decreaseFontSize")->isEnabled(), c.canDecrease) << c.size;
        EXPECT_EQ(b("increaseFontSize")->isEnabled(), c.canIncrease) << c.size;
        EXPECT_EQ(b("decreaseFontSize")->toolTip(), c.decreaseTip);
        EXPECT_EQ(b("increaseFontSize")->toolTip(), c.increaseTip);
    }
    // Starts one below the upper limit: the first click reaches 24 and disables the button, so the
    // second changes nothing, and decreasing brings back 23.
    ui.setEditorFontSize(23);
    QTest::mouseClick(b("increaseFontSize"), Qt::LeftButton);
    EXPECT_EQ(ui.state().editorFontSize, 24);
    EXPECT_EQ(editor.editorFontSize(), 24) << "the editor text follows the state";
    QTest::mouseClick(b("increaseFontSize"), Qt::LeftButton);
    EXPECT_EQ(ui.state().editorFontSize, 24) << "a disabled button does nothing";
    QTest::mouseClick(b("decreaseFontSize"), Qt::LeftButton);
    EXPECT_EQ(ui.state().editorFontSize, 23);
}

TEST_F(FormattingToolbarTest, TooltipsCarryTheCurrentShortcut)
{
    EXPECT_EQ(b("formatBold")->toolTip(), "Bold (Ctrl+B)");
    EXPECT_EQ(b("formatHeading")->toolTip(), "Scene Heading (Alt+1)");
    EXPECT_EQ(b("formatHeading")->text(), "Scene");
    // Changed while the toolbar exists, so the tooltip has to follow the shortcut table and not
    // keep the text it was built with.
    shortcuts.updateShortcut(QStringLiteral("formatBold"), ShortcutBinding{QStringLiteral("k"), {QStringLiteral("ctrl"), QStringLiteral("alt")}});
    EXPECT_EQ(b("formatBold")->toolTip(), "Bold (Ctrl+Alt+K)");
    shortcuts.updateShortcut(QStringLiteral("formatBold"), ShortcutBinding::disabled());
    EXPECT_EQ(b("formatBold")->toolTip(), "Bold") << "no shortcut, no key text";
}

TEST_F(FormattingToolbarTest, LabelsOnlyAbove1200Pixels)
{
    // Qt holds back resize events for a hidden widget until it is shown, so the toolbar must be
    // visible for the label switch to follow each resize. The limit itself belongs to the
    // unlabelled side: 1201 shows labels, 1200 does not.
    toolbar.show();
    toolbar.resize(1201, 48);
    EXPECT_TRUE(toolbar.labelsShown());
    EXPECT_EQ(b("formatDialogue")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(b("formatBold")->toolButtonStyle(), Qt::ToolButtonIconOnly) << "emphasis buttons never carry labels";
    toolbar.resize(1200, 48);
    EXPECT_FALSE(toolbar.labelsShown());
    EXPECT_EQ(b("formatDialogue")->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(FormattingToolbarTest, CompactLayoutScrollsInsteadOfCentring)
{
    toolbar.show();
    toolbar.resize(1000, 48);
    settle();
    const int centredX = b("formatBold")->mapTo(&toolbar, QPoint()).x();
    EXPECT_GT(centredX, 100) << "wide: the groups stand in the middle";

    toolbar.setCompact(true);
    toolbar.resize(360, toolbar.height());
    settle();
    auto* scroll = toolbar.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Measured within the scrolled content and not the toolbar, so the scroll position cannot
    // affect the result.
    EXPECT_LT(b("formatBold")->mapTo(scroll->widget(), QPoint()).x(), 20) << "narrow: they start at the left";
    EXPECT_GT(scroll->widget()->width(), scroll->viewport()->width()) << "and scroll to reach the rest";
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
}

TEST(EditorShortcuts, WithoutAnEditorTheDispatcherSaysSo)
{
    test::ToolbarWidgets w;
    LogCapture log;
    EXPECT_FALSE(w.editorKeys.run(QStringLiteral("formatCharacter")).executed);
    EXPECT_TRUE(log.contains(QStringLiteral("[Shortcuts] Editor action formatCharacter not executed: No editor available")));
    // With a document open, the refusal has another reason: the dispatcher does not know this
    // action.
    w.open({Block::makeElement("action", "Rain.")});
    EXPECT_EQ(w.editorKeys.run(QStringLiteral("toggleFocusMode")).reason, "Unknown editor action");
}

} // namespace
