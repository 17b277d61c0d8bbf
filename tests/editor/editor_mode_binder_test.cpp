/*
 * Checks that the binder keeps an editor in step with two sources: the UI settings and the session
 * the editor shows. Settings flow from the store to the editor, and outline visibility also flows
 * back. Attaching or detaching a session swaps the document behind the actions and the key table.
 */
#include "editor/ui/editor_mode_binder.h"

#include "toolbar_widgets_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(EditorModeBinder, EditorFollowsFocusModeAndFontSizeOfTheStore)
{
    test::ToolbarWidgets w;
    w.open({Block::makeElement("action", "Rain.")});
    EXPECT_FALSE(w.editor.focusMode());
    w.ui.toggleFocusMode();
    EXPECT_TRUE(w.editor.focusMode());
    w.ui.setEditorFontSize(20);
    EXPECT_EQ(w.editor.editorFontSize(), 20);
    EXPECT_EQ(w.editor.document()->defaultFont().pixelSize(), 20);
    w.ui.setFocusModeEnabled(false);
    EXPECT_FALSE(w.editor.focusMode());

    w.ui.setPaginationEnabled(true);
    EXPECT_TRUE(w.editor.paginationEnabled());
    w.ui.setOutlineVisible(false);
    // Hidden through the store first, so that showing the outlines from the editor below is a real
    // change to carry back.
    EXPECT_FALSE(w.editor.outlinesVisible());
    w.editor.setOutlinesVisible(true); // as typing "# " does
    EXPECT_TRUE(w.ui.state().outlineVisible) << "the setting follows the editor";
}

TEST(EditorModeBinder, ActionsAndTheKeyTableFollowTheEditorsSession)
{
    test::ToolbarWidgets w;
    EXPECT_FALSE(w.editorKeys.hasTable()) << "no session shown yet";
    w.open({Block::makeElement("action", "Rain.")});
    EXPECT_TRUE(w.editorKeys.hasTable());
    EXPECT_EQ(w.binder.actions().document(), &w.session->document());
    EXPECT_TRUE(w.editorKeys.run(QStringLiteral("formatTransition")).executed);
    EXPECT_EQ(w.types(), QStringList{"transition"});

    w.open({Block::makeElement("dialogue", "Hi.")}); // the next script gets a new session and document
    // Comparing addresses proves the actions moved to the new document instead of keeping the
    // replaced one.
    EXPECT_EQ(w.binder.actions().document(), &w.session->document());
    EXPECT_TRUE(w.editorKeys.run(QStringLiteral("formatCharacter")).executed);
    EXPECT_EQ(w.types(), QStringList{"character"});

    w.editor.attachSession(nullptr);
    EXPECT_FALSE(w.editorKeys.hasTable());
    EXPECT_EQ(w.binder.actions().document(), nullptr);
}

} // namespace
