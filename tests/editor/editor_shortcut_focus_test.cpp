/*
 * Checks that an editor shortcut acts only when the application's focus widget is the editor.
 * Alt+4 is sent first with focus in a line edit of another window, where it must change and log
 * nothing, and then with focus in the editor, where it retypes the block.
 */
#include "app/ui/key_dispatch_filter.h"

#include "common/log.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "toolbar_widgets_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(EditorShortcuts, RunOnlyWhileKeyboardFocusIsInTheEditorText)
{
    test::ToolbarWidgets w;
    w.open({Block::makeElement("action", "Rain.")});
    new EditorKeyFilter(w.editorKeys, &w.editor);
    QWidget titlePage;
    auto* field = new QLineEdit(&titlePage);
    w.editor.show();
    titlePage.show();
    // A widget becomes the application's focus widget only in the active window, so activation
    // comes before setFocus(), and the assertion stops the test if the platform refused.
    QApplication::setActiveWindow(&titlePage);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    LogCapture log;

    QTest::keyClick(field, Qt::Key_4, Qt::AltModifier);
    QTest::keyClick(&w.editor, Qt::Key_4, Qt::AltModifier); // even a press that reaches the editor
    EXPECT_EQ(w.types(), QStringList{"action"});
    EXPECT_FALSE(log.contains(QStringLiteral("Editor action triggered")));

    QApplication::setActiveWindow(&w.editor);
    w.editor.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &w.editor);
    const QString text = w.editor.toPlainText();
    QTest::keyClick(&w.editor, Qt::Key_4, Qt::AltModifier);
    EXPECT_EQ(w.types(), QStringList{"character"});
    EXPECT_TRUE(log.contains(QStringLiteral("[Shortcuts] Editor action triggered: formatCharacter")));
    EXPECT_EQ(w.editor.toPlainText(), text) << "the press went no further";
}

} // namespace
