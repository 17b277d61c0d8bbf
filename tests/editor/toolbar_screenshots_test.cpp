/*
 * Renders the toolbars and the editor to PNG files for a person to look at; nothing compares the
 * pictures. Each test goes through the light and dark themes, applies the theme first, builds a
 * fresh set of widgets under it, settles it and grabs the result. The tests are disabled by name,
 * so they run only when asked for, and their assertions cover just the application object and the
 * saving of the files.
 */
#include "editor/ui/formatting_toolbar.h"
#include "editor/ui/script_toolbar.h"

#include "kit/ui/theme.h"

#include <QApplication>
#include <QDir>

#include "toolbar_widgets_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Pictures of both toolbars, wide and narrow, in both themes, for looking at, like the other galleries:
// editor_tests --gtest_also_run_disabled_tests --gtest_filter='ToolbarScreenshots.*'
// (pictures go to LUMORA_GALLERY_DIR, default /tmp).
TEST(ToolbarScreenshots, DISABLED_BothToolbarsWideAndNarrowInBothThemes)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    // Saving a picture does not create folders, so the directory has to exist before the first
    // one.
    QDir().mkpath(dir);
    // instance() returns the base type, while the theme is applied to a QApplication; the cast
    // gives null under a plain core application.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    for (const ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*app, theme);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        test::ToolbarWidgets w;
        w.open({Block::makeElement("action", "Rain falls."), Block::makeElement("character", "anna")});
        w.ui.setPaginationEnabled(true);
        w.ui.setFocusModeEnabled(true);
        // "Rain falls." takes positions 0 to 10 and the block break 11, so anna starts at 12, and
        // 14 is a bare cursor after "an", inside the character cue.
        w.select(14, 14);
        FormattingToolbar formatting(w.ui, w.shortcuts, w.binder.actions());
        ScriptToolbar script(w.ui, w.shortcuts);
        script.setBreadcrumb(QStringLiteral("Your First Project"), QStringLiteral("Untitled Screenplay"));
        script.setVersionCount(7);
        // Three widths, the narrowest in compact form, times two themes and two bars give twelve
        // files, such as formatting_420_dark.png.
        for (const auto& [width, compact] : {std::pair{1300, false}, std::pair{900, false}, std::pair{420, true}}) {
            formatting.setCompact(compact);
            script.setCompact(compact);
            // The height hint is read after setCompact, so that it belongs to the form being
            // drawn.
            formatting.resize(width, formatting.sizeHint().height());
            script.resize(width, 48);
            formatting.show();
            script.show();
            // Label and scroll changes re-lay the rows out through posted layout requests; deliver
            // exactly those so the picture shows the settled bars.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString suffix = QStringLiteral("_%1_%2.png").arg(width).arg(name);
            ASSERT_TRUE(formatting.grab().save(dir + QStringLiteral("/formatting") + suffix));
            ASSERT_TRUE(script.grab().save(dir + QStringLiteral("/script") + suffix));
        }
    }
    // The theme belongs to the whole application, so the dark one from the last round must not
    // stay on for tests that follow.
    Theme::apply(*app, ThemeChoice::Light);
}

// The editor on a Chinese scene with the page view on, in both themes, for looking at:
// editor_tests --gtest_also_run_disabled_tests --gtest_filter='ToolbarScreenshots.*'
TEST(ToolbarScreenshots, DISABLED_ChineseSceneInTheEditorInBothThemes)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    for (const ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*app, theme);
        test::ToolbarWidgets w;
        // The action block ends in Latin text, so the picture shows both scripts within one
        // paragraph.
        w.open({Block::makeElement("heading", "INT. 北京公寓 - 夜"),
                Block::makeElement("action", "李雷走进房间，看见窗外的雨下得很大。他坐下来点了一支烟，韩梅梅站在门口没有说话。Hello, world."),
                Block::makeElement("character", "韩梅梅"), Block::makeElement("parenthetical", "（小声）"),
                Block::makeElement("dialogue", "你又在抽烟了。我说过很多次，「不要在房间里抽烟」，你为什么就是不听？"),
                Block::makeElement("transition", "切换到：")});
        w.ui.setPaginationEnabled(true);
        // Replaces the 700 by 400 size that open() sets.
        w.editor.resize(900, 520);
        w.editor.show();
        // Work put off on the manual scheduler runs only when its clock is advanced, so a second
        // is let pass before the picture is taken.
        w.scheduler.advance(1000);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        ASSERT_TRUE(w.editor.grab().save(dir + QStringLiteral("/editor_chinese_") + name + QStringLiteral(".png")));
    }
    Theme::apply(*app, ThemeChoice::Light);
}

} // namespace
